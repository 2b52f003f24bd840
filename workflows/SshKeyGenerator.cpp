/*
 * Manages the user's RSA key pair at ~/.ssh/id_rsa: it reads the public half and makes a new pair
 * by running ssh-keygen as a child process. generate checks whether a pair exists and asks the
 * host before overwriting it. askPassphrase asks for the pass phrase, and run then sets the old
 * pair aside, starts ssh-keygen, relays its output to the host's terminal and writes the pass
 * phrase on standard input. m_running is true from the start of the process until its end handler;
 * on failure the old pair is moved back.
 */
#include "workflows/SshKeyGenerator.h"

#include "workflows/WorkflowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSharedPointer>

#include <unistd.h>

namespace {

// Without a controlling terminal ssh-keygen reads its answers from standard input, which
// we fill and close, instead of waiting on a terminal nobody watches.
class DetachedProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    // setsid runs in the child before ssh-keygen is executed and makes it leader of a new session,
    // so it has no controlling terminal.
    void setupChildProcess() override { ::setsid(); }
};

} // namespace

SshKeyGenerator::SshKeyGenerator(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}

// Being static, it can be called from the restore lambda, which does not capture this. The ".pub"
// and ".replaced" names are built from it by suffix.
QString SshKeyGenerator::keyPath()
{
    return QDir::homePath() + QStringLiteral("/.ssh/id_rsa");
}

QString SshKeyGenerator::sshKey() const
{
    // A missing or unreadable file gives an empty string; otherwise the text is returned whole,
    // including its trailing newline.
    QFile file(keyPath() + QStringLiteral(".pub"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void SshKeyGenerator::generate(const QString &email)
{
    // m_running is set only in run, so this blocks a second start only while ssh-keygen is
    // actually running.
    if (m_running)
        return;
    // Either half alone counts, so a lone id_rsa.pub also leads to the overwrite question.
    const bool exists = QFileInfo::exists(keyPath()) || QFileInfo::exists(keyPath() + QStringLiteral(".pub"));
    if (!exists) {
        askPassphrase(email, false);
        return;
    }
    m_host->questionBoxGuide(QStringLiteral("Overwrite the SSH key?"),
                             QStringLiteral("There is already a key in '%1'. A new key replaces it, and every server "
                                            "that knows only the old key will refuse you.\n\nDo you want to replace it?")
                                 .arg(keyPath()),
                             false, true, [this, email](bool yes) {
                                 // A "no" ends the workflow here, and neither sshKeyChanged nor
                                 // finished is emitted.
                                 if (yes)
                                     askPassphrase(email, true);
                             });
}

void SshKeyGenerator::askPassphrase(const QString &email, bool overwrite)
{
    m_host->questionBox(QStringLiteral("Pass phrase"),
                        QStringLiteral("Pass phrase for the new key (leave it empty for none):"),
                        std::function<void(QString)>([this, email, overwrite](QString passphrase) {
                            run(email, overwrite, passphrase);
                        }),
                        true);
}

void SshKeyGenerator::run(const QString &email, bool overwrite, const QString &passphrase)
{
    // With email "a@b" the arguments are "-t rsa -C a@b -f ~/.ssh/id_rsa", where ~ is the home
    // path; the pass phrase is never among them.
    QStringList arguments{QStringLiteral("-t"), QStringLiteral("rsa")};
    if (!email.isEmpty())
        arguments << QStringLiteral("-C") << email;
    arguments << QStringLiteral("-f") << keyPath();
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.ssh"));
    // Owner-only access is set on every run, also when the directory already existed.
    QFile::setPermissions(QDir::homePath() + QStringLiteral("/.ssh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The old pair is kept aside until the new one exists: ssh-keygen's own overwrite
    // question would take the pass phrase's input with it.
    const QString aside = keyPath() + QStringLiteral(".replaced");
    QStringList setAside;
    // For each half, a stale ".replaced" file is removed first and then the current file is
    // renamed onto it. Only the suffixes whose rename succeeded are recorded, so restore touches
    // only those.
    if (overwrite) {
        for (const QString &suffix : {QString(), QStringLiteral(".pub")}) {
            QFile::remove(aside + suffix);
            if (QFile::exists(keyPath() + suffix) && QFile::rename(keyPath() + suffix, aside + suffix))
                setAside << suffix;
        }
    }
    // Copies of aside and setAside are captured. Whatever ssh-keygen left is removed and the old
    // half is moved back. Without overwrite, setAside is empty and this does nothing; after
    // success the set-aside files stay on disk.
    auto restore = [aside, setAside] {
        for (const QString &suffix : setAside) {
            QFile::remove(keyPath() + suffix);
            QFile::rename(aside + suffix, keyPath() + suffix);
        }
    };
    auto *process = new DetachedProcess(this);
    process->setWorkingDirectory(QDir::homePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The answers come on standard input, never through an ask-pass program.
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never"));
    environment.remove(QStringLiteral("SSH_ASKPASS"));
    environment.remove(QStringLiteral("DISPLAY"));
    process->setProcessEnvironment(environment);
    // One shared buffer serves both relay connections and the end handler, which quotes it in the
    // error message.
    auto collected = QSharedPointer<QString>::create();
    auto relay = [this, process, collected](QByteArray bytes) {
        const QString text = QString::fromUtf8(bytes);
        *collected += text;
        m_host->terminalOut(text);
    };
    connect(process, &QProcess::readyReadStandardOutput, this,
            [process, relay] { relay(process->readAllStandardOutput()); });
    connect(process, &QProcess::readyReadStandardError, this, [process, relay] { relay(process->readAllStandardError()); });
    m_host->terminalOut(QStringLiteral("ssh-keygen %1\n").arg(arguments.join(QLatin1Char(' '))));

    m_running = true;
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process, collected, restore](int exitCode, QProcess::ExitStatus status) {
                const bool ok = status == QProcess::NormalExit && exitCode == 0;
                if (!ok) {
                    restore();
                    qCritical("AppState::sshKeyGenerate(): failed to generate ssh-key: %s (Exit %i)",
                              qUtf8Printable(*collected), exitCode);
                    m_host->messageBox(QStringLiteral("Error"),
                                       QStringLiteral("Failed to generate ssh-key:\n%1").arg(*collected));
                }
                m_host->terminalOutFinish();
                m_running = false;
                process->deleteLater();
                emit sshKeyChanged();
                emit finished(ok);
            });
    process->start(QStringLiteral("ssh-keygen"), arguments);
    // When the start fails, QProcess reports an error but not finished, so the cleanup of the end
    // handler is repeated here. The wait holds the GUI thread for up to 30 seconds.
    if (!process->waitForStarted(30000)) {
        qCritical("AppState::sshKeyGenerate(): failed to start generate ssh-key: %s", qUtf8Printable(*collected));
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to generate ssh-key:\n %1")
                                                        .arg(process->errorString()));
        restore();
        m_running = false;
        process->deleteLater();
        emit finished(false);
        return;
    }
    // The pass phrase and its repetition; then the input ends, so any further question
    // meets the end of input instead of waiting.
    const QByteArray phrase = passphrase.toUtf8();
    // For pass phrase "ab" this writes "ab\nab\n"; an empty one gives "\n\n", an empty phrase
    // confirmed.
    QByteArray input = phrase + '\n' + phrase + '\n';
    process->write(input);
    input.fill('\0');
    process->closeWriteChannel();
}

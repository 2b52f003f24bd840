#include "git/GitExecutor.h"

#include "app/platform/RegistryReader.h"
#include "git/GitEnvironment.h"
#include "git/GitOutputReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace {

QMutex g_gitPathMutex;
QString g_gitPath;
std::atomic<int> g_waitInterval{30000};

// Grace period for git to clean up its lock files after a terminate at program exit.
constexpr int kTerminateGraceMs = 3000;

const char *const kInstallKeys[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1",
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Git_is1",
};

// git runs in a session of its own: a cancel reaches the helpers it started too (fetch
// --all runs one git per remote, each with its upload-pack or ssh), and git never stops
// on a terminal prompt behind the window; it asks through the ask-pass hooks.
class GitProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
#ifdef Q_OS_UNIX
    void setupChildProcess() override
    {
        ::setsid();
    }
#endif
};

} // namespace

GitExecutor::GitExecutor(GitEnvironment *environment, const QStringList &arguments, GitOutputReader *reader,
                         QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_process(nullptr)
{
    m_gitPath = resolveGitPath();
    m_process = new GitProcess(this);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // Our background reads must never hold index.lock against a git the user runs meanwhile.
    env.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    if (m_environment) {
        const QMap<QString, QString> &extra = m_environment->environment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
    }
    m_process->setProcessEnvironment(env);

    m_arguments = arguments;

    if (reader) {
        m_reader = reader;
        reader->setExecutor(this);
        connect(m_process, &QProcess::readyReadStandardOutput, reader, &GitOutputReader::readOutput);
        connect(m_process, &QProcess::readyReadStandardError, reader, &GitOutputReader::readError);
        connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), reader,
                &GitOutputReader::finished);
        connect(m_process, &QProcess::errorOccurred, this,
                [](QProcess::ProcessError error) { qCritical("GitExecutor::errorOccurred(%i)", int(error)); });
    }
}

GitExecutor::~GitExecutor()
{
    // The reader may outlive us; it must not pull from a dead executor.
    m_process->disconnect();
    if (m_process->state() != QProcess::NotRunning)
        stopRunning();
    if (m_reader && m_reader->executor() == this)
        m_reader->setExecutor(nullptr);
}

bool GitExecutor::start(const QString &workingDirectory)
{
    if (m_gitPath.isEmpty()) {
        qCritical("Error: GitExecutor::start() failed, git exe not found!");
        return false;
    }
    m_process->setWorkingDirectory(workingDirectory);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start(m_gitPath, m_arguments, QIODevice::ReadWrite);
    return m_process->waitForStarted(waitInterval());
}

bool GitExecutor::write(const QByteArray &input)
{
    if (m_process->write(input) < 0)
        return false;
    m_process->closeWriteChannel();
    return true;
}

bool GitExecutor::waitForFinished(int *exitCode)
{
    if (m_process->state() != QProcess::NotRunning) {
        if (QCoreApplication::instance()) {
            // Repaints and timers go on while git works; user input waits, so nothing can
            // start a second command on top of this one.
            QEventLoop loop;
            connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
            connect(m_process, &QProcess::errorOccurred, &loop, [this, &loop](QProcess::ProcessError) {
                if (m_process->state() == QProcess::NotRunning)
                    loop.quit();
            });
            QTimer reminder;
            QString command; // the subcommand, not a leading -c option
            for (const QString &argument : m_arguments) {
                if (!argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('='))) {
                    command = argument;
                    break;
                }
            }
            int waited = 0;
            connect(&reminder, &QTimer::timeout, &loop, [&waited, &command]() {
                waited += waitInterval();
                qInfo("GitExecutor::waitForFinished(): git %s still running after %i ms", qUtf8Printable(command),
                      waited);
            });
            reminder.start(waitInterval());
            if (m_process->state() != QProcess::NotRunning)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        } else {
            m_process->waitForFinished(-1);
        }
        if (m_process->state() != QProcess::NotRunning) {
            // The nested loop only ends early when the application quits: let git remove
            // its lock files before it goes.
            qWarning("GitExecutor::waitForFinished(): program exits, stopping git %s",
                     qUtf8Printable(m_arguments.value(0)));
            stopRunning();
            if (exitCode)
                *exitCode = 0;
            return false;
        }
    }
    if (m_process->exitStatus() != QProcess::NormalExit || m_process->error() == QProcess::FailedToStart) {
        if (exitCode)
            *exitCode = 0;
        return false;
    }
    const int code = m_process->exitCode();
    if (exitCode)
        *exitCode = code;
    return code == 0;
}

void GitExecutor::stopRunning()
{
    // A terminated git removes its lock files; a killed one leaves index.lock behind.
    terminate();
    if (!m_process->waitForFinished(kTerminateGraceMs)) {
        m_process->kill();
        m_process->waitForFinished(kTerminateGraceMs);
    }
}

void GitExecutor::stop()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    disconnect(m_process, &QProcess::errorOccurred, nullptr, nullptr);
    stopRunning();
}

void GitExecutor::terminate()
{
#ifdef Q_OS_UNIX
    const qint64 pid = m_process->processId();
    if (pid > 0 && ::kill(-pid_t(pid), SIGTERM) == 0)
        return;
#endif
    m_process->terminate();
}

QByteArray GitExecutor::readAllStandardOutput()
{
    return m_process->readAllStandardOutput();
}

QByteArray GitExecutor::readAllStandardError()
{
    return m_process->readAllStandardError();
}

QProcessEnvironment GitExecutor::processEnvironment() const
{
    return m_process->processEnvironment();
}

int GitExecutor::waitInterval()
{
    return g_waitInterval.load();
}

void GitExecutor::setWaitInterval(int milliseconds)
{
    g_waitInterval.store(milliseconds > 0 ? milliseconds : 30000);
}

QString GitExecutor::resolveGitPath()
{
    QMutexLocker lock(&g_gitPathMutex);
    if (g_gitPath.isEmpty())
        g_gitPath = searchGit(lorvane::platform::RegistryReader::system());
    return g_gitPath;
}

void GitExecutor::forgetGitPath()
{
    QMutexLocker lock(&g_gitPathMutex);
    g_gitPath.clear();
}

QString GitExecutor::searchGit(const lorvane::platform::RegistryReader &registry)
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (!onPath.isEmpty())
        return onPath;
    const QStringList candidates = registryCandidates(registry);
    if (candidates.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(QStringLiteral("git"), candidates);
}

QStringList GitExecutor::candidateDirectories(const QString &installLocation)
{
    QStringList result;
    if (installLocation.isEmpty())
        return result;
    QDir dir(installLocation);
    if (dir.cd(QStringLiteral("cmd")))
        result << dir.absolutePath();
    if (dir.cd(QStringLiteral("../bin")))
        result << dir.absolutePath();
    return result;
}

QStringList GitExecutor::registryCandidates(const lorvane::platform::RegistryReader &registry)
{
    QStringList result;
    for (const char *key : kInstallKeys)
        result << candidateDirectories(registry.readString(QLatin1String(key), QStringLiteral("InstallLocation")));
    return result;
}

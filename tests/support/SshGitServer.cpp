/*
 * Sets up an sshd for a test that serves git over ssh on the loopback address. start makes a host
 * key and a passphrase-protected client key with ssh-keygen. It then writes authorized_keys with a
 * forced git-shell command, sshd_config, ssh_config and an empty known_hosts under m_root. Finally
 * it starts sshd through the inherited m_server on a free port, giving sshd the config path and
 * that port. url, sshCommand and forgetHostKeys build on m_root and the port, so the URL is only
 * usable after a successful start.
 */
#include "tests/support/SshGitServer.h"

#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {
// A missing file gives an empty array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// -N sets the passphrase, and an empty one makes an unencrypted key. When ssh-keygen times out
// after 30 s or exits non-zero, `error` gets its merged output and the function returns false.
bool makeKey(const QString &path, const QString &passphrase, QString *error)
{
    QProcess keygen;
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), passphrase, QStringLiteral("-C"),
                                                QStringLiteral("lorvane-test"), QStringLiteral("-f"), path});
    if (keygen.waitForFinished(30000) && keygen.exitStatus() == QProcess::NormalExit && keygen.exitCode() == 0)
        return true;
    *error = QStringLiteral("ssh-keygen failed: ") + QString::fromLocal8Bit(keygen.readAll());
    return false;
}

QString userName()
{
    // Uses the name of the effective user, the user sshd accepts through AllowUsers. When that uid
    // has no passwd entry, the USER variable is used instead.
    const passwd *entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}
}

SshGitServer::SshGitServer(const QString &passphrase)
    : GitRemoteServer(QStringLiteral("ssh"))
    , m_passphrase(passphrase)
{
}

QString SshGitServer::program()
{
    // Empty when any client tool is missing, so a test can skip instead of failing later.
    if (QStandardPaths::findExecutable(QStringLiteral("ssh")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("git-shell")).isEmpty())
        return QString();
    // sshd re-executes itself and so must be started by its absolute path.
    return QStandardPaths::findExecutable(QStringLiteral("sshd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

bool SshGitServer::start(QString *error)
{
    const QString hostKey = m_root + QStringLiteral("/host_key");
    const QString clientKey = clientKeyFile();
    // Old keys are removed first because ssh-keygen asks before overwriting an existing key file.
    QFile::remove(hostKey);
    QFile::remove(clientKey);
    // The host key has no passphrase, since sshd must read it without anyone there to type one.
    if (!makeKey(hostKey, QString(), error) || !makeKey(clientKey, m_passphrase, error))
        return false;
    // Started as root, sshd separates privileges and needs its empty folder for that.
    if (geteuid() == 0 && !QDir(QStringLiteral("/run/sshd")).exists() && !QDir().mkpath(QStringLiteral("/run/sshd"))) {
        *error = QStringLiteral("cannot make /run/sshd");
        return false;
    }
    // Whatever the client asks to run, only git's pack programs run (git-shell allows no more).
    const QString gitShell = QStandardPaths::findExecutable(QStringLiteral("git-shell"));
    // The escaped quotes end up as \" in the file, which nests the quoted $SSH_ORIGINAL_COMMAND
    // inside the command="..." option. The client's public key follows the options on the same
    // line.
    const QByteArray authorized = "command=\"" + QFile::encodeName(gitShell)
                                  + " -c \\\"$SSH_ORIGINAL_COMMAND\\\"\",no-pty,no-port-forwarding,"
                                    "no-agent-forwarding,no-X11-forwarding "
                                  + readFile(clientKey + QStringLiteral(".pub"));
    // sshd listens on loopback only, and %1 is m_root while %2 is the user name. StrictModes no
    // lets sshd use key files in the temporary folder whatever their permissions. PidFile none
    // stops sshd from writing a pid file.
    const QString serverConfig = QStringLiteral("ListenAddress 127.0.0.1\n"
                                                "HostKey %1/host_key\n"
                                                "PidFile none\n"
                                                "StrictModes no\n"
                                                "UsePAM no\n"
                                                "PubkeyAuthentication yes\n"
                                                "PasswordAuthentication no\n"
                                                "KbdInteractiveAuthentication no\n"
                                                "AuthorizedKeysFile %1/authorized_keys\n"
                                                "AllowUsers %2\n"
                                                "PermitRootLogin prohibit-password\n"
                                                "AllowTcpForwarding no\n"
                                                "AllowAgentForwarding no\n"
                                                "X11Forwarding no\n"
                                                "PermitTTY no\n"
                                                "PrintMotd no\n"
                                                "UseDNS no\n"
                                                "LogLevel VERBOSE\n")
                                     .arg(m_root, userName());
    // No agent, no other keys, no global known hosts: the host key is asked for.
    const QString clientConfig = QStringLiteral("Host *\n"
                                                "  IdentityFile \"%1/client_key\"\n"
                                                "  IdentitiesOnly yes\n"
                                                "  IdentityAgent none\n"
                                                "  UserKnownHostsFile \"%1/known_hosts\"\n"
                                                "  GlobalKnownHostsFile /dev/null\n"
                                                "  StrictHostKeyChecking ask\n"
                                                "  UpdateHostKeys no\n"
                                                "  PasswordAuthentication no\n"
                                                "  KbdInteractiveAuthentication no\n"
                                                "  BatchMode no\n"
                                                "  LogLevel ERROR\n")
                                     .arg(m_root);
    // known_hosts is created empty, so the first connection has to ask to confirm the host key.
    if (!writeFile(m_root + QStringLiteral("/authorized_keys"), authorized)
        || !writeFile(m_root + QStringLiteral("/sshd_config"), serverConfig.toUtf8())
        || !writeFile(m_root + QStringLiteral("/ssh_config"), clientConfig.toUtf8())
        || !writeFile(knownHostsFile(), QByteArray())) {
        *error = QStringLiteral("cannot write the ssh configuration");
        return false;
    }
    // The lambda captures a copy of the root. It is called for each attempt's port. -D keeps sshd
    // in the foreground so ServerProcess can own and stop it. -e sends the log to standard error,
    // which ServerProcess merges and reports on failure.
    const QString root = m_root;
    return m_server.start(
        program(),
        [root](quint16 port) {
            return QStringList{QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"),
                               root + QStringLiteral("/sshd_config"), QStringLiteral("-p"), QString::number(port)};
        },
        error);
}

QString SshGitServer::url(const QString &name) const
{
    return QStringLiteral("ssh://%1@127.0.0.1:%2%3/repos/%4").arg(userName()).arg(port()).arg(m_root, name);
}

void SshGitServer::forgetHostKeys() const
{
    // A failed write is not reported.
    writeFile(knownHostsFile(), QByteArray());
}

QString SshGitServer::sshCommand() const
{
    // The single quotes keep a root that contains spaces as one argument when git hands the
    // command to a shell.
    return QStringLiteral("ssh -F '%1/ssh_config'").arg(m_root);
}

}

/*
 * Prepares and starts lighttpd as a smart-HTTP git remote. The constructor adds a www folder;
 * start writes the users file from the map and a slow-backend script, then hands the server
 * process a lambda that, given a port, writes the config and returns lighttpd's arguments. url and
 * slowUrl name the /git and /slow aliases of that config, which both lead to the same repos
 * folder.
 */
#include "tests/support/HttpGitServer.h"

#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace testsupport {

namespace {
// git --exec-path prints the folder that holds git-http-backend, followed by a newline that
// trimmed removes.
QString gitHttpBackend()
{
    const RunResult execPath = runGit(QDir::tempPath(), {QStringLiteral("--exec-path")});
    return QString::fromLocal8Bit(execPath.out.trimmed()) + QStringLiteral("/git-http-backend");
}

}

HttpGitServer::HttpGitServer(const QMap<QString, QString> &users)
    : GitRemoteServer(QStringLiteral("http"))
    , m_users(users)
{
    QDir(m_root).mkpath(QStringLiteral("www"));
}

// Only the listed folders are searched: a non-empty paths list replaces PATH in findExecutable.
QString HttpGitServer::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("lighttpd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
}

bool HttpGitServer::start(QString *error)
{
    QByteArray users;
    // Plain backend format: one user:password line per entry, in the map's key order.
    for (auto it = m_users.begin(); it != m_users.end(); ++it)
        users += it.key().toUtf8() + ':' + it.value().toUtf8() + '\n';
    if (!writeFile(m_root + QStringLiteral("/users"), users)) {
        *error = QStringLiteral("cannot write the password file");
        return false;
    }
    // The lambda captures copies of these paths rather than this.
    const QString root = m_root;
    const QString backend = gitHttpBackend();
    // The same repositories behind a server that takes its time: each request waits first.
    const QString slow = m_root + QStringLiteral("/slow-backend");
    // The script runs the marker command on a line of its own, then execs the real backend, so a
    // request is answered late but otherwise unchanged.
    if (!writeFile(slow, QStringLiteral("#!/bin/sh\n%1\nexec '%2'\n").arg(QString::fromLatin1(kSlowMarker), backend).toUtf8())
        || !QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot write the slow backend");
        return false;
    }
    return m_server.start(
        program(),
        [root, backend](quint16 port) {
            const QString config = root + QStringLiteral("/lighttpd.conf");
            // Binds to loopback only, serves /git from git-http-backend and /slow from the script,
            // runs mapped files as CGI, exports every repository under repos, and asks for a valid
            // user from the plain password file on every path.
            const QString text = QStringLiteral(
                                     "server.document-root = \"%1/www\"\n"
                                     "server.bind = \"127.0.0.1\"\n"
                                     "server.port = %2\n"
                                     "server.errorlog = \"%1/error.log\"\n"
                                     "server.modules = (\"mod_alias\", \"mod_auth\", \"mod_authn_file\", "
                                     "\"mod_cgi\", \"mod_setenv\")\n"
                                     "alias.url = (\"/git\" => \"%3\", \"/slow\" => \"%1/slow-backend\")\n"
                                     "cgi.assign = (\"\" => \"\")\n"
                                     "setenv.add-environment = (\"GIT_PROJECT_ROOT\" => \"%1/repos\", "
                                     "\"GIT_HTTP_EXPORT_ALL\" => \"\")\n"
                                     "auth.backend = \"plain\"\n"
                                     "auth.backend.plain.userfile = \"%1/users\"\n"
                                     "auth.require = (\"/\" => (\"method\" => \"basic\", \"realm\" => \"git\", "
                                     "\"require\" => \"valid-user\"))\n")
                                     .arg(root)
                                     .arg(port)
                                     .arg(backend);
            writeFile(config, text.toUtf8());
            // -D keeps lighttpd in the foreground so the process object follows it; -f names the
            // config.
            return QStringList{QStringLiteral("-D"), QStringLiteral("-f"), config};
        },
        error);
}

// NAME is resolved under repos through the /git alias and GIT_PROJECT_ROOT.
QString HttpGitServer::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/git/%2").arg(port()).arg(name);
}

// /slow runs slow-backend, which ends in the same git-http-backend, so the same repositories
// answer after the wait.
QString HttpGitServer::slowUrl(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/slow/%2").arg(port()).arg(name);
}

}

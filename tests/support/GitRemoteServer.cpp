/*
 * Makes the shared remote folder with its repos subfolder, and bare repositories inside it with
 * git init --bare.
 */
#include "tests/support/GitRemoteServer.h"

#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>

namespace testsupport {

GitRemoteServer::GitRemoteServer(const QString &hint)
    : m_root(makeTempDir(hint))
{
    QDir(m_root).mkpath(QStringLiteral("repos"));
}

QString GitRemoteServer::createRepository(const QString &name) const
{
    const QString folder = m_root + QStringLiteral("/repos");
    const RunResult init =
        runGit(folder, {QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("--bare"), name});
    // The answer is root/repos/name; an empty string tells the caller git failed.
    return init.ok() ? folder + QLatin1Char('/') + name : QString();
}

}

/*
 * Isolates a test process from the user's home, XDG folders and git configuration. It points
 * environment variables into one temporary folder, made once per process. g_root is the shared
 * state: isolateEnvironment creates it lazily and isolatedRoot reaches it through that call, so
 * makeTempDir works whether or not main isolated the environment first. rememberRepository writes
 * the settings store that lists the repositories.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace testsupport {

namespace {
// Created once and kept for the whole process.
QTemporaryDir *g_root = nullptr;

void setEnv(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}
}

void isolateEnvironment()
{
    // A second call changes nothing, so every caller sees the same root.
    if (g_root)
        return;
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/lorvane-test-XXXXXX"));
    // Setting the variable keeps the folder after the run so it can be inspected.
    g_root->setAutoRemove(qEnvironmentVariableIsEmpty("LORVANE_KEEP_TEST_DIRS"));
    const QString root = g_root->path();
    for (const char *sub : {"home", "config", "data", "cache", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // The runtime folder is made owner-only, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setEnv("HOME", root + QStringLiteral("/home"));
    setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    setEnv("XDG_DATA_HOME", root + QStringLiteral("/data"));
    setEnv("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    setEnv("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    const QString gitConfig = root + QStringLiteral("/home/.gitconfig");
    QFile config(gitConfig);
    if (config.open(QIODevice::WriteOnly)) {
        // The identity lets commits succeed, main as the default branch keeps branch names
        // predictable, the file protocol allows local submodules, and signing is off.
        config.write("[user]\n\tname = Test User\n\temail = test@example.com\n"
                     "[init]\n\tdefaultBranch = main\n"
                     "[protocol \"file\"]\n\tallow = always\n"
                     "[commit]\n\tgpgsign = false\n");
    }
    setEnv("GIT_CONFIG_GLOBAL", gitConfig);
    // The system-wide git configuration is ignored as well.
    setEnv("GIT_CONFIG_NOSYSTEM", QStringLiteral("1"));
    // These are unset so that a git started by a test does not act on some other repository or
    // index.
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_WORK_TREE");
    qunsetenv("GIT_INDEX_FILE");
    // A build configured with the project's web addresses must not reach them from a test: set
    // but empty switches each off (tests that want one point it at their own local server).
    for (const char *address : {"LORVANE_UPDATE_URL", "LORVANE_ISSUE_TRACKER_URL", "LORVANE_CHAT_URL", "LORVANE_FEEDBACK_URL"})
        qputenv(address, QByteArray());
    // Only filled in when unset, so a run can still choose a real display or backend.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setEnv("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        setEnv("QT_QUICK_BACKEND", QStringLiteral("software"));
}

QString isolatedRoot()
{
    isolateEnvironment();
    return g_root->path();
}

QString makeTempDir(const QString &hint)
{
    // For example, hint "clone" gives ROOT/t-clone-1a2b3c4d, where the last part is the first 8
    // hex digits of a random UUID.
    const QString path = isolatedRoot() + QStringLiteral("/t-") + (hint.isEmpty() ? QString() : hint + QLatin1Char('-'))
                         + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

QString binDir()
{
    const QString fromEnv = qEnvironmentVariable("LORVANE_BIN_DIR");
    // Falls back to the compiled-in default when the variable is unset or empty.
    return fromEnv.isEmpty() ? QStringLiteral(LORVANE_DEFAULT_BIN_DIR) : fromEnv;
}

void rememberRepository(const QString &path, bool expanded)
{
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    QSettings settings;
    // The array's size is written as 1, so only entry 0 counts as the list.
    settings.beginWriteArray(QStringLiteral("projects"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("localURL"), url);
    settings.setValue(QStringLiteral("expanded"), expanded);
    settings.endArray();
    settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(url));
}

}

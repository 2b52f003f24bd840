/*
 * Starts the built program as a separate process, as a user would, after seeding its INI store
 * with three remembered repositories: one clean, one with an uncommitted edit, and one whose
 * folder has been deleted. It redirects the config and data homes to fresh temporary folders and
 * polls the program's log until every entry has been scanned. It then terminates the program and
 * reads the store back. The list, sort order, loaded URL and amend flag must all come back exactly
 * as seeded. urlOf and readProjects keep the writing and reading sides on the same keys and the
 * same byte form.
 */
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUrl>

using testsupport::ScratchRepo;

// The built program, started with a remembered repository list, as a user would start it.
class TestRepositoryRestore : public QObject
{
    Q_OBJECT
private slots:
    void restoresScansAndWritesBackUnchanged();
};

namespace {
// Both the seeded and the read-back URLs go through this one conversion, so they compare as equal
// byte arrays.
QByteArray urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString().toUtf8();
}

struct Project
{
    QByteArray url;
    bool expanded;
};

// beginReadArray returns the stored size, and zero when the array is absent, so a missing list
// gives an empty result that fails the size check.
QList<Project> readProjects(QSettings &settings)
{
    QList<Project> projects;
    const int count = settings.beginReadArray(QStringLiteral("projects"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        projects.append({settings.value(QStringLiteral("localURL")).toByteArray(),
                         settings.value(QStringLiteral("expanded")).toBool()});
    }
    settings.endArray();
    return projects;
}
}

void TestRepositoryRestore::restoresScansAndWritesBackUnchanged()
{
    // Skipping rather than failing keeps the suite runnable when the application target was not
    // built.
    const QString program = testsupport::binDir() + QStringLiteral("/Lorvane");
    if (!QFile::exists(program))
        QSKIP("the program is not built");

    ScratchRepo clean(QStringLiteral("alpha clean"));
    clean.commitFile(QStringLiteral("a.txt"), "a");
    ScratchRepo dirty(QStringLiteral("bravo dirty"));
    dirty.commitFile(QStringLiteral("a.txt"), "a");
    dirty.write(QStringLiteral("a.txt"), "changed");
    // The repository is created and then deleted so that its path names a real location that no
    // longer exists; removeRecursively also returns true when the folder is already gone.
    auto *gone = new ScratchRepo(QStringLiteral("charlie gone"));
    const QString gonePath = gone->path();
    delete gone;
    QVERIFY(QDir(gonePath).removeRecursively());

    const QString configHome = testsupport::makeTempDir(QStringLiteral("config"));
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("data"));
    // The test relies on the program finding this file under XDG_CONFIG_HOME; if it looked
    // elsewhere, it would start with no remembered list.
    const QString store = configHome + QStringLiteral("/tarnholt/Lorvane.conf");
    const QList<Project> projects{{urlOf(clean.path()), false}, {urlOf(dirty.path()), false}, {urlOf(gonePath), false}};
    {
        // The scope ends here so the QSettings destructor writes the file before the program
        // starts and reads it.
        QSettings settings(store, QSettings::IniFormat);
        settings.setValue(QStringLiteral("RepositoryModelSortOrder"), QStringLiteral("Alpha"));
        settings.beginWriteArray(QStringLiteral("projects"));
        for (int i = 0; i < projects.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("localURL"), projects[i].url);
            settings.setValue(QStringLiteral("expanded"), projects[i].expanded);
        }
        settings.endArray();
        settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(urlOf(clean.path())));
        settings.setValue(QStringLiteral("amendLastCommit"), false);
    }

    QProcess lorvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing the XDG homes at temporary folders keeps the real user's store and log untouched.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // The offscreen platform and software backend let the GUI start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // This rule turns on the scanning debug lines that the wait below matches.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnholt.scanning.debug=true"));
    lorvane.setProcessEnvironment(environment);
    lorvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lorvane.start(program, QStringList());
    QVERIFY(lorvane.waitForStarted(10000));

    const QString logFile = dataHome + QStringLiteral("/tarnholt/Lorvane/logfile.txt");
    auto log = [&logFile] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Every entry is scanned: the two repositories to the end, the missing one not at all.
    const bool scanned = QTest::qWaitFor([&] {
        const QString text = log();
        // && binds tighter than ||, so the wait ends either when all four messages appear or when
        // the process stops; the check that follows tells the two apart.
        return text.contains(QStringLiteral("finished scanning: ") + clean.path())
            && text.contains(QStringLiteral("finished scanning: ") + dirty.path())
            && text.contains(QStringLiteral("starting scanning: ") + gonePath)
            && text.contains(QStringLiteral("onFinishedUserAction(ActionLoadRepository)"))
            || lorvane.state() != QProcess::Running;
    }, 30000);
    QVERIFY2(scanned && lorvane.state() == QProcess::Running, qPrintable(log()));
    // The missing folder must be started but never finish scanning.
    QVERIFY(!log().contains(QStringLiteral("finished scanning: ") + gonePath));

    // The exit checks require the program to shut down normally with code 0, and the reads below
    // expect the store to have been rewritten by then.
    lorvane.terminate();
    QVERIFY(lorvane.waitForFinished(15000));
    QCOMPARE(lorvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvane.exitCode(), 0);

    QSettings settings(store, QSettings::IniFormat);
    const QList<Project> written = readProjects(settings);
    QCOMPARE(written.size(), projects.size());
    // Comparing entry by entry checks that order is kept and that the missing repository is not
    // dropped.
    for (int i = 0; i < projects.size(); ++i) {
        QCOMPARE(written[i].url, projects[i].url);
        QCOMPARE(written[i].expanded, projects[i].expanded);
    }
    QCOMPARE(settings.value(QStringLiteral("RepositoryModelSortOrder")).toString(), QStringLiteral("Alpha"));
    QCOMPARE(settings.value(QStringLiteral("loadedURL")).toString(), QString::fromUtf8(urlOf(clean.path())));
    QCOMPARE(settings.value(QStringLiteral("amendLastCommit")).toBool(), false);
}

LORVANE_TEST_CORE_MAIN(TestRepositoryRestore)
#include "tst_RepositoryRestore.moc"

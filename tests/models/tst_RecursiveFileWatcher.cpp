/*
 * Tests RecursiveFileWatcher in two ways: through the static relativeReportPath filter, and
 * through live watchers on temporary folders whose pathChanged and changed signals are recorded by
 * QSignalSpy. Each live test makes its own folder, calls addPath and waits briefly. It then
 * writes, edits or removes files and polls the spy with QTRY macros until the expected relative
 * path shows up, or waits a fixed time to prove that nothing was reported. The watch limit set
 * through setWatchLimitForTesting is static, so it outlives any one watcher; the test that lowers
 * it sets it back to 0 at its end.
 */
#include "models/RecursiveFileWatcher.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

class TestRecursiveFileWatcher : public QObject
{
    Q_OBJECT
private slots:
    void relativePath_data();
    void relativePath();
    void reportsChangesBelowRoot();
    void burstIsBounded();
    void removeUnknownPathLogs();
    void tooManyFoldersDegrades();
    void largeTreeIsWatchedWithoutGitFolders();

private:
    // Makes any missing parent folders, then appends, so a second call on the same file is a
    // modification rather than a fresh file. A failing QVERIFY here returns only from this helper,
    // and the calling test goes on.
    static void write(const QString &path, const QByteArray &content = "x\n")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(content);
    }
    // Takes the first argument of each recorded emission as a string, in emission order, so
    // callers can test with contains() or compare whole lists.
    static QStringList reported(const QSignalSpy &spy)
    {
        QStringList paths;
        for (const QList<QVariant> &args : spy)
            paths << args.first().toString();
        return paths;
    }
};

// All rows use the root "/w/repo/". Lock files are dropped inside .git, and index.lock is dropped
// anywhere, yet Cargo.lock is kept. backup.git is dropped although it is not inside .git. A nested
// repository's .git/index is dropped while the root's own .git/index is kept.
void TestRecursiveFileWatcher::relativePath_data()
{
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("expected"); // empty: ignored
    QTest::newRow("file below root") << "/w/repo/docs/readme.txt" << "docs/readme.txt";
    QTest::newRow("outside root") << "/w/other/a.txt" << "";
    QTest::newRow("the .git folder") << "/w/repo/.git" << "";
    QTest::newRow("a reference") << "/w/repo/.git/refs/heads/main" << ".git/refs/heads/main";
    QTest::newRow("the branch checked out") << "/w/repo/.git/HEAD" << ".git/HEAD";
    QTest::newRow("the index") << "/w/repo/.git/index" << ".git/index";
    QTest::newRow("a merge under way") << "/w/repo/.git/MERGE_HEAD" << ".git/MERGE_HEAD";
    // main.lock is dropped although the reference main itself is kept one row above.
    QTest::newRow("a reference being written") << "/w/repo/.git/refs/heads/main.lock" << "";
    QTest::newRow("git's objects") << "/w/repo/.git/objects/ab/cdef01" << "";
    QTest::newRow("git's logs") << "/w/repo/.git/logs/HEAD" << "";
    QTest::newRow("what a fetch fetched") << "/w/repo/.git/FETCH_HEAD" << "";
    QTest::newRow("the configuration") << "/w/repo/.git/config" << "";
    QTest::newRow("index.lock anywhere") << "/w/repo/src/index.lock" << "";
    QTest::newRow("another lock file") << "/w/repo/Cargo.lock" << "Cargo.lock";
    QTest::newRow("name ending in .git") << "/w/repo/backup.git" << "";
    QTest::newRow("nested repository internals") << "/w/repo/sub/.git/index" << "";
    QTest::newRow("non-ASCII") << "/w/repo/Ünï cödé/файл.txt" << "Ünï cödé/файл.txt";
    QTest::newRow("dot file") << "/w/repo/.gitignore" << ".gitignore";
}

void TestRecursiveFileWatcher::relativePath()
{
    QFETCH(QString, full);
    QFETCH(QString, expected);
    // The root is passed with a trailing slash, so the expected results carry no leading
    // separator.
    const QString result = RecursiveFileWatcher::relativeReportPath(QStringLiteral("/w/repo/"), full);
    // A null result means the path is ignored; it is turned into a default QString before it is
    // compared with the column.
    QCOMPARE(result.isNull() ? QString() : result, expected);
}

void TestRecursiveFileWatcher::reportsChangesBelowRoot()
{
    const QString root = testsupport::makeTempDir(QStringLiteral("watch"));
    write(root + QStringLiteral("/existing.txt"));
    QDir().mkpath(root + QStringLiteral("/.git/refs"));
    RecursiveFileWatcher watcher;
    QSignalSpy spy(&watcher, &RecursiveFileWatcher::pathChanged);
    watcher.addPath(root);
    // Gives the watcher 100 ms after addPath before the first write.
    QTest::qWait(100);

    write(root + QStringLiteral("/existing.txt"), "more\n");
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("existing.txt")), 5000);

    spy.clear();
    write(root + QStringLiteral("/new file.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("new file.txt")), 5000);

    // A new folder with files in it at once: the files are reported too.
    spy.clear();
    // The folder and its file exist before the watcher can add a watch on the folder, so this
    // report comes from looking into the new folder, not from a watch on it.
    QDir().mkpath(root + QStringLiteral("/sub/deeper"));
    write(root + QStringLiteral("/sub/deeper/inner.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("sub/deeper/inner.txt")), 5000);

    // Later edits inside the new folder are seen as well.
    spy.clear();
    // Reports still arriving from the folder's creation are allowed to land for 700 ms and are
    // then thrown away, so only the edit below can satisfy the check.
    QTest::qWait(700);
    spy.clear();
    write(root + QStringLiteral("/sub/deeper/inner.txt"), "edit\n");
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("sub/deeper/inner.txt")), 5000);

    // Each report says when its newest change was made: a removed file's time is its folder's,
    // which the removal changed.
    QSignalSpy times(&watcher, &RecursiveFileWatcher::changed);
    QTest::qWait(700);
    spy.clear();
    times.clear();
    // now() is read on both sides of the removal, so the reported time can be checked against a
    // window that contains the change.
    const qint64 beforeRemoval = RecursiveFileWatcher::now();
    QVERIFY(QFile::remove(root + QStringLiteral("/existing.txt")));
    const qint64 afterRemoval = RecursiveFileWatcher::now();
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("existing.txt")), 5000);
    QVERIFY(!times.isEmpty());
    // Starts below any real time so that the first emission replaces it. Several changed emissions
    // may arrive, so the newest of them is the one checked.
    qint64 newest = -1;
    for (const QList<QVariant> &args : times)
        newest = std::max(newest, args.first().toLongLong());
    // A coarse file system clock stamps with the start of its tick (a few milliseconds).
    QVERIFY2(newest >= beforeRemoval - 20000000 && newest <= afterRemoval,
             qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(newest).arg(beforeRemoval).arg(afterRemoval)));

    // Git's bookkeeping says nothing.
    spy.clear();
    times.clear();
    write(root + QStringLiteral("/.git/objects/ab/cdef01"));
    write(root + QStringLiteral("/.git/logs/HEAD"));
    write(root + QStringLiteral("/.git/index.lock"));
    write(root + QStringLiteral("/.git/FETCH_HEAD"));
    // index.lock at the root, outside .git, is ignored as well.
    write(root + QStringLiteral("/index.lock"));
    // Waits a fixed 1200 ms, since silence cannot be polled for; both spies must then be empty.
    QTest::qWait(1200);
    QCOMPARE(reported(spy), QStringList());
    QCOMPARE(times.count(), 0);

    // What git keeps of the branch, the index and the references is reported: a commit made
    // outside the program changes what the views show.
    write(root + QStringLiteral("/.git/index"));
    // .git/index is reported although other files in .git were ignored just above.
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral(".git/index")), 5000);
    write(root + QStringLiteral("/.git/refs/heads/main"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral(".git/refs/heads/main")), 5000);
    // A folder of references made later is watched too.
    QDir().mkpath(root + QStringLiteral("/.git/refs/remotes/origin"));
    write(root + QStringLiteral("/.git/refs/remotes/origin/main"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral(".git/refs/remotes/origin/main")), 5000);
    spy.clear();
    // The same drain-and-clear step as above, so that only the edit of the remote reference can
    // match.
    QTest::qWait(700);
    spy.clear();
    write(root + QStringLiteral("/.git/refs/remotes/origin/main"), "moved\n");
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral(".git/refs/remotes/origin/main")), 5000);
}

// 10000 appends go to 2000 distinct files (i % 2000), so each file is written five times. After
// the first report and 1500 ms more, the count must stay within 20 times MaxPathsPerWindow rather
// than one report per write.
void TestRecursiveFileWatcher::burstIsBounded()
{
    const QString root = testsupport::makeTempDir(QStringLiteral("burst"));
    QDir().mkpath(root + QStringLiteral("/out"));
    RecursiveFileWatcher watcher;
    QSignalSpy spy(&watcher, &RecursiveFileWatcher::pathChanged);
    watcher.addPath(root);
    QTest::qWait(100);
    for (int i = 0; i < 10000; ++i)
        write(root + QStringLiteral("/out/f%1.o").arg(i % 2000), QByteArray::number(i));
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 5000);
    QTest::qWait(1500);
    QVERIFY2(spy.count() <= 20 * RecursiveFileWatcher::MaxPathsPerWindow, qPrintable(QString::number(spy.count())));
    // Every reported path must lie under out, the only folder that was written to.
    for (const QString &path : reported(spy))
        QVERIFY2(path.startsWith(QLatin1String("out")), qPrintable(path));
}

void TestRecursiveFileWatcher::removeUnknownPathLogs()
{
    RecursiveFileWatcher watcher;
    // Before anything is watched there is nothing to remove: silence.
    watcher.removePath(QStringLiteral("/nowhere"));
    const QString root = testsupport::makeTempDir(QStringLiteral("rm"));
    watcher.addPath(root);
    // ignoreMessage must be registered before the call that logs, and it must match the text
    // exactly.
    QTest::ignoreMessage(QtCriticalMsg, "RecursiveFileWatcher::removePath(/nowhere) watch not found");
    watcher.removePath(QStringLiteral("/nowhere"));
    // After the root is removed, a new file below it must produce no report within 800 ms.
    watcher.removePath(root);
    QSignalSpy spy(&watcher, &RecursiveFileWatcher::pathChanged);
    write(root + QStringLiteral("/after.txt"));
    QTest::qWait(800);
    QCOMPARE(spy.count(), 0);
}

void TestRecursiveFileWatcher::tooManyFoldersDegrades()
{
    const QString big = testsupport::makeTempDir(QStringLiteral("big"));
    for (int i = 0; i < 6; ++i)
        QDir().mkpath(big + QStringLiteral("/d%1").arg(i));
    // Set before the watcher is constructed. The six subfolders of big are meant to exceed this
    // limit, so the watcher warns about that tree.
    RecursiveFileWatcher::setWatchLimitForTesting(8);
    RecursiveFileWatcher watcher;
    QSignalSpy spy(&watcher, &RecursiveFileWatcher::pathChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("more folders than kernel watches")));
    watcher.addPath(big);
    // Logged once only, and nothing breaks: later calls are quiet no-ops.
    watcher.addPath(big);
    // The degraded tree reports nothing: no emission within 500 ms.
    write(big + QStringLiteral("/d1/x.txt"));
    QTest::qWait(500);
    QCOMPARE(spy.count(), 0);

    // A small tree still gets live updates.
    const QString small = testsupport::makeTempDir(QStringLiteral("small"));
    watcher.addPath(small);
    QTest::qWait(100);
    write(small + QStringLiteral("/y.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("y.txt")), 5000);
    // Puts the static limit back to 0 before leaving, because it is not tied to this watcher.
    RecursiveFileWatcher::setWatchLimitForTesting(0);
}

void TestRecursiveFileWatcher::largeTreeIsWatchedWithoutGitFolders()
{
    const QString root = testsupport::makeTempDir(QStringLiteral("large"));
    for (int i = 0; i < 300; ++i)
        QDir().mkpath(root + QStringLiteral("/src/d%1").arg(i));
    for (int i = 0; i < 256; ++i)
        QDir().mkpath(root + QStringLiteral("/.git/objects/%1").arg(i, 2, 16, QLatin1Char('0')));
    RecursiveFileWatcher watcher;
    QSignalSpy spy(&watcher, &RecursiveFileWatcher::pathChanged);
    watcher.addPath(root);
    // The tree is listed away from the GUI thread: its last folder is not watched yet.
    QVERIFY(!watcher.watches(root + QStringLiteral("/src/d299")));
    // Allows up to 10 s for the listing of the 556 folders to finish.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.watches(root + QStringLiteral("/src/d299")), 10000);
    QVERIFY(watcher.watches(root));
    // Of git's folders only the one with its state (HEAD, the index) and the references
    // cost watches; its objects are of no interest.
    QVERIFY(watcher.watches(root + QStringLiteral("/.git")));
    QVERIFY(!watcher.watches(root + QStringLiteral("/.git/objects")));
    QVERIFY(!watcher.watches(root + QStringLiteral("/.git/objects/ab")));
    write(root + QStringLiteral("/src/d299/f.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(reported(spy).contains(QStringLiteral("src/d299/f.txt")), 5000);
    // removePath drops the watches of the subfolders before it returns.
    watcher.removePath(root);
    QVERIFY(!watcher.watches(root + QStringLiteral("/src/d299")));
}

LORVANE_TEST_CORE_MAIN(TestRecursiveFileWatcher)
#include "tst_RecursiveFileWatcher.moc"

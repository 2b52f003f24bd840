/*
 * Exercises LogModel against real scratch repositories. Histories are built with git fast-import
 * or single commits, and the model reads them through startReadRepository. Each test compares
 * rows, paging, error state, per-row roles, lazily read diffs, search hits and ref labels with
 * what git itself reports. Reads run asynchronously, so most checks first wait for the finished
 * signal or poll with the QTRY macros. Paging goes by pages of 100 rows pulled through fetchMore,
 * optionally capped by a manual fetch count; diff reads hand back QMLSharedObject holders and
 * announce their result through diffModelChanged with the row.
 */
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/ReadRefs.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/QMLSharedObject.h"
#include "models/RefList.h"
#include "models/RefsProvider.h"
#include "tests/support/FakeExecutor.h"
#include "tests/support/HiddenGit.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <git2.h>

using testsupport::ScratchRepo;

namespace {

GitEnvironment *env()
{
    // Every model in these tests is built with this one shared instance.
    return EmptyEnvironment::instance();
}

// A history made in one go: `mainCount` commits on main and, forking from its 10th commit,
// `sideCount` commits on a side branch dated in between, merged at the end. A date-ordered
// log interleaves the two, so side commits fall on page boundaries.
void importHistory(const ScratchRepo &repo, int mainCount, int sideCount)
{
    // The whole fast-import stream is built up first and fed to git in a single call at the end.
    QByteArray stream;
    // Fixed base time in seconds; main commit i is dated start + 20*i, so main 11 and main 12 sit
    // at start+220 and start+240.
    const qint64 start = 1600000000;
    // Appends one commit; marks let later commits name parents as :N, and a from or merge of 0
    // leaves that line out, so the commit follows its branch's current tip, or starts a root on a
    // branch that has none yet.
    auto commit = [&](const char *ref, int mark, qint64 time, const QByteArray &message, int from, int merge) {
        stream += "commit " + QByteArray(ref) + "\nmark :" + QByteArray::number(mark) + "\ncommitter C <c@x> "
                  + QByteArray::number(time) + " +0100\ndata " + QByteArray::number(message.size()) + "\n" + message
                  + "\n";
        if (from)
            stream += "from :" + QByteArray::number(from) + "\n";
        if (merge)
            stream += "merge :" + QByteArray::number(merge) + "\n";
        // Each commit writes f0, f1 or f2 (mark % 3) with one digit plus a newline, exactly two
        // bytes, which is why the data length is fixed at 2.
        stream += "M 644 inline f" + QByteArray::number(mark % 3) + "\ndata 2\n" + QByteArray::number(mark % 10) + "\n\n";
    };
    // Main commits get marks 1 to mainCount, so mark N is main commit N.
    for (int i = 1; i <= mainCount; ++i)
        commit("refs/heads/main", i, start + 20 * i, "main " + QByteArray::number(i), 0, 0);
    // Side commit i gets mark 10000+i and is dated start + 230 + 20*(i-1), halfway between two
    // main commits, e.g. side 1 at start+230 between main 11 and main 12; only side 1 names :10 as
    // parent.
    for (int i = 1; i <= sideCount; ++i)
        commit("refs/heads/side", 10000 + i, start + 200 + 20 * i + 10, "side " + QByteArray::number(i),
               i == 1 ? 10 : 0, 0);
    // The merge is dated after every other commit, so it heads the log, with the last main commit
    // as first parent and the last side commit as second.
    if (sideCount > 0)
        commit("refs/heads/main", 20000, start + 20 * (mainCount + sideCount + 20), "merge side", mainCount,
               10000 + sideCount);
    // fast-import only writes objects and refs, so the hard reset brings index and working tree in
    // line with main.
    repo.git({"fast-import", "--quiet"}, stream);
    repo.git({"reset", "-q", "--hard", "main"});
}

// Commit ids of all loaded rows in row order, in the same form as git log --format=%H output.
QList<QByteArray> rowIds(const LogModel &model)
{
    QList<QByteArray> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.commitId(row));
    return ids;
}

bool waitFinished(LogModel &model)
{
    // The spy must exist before the signal fires: a finished emitted before this call is missed,
    // and the wait then runs into its 20 second timeout and returns false.
    QSignalSpy finished(&model, &LogModel::finished);
    return finished.wait(20000);
}

} // namespace

class tst_LogModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // libgit2 needs this global initialisation before any of its other calls.
        git_libgit2_init();
        // Silences the tarnholt.diff info category and default debug output so the test log stays
        // readable.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnholt.diff.info=false\ndefault.debug=false"));
    }
    void pagesMatchGitLog_data();
    void pagesMatchGitLog();
    void fetchWhileReadingIsServedAfter();
    void readsOnlyAPageAhead();
    void manualFetchLimit();
    void emptyAndFailingReads();
    void gitMissing();
    void updateStates_data();
    void updateStates();
    void rowTexts();
    void lazyDiffBases();
    void reloadDuringDiffRead();
    void search();
    void searchWithManyHits();
    void refsLabels();
};

void tst_LogModel::pagesMatchGitLog_data()
{
    QTest::addColumn<int>("mainCount");
    QTest::addColumn<int>("sideCount");
    // 160 main plus 95 side commits plus the merge make 256 commits: pages of 100, 100 and 56.
    QTest::newRow("side branch across page boundaries") << 160 << 95;
    // 200 commits fill two pages exactly, so a third, empty fetch is needed to learn that the
    // history ended.
    QTest::newRow("exactly two pages") << 200 << 0;
    // Fewer commits than one page: canFetchMore is already false after the first read.
    QTest::newRow("one short page") << 7 << 0;
}

void tst_LogModel::pagesMatchGitLog()
{
    QFETCH(int, mainCount);
    QFETCH(int, sideCount);
    ScratchRepo repo;
    importHistory(repo, mainCount, sideCount);
    // The reference order is git's own default log order from HEAD.
    const QList<QByteArray> expected = repo.git({"log", "--format=%H"}).trimmed().split('\n');

    LogModel model(nullptr, env());
    QSignalSpy reading(&model, &LogModel::readingChanged);
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    // Reading must already be under way when startReadRepository returns.
    QVERIFY(model.reading());
    // Rows may already be there if the first page arrived quickly; the next check expects reading
    // to have ended in either case.
    if (model.rowCount() == 0)
        QVERIFY(waitFinished(model));
    QVERIFY(!model.reading());
    // The first read stops at one page: 100 rows, or all of them when the history is shorter.
    QCOMPARE(model.rowCount(), qMin(100, expected.size()));
    int pages = 1;
    // Each pass asks for one more page and waits only if the rows did not grow while a read is
    // pending; the counter fails the test after nine pages instead of looping forever.
    while (model.canFetchMore(QModelIndex())) {
        const int before = model.rowCount();
        model.fetchMore(QModelIndex());
        if (model.rowCount() == before && model.reading())
            QVERIFY(waitFinished(model));
        QVERIFY(++pages < 10);
    }
    QCOMPARE(rowIds(model), expected);
    // A last page of exactly 100 needs one more, empty, fetch to end the paging.
    QCOMPARE(pages, expected.size() / 100 + 1);
    // readingChanged must have signalled at least the start and the end of the read.
    QVERIFY(reading.count() >= 2);
}

void tst_LogModel::fetchWhileReadingIsServedAfter()
{
    ScratchRepo repo;
    importHistory(repo, 250, 0);
    LogModel model(nullptr, env());
    // Both fetchMore calls come while the first page is still being read, so the model must keep
    // them and serve them afterwards: 250 rows is 100 + 100 + 50.
    model.startReadRepository(repo.path().toUtf8(), QByteArray("main"));
    model.fetchMore(QModelIndex());
    model.fetchMore(QModelIndex());
    QTRY_COMPARE(model.rowCount(), 250);
    // With all 250 rows in, nothing is left to fetch and no read is running.
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QVERIFY(!model.reading());
}

void tst_LogModel::readsOnlyAPageAhead()
{
    ScratchRepo repo;
    // The history is long enough that reading all of it at once would show in readAhead.
    importHistory(repo, 20000, 0);
    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("main"));
    QTRY_COMPARE(model.rowCount(), 100);
    // git waits on its full pipe instead of printing the whole history into the model.
    QTest::qWait(1000);
    // The bounds allow at least one page read ahead, but far less than the 20000 commits.
    QVERIFY(model.streaming());
    QVERIFY2(model.readAhead() >= 100 && model.readAhead() < 2000, QByteArray::number(model.readAhead()));
    model.fetchMore(QModelIndex());
    QTRY_COMPARE(model.rowCount(), 200);
    QTest::qWait(200);
    QVERIFY2(model.readAhead() < 2000, QByteArray::number(model.readAhead()));

    // Scrolling on reads everything, in git's order.
    while (model.canFetchMore(QModelIndex())) {
        const int before = model.rowCount();
        model.fetchMore(QModelIndex());
        // Each fetch must either add rows or end the paging; QTRY polls until one of the two
        // holds.
        QTRY_VERIFY(model.rowCount() > before || !model.canFetchMore(QModelIndex()));
    }
    QCOMPARE(model.rowCount(), 20000);
    // Streaming ends once the whole history is read.
    QVERIFY(!model.streaming());
    QCOMPARE(rowIds(model), repo.git({"log", "--format=%H", "main"}).trimmed().split('\n'));
}

void tst_LogModel::manualFetchLimit()
{
    ScratchRepo repo;
    importHistory(repo, 230, 0);
    LogModel model(nullptr, env());
    // With a manual fetch count of 100, the view's fetchMore stops at 100 rows, and later pages
    // need startManualFetchMore.
    model.setManualFetchCount(100);
    model.startReadRepository(repo.path().toUtf8(), QByteArray("main"));
    QTRY_COMPARE(model.rowCount(), 100);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    // manualFetchMore reports more history beyond the limit even though canFetchMore is false.
    QVERIFY(model.manualFetchMore());
    model.fetchMore(QModelIndex()); // the view cannot pull past the limit
    QCOMPARE(model.rowCount(), 100);
    // Each manual fetch loads one more page: 200 rows, then the last 30 for 230.
    model.startManualFetchMore();
    QTRY_COMPARE(model.rowCount(), 200);
    QVERIFY(model.manualFetchMore());
    model.startManualFetchMore();
    QTRY_COMPARE(model.rowCount(), 230);
    // All 230 commits are loaded, so no further manual fetch is offered.
    QVERIFY(!model.manualFetchMore());
}

void tst_LogModel::emptyAndFailingReads()
{
    ScratchRepo repo;
    repo.commitFile("f", "1\n");
    LogModel model(nullptr, env());
    // Update-state tracking is on, to check that an empty range leaves the state alone.
    model.setTrackUpdateState(true);
    QSignalSpy canUpdate(&model, &LogModel::canUpdateChanged);
    QSignalSpy manual(&model, &LogModel::manualFetchMoreChanged);
    QSignalSpy update(&model, &LogModel::update);
    // HEAD..HEAD is a valid range with no commits: the read succeeds and yields no rows.
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD..HEAD"));
    QVERIFY(waitFinished(model));
    QCOMPARE(model.rowCount(), 0);
    // An empty read sets no update state and emits neither canUpdateChanged nor
    // manualFetchMoreChanged, yet it still emits update once.
    QCOMPARE(model.canUpdate(), LogModel::UpdateStateUnknown);
    QCOMPARE(canUpdate.count(), 0);
    QCOMPARE(manual.count(), 0);
    QCOMPARE(update.count(), 1);
    QVERIFY(!model.canFetchMore(QModelIndex()));

    // git's fatal message for the unknown revision is logged as critical by readingFinished;
    // ignoreMessage both expects it and keeps it out of the output.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^LogModel::readingFinished\\(\\): fatal: "));
    model.startReadRepository(repo.path().toUtf8(), QByteArray("no-such-branch"));
    QVERIFY(waitFinished(model));
    QCOMPARE(model.rowCount(), 0);
    // lastError carries git's error text, which names the unknown revision.
    QVERIFY(model.lastError().contains("no-such-branch"));

    // A revision that looks like an option stays a revision.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^LogModel::readingFinished\\(\\): fatal: "));
    model.startReadRepository(repo.path().toUtf8(), QByteArray("--output=x"));
    QVERIFY(waitFinished(model));
    // Had the argument reached git log as an option, git would have written file x into the
    // repository.
    QVERIFY(!QFile::exists(repo.file("x")));

    // An error belongs to the read that failed: the next load of any kind starts clean.
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    QVERIFY(waitFinished(model));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.lastError(), QByteArray());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^LogModel::readingFinished\\(\\): fatal: "));
    model.startReadRepository(repo.path().toUtf8(), QByteArray("no-such-branch"));
    QVERIFY(waitFinished(model));
    QVERIFY(!model.lastError().isEmpty());
    // clearNoRemote also clears the error left by the last read.
    model.clearNoRemote();
    QCOMPARE(model.lastError(), QByteArray());
}

void tst_LogModel::gitMissing()
{
    ScratchRepo repo;
    repo.commitFile("f", "1\n");
    // With git hidden, GitExecutor cannot find the executable and logs the two messages below.
    testsupport::HiddenGit hidden;
    LogModel model(nullptr, env());
    QSignalSpy finished(&model, &LogModel::finished);
    QSignalSpy update(&model, &LogModel::update);
    QTest::ignoreMessage(QtCriticalMsg, "Error: GitExecutor::start() failed, git exe not found!");
    QTest::ignoreMessage(QtCriticalMsg, "LogModel::startLogRead(): Error failed to start git");
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    // The failure is reported within startReadRepository itself: finished and update have each
    // fired once before it returns, so no wait is needed.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(update.count(), 1);
    // There is no git output, so lastError holds the model's own message.
    QCOMPARE(model.lastError(), QByteArray("Failed to start git"));
    QVERIFY(!model.reading()); // a later read can start again
}

void tst_LogModel::updateStates_data()
{
    // Commits made only locally and only on the remote; state is the expected canUpdate value, and
    // shadows lists the RoleShadow flag of each row of the origin/main log in row order, so its
    // length is also the expected row count.
    QTest::addColumn<int>("localAhead");
    QTest::addColumn<int>("remoteAhead");
    QTest::addColumn<int>("state");
    QTest::addColumn<QList<bool>>("shadows");
    QTest::newRow("no new changes") << 0 << 0 << int(LogModel::UpdateStateNoNewChanges) << QList<bool>{true, true};
    QTest::newRow("can push") << 1 << 0 << int(LogModel::UpdateStateCanPush) << QList<bool>{false, false};
    QTest::newRow("can update") << 0 << 2 << int(LogModel::UpdateStateCanUpdate)
                                << QList<bool>{false, false, true, true};
    QTest::newRow("diverged") << 1 << 1 << int(LogModel::UpdateStateHasDiverged) << QList<bool>{false, false, false};
}

void tst_LogModel::updateStates()
{
    QFETCH(int, localAhead);
    QFETCH(int, remoteAhead);
    ScratchRepo bare(QStringLiteral("remote.git"), true);
    ScratchRepo repo;
    repo.commitFile("f", "0\n");
    repo.commitFile("f", "1\n");
    repo.addRemote(QStringLiteral("origin"), bare.path());
    if (remoteAhead > 0) {
        // The remote's extra commits are made in a separate clone, pushed to the bare repository
        // and then fetched into repo.
        const QString clone = testsupport::makeTempDir() + QStringLiteral("/clone");
        QVERIFY(testsupport::runGit(bare.path(), {"clone", "-q", bare.path(), clone}).ok());
        ScratchRepo other = ScratchRepo::wrap(clone);
        for (int i = 0; i < remoteAhead; ++i)
            other.commitFile("g", QByteArray::number(i));
        other.git({"push", "-q", "origin", "HEAD"});
        repo.git({"fetch", "-q", "origin"});
    }
    // Local commits come after the fetch, on the checked-out branch only.
    for (int i = 0; i < localAhead; ++i)
        repo.commitFile("h", QByteArray::number(i));

    LogModel model(nullptr, env());
    model.setTrackUpdateState(true);
    QSignalSpy canUpdate(&model, &LogModel::canUpdateChanged);
    // With tracking on, canUpdateChanged must fire exactly once for this read.
    model.startReadRepository(repo.path().toUtf8(), QByteArray("origin/main"));
    QVERIFY(waitFinished(model));
    QTEST(int(model.canUpdate()), "state");
    QCOMPARE(canUpdate.count(), 1);
    QList<bool> shadows;
    for (int row = 0; row < model.rowCount(); ++row)
        shadows.append(model.index(row).data(LogModel::RoleShadow).toBool());
    QTEST(shadows, "shadows");

    // clearNoRemote drops every row and sets the state to UpdateStateNoRemote.
    model.clearNoRemote();
    QCOMPARE(model.canUpdate(), LogModel::UpdateStateNoRemote);
    QCOMPARE(model.rowCount(), 0);
}

void tst_LogModel::rowTexts()
{
    ScratchRepo repo;
    // Covers a title with a body, a title alone and a body without a blank separator line; rows
    // are newest first, so these land in rows 2, 1 and 0.
    repo.git({"commit", "-q", "--allow-empty", "-m", "Title line\n\nfirst <b>\nsecond"});
    repo.git({"commit", "-q", "--allow-empty", "-m", "Only a title"});
    // A non-ASCII UTF-8 author name and a -05:30 offset, both checked on row 0.
    repo.git({"-c", "user.name=Jos\xc3\xa9 Q", "commit", "-q", "--allow-empty", "--date=2021-03-04T05:06:07-0530",
              "-m", "t\nno blank line\n"});
    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    QVERIFY(waitFinished(model));
    QCOMPARE(model.rowCount(), 3);
    const QModelIndex third = model.index(2), second = model.index(1), first = model.index(0);
    QCOMPARE(third.data(LogModel::RoleTitle).toByteArray(), QByteArray("Title line"));
    // The body leaves out the title line and the blank line after it.
    QCOMPARE(third.data(LogModel::RoleBody).toByteArray(), QByteArray("first <b>\nsecond"));
    QCOMPARE(second.data(LogModel::RoleBody).toByteArray(), QByteArray());
    // Without a blank line, everything after the first line becomes the body, with its trailing
    // newline trimmed.
    QCOMPARE(first.data(LogModel::RoleBody).toByteArray(), QByteArray("no blank line"));
    QVERIFY(first.data(LogModel::RoleAuthor).toByteArray().startsWith("Jos\xc3\xa9 Q <"));
    QCOMPARE(first.data(LogModel::RoleAuthorDateISO).toString(), QStringLiteral("2021-03-04"));
    // The short id is the first 8 characters of the full id.
    QCOMPARE(first.data(LogModel::RoleCommitIdShort).toByteArray(), repo.head().left(8));
    const LogModel::Commit c = model.commit(0);
    // authorOffset is in seconds, negative west of UTC: -05:30 gives -(5*3600 + 30*60) = -19800.
    QCOMPARE(c.authorOffset, -(5 * 3600 + 30 * 60));
    QCOMPARE(c.id, repo.head());
    QCOMPARE(c.parents.size(), 1);
    // Unlike the body role, the Commit keeps the raw message, trailing newline included.
    QCOMPARE(c.message, QByteArray("t\nno blank line\n"));
    // A commit with one parent has an empty RoleMerge text.
    QCOMPARE(first.data(LogModel::RoleMerge).toString(), QString());
    // A row past the end gives an invalid QVariant.
    QVERIFY(!model.index(5).data(LogModel::RoleTitle).isValid());
}

void tst_LogModel::lazyDiffBases()
{
    // History: root; a and b branch from root; main gets main.txt and merges a (two parents); c
    // branches from a with c.txt; main then merges b and c together, giving a three-parent merge
    // at HEAD.
    ScratchRepo repo;
    repo.commitFile("root.txt", "r\n");
    repo.branch("a");
    repo.branch("b");
    repo.commitFile("main.txt", "m\n");
    repo.checkout("a");
    repo.commitFile("a.txt", "a\n");
    repo.checkout("b");
    repo.commitFile("b.txt", "b\n");
    repo.checkout("main");
    repo.git({"merge", "-q", "--no-edit", "a"});
    const QByteArray twoParents = repo.head();
    repo.git({"branch", "c", "a"});
    repo.checkout("c");
    repo.commitFile("c.txt", "c\n");
    repo.checkout("main");
    repo.git({"merge", "-q", "--no-edit", "b", "c"});

    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    QVERIFY(waitFinished(model));
    // Maps each commit id to its row, to find the merge commits once the model has read them.
    QMap<QByteArray, int> rowOf;
    for (int row = 0; row < model.rowCount(); ++row)
        rowOf.insert(model.commitId(row), row);

    QJSEngine js;
    auto readDiff = [&](int row) {
        // A JS function that counts its own calls, passed as the completion callback.
        QJSValue called = js.evaluate(QStringLiteral("(function() { var f = function() { f.count++; }; f.count = 0; return f; })()"));
        QSignalSpy changed(&model, &LogModel::diffModelChanged);
        QScopedPointer<QMLSharedObject> holder(model.startLazyReadDiffAfter(row, called));
        // QVERIFY and QCOMPARE return from the enclosing function on failure; wrapping each in a
        // void lambda lets them run inside readDiff, which returns a value, while still failing
        // the test.
        [&] { QVERIFY(holder->valid()); }();
        // Between the start and diffModelChanged, the row reports busy.
        [&] { QVERIFY(model.index(row).data(LogModel::RoleBusy).toBool()); }();
        [&] { QVERIFY(changed.wait(20000)); }();
        // diffModelChanged carries the row whose diff model is now ready.
        [&] { QCOMPARE(changed.at(0).at(0).toInt(), row); }();
        [&] { QCOMPARE(called.property("count").toInt(), 1); }();
        [&] { QVERIFY(!model.index(row).data(LogModel::RoleBusy).toBool()); }();
        // A second call hands the same model back at once, without calling back.
        QScopedPointer<QMLSharedObject> again(model.startLazyReadDiffAfter(row, called));
        [&] { QCOMPARE(again->object(), holder->object()); }();
        [&] { QCOMPARE(called.property("count").toInt(), 1); }();
        // The paths of the finished diff model are what the calls below compare.
        return model.diffModel(row)->allPaths();
    };
    const int rootRow = model.rowCount() - 1;
    // The root commit has no parent to diff against, so it shows its only file.
    QCOMPARE(readDiff(rootRow), QList<QByteArray>{"root.txt"});
    // The result matches a diff of the two-parent merge against its first parent: only a.txt,
    // brought in by a; RoleMerge then names the base with ': Diff '.
    QCOMPARE(readDiff(rowOf.value(twoParents)), QList<QByteArray>{"a.txt"});
    QVERIFY(model.index(rowOf.value(twoParents)).data(LogModel::RoleMerge).toString().contains(": Diff "));
    // For the three-parent merge, no paths are listed and RoleMerge starts with 'Merge of '.
    QCOMPARE(readDiff(0), QList<QByteArray>()); // three parents
    QVERIFY(model.index(0).data(LogModel::RoleMerge).toString().startsWith(QStringLiteral("Merge of ")));

    // A row outside the model gives a holder that is not valid.
    QScopedPointer<QMLSharedObject> none(model.startLazyReadDiff(99));
    QVERIFY(!none->valid());
}

void tst_LogModel::reloadDuringDiffRead()
{
    ScratchRepo repo;
    // 30 commits on main; old points 5 commits back, so each commit's row under old is its main
    // row minus 5.
    importHistory(repo, 30, 0);
    repo.branch("old", "main~5");
    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("main"));
    QVERIFY(waitFinished(model));
    const QByteArray id = model.commitId(7);
    QSignalSpy changed(&model, &LogModel::diffModelChanged);
    QScopedPointer<QMLSharedObject> holder(model.startLazyReadDiff(7));
    // The rows are replaced while git reads the diff; the commit now sits in row 2.
    model.startReadRepository(repo.path().toUtf8(), QByteArray("old"));
    QVERIFY(waitFinished(model));
    QCOMPARE(model.commitId(2), id);
    // Gives a late diff result time to arrive; it must be dropped, so there is no signal, no busy
    // row and no diff model at the commit's new row.
    QTest::qWait(300);
    QCOMPARE(changed.count(), 0);
    for (int row = 0; row < model.rowCount(); ++row)
        QVERIFY(!model.index(row).data(LogModel::RoleBusy).toBool());
    QVERIFY(!model.diffModel(2));
}

void tst_LogModel::search()
{
    ScratchRepo repo;
    // Rows are newest first: row 0 'parser again: parser', row 1 'other', row 2 'fix parser'; two
    // of them match 'parser'.
    repo.commitFile("f", "1\n", QStringLiteral("fix parser"));
    repo.commitFile("f", "2\n", QStringLiteral("other"));
    repo.commitFile("f", "3\n", QStringLiteral("parser again: parser"));
    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    QVERIFY(waitFinished(model));

    // The second argument picks among the hits in row order, wrapping around; 0 gives row 0.
    QCOMPARE(model.search(QStringLiteral("parser"), 0), 0);
    QCOMPARE(model.search(QStringLiteral("parser"), 5), 2); // 5 modulo 2 hits: the second hit
    // While the search is active, every match in the title is wrapped in <b> tags.
    QCOMPARE(model.index(0).data(LogModel::RoleTitle).toString(),
             QStringLiteral("<b>parser</b> again: <b>parser</b>"));
    // Hit rows are opened and other rows stay closed.
    QVERIFY(model.index(2).data(LogModel::RoleOpen).toBool());
    QVERIFY(!model.index(1).data(LogModel::RoleOpen).toBool());

    // Row 2 is also opened by hand, which ending the search must not undo.
    model.setOpenExplicit(2);
    // An empty search returns -1 and removes the highlighting.
    QCOMPARE(model.search(QString()), -1);
    QVERIFY(!model.index(0).data(LogModel::RoleOpen).toBool()); // opened by the search: closed again
    QVERIFY(model.index(2).data(LogModel::RoleOpen).toBool());  // kept by the user
    QCOMPARE(model.index(0).data(LogModel::RoleTitle).toByteArray(), QByteArray("parser again: parser"));
    // A prefix of a commit id finds that commit, here row 1, although its title has no match.
    QCOMPARE(model.search(model.commitId(1).left(10)), 1);
    // Whatever busy state the hit row gets must clear again.
    QTRY_VERIFY(!model.index(1).data(LogModel::RoleBusy).toBool());
}

void tst_LogModel::searchWithManyHits()
{
    ScratchRepo repo;
    // Every title is 'main N', so all 40 rows match.
    importHistory(repo, 40, 0);
    LogModel model(nullptr, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("main"));
    QVERIFY(waitFinished(model));
    // Index 39 selects the last of 40 hits, row 39.
    QCOMPARE(model.search(QStringLiteral("main"), 39), 39);
    int opened = 0, reading = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        opened += model.index(row).data(LogModel::RoleOpen).toBool() ? 1 : 0;
        reading += model.diffModel(row) ? 1 : 0;
    }
    QCOMPARE(opened, 40);
    // Every hit is opened, but diff models exist for at most 16 rows at once.
    QVERIFY(reading > 0 && reading <= 16); // not one git per hit at once
    auto busyRows = [&] {
        int busy = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            busy += model.index(row).data(LogModel::RoleBusy).toBool() ? 1 : 0;
        return busy;
    };
    // The diff reads still running must all finish.
    QTRY_COMPARE(busyRows(), 0);
}

void tst_LogModel::refsLabels()
{
    ScratchRepo repo;
    // Commit 1 gets branches b1 and b2 and tag v1; main then moves on to commit 2, so row 1
    // carries three refs and row 0 carries only main.
    repo.commitFile("f", "1\n");
    repo.branch("b1");
    repo.branch("b2");
    repo.tag("v1", "annotated");
    repo.commitFile("f", "2\n");

    // The log model takes its ref labels from this provider; loading the provider later updates
    // the rows in place.
    RefsProvider refs(env());
    refs.setRepositoryPath(repo.path().toUtf8());
    LogModel model(&refs, env());
    model.startReadRepository(repo.path().toUtf8(), QByteArray("HEAD"));
    QVERIFY(waitFinished(model));

    QList<ReadRefs::Ref> listed;
    ReadRefs reader(&listed);
    // Output of git run with ReadRefs' own arguments is fed to the parser through the fake
    // executor.
    testsupport::FakeExecutor(&reader).run(repo.git(ReadRefs::arguments()));
    QSignalSpy data(&model, &LogModel::dataChanged);
    refs.load(listed);
    // A single dataChanged covers the whole ref update.
    QCOMPARE(data.count(), 1);

    auto labels = [&](int row) {
        // RoleRefs hands out a new QObject that the caller owns; it is deleted on return, while
        // the RefList it shares lives on through the QSharedPointer.
        QObject *object = model.index(row).data(LogModel::RoleRefs).value<QObject *>();
        QScopedPointer<QObject> owner(object);
        return qobject_cast<QMLSharedObject *>(object)->shared().staticCast<RefList>();
    };
    const QSharedPointer<RefList> top = labels(0);
    QCOMPARE(top->rowCount(), 1);
    QCOMPARE(top->data(top->index(0)).value<Ref>(), Ref(QStringLiteral("main"), Ref::LocalBranch));
    const QSharedPointer<RefList> older = labels(1);
    // Three refs but only two rows while collapsed; expanding adds the rest in one rowsInserted.
    QCOMPARE(older->size(), 3);
    QCOMPARE(older->rowCount(), 2);
    QVERIFY(older->canExpand());
    QSignalSpy inserted(older.data(), &RefList::rowsInserted);
    older->setExpanded(true);
    QCOMPARE(older->rowCount(), 3);
    QVERIFY(!older->canExpand());
    QCOMPARE(inserted.count(), 1);
    QVERIFY(older->refs().contains(Ref(QStringLiteral("v1"), Ref::Tag)));

    // Clearing the provider empties the lists already handed out and collapses them.
    refs.clear();
    QCOMPARE(older->rowCount(), 0);
    QVERIFY(!older->expanded());
}

LORVANE_TEST_CORE_MAIN(tst_LogModel)
#include "tst_LogModel.moc"

/*
 * Tests DiffModel, the list of file diffs with checked, open and size data, together with the
 * reading code that fills it by running git in scratch repositories. A model gets its reader
 * through setDiffReadingCode, which takes a repository, git arguments, a forget-open flag and a
 * status filter. startReadingDiff runs the reader, readingDiffFinished ends it, and busy and
 * completed follow along. SharedStatus lets several models use one git status run, which the tests
 * count in a GIT_TRACE file. Other tests drive the counters directly through insertDiff,
 * setDiffChecker and removeDiff, share open flags through OpenStateProvider, refresh single paths,
 * read commit ranges lazily, and hide git to check that failures still finish.
 */
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "models/DiffModel.h"
#include "models/FileDiff.h"
#include "models/OpenStateProvider.h"
#include "models/ReadDiff.h"
#include "tests/support/HiddenGit.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>

#include <git2.h>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <utility>

using testsupport::ScratchRepo;
using Flag = FileDiffInterface::CheckedFlag;

namespace {

GitEnvironment *env()
{
    return EmptyEnvironment::instance();
}

// Builds the smallest diff text for one file: headers, one hunk and `added` lines of "+x", parsed
// by FileDiff and shared. section("a", 3) therefore counts 3 insertions and 0 deletions. The
// checked flag is set before any model sees the diff.
QSharedPointer<FileDiffInterface> section(const QByteArray &name, int added, Flag checked = FileDiffInterface::UNCHECKED)
{
    QByteArray text = "diff --git a/" + name + " b/" + name + "\n--- a/" + name + "\n+++ b/" + name + "\n@@ -1 +1 @@\n";
    for (int i = 0; i < added; ++i)
        text += "+x\n";
    auto diff = ReadDiff::share(new FileDiff(text));
    diff->setChecked(checked);
    return diff;
}

// Every git child run with it notes its command in a trace file.
struct TracingEnvironment : GitEnvironment
{
    // A path in GIT_TRACE makes git append its trace to that file, so tests can count lines such
    // as "built-in: git status". Each instance gets its own temporary directory, and trace is set
    // before the constructor body reads it.
    TracingEnvironment() { variables.insert(QStringLiteral("GIT_TRACE"), trace); }
    const QMap<QString, QString> &environment() override { return variables; }
    const QString trace = testsupport::makeTempDir() + QStringLiteral("/trace");
    QMap<QString, QString> variables;
};

// Runs the installed reading code to its end.
bool readAll(DiffModel &model)
{
    // The spy exists before the read starts because the finished signal may come inside
    // startReadingDiff itself; if it has not, this waits up to 20 s. False means the read did not
    // finish in time.
    QSignalSpy finished(&model, &DiffModel::readingDiffFinished);
    model.startReadingDiff();
    return finished.count() > 0 || finished.wait(20000);
}

// Keyed by file name in a QMap, so the comparison does not depend on row order.
QMap<QByteArray, int> checks(const DiffModel &model)
{
    QMap<QByteArray, int> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.insert(model.diffAt(row)->filename(), model.roleData(row, DiffModel::DiffModelRoleChecked).toInt());
    return result;
}

} // namespace

class tst_DiffModel : public QObject
{
    Q_OBJECT
private slots:
    // libgit2 is initialised once for all tests, and the model's info messages are silenced.
    void initTestCase()
    {
        git_libgit2_init();
        QLoggingCategory::setFilterRules(QStringLiteral("tarnholt.diff.info=false"));
    }
    void workingTreeWithStatus();
    void oneStatusServesBothLists();
    void stagedListFromSharedStatus_data();
    void stagedListFromSharedStatus();
    void sharedStatusServesOneWaiterPerTurn();
    void stagedDiffAndSubmodule();
    void readRequestedBeforeCodeStartsOnInstall();
    void newCodeDuringReadWaitsWithoutNestedLoop();
    void gitMissingStillCompletes_data();
    void gitMissingStillCompletes();
    void counters();
    void openStateSurvivesReset();
    void openStateProvider();
    void unknownRolesAndRows();
    void singleFileRefresh();
    void lazyRange();
};

// Covers each status a file can have against HEAD. both.txt has a staged change and a later
// unstaged one, staged.txt only a staged one, unstaged.txt and plus.c only unstaged ones. Two
// files are untracked and conflict.txt is in conflict. The checked flag follows the index: a
// staged change gives CHECKED, staged plus unstaged gives PARTLY, and the rest are UNCHECKED.
void tst_DiffModel::workingTreeWithStatus()
{
    ScratchRepo repo(QStringLiteral("work tree"));
    repo.commit({{"both.txt", "1\n"}, {"staged.txt", "1\n"}, {"unstaged.txt", "1\n"}, {"plus.c", "int i;\n"}});
    repo.conflict("conflict.txt");
    repo.write("both.txt", "2\n");
    repo.git({"add", "both.txt"});
    repo.write("both.txt", "3\n");
    repo.write("staged.txt", "2\n");
    repo.git({"add", "staged.txt"});
    repo.write("unstaged.txt", "2\n");
    repo.write("plus.c", "int i;\n++i;\n--i;\n");
    repo.write("new file.txt", "n\n");
    repo.write("a-first.txt", "n\n");

    DiffModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false, DiffModel::untrackedAndCheckFilter(repo.path()));
    QSignalSpy busy(&model, &DiffModel::busyChanged);
    QVERIFY(readAll(model));
    QVERIFY(model.completed());
    QVERIFY(!model.busy());
    // At least one change of busy to on and one back to off.
    QVERIFY(busy.count() >= 2);

    const QMap<QByteArray, int> expected{{"a-first.txt", FileDiffInterface::UNCHECKED},
                                         {"both.txt", FileDiffInterface::PARTLY},
                                         {"conflict.txt", FileDiffInterface::UNCHECKED},
                                         {"new file.txt", FileDiffInterface::UNCHECKED},
                                         {"plus.c", FileDiffInterface::UNCHECKED},
                                         {"staged.txt", FileDiffInterface::CHECKED},
                                         {"unstaged.txt", FileDiffInterface::UNCHECKED}};
    QCOMPARE(checks(model), expected);
    QCOMPARE(model.allPaths(), expected.keys()); // sorted: untracked rows are inserted in place
    QCOMPARE(model.allChecked(), FileDiffInterface::PARTLY);
    QVERIFY(model.hasPartly());

    // Only the two untracked files count as new, and only conflict.txt is flagged as a conflict.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QByteArray path = index.data(DiffModel::DiffModelRolePath).toByteArray();
        QCOMPARE(index.data(DiffModel::DiffModelRoleIsNew).toBool(), path == "new file.txt" || path == "a-first.txt");
        QCOMPARE(index.data(DiffModel::DiffModelRoleConflict).toBool(), path == "conflict.txt");
        // The added lines of plus.c read "+++i;" and "+--i;" in the diff, much like file headers;
        // 2 insertions and 0 deletions show they were taken as content.
        if (path == "plus.c") {
            QCOMPARE(index.data(DiffModel::DiffModelRoleInsertions).toInt(), 2);
            QCOMPARE(index.data(DiffModel::DiffModelRoleDeletions).toInt(), 0);
            QVERIFY(index.data(DiffModel::DiffModelRoleDiff).toByteArray().contains("++i;"));
        }
    }
    QCOMPARE(model.maxChanges(), 4); // the conflict markers of conflict.txt
    QVERIFY(!model.hasSubmoduleChanges());
}

// Two models read the same repository through one SharedStatus. head diffs against HEAD and adds
// untracked rows and check flags; workDir diffs the tree against the index and adds untracked rows
// only. b.txt is staged with no later change, so only head lists it, as CHECKED. "-new two.txt"
// must be read as a file, not an option, and it sorts first.
void tst_DiffModel::oneStatusServesBothLists()
{
    TracingEnvironment tracing;
    const QString trace = tracing.trace;

    ScratchRepo repo(QStringLiteral("shared"));
    repo.commit({{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "2\n");
    repo.git({"add", "b.txt"});
    repo.write("new one.txt", "n\n");
    repo.write("-new two.txt", "n\n");

    DiffModel head;
    DiffModel workDir;
    const SharedStatus status(&tracing, repo.path());
    setDiffReadingCode(&head, &tracing, repo.path(), {"HEAD"}, false, DiffModel::untrackedAndCheckFilter(repo.path()),
                       status);
    setDiffReadingCode(&workDir, &tracing, repo.path(), {}, false, DiffModel::untrackedFilter(repo.path()), status);
    // Both ask before the status ends: one status serves both.
    head.startReadingDiff();
    QVERIFY(readAll(workDir));
    QTRY_VERIFY(head.completed());
    QCOMPARE(head.allPaths(), (QList<QByteArray>{"-new two.txt", "a.txt", "b.txt", "new one.txt"}));
    QCOMPARE(workDir.allPaths(), (QList<QByteArray>{"-new two.txt", "a.txt", "new one.txt"}));
    QCOMPARE(checks(head).value("b.txt"), int(FileDiffInterface::CHECKED));

    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray log = file.readAll();
    // One status served both lists, and each list ran its own diff.
    QCOMPARE(log.count("built-in: git status"), 1);
    QCOMPARE(log.count("built-in: git diff"), 2);

    // A list that asks once that status has ended (its view opened later) sees the tree as it
    // is by then, not as the status found it.
    repo.write("later.txt", "n\n");
    DiffModel opened;
    setDiffReadingCode(&opened, &tracing, repo.path(), {}, false, DiffModel::untrackedFilter(repo.path()), status);
    QVERIFY(readAll(opened));
    QCOMPARE(opened.allPaths(), (QList<QByteArray>{"-new two.txt", "a.txt", "later.txt", "new one.txt"}));
    // Reread from the start: a second status ran for the late list, which is why that list sees
    // later.txt.
    file.seek(0);
    log = file.readAll();
    QCOMPARE(log.count("built-in: git status"), 2);
}

// The waiters of one status together fill several models and go on with a load: each gets
// its entries in a turn of the event loop of its own, in the order they asked, and one whose
// context is gone by its turn is skipped without ending the others' turns.
void tst_DiffModel::sharedStatusServesOneWaiterPerTurn()
{
    ScratchRepo repo(QStringLiteral("shared"));
    repo.commit({{"a.txt", "1\n"}});
    repo.write("a.txt", "2\n");

    const SharedStatus status(env(), repo.path());
    QObject first, third;
    // second lives on the heap so that first's callback can delete it before second's turn.
    auto *second = new QObject;
    QStringList calls;
    bool turnPassed = false;
    // entries is a pointer; it is non-null here and holds one entry, for the changed a.txt.
    status.request(&first, [&](const QList<ReadStatus::Entry> *entries) {
        QVERIFY(entries);
        QCOMPARE(entries->size(), 1);
        calls << QStringLiteral("first");
        // Posted before the next waiter's turn is: it runs in between only when that
        // waiter waits for a turn of its own.
        QTimer::singleShot(0, [&] { turnPassed = true; });
        delete second;
    });
    status.request(second, [&](const QList<ReadStatus::Entry> *) { calls << QStringLiteral("second"); });
    status.request(&third, [&](const QList<ReadStatus::Entry> *entries) {
        calls << (turnPassed ? QStringLiteral("third after a turn") : QStringLiteral("third in the same turn"));
        QVERIFY(entries);
        QCOMPARE(entries->size(), 1);
    });
    // Waits for the two calls that can come; the list must then hold exactly first and third, in
    // that order.
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls, (QStringList{QStringLiteral("first"), QStringLiteral("third after a turn")}));
}

// A staged-only list (--cached) that shares a status. With nothing staged, git diff never runs.
// With a.txt staged, one diff runs and lists only a.txt, since b.txt and new.txt are not in the
// index.
void tst_DiffModel::stagedListFromSharedStatus_data()
{
    QTest::addColumn<bool>("stage");
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<int>("diffs");
    QTest::newRow("nothing staged: no diff of the index") << false << QList<QByteArray>() << 0;
    QTest::newRow("a file staged: the diff runs") << true << QList<QByteArray>{"a.txt"} << 1;
}

void tst_DiffModel::stagedListFromSharedStatus()
{
    QFETCH(bool, stage);
    QFETCH(QList<QByteArray>, rows);
    QFETCH(int, diffs);
    TracingEnvironment tracing;
    const QString trace = tracing.trace;

    ScratchRepo repo(QStringLiteral("staged"));
    repo.commit({{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "2\n");
    repo.write("new.txt", "n\n");
    if (stage)
        repo.git({"add", "a.txt"});

    DiffModel staged;
    const SharedStatus status(&tracing, repo.path());
    // A default StatusFilter adds no untracked rows, yet the shared status still runs once.
    setDiffReadingCode(&staged, &tracing, repo.path(), {"--cached"}, false, DiffModel::StatusFilter(), status);
    QVERIFY(readAll(staged));
    QCOMPARE(staged.allPaths(), rows);
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    QCOMPARE(log.count("built-in: git status"), 1);
    QCOMPARE(log.count("built-in: git diff"), diffs);
}

void tst_DiffModel::stagedDiffAndSubmodule()
{
    ScratchRepo sub(QStringLiteral("sub"));
    sub.commitFile("s.txt", "s\n");
    ScratchRepo repo;
    repo.commitFile("f.txt", "f\n");
    repo.submodule(sub.path(), QStringLiteral("lib"));
    // Wraps the existing lib checkout so that a commit can be made inside it.
    ScratchRepo inner = ScratchRepo::wrap(repo.file("lib"));
    inner.commitFile("s.txt", "s2\n");
    repo.git({"add", "lib"});
    // protocol.file.allow=always lets git submodule add clone from a local path.
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.path(), "new lib"});
    repo.write("f.txt", "unstaged\n");

    DiffModel model;
    QSignalSpy submodules(&model, &DiffModel::hasSubmoduleChangesChanged);
    setDiffReadingCode(&model, env(), repo.path(), {"--cached", "HEAD"}, false);
    QVERIFY(readAll(model));
    QCOMPARE(model.allPaths(), (QList<QByteArray>{".gitmodules", "lib", "new lib"}));
    QVERIFY(model.isSubmodule("lib"));
    QVERIFY(model.isSubmodule("new lib"));
    QVERIFY(model.hasSubmoduleChanges());
    QVERIFY(submodules.count() > 0);
    QCOMPARE(model.submodulePaths(), (QList<QByteArray>{"lib", "new lib"}));
    QCOMPARE(model.filePaths(), QList<QByteArray>{".gitmodules"});
    // Row 1 is "lib" in the sorted rows.
    QCOMPARE(model.index(1).data(DiffModel::DiffModelRoleType).toInt(), int(DiffModel::SubmoduleItem));
}

// A fresh model starts the first code it gets at once, so it is busy right after
// setDiffReadingCode. A later install clears the rows and the completed state and runs nothing
// until startReadingDiff. With nothing staged, the --cached diff then finds no rows.
void tst_DiffModel::readRequestedBeforeCodeStartsOnInstall()
{
    ScratchRepo repo;
    repo.commitFile("f.txt", "1\n");
    repo.write("f.txt", "2\n");
    DiffModel model;
    QVERIFY(!model.hasDiff());
    QVERIFY(!model.busy());
    QSignalSpy finished(&model, &DiffModel::readingDiffFinished);
    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false);
    QVERIFY(model.busy()); // started at once
    QVERIFY(finished.wait(20000));
    QVERIFY(model.hasDiff());

    // Installing a new code resets the rows and waits for the next request.
    setDiffReadingCode(&model, env(), repo.path(), {"--cached", "HEAD"}, false);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.busy());
    QVERIFY(!model.completed());
    QVERIFY(readAll(model));
    QVERIFY(!model.hasDiff());
}

// The first code keeps its done callback without calling it, so its read stays open. Installing
// and starting a second code meanwhile must return at once, run nothing and stay busy. Calling the
// first done then runs the second code, and finished fires twice, once per read.
void tst_DiffModel::newCodeDuringReadWaitsWithoutNestedLoop()
{
    DiffModel model;
    DiffModel::Done firstDone;
    int secondRuns = 0;
    model.setDiffReadingCode([&](DiffModel *, DiffModel::Done done) { firstDone = done; });
    model.startReadingDiff();
    QVERIFY(model.busy());
    // Should anything wait for the first read in an event loop, this ends it after a while.
    QTimer::singleShot(3000, [&] {
        if (firstDone)
            firstDone(true);
    });
    QSignalSpy finished(&model, &DiffModel::readingDiffFinished);
    model.setDiffReadingCode([&](DiffModel *, DiffModel::Done done) {
        ++secondRuns;
        done(true);
    });
    model.startReadingDiff();
    // Returned at once; the first read still runs and the second code waits for it.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(secondRuns, 0);
    QVERIFY(model.busy());
    // std::exchange empties firstDone before the call, so the 3000 ms timer finds nothing to end
    // if it fires later.
    auto done = std::exchange(firstDone, DiffModel::Done());
    done(true);
    QCOMPARE(secondRuns, 1);
    QCOMPARE(finished.count(), 2);
    QVERIFY(model.completed());
    QVERIFY(!model.busy());
}

void tst_DiffModel::gitMissingStillCompletes_data()
{
    QTest::addColumn<bool>("withStatus");
    QTest::newRow("diff only") << false;
    QTest::newRow("diff and status") << true;
}

// With git hidden, each read, with or without the status step, must log the two expected critical
// messages and still finish with busy off.
void tst_DiffModel::gitMissingStillCompletes()
{
    QFETCH(bool, withStatus);
    ScratchRepo repo;
    repo.commitFile("f.txt", "1\n");
    testsupport::HiddenGit hidden;
    QTest::ignoreMessage(QtCriticalMsg, "Error: GitExecutor::start() failed, git exe not found!");
    QTest::ignoreMessage(QtCriticalMsg, "diff reading diff failed: Unable to start git");
    DiffModel model;
    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false,
                       withStatus ? DiffModel::untrackedFilter(repo.path()) : DiffModel::StatusFilter());
    QSignalSpy finished(&model, &DiffModel::readingDiffFinished);
    model.startReadingDiff();
    // The finish may already have come inside startReadingDiff.
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QVERIFY(!model.busy());
}

// With no rows, setting all to CHECKED leaves allChecked at UNCHECKED. After b (1 line, CHECKED)
// and a (3 lines) are inserted, the rows sort to a, b. Mixed rows give PARTLY without any single
// row being PARTLY, so hasPartly is false, and maxChanges is a's 3.
void tst_DiffModel::counters()
{
    DiffModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setDiffCheckerAll(FileDiffInterface::CHECKED);
    QCOMPARE(model.allChecked(), FileDiffInterface::UNCHECKED);

    model.insertDiff(section("b", 1, FileDiffInterface::CHECKED));
    model.insertDiff(section("a", 3));
    QCOMPARE(model.allPaths(), (QList<QByteArray>{"a", "b"}));
    QCOMPARE(model.allChecked(), FileDiffInterface::PARTLY);
    QVERIFY(!model.hasPartly());
    QCOMPARE(model.maxChanges(), 3);
    QVERIFY(model.hasChecked());

    QSignalSpy partly(&model, &DiffModel::hasPartlyChanged);
    QSignalSpy all(&model, &DiffModel::allCheckedChanged);
    QSignalSpy data(&model, &DiffModel::dataChanged);
    // One change emits hasPartlyChanged, allCheckedChanged and dataChanged once each; repeating it
    // emits no further dataChanged.
    model.setDiffChecker("a", FileDiffInterface::PARTLY);
    QVERIFY(model.hasPartly());
    QCOMPARE(partly.count(), 1);
    QCOMPARE(all.count(), 1);
    QCOMPARE(data.count(), 1);
    model.setDiffChecker("a", FileDiffInterface::PARTLY); // unchanged: nothing
    QCOMPARE(data.count(), 1);

    // Row 0 is a; with b already CHECKED, every row is now CHECKED.
    model.setRoleData(0, DiffModel::DiffModelRoleChecked, int(FileDiffInterface::CHECKED));
    QCOMPARE(model.allChecked(), FileDiffInterface::CHECKED);
    QVERIFY(!model.hasPartly());

    model.setDiffCheckerAll(FileDiffInterface::UNCHECKED);
    QCOMPARE(model.allChecked(), FileDiffInterface::UNCHECKED);
    QVERIFY(!model.hasChecked());

    // a now has 1 line like b, so maxChanges drops from 3 to 1; once no rows are left it is 0.
    model.updateDiff(section("a", 1));
    QCOMPARE(model.maxChanges(), 1);
    model.removeDiff("b");
    QCOMPARE(model.allPaths(), QList<QByteArray>{"a"});
    model.removeDiff("a");
    QCOMPARE(model.maxChanges(), 0);
    QVERIFY(!model.hasDiff());
}

// Row 1 (b.txt) is opened. Reinstalling with the forget flag false keeps it open after the reread
// while row 0 stays closed; with true the open state is dropped.
void tst_DiffModel::openStateSurvivesReset()
{
    ScratchRepo repo;
    repo.commit({{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    repo.write("a.txt", "2\n");
    repo.write("b.txt", "2\n");
    DiffModel model;
    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false);
    QVERIFY(readAll(model));
    model.setRoleData(1, DiffModel::DiffModelRoleOpen, true);
    QVERIFY(model.roleData(1, DiffModel::DiffModelRoleOpen).toBool());

    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false);
    QVERIFY(readAll(model));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.index(0).data(DiffModel::DiffModelRoleOpen).toBool());
    QVERIFY(model.index(1).data(DiffModel::DiffModelRoleOpen).toBool());

    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, true); // forget
    QVERIFY(readAll(model));
    QVERIFY(!model.index(1).data(DiffModel::DiffModelRoleOpen).toBool());
}

// setOpen for a path never stored still emits once the first time, and not again for the same
// value. Two models then share the provider: opening all rows in one stores "f" as open, so the
// other's row reads open and emits one dataChanged naming only the open role.
void tst_DiffModel::openStateProvider()
{
    OpenStateProvider provider;
    QSignalSpy changed(&provider, &OpenStateProvider::openChanged);
    provider.setOpen("never stored", false);
    QCOMPARE(changed.count(), 1);
    provider.setOpen("never stored", false);
    QCOMPARE(changed.count(), 1);

    DiffModel one, two;
    one.setOpenStateProvider(&provider);
    two.setOpenStateProvider(&provider);
    one.insertDiff(section("f", 1));
    two.insertDiff(section("f", 2));
    QSignalSpy twoData(&two, &DiffModel::dataChanged);
    one.setRoleAll(DiffModel::DiffModelRoleOpen, true);
    QVERIFY(provider.isOpen("f"));
    QVERIFY(two.index(0).data(DiffModel::DiffModelRoleOpen).toBool());
    QCOMPARE(twoData.count(), 1);
    // Argument 2 of dataChanged is its list of roles.
    QCOMPARE(twoData.at(0).at(2).value<QVector<int>>(), QVector<int>{DiffModel::DiffModelRoleOpen});

    one.forgetOpenState(); // resets the provider
    QVERIFY(!two.index(0).data(DiffModel::DiffModelRoleOpen).toBool());
    QCOMPARE(twoData.count(), 1); // the row's own flag was false already
}

// Each bad role or row logs one critical message, listed in full here. None of them emits
// dataChanged, and row 0 keeps the insertions count of 1 from section(), so the write to it had no
// effect.
void tst_DiffModel::unknownRolesAndRows()
{
    DiffModel model;
    model.insertDiff(section("f", 1));
    for (const char *message : {"DiffModel::setRoleData(): role 259 not handled",
                                "DiffModel::setRoleData(): Failed to set index 3 with role 258 (myDiffs.size(): 1)",
                                "DiffModel::setRoleAll(): role 261 not handled",
                                "DiffModel::roleData(): Failed to set index 7 with role 257 (myDiffs.size(): 1)",
                                "DiffModel::roleData(): role 262 not handled",
                                "DiffModel::setDiffChecker(): failed to find file: 'missing' and set it to 1",
                                "DiffModel::isSubmodule(): failed to find submodule path: 'missing'"})
        QTest::ignoreMessage(QtCriticalMsg, message);
    QSignalSpy data(&model, &DiffModel::dataChanged);
    model.setRoleData(0, DiffModel::DiffModelRoleInsertions, 5);
    model.setRoleData(3, DiffModel::DiffModelRoleOpen, true);
    model.setRoleAll(DiffModel::DiffModelRolePath, QByteArray("x"));
    QVERIFY(!model.roleData(7, DiffModel::DiffModelRoleChecked).isValid());
    QVERIFY(!model.roleData(0, DiffModel::DiffModelRoleDiff).isValid());
    model.setDiffChecker("missing", FileDiffInterface::CHECKED);
    QVERIFY(!model.isSubmodule("missing"));
    QCOMPARE(data.count(), 0);
    QCOMPARE(model.index(0).data(DiffModel::DiffModelRoleInsertions).toInt(), 1);
}

// diffUpdateOne rereads one path against HEAD. When a.txt grows to two lines its row is updated
// and stays open; when b.txt changes a row is added in sorted place; when a.txt returns to its
// committed text its row is removed. statusUpdateOne then adds the untracked "c d.txt", whose name
// has a space.
void tst_DiffModel::singleFileRefresh()
{
    ScratchRepo repo;
    repo.commit({{"a.txt", "1\n"}, {"b.txt", "1\n"}});
    repo.write("a.txt", "2\n");
    DiffModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    setDiffReadingCode(&model, env(), repo.path(), {"HEAD"}, false);
    QVERIFY(readAll(model));
    model.setRoleData(0, DiffModel::DiffModelRoleOpen, true);

    auto refresh = [&](const QByteArray &path) {
        bool called = false;
        // called only becomes true when ok is true, so a failed update makes the QTRY time out.
        diffUpdateOne(env(), repo.path(), &model, path, {"HEAD"}, [&](bool ok) { called = ok; });
        QTRY_VERIFY(called);
    };
    repo.write("a.txt", "3\n4\n");
    refresh("a.txt");
    QCOMPARE(model.allPaths(), QList<QByteArray>{"a.txt"});
    QCOMPARE(model.index(0).data(DiffModel::DiffModelRoleInsertions).toInt(), 2);
    QVERIFY(model.index(0).data(DiffModel::DiffModelRoleOpen).toBool()); // kept across the update

    repo.write("b.txt", "2\n");
    refresh("b.txt");
    QCOMPARE(model.allPaths(), (QList<QByteArray>{"a.txt", "b.txt"}));

    repo.write("a.txt", "1\n");
    refresh("a.txt");
    QCOMPARE(model.allPaths(), QList<QByteArray>{"b.txt"});

    repo.write("c d.txt", "new\n");
    bool called = false;
    statusUpdateOne(env(), repo.path(), &model, {"c d.txt"}, DiffModel::untrackedFilter(repo.path()),
                    [&](bool ok) { called = ok; });
    QTRY_VERIFY(called);
    QCOMPARE(model.allPaths(), (QList<QByteArray>{"b.txt", "c d.txt"}));
}

// Three commits: the range from the first to the third changes f.txt and adds g.txt, which gives
// two rows.
void tst_DiffModel::lazyRange()
{
    ScratchRepo repo;
    const QByteArray first = repo.commitFile("f.txt", "1\n");
    repo.commitFile("g.txt", "1\n");
    const QByteArray third = repo.commitFile("f.txt", "2\n");
    DiffModel model;
    bool called = false;
    startLazyReadDiff(env(), repo.path(), first, third, &model, [&](bool ok) { called = ok; });
    QTRY_VERIFY(called);
    QCOMPARE(model.allPaths(), (QList<QByteArray>{"f.txt", "g.txt"}));

    // An end that looks like an option stays a revision.
    DiffModel other;
    called = false;
    // Passed as the start, "--output=written" forms the range "--output=written..<third>". If git
    // took it as an option, it would write a file named "written.." plus the hash. Neither that
    // file nor any "--output" entry may exist, and the model stays empty.
    startLazyReadDiff(env(), repo.path(), "--output=written", third, &other, [&](bool ok) { called = ok; });
    QTRY_VERIFY(called);
    QVERIFY(!QFile::exists(repo.file("written..") + QString::fromLatin1(third)));
    QVERIFY(QDir(repo.path()).entryList({"--output*"}).isEmpty());
    QCOMPARE(other.rowCount(), 0);

    // With git hidden, the callback gets false before startLazyReadDiff returns, which is why the
    // check needs no wait. The expected critical names the range as two hex ids joined by "..".
    testsupport::HiddenGit hidden;
    QTest::ignoreMessage(QtCriticalMsg, "Error: GitExecutor::start() failed, git exe not found!");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^startLazyReadDiff\\(\\): Failed to start read diff '[0-9a-f]+\\.\\.[0-9a-f]+' for "));
    bool result = true;
    startLazyReadDiff(env(), repo.path(), first, third, &model, [&](bool ok) { result = ok; });
    QVERIFY(!result);
}

LORVANE_TEST_CORE_MAIN(tst_DiffModel)
#include "tst_DiffModel.moc"

/*
 * Tests AppState on its own, mostly without QML: its stacked main state and override, status line
 * timers, progress range, action queue, blocking counter, waiting screen and small helpers.
 * ManualAction appends its name to a shared log when started and finishes only when the test calls
 * finish. The log therefore records the order in which the queue started actions. Each case builds
 * a fresh AppState, so no state carries over between cases. libgit2 is initialised once in
 * initTestCase before any case runs.
 */
#include "app/AppState.h"
#include "workflows/UserAction.h"
#include "app/WaitingScreen.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/RepositoryModel.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <git2.h>

namespace {
// A deferrable action whose finish the test controls.
class ManualAction : public UserActionDeferrable
{
public:
    // m_log is borrowed, so the test's list must outlive the action.
    explicit ManualAction(QList<QString> *log, QString name, QObject *parent = nullptr)
        : UserActionDeferrable(parent), m_log(log), m_name(std::move(name)) {}
    void start() override { m_log->append(m_name); }
    void abort() override {}
    // The result is stored before finished is emitted, so whatever reacts to the signal can read
    // it. The test checks the log right after calling this, so it expects the queue to advance
    // synchronously.
    void finish(int result) { m_result = result; emit finished(); }

private:
    QList<QString> *m_log;
    QString m_name;
};
}

class TestAppState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { git_libgit2_init(); }
    void mainStateStack();
    void headLineTogglesChooser();
    void overrideWins();
    void statusLineTimersAndLatch();
    void statusLineErrorLatch();
    void progressWraps();
    void actionQueueRunsInOrder_data();
    void actionQueueRunsInOrder();
    void secondStartActiveActionIsIgnored();
    void blockingCounter();
    void waitingScreenOpensAfterDelay();
    void pathHelpers_data();
    void pathHelpers();
    void clientId();
    void terminalOutReachesTheTerminalObject();
};

void TestAppState::mainStateStack()
{
    AppState state;
    QSignalSpy changed(&state, &AppState::mainStateChanged);
    QSignalSpy baseChanged(&state, &AppState::mainStateBaseChanged);
    QCOMPARE(state.mainState(), QStringLiteral("GuideView"));

    // Pushing a record emits nothing. Setting a value on the new top emits both the change and the
    // base change once.
    AppState::StateInfo *pushed = state.pushMainState();
    QCOMPARE(changed.count(), 0);
    state.setMainState(AppState::MainStateCommitView);
    QCOMPARE(state.mainState(), QStringLiteral("CommitView"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(baseChanged.count(), 1);

    // A change to a record below the top is silent until the records above are popped.
    state.pushMainState();
    state.setMainState(AppState::MainStatePushView);
    state.setMainState(AppState::MainStateMergeView, pushed);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.mainState(), QStringLiteral("PushView"));
    // Popping the record above reveals the value written to `pushed` earlier and emits once.
    state.popMainState();
    QCOMPARE(state.mainState(), QStringLiteral("MergeView"));
    QCOMPARE(changed.count(), 3);

    // Setting the same value again emits nothing; popping the last record does nothing.
    state.setMainState(AppState::MainStateMergeView);
    QCOMPARE(changed.count(), 3);
    state.popMainState();
    state.popMainState();
    // Depth 1 shows GuideView because every set went to pushed records and the base record was
    // never touched.
    QCOMPARE(state.mainStateDepth(), 1);
    QCOMPARE(state.mainState(), QStringLiteral("GuideView"));
}

void TestAppState::headLineTogglesChooser()
{
    AppState state;
    state.setMainState(AppState::MainStateOverview);
    state.onClickedHeadLine();
    // The first click opens the chooser on a new record showing GuideView, so the depth goes from
    // 1 to 2. The second click pops it again.
    QCOMPARE(state.chooserState(), QStringLiteral("open"));
    QCOMPARE(state.mainState(), QStringLiteral("GuideView"));
    QCOMPARE(state.mainStateDepth(), 2);
    state.onClickedHeadLine();
    QCOMPARE(state.chooserState(), QString());
    QCOMPARE(state.mainState(), QStringLiteral("Overview"));
    QCOMPARE(state.mainStateDepth(), 1);
}

void TestAppState::overrideWins()
{
    AppState state;
    state.setMainState(AppState::MainStateOverview);
    QSignalSpy changed(&state, &AppState::mainStateChanged);
    state.setMainStateOverride(AppState::MainStateScanning);
    // Setting an override emits once and hides the base without changing it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.mainState(), QStringLiteral("Scanning"));
    QCOMPARE(state.mainStateBase(), QStringLiteral("Overview"));
    // Changes under an override are silent; the chooser toggle keeps the override on top.
    state.onClickedHeadLine();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.mainState(), QStringLiteral("Scanning"));
    state.onClickedHeadLine();
    // The second click closed the chooser again. Clearing the override with StateNone emits and
    // reveals Overview.
    state.setMainStateOverride(AppState::MainStateStateNone);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(state.mainState(), QStringLiteral("Overview"));
}

void TestAppState::statusLineTimersAndLatch()
{
    AppState state;
    // Two calls 2 s apart: the first call's timer resets the second text about 1 s after it
    // was set; a timer restarted by the second call would keep it for 3 s.
    state.setStatusLineTimeout(QStringLiteral("first"));
    QTest::qWait(2000);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    state.setStatusLineTimeout(QStringLiteral("second"));
    QCOMPARE(state.statusLine(), QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(state.statusLine(), QStringLiteral("Ready."), 5000);
    // 2500 ms lies between the about 1 s that the first timer leaves and the 3 s that a restarted
    // timer would give.
    QVERIFY2(sinceSecond.elapsed() < 2500, qPrintable(QString::number(sinceSecond.elapsed())));
}

void TestAppState::statusLineErrorLatch()
{
    AppState state;
    // The `true` marks the text as an error. Neither a later non-error timed text nor a plain
    // status line replaces it, even after its 50 ms timeout.
    state.setStatusLineTimeout(QStringLiteral("Failed!"), true, 50);
    state.setStatusLineTimeout(QStringLiteral("later"), false, 50);
    state.setStatusLine(QStringLiteral("internal"));
    QTest::qWait(150);
    QCOMPARE(state.statusLine(), QStringLiteral("Failed!"));
    // Cancelling the active action releases the latch, so the next plain text shows.
    state.onCancelActiveAction();
    state.setStatusLine(QStringLiteral("moved on"));
    QCOMPARE(state.statusLine(), QStringLiteral("moved on"));
}

void TestAppState::progressWraps()
{
    AppState state;
    QSet<int> seen;
    for (int i = 0; i < 200; ++i) {
        state.setProgress(99);
        state.progressIncrement();
        seen.insert(state.progress());
    }
    // Each of the 200 increments starts from 99. All of 99, 100 and 0 must appear, so the step
    // differs between calls and can wrap past 100 to 0.
    QCOMPARE(seen, (QSet<int>{99, 100, 0}));
    state.setProgress(250);
    // Out-of-range values are clamped into 0..100.
    QCOMPARE(state.progress(), 100);
    state.setProgress(-3);
    QCOMPARE(state.progress(), 0);
}

void TestAppState::actionQueueRunsInOrder_data()
{
    QTest::addColumn<int>("secondResult");
    QTest::addColumn<QStringList>("started");
    // Each row sets the second action's result and lists the actions expected to start.
    QTest::newRow("all succeed") << int(UserAction::ResultSuccess) << QStringList{"a", "b", "c", "d"};
    QTest::newRow("second fails, rest dropped") << int(UserAction::ResultFailed) << QStringList{"a", "b"};
    QTest::newRow("second cancelled, rest dropped") << int(UserAction::ResultCancelled) << QStringList{"a", "b"};
}

void TestAppState::actionQueueRunsInOrder()
{
    QFETCH(int, secondResult);
    QFETCH(QStringList, started);
    AppState state;
    QList<QString> log;
    QPointer<ManualAction> a = new ManualAction(&log, "a", &state);
    QPointer<ManualAction> b = new ManualAction(&log, "b", &state);
    QPointer<ManualAction> c = new ManualAction(&log, "c", &state);
    QPointer<ManualAction> d = new ManualAction(&log, "d", &state);
    QSignalSpy hasActive(&state, &AppState::hasActiveActionChanged);
    state.postActiveAction(a.data());
    state.postActiveAction(b.data());
    state.postActiveAction(c.data());
    state.postActiveAction(d.data());
    // Posting onto an idle state starts `a` at once; `b`, `c` and `d` wait in the queue.
    QCOMPARE(log, QList<QString>{"a"});
    QCOMPARE(state.queuedActionCount(), 3);
    QVERIFY(state.refreshing());

    a->finish(UserAction::ResultSuccess);
    // If `b` fails or is cancelled, `c` and `d` are dropped without starting.
    b->finish(secondResult);
    if (secondResult == UserAction::ResultSuccess) {
        c->finish(UserAction::ResultSuccess);
        d->finish(UserAction::ResultSuccess);
    }
    QCOMPARE(QStringList(log), started);
    QVERIFY(!state.hasActiveAction());
    QCOMPARE(state.queuedActionCount(), 0);
    // At least two emits are expected: one when an action becomes active and one when none is.
    QVERIFY(hasActive.count() >= 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the deferred deletes are flushed, every QPointer is null, so all four actions were
    // deleted, including dropped ones.
    QVERIFY(!a && !b && !c && !d);
}

void TestAppState::secondStartActiveActionIsIgnored()
{
    AppState state;
    QList<QString> log;
    auto *first = new ManualAction(&log, "first", &state);
    auto *second = new ManualAction(&log, "second", &state);
    state.startActiveAction(first);
    QTest::ignoreMessage(QtCriticalMsg, "Error: startActiveAction(), there is already an action active.");
    // A direct start while one is active logs a critical message and keeps the first action.
    state.startActiveAction(second);
    QCOMPARE(state.activeAction(), first);
    // A lambda posted behind it runs when the first succeeds.
    int ran = 0;
    // A lambda can be queued like an action; its return value serves as the result.
    state.postActiveAction([&ran] { ++ran; return int(UserAction::ResultSuccess); });
    first->finish(UserAction::ResultSuccess);
    QCOMPARE(ran, 1);
    QVERIFY(!state.hasActiveAction());
    // Deleting with no active action only logs a critical message.
    QTest::ignoreMessage(QtCriticalMsg, "AppState::deleteActiveAction(): fatal error no active action");
    state.deleteActiveAction();
}

void TestAppState::blockingCounter()
{
    AppState state;
    QSignalSpy commit(&state, &AppState::commitEnabledChanged);
    state.determinedActionStarted();
    // Starts and finishes nest like a counter. Two starts need two finishes before the repository
    // and head line are enabled again.
    state.determinedActionStarted();
    QVERIFY(!state.repositoryEnabled());
    QVERIFY(!state.headLineEnabled());
    state.determinedActionFinished();
    QVERIFY(!state.repositoryEnabled());
    state.determinedActionFinished();
    QVERIFY(state.repositoryEnabled());
    QVERIFY(state.headLineEnabled());
    QVERIFY(state.commitEnabled());
    // Through the whole start and finish sequence, commitEnabled changes only once.
    QCOMPARE(commit.count(), 1);
}

void TestAppState::waitingScreenOpensAfterDelay()
{
    AppState state;
    state.setMainState(AppState::MainStateOverview);
    {
        // A screen destroyed before its 200 ms delay ends never changes the main state.
        WaitingScreen quick(&state, &state, 200, QStringLiteral("Quick..."));
        QTest::qWait(50);
    }
    QCOMPARE(state.mainState(), QStringLiteral("Overview"));
    // A screen drives the application it was made for, also when another one exists.
    AppState other;
    auto *slow = new WaitingScreen(&state, &state, 50, QStringLiteral("Working..."));
    QTRY_COMPARE(state.mainState(), QStringLiteral("Scanning"));
    QCOMPARE(other.mainState(), QStringLiteral("GuideView"));
    QCOMPARE(other.statusLine(), QStringLiteral("Ready."));
    QCOMPARE(state.progressName(), QStringLiteral("Working..."));
    QCOMPARE(state.statusLine(), QStringLiteral("Working..."));
    // Deleting the screen restores both the previous main state and "Ready.".
    delete slow;
    QCOMPARE(state.mainState(), QStringLiteral("Overview"));
    QCOMPARE(state.statusLine(), QStringLiteral("Ready."));
}

void TestAppState::pathHelpers_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("chopped");
    // The last "/component" is cut off, except when the only slash is the leading one, as in
    // "/abc".
    QTest::newRow("no slash") << "abc" << "abc";
    QTest::newRow("only leading slash") << "/abc" << "/abc";
    QTest::newRow("two slashes") << "/a/b" << "/a";
    QTest::newRow("url") << "file:///home/u/repo" << "file:///home/u";
}

void TestAppState::pathHelpers()
{
    QFETCH(QString, input);
    QFETCH(QString, chopped);
    AppState state;
    QCOMPARE(state.chopPathComponent(input), chopped);
    // The file URL is percent-decoded, so %20 becomes a space.
    QCOMPARE(state.localPathFromUrl(QStringLiteral("file:///tmp/a%20b")), QStringLiteral("/tmp/a b"));
}

void TestAppState::clientId()
{
    AppState a, b;
    QCOMPARE(a.clientId().size(), 20);
    // The id is 20 ASCII letters, and two instances get different ids.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z]{20}$")).match(a.clientId()).hasMatch());
    QVERIFY(a.clientId() != b.clientId());
}

void TestAppState::terminalOutReachesTheTerminalObject()
{
    AppState state;
    RepositoryModel repositories(&state);
    DiffModel diffs;
    LogModel log(nullptr, &state);
    state.setModels(&diffs, &log, &repositories);
    // Without a terminal only the progress creeps.
    state.setProgress(0);
    state.terminalOut(QStringLiteral("git fetch\n"));
    state.terminalOutFinish();

    // A terminal object that cannot show text: the sink says so, once per line.
    testsupport::ScratchRepo repo;
    // The directory is added as encoded URL bytes, as the harness's urlOf does.
    repositories.addDirectory(QUrl::fromLocalFile(repo.path()).toEncoded());
    repositories.setSelection(repositories.index(0, 0));
    QObject notATerminal;
    repositories.setTerminal(&notATerminal);
    QCOMPARE(repositories.terminal(), &notATerminal);
    // A plain QObject lacks the terminal's interface, so each line written logs this critical
    // message.
    QTest::ignoreMessage(QtCriticalMsg, "Error, can not log to terminal: git status\n");
    state.terminalOut(QStringLiteral("git status\n"));
    QTest::ignoreMessage(QtCriticalMsg, "Error, can not finish terminal log");
    state.terminalOutFinish();
    // A finish without output in between does nothing.
    state.terminalOutFinish();
}

LORVANE_TEST_MAIN(TestAppState)
#include "tst_AppState.moc"

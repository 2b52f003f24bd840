// End to end in the real window: the head line's branch, the branch view, the start-new
// popup and the menus of commits and branch labels, each step checked with git.

#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/LogModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <memory>

using testsupport::ScratchRepo;

// The slots run in declaration order on one repository and one window, each starting where the one
// before left off: the head-line switch leaves "feature" checked out, the detach test returns to
// "main", and the branch made from the first commit is the one the tag test stands on.
class TestBranchFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void switchFromHeadLine();
    void detachFromCommitMenu();
    void branchFromCommitInLog();
    void tagVersion();
    void deleteLocalBranch();
    void deleteRemoteBranch();
    void revisionRange();
    void searchOpensMatchingCommits();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    // Empty when the head line item is not found, so a comparison fails instead of crashing.
    QString headLineText() const
    {
        QQuickItem *item = testsupport::findItem(window(), "headLineBranch");
        return item ? item->property("text").toString() : QString();
    }
    // Idle means no running action and an empty queue, since a finished action may still have
    // queued the next one.
    bool waitIdle() const
    {
        return QTest::qWaitFor([this] { return !state()->hasActiveAction() && state()->queuedActionCount() == 0; },
                               30000);
    }
    bool waitFor(const QString &objectName) const
    {
        return QTest::qWaitFor([&] { return testsupport::findItem(window(), objectName) != nullptr; }, 20000);
    }
    // Waits up to 20 seconds for the item to appear before clicking; false if it never appears or
    // the click fails.
    bool click(const QString &objectName) const { return waitFor(objectName) && testsupport::clickItem(window(), objectName); }
    // Clicks the commit id of the branch view's log whose text is `shortId`.
    bool clickCommitId(const QByteArray &id);
    void openBranchView();
    void setRange(const QString &range);
    QString branch() const
    {
        // symbolic-ref with -q prints nothing on a detached HEAD, so this returns an empty string
        // there, which detachFromCommitMenu checks for.
        return QString::fromUtf8(m_repo->tryGit({"symbolic-ref", "-q", "--short", "HEAD"}).out.trimmed());
    }

    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
    std::unique_ptr<ScratchRepo> m_bare;
    std::unique_ptr<ScratchRepo> m_repo;
    // m_c1 and m_c2 are the first and second commits on main, m_f1 the one commit of "feature" on
    // top of m_c2.
    QByteArray m_c1, m_c2, m_f1;
};

void TestBranchFlows::initTestCase()
{
    m_bare.reset(new ScratchRepo("origin.git", true));
    m_repo.reset(new ScratchRepo("branch flows"));
    m_c1 = m_repo->commitFile("file.txt", "one\n", "first");
    m_c2 = m_repo->commitFile("file.txt", "two\n", "second");
    m_repo->addRemote("origin", m_bare->path());
    // "topic" is pushed and then deleted locally, so it exists only as origin/topic, the remote
    // branch that deleteRemoteBranch removes.
    m_repo->git({"checkout", "-q", "-b", "topic"});
    m_repo->commitFile("topic.txt", "t\n", "topic work");
    m_repo->git({"push", "-q", "origin", "topic"});
    m_repo->git({"checkout", "-q", "main"});
    m_repo->git({"branch", "-D", "topic"});
    // "feature" branches from main at m_c2 with one commit; main is checked out again at the end.
    m_repo->git({"checkout", "-q", "-b", "feature"});
    m_f1 = m_repo->commitFile("feature.txt", "f\n", "feature work");
    m_repo->git({"checkout", "-q", "main"});

    // The commit search of the branch view is offered on request only.
    qputenv("LORVANE_EXPERIMENTAL_SEARCH", "1");
    lorvane::Bootstrap::setIdentity();
    QSettings settings;
    settings.setValue("showHelpOverlay", false);
    // The repository is stored both as the only known project and as the loaded one, so the
    // application opens it on start.
    const QByteArray url = QUrl::fromLocalFile(m_repo->path()).toString().toUtf8();
    settings.beginWriteArray("projects", 1);
    settings.setArrayIndex(0);
    settings.setValue("localURL", url);
    settings.endArray();
    settings.setValue("loadedURL", QString::fromUtf8(url));
    settings.sync();

    m_guard = new testsupport::WarningGuard;
    // Logged on purpose by these steps: a typed range has no branch whose
    // total diff could be shown, and a branch without upstream has no remote to read.
    m_guard->allow("AppState::startPopulateDiffModel(): no branch for diff");
    m_guard->allow("Git::trackingBranch(): get branch remote");
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 30000);
    QVERIFY(waitIdle());
}

void TestBranchFlows::cleanupTestCase()
{
    m_bootstrap->shutDown();
    delete m_bootstrap;
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
}

namespace {
// Depth first, the item itself included, every item with the given object name is appended to out.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> *out)
{
    if (item->objectName() == name)
        out->append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}
}

// The log shows ids shortened, so a visible entry matches when the full id starts with its text:
// text "a1b2c3d" matches id "a1b2c3d9...". Empty text is skipped, since every id starts with it.
// The search retries for up to 20 seconds, then clicks the centre of the match in scene
// coordinates.
bool TestBranchFlows::clickCommitId(const QByteArray &id)
{
    QQuickItem *target = nullptr;
    const auto find = [&] {
        QQuickItem *view = testsupport::findItem(window(), "branchView");
        if (!view)
            return false;
        QList<QQuickItem *> items;
        collect(view, "logCommitId", &items);
        for (QQuickItem *item : qAsConst(items)) {
            const QString text = item->property("text").toString();
            if (item->isVisible() && !text.isEmpty() && id.startsWith(text.toUtf8())) {
                target = item;
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(find, 20000))
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// The branch button toggles the view, so it is clicked only when the branch view is not already
// open.
void TestBranchFlows::openBranchView()
{
    if (state()->mainState() != QLatin1String("BranchView")) {
        QVERIFY(click("controlButtonBranch"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("BranchView"), 10000);
}

// The field is cleared first so it holds only the typed range; Return commits it, and the state's
// range must then equal it exactly.
void TestBranchFlows::setRange(const QString &range)
{
    QVERIFY(waitFor("branchViewRange"));
    QQuickItem *input = testsupport::findItem(window(), "branchViewRange");
    input->setProperty("text", QString());
    QVERIFY(testsupport::typeInto(window(), "branchViewRange", range));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(state()->branchViewRevisionRange(), range, 10000);
}

void TestBranchFlows::switchFromHeadLine()
{
    // Starts on "main", where initTestCase left the repository.
    QCOMPARE(headLineText(), QStringLiteral("Branch: main"));
    QVERIFY(click("headLineBranchArea"));
    QVERIFY(click("headLineBranch_feature"));
    QVERIFY(waitIdle());
    QCOMPARE(branch(), QStringLiteral("feature"));
    QTRY_COMPARE_WITH_TIMEOUT(headLineText(), QStringLiteral("Branch: feature"), 10000);
}

void TestBranchFlows::detachFromCommitMenu()
{
    // After switchFromHeadLine "feature" is checked out, so its log shows m_f1 without a range.
    openBranchView();
    // The view shows the current branch's own commit.
    QVERIFY(clickCommitId(m_f1));
    QVERIFY(click("commitIdCheckout"));
    QVERIFY(waitIdle());
    QCOMPARE(m_repo->head(), m_f1);
    QCOMPARE(branch(), QString());
    // On a detached HEAD the head line shows the full commit id instead of a branch.
    QTRY_COMPARE_WITH_TIMEOUT(headLineText(), "Commit: " + QString::fromUtf8(m_f1), 10000);

    QVERIFY(click("headLineBranchArea"));
    QVERIFY(click("headLineBranch_main"));
    QVERIFY(waitIdle());
    QCOMPARE(branch(), QStringLiteral("main"));
    QTRY_COMPARE_WITH_TIMEOUT(headLineText(), QStringLiteral("Branch: main"), 10000);
}

void TestBranchFlows::branchFromCommitInLog()
{
    openBranchView();
    // The range "main" puts m_c1 into the log so its id can be clicked.
    setRange("main");
    QVERIFY(clickCommitId(m_c1));
    // Every entry of the menu shows its whole text.
    QQuickItem *startNew = nullptr;
    QTRY_VERIFY((startNew = testsupport::findItem(window(), "commitIdStartNew")) != nullptr);
    // An entry whose implicit width is larger than its width has its text cut; QTRY gives the
    // menu's layout time to settle.
    for (QQuickItem *entry : startNew->parentItem()->childItems()) {
        if (entry->isVisible() && entry->property("text").isValid())
            QTRY_VERIFY2(entry->implicitWidth() <= entry->width(),
                         qPrintable(QStringLiteral("%1: %2 of %3").arg(entry->property("text").toString())
                                        .arg(entry->width()).arg(entry->implicitWidth())));
    }
    QVERIFY(click("commitIdStartNew"));
    QVERIFY(waitFor("switchBranchNewBranch"));
    QVERIFY(testsupport::typeInto(window(), "switchBranchNewBranch", "from-first"));
    QVERIFY(click("switchBranchConfirm"));
    QVERIFY(waitIdle());
    QCOMPARE(branch(), QStringLiteral("from-first"));
    // The new branch starts at the clicked commit, not at the branch that was checked out.
    QCOMPARE(m_repo->head(), m_c1);
    QTRY_COMPARE_WITH_TIMEOUT(headLineText(), QStringLiteral("Branch: from-first"), 10000);
}

void TestBranchFlows::tagVersion()
{
    // Back to the overview: its "Start new ..." starts from the current branch.
    QVERIFY(click("controlButtonBranch"));
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 10000);
    QVERIFY(click("startNew"));
    QVERIFY(waitFor("switchBranchNewVersion"));
    QVERIFY(testsupport::typeInto(window(), "switchBranchNewVersion", "v2.0"));
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY(waitIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!testsupport::findItem(window(), "switchBranchConfirm"), 10000);
    // Return asked for one tag, once: no second attempt failed on the first.
    QVERIFY(!testsupport::findItem(window(), "messageBoxMessage"));
    // The tag is made on the checked-out "from-first", so it points at m_c1; cat-file reporting
    // "tag" means an annotated tag object.
    QCOMPARE(m_repo->git({"rev-parse", "v2.0^{commit}"}).trimmed(), m_c1);
    QCOMPARE(m_repo->git({"cat-file", "-t", "v2.0"}).trimmed(), QByteArray("tag"));
    QCOMPARE(branch(), QStringLiteral("from-first"));
}

// A local branch deleted from its label: the menu is gone when the question is answered.
void TestBranchFlows::deleteLocalBranch()
{
    // Made behind the application's back, so the repository is reloaded before the view can list
    // it.
    m_repo->git({"branch", "doomed", QString::fromUtf8(m_c1)});
    state()->startLoadRepository();
    QVERIFY(waitIdle());
    openBranchView();
    setRange("doomed");
    QVERIFY(click("refLabel_doomed"));
    QVERIFY(click("refMenuDelete"));
    QVERIFY(waitFor("messageBoxYes"));
    QCOMPARE(testsupport::findItem(window(), "messageBoxMessage")->property("text").toString(),
             QStringLiteral("Do you really want to delete the branch 'doomed'?"));
    QVERIFY(click("messageBoxYes"));
    QVERIFY(waitIdle());
    // Both git and the branch model must lose the branch; the model may update after the action
    // ends, hence QTRY.
    QTRY_VERIFY_WITH_TIMEOUT(!m_repo->tryGit({"rev-parse", "--verify", "-q", "refs/heads/doomed"}).ok(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(state()->branchModel()->rowOf("doomed") < 0, 10000);
}

void TestBranchFlows::deleteRemoteBranch()
{
    openBranchView();
    setRange("origin/topic");
    QVERIFY(click("refLabel_origin/topic"));
    QVERIFY(click("refMenuDelete"));
    // The question names remote and branch; the server is changed only on "Yes".
    QVERIFY(waitFor("messageBoxYes"));
    QQuickItem *message = testsupport::findItem(window(), "messageBoxMessage");
    QVERIFY(message);
    QVERIFY2(message->property("text").toString().contains("'topic' on the remote 'origin'"),
             qPrintable(message->property("text").toString()));
    QVERIFY(click("messageBoxYes"));
    QVERIFY(waitIdle());
    // The bare origin itself is asked, so the deletion really reached the server.
    QVERIFY(!m_bare->tryGit({"rev-parse", "--verify", "-q", "refs/heads/topic"}).ok());
    QTRY_VERIFY_WITH_TIMEOUT(state()->branchModel()->rowOf("origin/topic") < 0, 10000);
}

void TestBranchFlows::revisionRange()
{
    openBranchView();
    // rev-list m_c1..m_f1 gives the commits reachable from m_f1 but not from m_c1: m_f1 then m_c2,
    // and the log must list the same ids in the same order.
    const QString range = QString::fromUtf8(m_c1) + ".." + QString::fromUtf8(m_f1);
    setRange(range);
    LogModel *log = state()->currentBranchLogModel();
    const QList<QByteArray> expected = m_repo->git({"rev-list", range}).trimmed().split('\n');
    QTRY_COMPARE_WITH_TIMEOUT(log->rowCount(), expected.size(), 20000);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(log->commitId(i), expected.at(i));
    // Choosing a branch in the list replaces the range with the branch's own.
    QVERIFY(click("branchRow_feature"));
    QTRY_COMPARE_WITH_TIMEOUT(state()->branchViewSelected(), QStringLiteral("feature"), 10000);
    // The range of a chosen branch excludes its base, here m_c2, main's tip where "feature" began;
    // so the log shows one row, m_f1.
    QCOMPARE(state()->branchViewRevisionRange(), "feature ^" + QString::fromUtf8(m_c2));
    // The field shows the range from its start, the branch's name first.
    QQuickItem *rangeText = testsupport::findItem(window(), "branchViewRangeText");
    QVERIFY(rangeText);
    QTRY_COMPARE(rangeText->property("text").toString(), state()->branchViewRevisionRange());
    QCOMPARE(rangeText->property("cursorPosition").toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(log->rowCount(), 1, 20000);
    QCOMPARE(log->commitId(0), m_f1);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::findItem(window(), "branchViewBase") != nullptr, 10000);
    QCOMPARE(testsupport::findItem(window(), "branchViewBase")->property("text").toString(),
             "Branch Base Commit: " + QString::fromUtf8(m_c2.left(7)));
}

void TestBranchFlows::searchOpensMatchingCommits()
{
    openBranchView();
    setRange(QStringLiteral("feature"));
    LogModel *log = state()->currentBranchLogModel();
    // "feature" reaches m_f1, m_c2 and m_c1, hence three rows.
    QTRY_COMPARE_WITH_TIMEOUT(log->rowCount(), 3, 20000);
    const QHash<int, QByteArray> names = log->roleNames();
    // Role numbers are looked up by name from the model instead of hard-coded.
    const int open = names.key("open");
    const int title = names.key("title");
    // Returns -1 when the id is not in the log, which gives an invalid index.
    auto rowOf = [log](const QByteArray &id) {
        for (int row = 0; row < log->rowCount(); ++row)
            if (log->commitId(row) == id)
                return row;
        return -1;
    };

    // Only "feature work" holds "work" among these three messages; "topic work" is on
    // origin/topic, outside the range.
    QVERIFY(testsupport::typeInto(window(), "branchViewSearch", QStringLiteral("work")));
    QTest::keyClick(window(), Qt::Key_Return);
    // The commit whose message holds the text opens with the text marked; the others stay shut.
    const int hit = rowOf(m_f1);
    QTRY_VERIFY_WITH_TIMEOUT(log->index(hit).data(open).toBool(), 10000);
    // The match in the title is wrapped in bold tags, while titles without a match stay plain.
    QCOMPARE(log->index(hit).data(title).toString(), QStringLiteral("feature <b>work</b>"));
    QVERIFY(!log->index(rowOf(m_c2)).data(open).toBool());
    QCOMPARE(log->index(rowOf(m_c2)).data(title).toString(), QStringLiteral("second"));

    // An empty search takes the marks back and closes what it opened.
    QQuickItem *search = testsupport::findItem(window(), "branchViewSearch");
    search->setProperty("text", QString());
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!log->index(hit).data(open).toBool(), 10000);
    QCOMPARE(log->index(hit).data(title).toString(), QStringLiteral("feature work"));
}

LORVANE_TEST_MAIN(TestBranchFlows)
#include "tst_BranchFlows.moc"

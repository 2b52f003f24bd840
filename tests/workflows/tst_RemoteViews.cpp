/*
 * Checks, in the real application window, which sentences, buttons and task blocks the update,
 * merge and overview views show for a branch that has no remote, or is equal to, ahead of, behind
 * or diverged from it. Each test builds fresh scratch repositories with makeRepository and opens
 * them in the one window started by initTestCase. Most tests clear the fetch reminder with
 * openFetched, start an action through the window's state, and poll the visibility of named items,
 * because the views change asynchronously. Tests that start an action cancel it before returning.
 * cleanupTestCase fails the run if the window's guard gathered any warnings.
 */
#include "git/Git.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/RemoteWindow.h"
#include "workflows/RemoteWorkflow.h"

#include <QApplication>
#include <QFile>
#include <QTest>

using testsupport::RemoteWindow;
using testsupport::ScratchRepo;
using testsupport::runGit;

namespace {

// How the branch stands against its remote.
enum class Branch { NoRemote, Equal, Ahead, Behind, Diverged };

// A repository "work" on `branch` in the given standing; with a remote, someone else's
// pushes are fetched already.
QString makeRepository(Branch standing, Git::WorkflowType workflow = Git::WorkflowNone,
                       const QString &branch = QStringLiteral("main"))
{
    // The origin only gets this branch through addRemote, because work never pushes here. The
    // clone at 43 checks out `branch` from origin, so that clone depends on addRemote having
    // published it.
    ScratchRepo origin("views-origin.git", true);
    ScratchRepo work("views-work");
    // The workflow file is staged before the first commit, so that commit at 35 carries
    // .gitworkflow on every branch made from it.
    if (workflow != Git::WorkflowNone) {
        // The team's workflow file is part of the project.
        Git git(nullptr, QFile::encodeName(work.path()));
        git.writeWorkflow(workflow);
        work.git({"add", ".gitworkflow"});
    }
    work.commitFile("a.txt", "a\n", "first");
    // The new branch starts from the first commit on main, so main stays a separate branch;
    // mergeView's "on a feature branch" row relies on this to offer switchToStable_main.
    if (branch != QLatin1String("main"))
        work.git({"checkout", "-q", "-b", branch});
    // NoRemote returns before any remote is added, so nothing in the UI can be compared against a
    // remote branch.
    if (standing == Branch::NoRemote)
        return work.path();
    // Equal adds nothing after this step, so its equal standing comes from addRemote alone.
    work.addRemote("origin", origin.path());
    // A second clone pushes one commit and work fetches it. That leaves origin/branch one commit
    // ahead without the window having to fetch.
    if (standing == Branch::Behind || standing == Branch::Diverged) {
        const QString dir = testsupport::makeTempDir();
        runGit(dir, {"clone", "-q", "-b", branch, origin.path(), "other"});
        ScratchRepo other = ScratchRepo::wrap(dir + "/other");
        other.commitFile("theirs.txt", "theirs\n", "theirs");
        other.git({"push", "-q", "origin", branch});
        work.git({"fetch", "-q"});
    }
    // This runs after the fetch, so Ahead has one local commit and Diverged has one commit on each
    // side.
    if (standing == Branch::Ahead || standing == Branch::Diverged)
        work.commitFile("ours.txt", "ours\n", "ours");
    return work.path();
}

}

// The sentences and buttons of the update, merge and overview views for each state of
// the repository, read from the real window.
class TestRemoteViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateView_data();
    void updateView();
    void mergeView_data();
    void mergeView();
    void overviewTasks_data();
    void overviewTasks();
    void divergedFeatureBranchMergesItsRemote();
    void noRemoteNoFetchDue();

private:
    // Opens the repository with the fetch reminder cleared by a fetch.
    bool openFetched(const QString &path)
    {
        // Returns false if the repository does not open, if the fetch leaves the reminder set, or
        // if a message box is still open after the window goes idle.
        if (!m_window.open(path))
            return false;
        m_window.state()->startFetch();
        return m_window.waitIdle() && !m_window.state()->suggestFetch() && !m_window.boxOpen();
    }
    RemoteWindow m_window;
};

void TestRemoteViews::initTestCase()
{
    QVERIFY(m_window.start());
}

void TestRemoteViews::cleanupTestCase()
{
    // The warnings are read and the window is stopped before the check. A failing QVERIFY2 returns
    // at once, so doing it the other way round would leave the window running.
    QVERIFY(m_window.waitIdle());
    const QStringList warnings = m_window.guard()->warnings();
    m_window.stop();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
}

void TestRemoteViews::updateView_data()
{
    // Branch values travel as int and are cast back with Branch(standing), since the column type
    // must be a metatype Qt knows.
    QTest::addColumn<int>("standing");
    QTest::addColumn<QString>("sentence");
    // Expected names are listed in the same fixed order the test reads them at 132, so QCOMPARE
    // also checks the order.
    QTest::addColumn<QStringList>("buttons"); // the visible ones of update, push and merge

    QTest::newRow("no remote") << int(Branch::NoRemote)
                               << "We do not have a remote Branch. Maybe you need to push this one first?"
                               << QStringList{"updatePushButton"};
    QTest::newRow("ahead") << int(Branch::Ahead) << "Our local branch is newer than the server. Please push."
                           << QStringList{"updatePushButton"};
    QTest::newRow("behind") << int(Branch::Behind) << "These are the changes that can be updated:"
                            << QStringList{"updateButton"};
    QTest::newRow("equal") << int(Branch::Equal) << "There are no new changes... this is what we have:"
                           << QStringList{};
    QTest::newRow("diverged") << int(Branch::Diverged)
                              << "This branch has diverged from the remote one. Can not update, needs merge."
                              << QStringList{"updateMergeButton"};
}

void TestRemoteViews::updateView()
{
    QFETCH(int, standing);
    QFETCH(QString, sentence);
    QFETCH(QStringList, buttons);

    // Each row gets its own new repository, so rows do not share commits or remotes.
    const QString path = makeRepository(Branch(standing));
    QVERIFY(openFetched(path));
    m_window.state()->onStartUpdate();
    QTRY_COMPARE(m_window.state()->mainState(), QStringLiteral("UpdateView"));
    QTRY_COMPARE(m_window.text("updateSentence"), sentence);
    // updateFetch must be visible in every standing, while updateLocalChanges must stay hidden
    // until the worktree is changed below.
    QVERIFY(m_window.visible("updateFetch"));
    QVERIFY(!m_window.visible("updateLocalChanges"));
    QStringList shown;
    for (const QString &button : {"updateButton", "updatePushButton", "updateMergeButton"}) {
        if (m_window.visible(button))
            shown << button;
    }
    QCOMPARE(shown, buttons);

    // Local changes bring the hint to commit first.
    ScratchRepo::wrap(path).write("a.txt", "changed\n");
    m_window.state()->startLoadRepository();
    QTRY_VERIFY(m_window.visible("updateLocalChanges"));
    // Waiting for idle before cancelling keeps the reload from finishing after the view has been
    // left.
    QVERIFY(m_window.waitIdle());
    m_window.state()->onCancelActiveAction();
}

void TestRemoteViews::mergeView_data()
{
    QTest::addColumn<int>("standing");
    QTest::addColumn<QString>("branch");
    // When true, mergeView makes "feature" with one extra commit and then checks out the row's
    // branch again, so the branch is listed as unmerged.
    QTest::addColumn<bool>("featureToMerge"); // an unmerged local branch "feature" exists
    QTest::addColumn<QStringList>("shown");   // which parts are visible
    QTest::addColumn<QString>("notice");      // text of the behind or diverged notice

    // Merge candidates appear as "mergeBranch_" plus the branch name, for example
    // mergeBranch_origin/main for the remote branch in the behind and diverged rows.
    QTest::newRow("stable branch with a feature") << int(Branch::NoRemote) << "main" << true
        << QStringList{"mergeBranchesTitle", "mergeBranch_feature"} << QString();
    QTest::newRow("nothing to merge") << int(Branch::NoRemote) << "main" << false
        << QStringList{"mergeNothing"} << QString();
    // "topic" is not the stable branch, so the view offers a switch to main; topic has nothing of
    // its own to merge.
    QTest::newRow("on a feature branch") << int(Branch::NoRemote) << "topic" << false
        << QStringList{"mergeSwitchText", "switchToStable_main", "mergeNothing"} << QString();
    QTest::newRow("behind its remote") << int(Branch::Behind) << "main" << false
        << QStringList{"mergeBehindNotice", "mergeBranchesTitle", "mergeBranch_origin/main"}
        << "The 'main' branch is not up-to-date. You should update before merging";
    QTest::newRow("diverged from its remote") << int(Branch::Diverged) << "main" << false
        << QStringList{"mergeDivergedNotice", "mergeRemoteButton", "mergeBranchesTitle", "mergeBranch_origin/main"}
        << "The 'main' has diverged from its remote branch. You can fix this by merging the remote branch "
           "'origin/main'.";
}

void TestRemoteViews::mergeView()
{
    QFETCH(int, standing);
    QFETCH(QString, branch);
    QFETCH(bool, featureToMerge);
    QFETCH(QStringList, shown);
    QFETCH(QString, notice);

    const QString path = makeRepository(Branch(standing), Git::WorkflowNone, branch);
    if (featureToMerge) {
        ScratchRepo work = ScratchRepo::wrap(path);
        work.git({"checkout", "-q", "-b", "feature"});
        work.commitFile("f.txt", "f\n", "feature");
        work.git({"checkout", "-q", branch});
    }
    QVERIFY(openFetched(path));
    m_window.state()->onStartMerge();
    QTRY_COMPARE(m_window.state()->mainState(), QStringLiteral("MergeView"));
    QVERIFY(m_window.waitIdle());
    // Every part that any row can show is checked, so an extra visible part fails the comparison
    // just as a missing one does.
    const QStringList parts{"mergeSwitchText", "switchToStable_main", "mergeBehindNotice", "mergeDivergedNotice",
                            "mergeRemoteButton", "mergeBranchesTitle", "mergeNothing", "mergeBranch_feature",
                            "mergeBranch_origin/main"};
    QStringList visible;
    // The lambda assigns visible on each poll, so after the 10-second timeout the QCOMPARE at 200
    // reports the list that was last seen.
    QTRY_VERIFY_WITH_TIMEOUT((visible = [&] {
        QStringList out;
        for (const QString &part : parts) {
            if (m_window.visible(part))
                out << part;
        }
        return out;
    }()) == shown, 10000);
    QCOMPARE(visible, shown);
    // Notice texts are only defined for the behind and diverged rows; other rows pass an empty
    // QString that is never compared.
    if (standing == int(Branch::Behind))
        QCOMPARE(m_window.text("mergeBehindText"), notice);
    if (standing == int(Branch::Diverged)) {
        QCOMPARE(m_window.text("mergeDivergedText"), notice);
        // The button names the remote branch of the current branch, here origin/main; the topic
        // test below expects origin/topic.
        QCOMPARE(m_window.text("mergeRemoteButton"), QStringLiteral("Merge 'origin/main'"));
    }
    m_window.state()->onCancelActiveAction();
}

// A feature branch that has diverged from its remote is mended by merging that remote: no
// question about merging into an unstable branch, which is for merging other branches.
void TestRemoteViews::divergedFeatureBranchMergesItsRemote()
{
    // A diverged "topic" branch with no workflow file has one local commit and one fetched remote
    // commit.
    const QString path = makeRepository(Branch::Diverged, Git::WorkflowNone, QStringLiteral("topic"));
    ScratchRepo work = ScratchRepo::wrap(path);
    QVERIFY(openFetched(path));
    m_window.state()->onStartMerge();
    QTRY_COMPARE(m_window.state()->mainState(), QStringLiteral("MergeView"));
    QVERIFY(m_window.waitIdle());
    // mergeSwitchText shows that the view treats topic as a non-stable branch, yet the
    // remote-merge button is still offered.
    QTRY_VERIFY(m_window.visible("mergeSwitchText"));
    QTRY_COMPARE(m_window.text("mergeRemoteButton"), QStringLiteral("Merge 'origin/topic'"));
    QVERIFY(testsupport::clickItem(m_window.window(), "mergeRemoteButton"));
    // The click must lead to exactly one merge commit on topic that origin/topic lacks; QTRY polls
    // because the merge runs asynchronously.
    QTRY_COMPARE(work.git({"rev-list", "--count", "--merges", "origin/topic..topic"}).trimmed(), QByteArray("1"));
    QVERIFY(!m_window.visible("messageBoxMessage"));
    // A count of zero means topic now contains every commit of origin/topic.
    QCOMPARE(work.git({"rev-list", "--count", "topic..origin/topic"}).trimmed(), QByteArray("0"));
    QVERIFY(m_window.waitIdle());
    m_window.state()->onCancelActiveAction();
}

// A repository without a remote has nothing to fetch: the overview does not say it has been
// some time since the remotes were checked.
void TestRemoteViews::noRemoteNoFetchDue()
{
    // The repository is opened without openFetched, so any fetch reminder would still be set when
    // checked at 237.
    const QString path = makeRepository(Branch::NoRemote);
    QVERIFY(m_window.open(path));
    QVERIFY(m_window.waitIdle());
    QVERIFY(!m_window.state()->suggestFetch());
    QTRY_VERIFY(m_window.visible("allNeat"));
    QVERIFY(!m_window.visible("taskFetch"));
    QVERIFY(!m_window.state()->haveThingsTodo());
}

void TestRemoteViews::overviewTasks_data()
{
    QTest::addColumn<int>("standing");
    QTest::addColumn<int>("workflow");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("uncommitted");
    QTest::addColumn<bool>("fetchDue");
    QTest::addColumn<QStringList>("tasks"); // visible task blocks, "allNeat" when none

    // The workflow column holds Git::WorkflowType values as int, cast back at 284.
    const int none = Git::WorkflowNone;
    QTest::newRow("nothing to do") << int(Branch::NoRemote) << none << "main" << false << false
                                   << QStringList{"allNeat"};
    QTest::newRow("uncommitted changes") << int(Branch::NoRemote) << none << "main" << true << false
                                         << QStringList{"taskCommit"};
    // With a remote and no fetch after opening, the reminder stays set and taskFetch is the only
    // task, as the branch is equal to its remote.
    QTest::newRow("fetch due") << int(Branch::Equal) << none << "main" << false << true
                               << QStringList{"taskFetch"};
    QTest::newRow("behind") << int(Branch::Behind) << none << "main" << false << false
                            << QStringList{"taskUpdate"};
    QTest::newRow("ahead") << int(Branch::Ahead) << none << "main" << false << false << QStringList{"taskPush"};
    // For diverged rows, taskMerge is expected only when a workflow file is present and the row's
    // branch is its stable branch: main here and for feature-branch, develop for git-flow. With no
    // workflow, or on topic, only taskPush is expected.
    QTest::newRow("diverged, dovira-vaz") << int(Branch::Diverged) << int(Git::WorkflowDoviraVaz) << "main" << false
                                          << false << QStringList{"taskMerge", "taskPush"};
    QTest::newRow("diverged stable branch, feature-branch")
        << int(Branch::Diverged) << int(Git::WorkflowFeatureBranch) << "main" << false << false
        << QStringList{"taskMerge", "taskPush"};
    QTest::newRow("diverged stable branch, git-flow") << int(Branch::Diverged) << int(Git::WorkflowGitFlow) << "develop"
                                                      << false << false << QStringList{"taskMerge", "taskPush"};
    QTest::newRow("diverged, no workflow") << int(Branch::Diverged) << none << "main" << false << false
                                           << QStringList{"taskPush"};
    QTest::newRow("diverged feature branch") << int(Branch::Diverged) << int(Git::WorkflowFeatureBranch) << "topic"
                                             << false << false << QStringList{"taskPush"};
}

void TestRemoteViews::overviewTasks()
{
    QFETCH(int, standing);
    QFETCH(int, workflow);
    QFETCH(QString, branch);
    QFETCH(bool, uncommitted);
    QFETCH(bool, fetchDue);
    QFETCH(QStringList, tasks);

    const QString path = makeRepository(Branch(standing), Git::WorkflowType(workflow), branch);
    // The change is written before the repository opens, so the first load already sees it.
    if (uncommitted)
        ScratchRepo::wrap(path).write("a.txt", "changed\n");
    if (fetchDue)
        QVERIFY(m_window.open(path));
    else
        QVERIFY(openFetched(path));
    QCOMPARE(m_window.state()->suggestFetch(), fetchDue);

    // Expected starts of each task's text. The text item is named after the task plus "Text", and
    // the branch name is put into the update, merge and push sentences.
    const QMap<QString, QString> sentences{
        {"taskCommit", "Your working directory contains uncommitted changes."},
        {"taskFetch", "It has been some time since you last checked your remote(s) please "},
        {"taskUpdate", "The branch '" + branch + "' is behind its remote branch. Please start "},
        {"taskMerge", "The stable branch '" + branch + "' has diverged from its remote. Please start "},
        {"taskPush", "The branch '" + branch + "' can be published with push. Please start "},
    };
    QStringList visible;
    auto read = [&] {
        QStringList out;
        for (const QString &part : {"allNeat", "taskCommit", "taskFetch", "taskUpdate", "taskMerge", "taskPush"}) {
            if (m_window.visible(part))
                out << part;
        }
        return out;
    };
    // The failure message adds the main state and the open box's title to the visible list, to
    // show why the expected blocks never appeared.
    QTRY_VERIFY2_WITH_TIMEOUT((visible = read()) == tasks,
                              qPrintable(visible.join(' ') + " in " + m_window.state()->mainState() + ", box: "
                                         + m_window.boxTitle()),
                              10000);
    QCOMPARE(visible, tasks);
    // haveThingsTodo must be true exactly when some block other than allNeat is shown.
    QCOMPARE(m_window.state()->haveThingsTodo(), tasks != QStringList{"allNeat"});
    for (const QString &task : tasks) {
        // allNeat has no sentence entry, so it is skipped; any other task's text is compared by
        // prefix only.
        if (task != QLatin1String("allNeat"))
            QVERIFY2(m_window.text(task + "Text").startsWith(sentences.value(task)),
                     qPrintable(m_window.text(task + "Text")));
    }
}

LORVANE_TEST_MAIN(TestRemoteViews)
#include "tst_RemoteViews.moc"

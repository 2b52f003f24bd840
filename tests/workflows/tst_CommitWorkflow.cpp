/*
 * Drives the commit workflow end to end through one shared CommitWindow. Each test builds a
 * throwaway git repository with ScratchRepo and opens it in the window. It then acts through
 * AppState setters, onPressedCommit, or clicks and typing on named QML items, answers any message
 * box and waits for the window to go idle. Finally it checks HEAD, refs, config and files with git
 * itself. Data-driven rows cover each workflow and repository state for the questions asked before
 * committing and before amending, and warnings collected by the window's guard fail the run at the
 * end.
 */
#include "app/AppState.h"
#include "models/DiffModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "tests/workflows/CommitWindow.h"
#include "workflows/CommitWorkflow.h"
#include "workflows/SshKeyGenerator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using testsupport::ScratchRepo;

namespace {

// The enumerator order is also the index into stateName's table, so a new state must go at the
// same position in both.
enum RepoState { Feature, Stable, Detached, Rebase, Merge, Unborn };

QString stateName(RepoState state)
{
    static const char *const names[] = {"feature", "stable", "detached", "rebase", "merge", "unborn"};
    // The enum value indexes the table directly, so state must be one of the six enumerators.
    return QString::fromLatin1(names[state]);
}

// A repository in `state` with one change staged and ready to commit.
ScratchRepo makeRepo(RepoState state, const QString &workflow)
{
    // The repository is named after the state, e.g. "repo-merge" for Merge.
    ScratchRepo repo(QStringLiteral("repo-") + stateName(state));
    // An empty workflow leaves workflow.type unset, the case the row names call "none".
    if (!workflow.isEmpty())
        repo.git({"config", "workflow.type", workflow});
    // Unborn returns before any commit exists: HEAD points at no commit and only first.txt is
    // staged.
    if (state == Unborn) {
        repo.write("first.txt", "first\n");
        repo.git({"add", "first.txt"});
        return repo;
    }
    repo.commitFile("a.txt", "base\n", "Base");
    switch (state) {
    case Feature:
        // Feature moves onto a new branch, topic, at the Base commit.
        repo.git({"checkout", "-q", "-b", "topic"});
        break;
    // Stable stays on main, where Base was committed.
    case Stable:
        break;
    case Detached:
        repo.git({"checkout", "-q", "--detach"});
        break;
    // topic and main each change a.txt from Base, so rebasing topic onto main conflicts on that
    // file.
    case Rebase: {
        repo.git({"checkout", "-q", "-b", "topic"});
        repo.commitFile("a.txt", "topic\n", "Topic");
        repo.git({"checkout", "-q", "main"});
        repo.commitFile("a.txt", "main\n", "Main");
        repo.git({"checkout", "-q", "topic"});
        // tryGit, since rebase exits non-zero when it stops; the resolution is then staged while
        // the rebase is still in progress.
        repo.tryGit({"rebase", "main"}); // stops at the conflict
        repo.write("a.txt", "resolved\n");
        repo.git({"add", "a.txt"});
        return repo;
    }
    case Merge:
        repo.conflict("a.txt");
        repo.write("a.txt", "resolved\n");
        repo.git({"add", "a.txt"});
        return repo;
    // Never reached, since Unborn returned above; listed so the switch names every enumerator.
    case Unborn:
        break;
    }
    // Feature, Stable and Detached all end here with a.txt changed from base and staged.
    repo.write("a.txt", "changed\n");
    repo.git({"add", "a.txt"});
    return repo;
}

// A repository with one staged change and `hook` installed as the given hook.
ScratchRepo hookedRepo(const QString &name, const QString &hookName, const QByteArray &hook)
{
    ScratchRepo repo(name);
    repo.commitFile("a.txt", "a\n", "A");
    repo.write("a.txt", "changed\n");
    repo.git({"add", "a.txt"});
    repo.write(".git/hooks/" + hookName, hook);
    // Owner read, write and execute only; git runs a hook only when it is executable.
    QFile::setPermissions(repo.file(".git/hooks/" + hookName), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return repo;
}

QByteArray headOf(const ScratchRepo &repo)
{
    // With --verify -q a missing HEAD gives empty output, so an unborn repository yields an empty
    // result here.
    return repo.tryGit({"rev-parse", "--verify", "-q", "HEAD"}).out.trimmed();
}

} // namespace

// The commit workflow through the program's own window and message box; every outcome is
// read back from the repository with git.
class TestCommitWorkflow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // The same window serves every test function, so forget() runs after each one.
    void cleanup() { w->forget(); }
    void questions_data();
    void questions();
    void amendGuard_data();
    void amendGuard();
    void refusals();
    void cleanMessage_data();
    void cleanMessage();
    void rejectingHookKeepsTheForm();
    void slowHookKeepsTheWindowUsable();
    void settingsPopupWritesOnlyChanges();
    void workflowChooserWritesTheWorkflow();
    void sshKeyGenerateAsksAndNeverWaits();

private:
    // Created in initTestCase and deleted in cleanupTestCase; every test reaches AppState through
    // it.
    testsupport::CommitWindow *w = nullptr;
    AppState *state() const { return w->state(); }
};

void TestCommitWorkflow::initTestCase()
{
    w = new testsupport::CommitWindow;
}

void TestCommitWorkflow::cleanupTestCase()
{
    // Copied out before delete w, because the guard is reached through the window.
    const QStringList warnings = w->guard()->warnings();
    delete w;
    QCOMPARE(warnings, QStringList());
}

void TestCommitWorkflow::questions_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<int>("repoState");
    QTest::addColumn<bool>("branchBox");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");

    // Each text is matched with contains() in questions(), so it may be only part of the box
    // message.
    const QString skip = "Are you sure you want to skip creating a branch?";
    const QString feature = "You are already on a feature branch.";
    const QString dovira = "Disable the branch checkbox if unsure";
    const QString merging = "You are currently merging a conflict.";
    const QString rebasing = "You are currently rebasing, so its normal to be on a detached head.";
    const QString detached = "Are you sure you do not want to create a branch? You are currently on a detached head.";
    const QString unborn = "Are you sure you want to create a custom branch?\nYou are currently creating a new repo.";

    // Per workflow, state and branch box: the question asked (none: the commit runs at once).
    struct Case
    {
        RepoState state;
        bool box;
        QString question;
    };
    // Example: "feature-branch" has 2 asking and 2 silent cases, plus 4 and 4 from common, giving
    // 6×2+6 = 18 rows; the empty workflow gives 4×2+7 = 15.
    const QMap<QString, QList<Case>> cases{
        {"", {{Feature, true, ""}, {Stable, false, ""}, {Stable, true, ""}}},
        {"feature-branch", {{Feature, true, feature}, {Feature, false, ""}, {Stable, false, skip}, {Stable, true, ""}}},
        {"git-flow", {{Feature, true, feature}, {Feature, false, ""}, {Stable, false, skip}, {Stable, true, ""}}},
        {"dovira-vaz", {{Feature, true, dovira}, {Feature, false, ""}, {Stable, true, dovira}, {Stable, false, ""}}},
    };
    // The states where the workflow does not matter, checked under every workflow.
    const QList<Case> common{
        {Detached, false, detached}, {Detached, true, ""}, {Rebase, true, rebasing}, {Rebase, false, ""},
        {Merge, true, merging},      {Merge, false, ""},   {Unborn, true, unborn},   {Unborn, false, ""},
    };
    // QMap iterates keys in sorted order, so the empty workflow comes first and the row names are
    // the same on every run.
    for (auto it = cases.begin(); it != cases.end(); ++it) {
        const QString workflow = it.key();
        for (const Case &c : it.value() + common) {
            const QString name = (workflow.isEmpty() ? QStringLiteral("none") : workflow) + QLatin1Char(' ')
                                 + stateName(c.state) + (c.box ? " with branch" : " without branch");
            // A silent case gets only a yes row, since nothing is answered and the commit is
            // expected to run.
            if (c.question.isEmpty()) {
                QTest::newRow(qPrintable(name + ", no question")) << workflow << int(c.state) << c.box << c.question
                                                                  << true;
            } else {
                QTest::newRow(qPrintable(name + ", yes")) << workflow << int(c.state) << c.box << c.question << true;
                QTest::newRow(qPrintable(name + ", no")) << workflow << int(c.state) << c.box << c.question << false;
            }
        }
    }
}

void TestCommitWorkflow::questions()
{
    QFETCH(QString, workflow);
    QFETCH(int, repoState);
    QFETCH(bool, branchBox);
    QFETCH(QString, question);
    QFETCH(bool, yes);

    ScratchRepo repo = makeRepo(RepoState(repoState), workflow);
    const QByteArray before = headOf(repo);
    // Empty on a detached HEAD, where symbolic-ref -q fails; kept to show a refused commit leaves
    // HEAD on the same branch or detached as before.
    const QByteArray branchBefore = repo.tryGit({"symbolic-ref", "-q", "HEAD"}).out.trimmed();
    QVERIFY(w->open(repo.path()));
    // The form is filled before pressing; the title passed to onPressedCommit is what gets
    // committed, while commitTitle is what the form keeps.
    state()->setCommitBranchCheckboxUserChoice(branchBox);
    state()->setCommitBranch("new-work");
    state()->setCommitTitle("Row commit");
    state()->onPressedCommit("Row commit", "Why:\n# a comment line\nbecause");

    if (!question.isEmpty()) {
        // QTRY, because the box may appear only after onPressedCommit returns.
        QTRY_VERIFY(w->boxOpen());
        QVERIFY2(w->boxMessage().contains(question), qPrintable(w->boxMessage()));
        QVERIFY(w->answer(yes));
    } else {
        QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));
    }
    // After idle, no box may remain, e.g. a second question or an error.
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));

    const QByteArray after = headOf(repo);
    const bool branchMade = repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/new-work"}).ok();
    // A no changes nothing: not HEAD, not the branches, not the branch HEAD names, and not the
    // typed title.
    if (!yes) {
        QCOMPARE(after, before);
        QVERIFY(!branchMade);
        QCOMPARE(repo.tryGit({"symbolic-ref", "-q", "HEAD"}).out.trimmed(), branchBefore);
        QCOMPARE(state()->commitTitle(), QStringLiteral("Row commit"));
        return;
    }
    QVERIFY(after != before);
    // The comment line is dropped from the body; %B prints the message plus one more newline,
    // hence the doubled trailing newline.
    QCOMPARE(repo.git({"log", "-1", "--format=%B"}), QByteArray("Row commit\n\nWhy:\nbecause\n\n"));
    // Skipped for Unborn, whose first commit has no parent.
    if (!before.isEmpty())
        QCOMPARE(repo.git({"rev-parse", "HEAD~1"}).trimmed(), before);
    QCOMPARE(branchMade, branchBox);
    if (branchBox)
        QCOMPARE(repo.git({"symbolic-ref", "HEAD"}).trimmed(), QByteArray("refs/heads/new-work"));
    // A merge commit: rev-list --parents prints the commit and both parents, three hashes.
    if (RepoState(repoState) == Merge)
        QCOMPARE(repo.git({"rev-list", "--parents", "-n", "1", "HEAD"}).trimmed().split(' ').size(), 3);
    // The form is empty for the next commit.
    QCOMPARE(state()->commitTitle(), QString());
    QCOMPARE(state()->commitBody(), QString());
    // Nothing is left to commit: a branch workflow goes on to pushing by itself.
    if (workflow.isEmpty())
        QVERIFY(state()->mainState() != QLatin1String("PushView"));
    else
        QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
}

void TestCommitWorkflow::amendGuard_data()
{
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<bool>("yes");
    // Four workflows with three rows each, 12 rows; the local-commit row asks nothing, so yes is
    // true there.
    for (const QString workflow : {"", "feature-branch", "git-flow", "dovira-vaz"}) {
        const QString name = workflow.isEmpty() ? QStringLiteral("none") : workflow;
        QTest::newRow(qPrintable(name + " pushed, yes")) << workflow << true << true;
        QTest::newRow(qPrintable(name + " pushed, no")) << workflow << true << false;
        QTest::newRow(qPrintable(name + " local commit")) << workflow << false << true;
    }
}

void TestCommitWorkflow::amendGuard()
{
    QFETCH(QString, workflow);
    QFETCH(bool, pushed);
    QFETCH(bool, yes);
    ScratchRepo origin("origin.git", true);
    ScratchRepo repo("amend");
    if (!workflow.isEmpty())
        repo.git({"config", "workflow.type", workflow});
    repo.commitFile("a.txt", "one\n", "One");
    repo.commitFile("a.txt", "two\n", "Two\n\nThe body.");
    repo.addRemote("origin", origin.path());
    // Without pushed, a third commit follows the remote, so the last commit is Three and no
    // question is expected.
    if (!pushed)
        repo.commitFile("a.txt", "three\n", "Three\n\nLocal only.");
    const QByteArray head = headOf(repo);
    const QByteArray parent = repo.git({"rev-parse", "HEAD~1"}).trimmed();
    QVERIFY(w->open(repo.path()));
    state()->setCommitTitle("typed before");
    // Switching amend on is what raises the question, before any commit is pressed.
    state()->setAmendCommit(true);
    if (pushed) {
        QTRY_VERIFY(w->boxOpen());
        QCOMPARE(w->boxTitle(), QStringLiteral("Are you sure you want to amend the last commit?"));
        QVERIFY(w->boxMessage().startsWith("The last commit is already pushed to a stable branch."));
        QVERIFY(w->answer(yes));
    } else {
        QVERIFY(!w->boxOpen());
    }
    QVERIFY(w->waitIdle());
    // amendCommit follows the answer: a no turns it back off and keeps the typed title.
    QCOMPARE(state()->amendCommit(), yes);
    if (!yes) {
        QCOMPARE(state()->commitTitle(), QStringLiteral("typed before"));
        return;
    }
    // The form edits the last commit's message; the staging list shows its change again.
    QCOMPARE(state()->commitTitle(), QString::fromUtf8(pushed ? "Two" : "Three"));
    QCOMPARE(state()->commitBody(), QString::fromUtf8(pushed ? "The body." : "Local only."));
    // QTRY, since the staging model refreshes later; the last commit's one change to a.txt shows
    // as one row.
    QTRY_VERIFY(state()->stagingDiffModel()->rowCount() == 1);
    state()->onPressedCommit("Reworded", "");
    // Whether this box appears depends on the workflow, so it is answered only when open.
    if (w->boxOpen()) {
        // Committing on the stable branch of a branch workflow is asked first.
        QVERIFY(w->boxMessage().startsWith("Are you sure you want to skip creating a branch?"));
        QVERIFY(w->answer(true));
    }
    QVERIFY(w->waitIdle());
    // Same parent but a new HEAD: the commit replaced the last one instead of adding one on top.
    QCOMPARE(repo.git({"rev-parse", "HEAD~1"}).trimmed(), parent);
    QVERIFY(headOf(repo) != head);
    QCOMPARE(repo.git({"log", "-1", "--format=%s"}).trimmed(), QByteArray("Reworded"));
    QVERIFY(!state()->amendCommit());
    // The commit ends amending and leaves the form empty.
    QCOMPARE(state()->commitTitle(), QString());
}

void TestCommitWorkflow::refusals()
{
    ScratchRepo repo("refusals");
    repo.commitFile("a.txt", "a\n", "A");
    repo.write("a.txt", "changed\n"); // changed, but not selected
    QVERIFY(w->open(repo.path()));
    const QByteArray head = headOf(repo);

    // An empty title is refused first, even though nothing is staged yet.
    state()->onPressedCommit("", "body");
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Can not commit: Please enter a commit description"));
    QVERIFY(w->closeBox());

    // With a title, the unstaged change counts as nothing selected.
    state()->onPressedCommit("Title", "");
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Can not commit: Please select something to commit first!"));
    QVERIFY(w->closeBox());

    // Staged outside the window, so reload() is needed for the window to see the index.
    repo.git({"add", "a.txt"});
    QVERIFY(w->reload());
    state()->setCommitBranchCheckboxUserChoice(true);
    // Branch box on with an empty name is the third refusal.
    state()->setCommitBranch("");
    state()->onPressedCommit("Title", "");
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Can not commit: Please enter a branchname."));
    QVERIFY(w->closeBox());
    // None of the three refusals created a commit.
    QCOMPARE(headOf(repo), head);
}

void TestCommitWorkflow::cleanMessage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("title only") << "Fix" << "" << QByteArray("Fix\n");
    QTest::newRow("title and body") << "Fix" << "Because." << QByteArray("Fix\n\nBecause.\n");
    // Lines starting with # are dropped wherever they are, including a last line without a
    // newline.
    QTest::newRow("comment lines dropped") << "Fix" << "# note\nreal\n#more" << QByteArray("Fix\n\nreal\n");
    // No-break and em spaces count as trailing whitespace, so the whole blank tail goes and "text"
    // loses its trailing space and tab.
    QTest::newRow("trailing blanks and unicode spaces") << "Fix" << "text \t\n\n\u00a0\u2003 \n"
                                                        << QByteArray("Fix\n\ntext\n");
    // The title line is a comment too; its empty place stays, so the message starts with a
    // newline.
    QTest::newRow("commented title") << "#Fix" << "body" << QByteArray("\nbody\n");
    QTest::newRow("non-ASCII") << "Привет 世界" << "🙂" << QByteArray("Привет 世界\n\n🙂\n");
}

void TestCommitWorkflow::cleanMessage()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QByteArray, message);
    // Called statically, with no window or repository involved.
    QCOMPARE(CommitWorkflow::cleanMessage(title, body), message);
}

void TestCommitWorkflow::rejectingHookKeepsTheForm()
{
    // The hook writes to standard error and exits 1, which makes git refuse the commit.
    ScratchRepo repo = hookedRepo("hooked", "pre-commit", "#!/bin/sh\necho 'rejected: tests are failing' >&2\nexit 1\n");
    const QString hook = repo.file(".git/hooks/pre-commit");
    QVERIFY(w->open(repo.path()));
    const QByteArray head = headOf(repo);

    // Branch box on with topic, so the checks below also show no topic branch was left behind.
    state()->setCommitBranchCheckboxUserChoice(true);
    state()->setCommitBranch("topic");
    state()->setCommitTitle("Keep me");
    state()->setCommitBody("and me");
    state()->onPressedCommit("Keep me", "and me");
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxTitle(), QStringLiteral("Failed to execute commit!"));
    QVERIFY2(w->boxMessage().contains("rejected: tests are failing"), qPrintable(w->boxMessage()));
    QVERIFY(w->closeBox());
    QVERIFY(w->waitIdle());

    // Nothing committed, HEAD where it was, and the form as it was typed.
    QCOMPARE(headOf(repo), head);
    // HEAD still names main, topic does not exist, and a.txt is still staged.
    QCOMPARE(repo.git({"symbolic-ref", "HEAD"}).trimmed(), QByteArray("refs/heads/main"));
    QVERIFY(!repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/topic"}).ok());
    QCOMPARE(repo.git({"diff", "--cached", "--name-only"}), QByteArray("a.txt\n"));
    QCOMPARE(state()->commitTitle(), QStringLiteral("Keep me"));
    QCOMPARE(state()->commitBody(), QStringLiteral("and me"));
    QCOMPARE(state()->commitBranch(), QStringLiteral("topic"));
    QVERIFY(state()->commitBranchCheckBoxStatus());

    // Once the hook agrees, the same form commits on the new branch.
    QFile::remove(hook);
    // The same values pressed again now commit: topic is created, HEAD moves to it and the new
    // commit's parent is the old HEAD.
    state()->onPressedCommit("Keep me", "and me");
    QVERIFY(w->waitIdle());
    QVERIFY(!w->boxOpen());
    QCOMPARE(repo.git({"symbolic-ref", "HEAD"}).trimmed(), QByteArray("refs/heads/topic"));
    QCOMPARE(repo.git({"rev-parse", "HEAD~1"}).trimmed(), head);
}

void TestCommitWorkflow::slowHookKeepsTheWindowUsable()
{
    // The hook holds git for as long as the test wants, as a user's minute-long hook would.
    ScratchRepo repo = hookedRepo("slow hook", "commit-msg",
                                  "#!/bin/sh\necho run >> .git/hook-runs\n"
                                  "while [ ! -e .git/release ]; do sleep 0.05; done\n");
    QVERIFY(w->open(repo.path()));
    const QByteArray head = headOf(repo);
    // The commit button is clicked only when the commit view is not already showing.
    if (state()->mainState() != QLatin1String("CommitView"))
        QVERIFY(testsupport::clickItem(w->window(), "controlButtonCommit"));
    QTRY_VERIFY(testsupport::findItem(w->window(), "commitTitleText"));
    // Waits until no action runs, so the commit below is the only one.
    QTRY_VERIFY(!state()->hasActiveAction());

    state()->setCommitBranchCheckboxUserChoice(false);
    state()->setCommitTitle("Slow");
    state()->onPressedCommit("Slow", "");
    // hook-runs exists once git is inside the hook, which then polls every 0.05 s until
    // .git/release appears.
    QTRY_VERIFY(QFile::exists(repo.file(".git/hook-runs")));

    // git waits in its hook; the window goes on painting ...
    int frames = 0;
    QMetaObject::Connection counting =
        connect(w->window(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
    // Each round requests an update and waits for one more swapped frame, five in all, which needs
    // a GUI thread not blocked on git.
    for (int round = 1; round <= 5; ++round) {
        w->window()->update();
        QTRY_VERIFY(frames >= round);
    }
    disconnect(counting);
    // ... and takes typed keys: the next commit's title can be written meanwhile.
    QQuickItem *title = testsupport::findItem(w->window(), "commitTitleText");
    // Cleared first, since the field may still show the title set above.
    title->setProperty("text", QString());
    QVERIFY(testsupport::typeInto(w->window(), "commitTitleText", "next one"));
    QCOMPARE(state()->commitTitle(), QStringLiteral("next one"));
    // The commit button rests, and pressing anyway starts no second commit.
    QVERIFY(!testsupport::findItem(w->window(), "commitButton")->isEnabled());
    // Both Return and a direct onPressedCommit are tried; neither opens a box, and the one action
    // stays active.
    QTest::keyClick(w->window(), Qt::Key_Return);
    state()->onPressedCommit("Again", "");
    QVERIFY(!w->boxOpen());
    QVERIFY(state()->hasActiveAction());

    // Creating the empty release file ends the hook's loop.
    QFile release(repo.file(".git/release"));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));
    // A single run line shows only one commit reached the hook.
    QCOMPARE(repo.read(".git/hook-runs"), QByteArray("run\n"));
    QCOMPARE(repo.git({"rev-parse", "HEAD~1"}).trimmed(), head);
    QCOMPARE(repo.git({"log", "-1", "--format=%s"}).trimmed(), QByteArray("Slow"));
    // What was typed while git worked stays for the next commit.
    QCOMPARE(state()->commitTitle(), QStringLiteral("next one"));
    // Reset because the window and its state carry over to the next test function.
    state()->setCommitTitle(QString());
}

void TestCommitWorkflow::settingsPopupWritesOnlyChanges()
{
    // The global config in the home directory, compared byte for byte so any write to it shows.
    const QString global = QDir::homePath() + QStringLiteral("/.gitconfig");
    auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ScratchRepo repo("own identity");
    repo.commitFile("a.txt", "a\n", "A");
    // The repository's own e-mail overrides the global one, so the popup must show it and write
    // changes back here.
    repo.git({"config", "user.email", "work@example.org"});
    QVERIFY(w->open(repo.path()));
    const QByteArray before = bytes(global);
    QVERIFY(before.contains("test@example.com"));

    // Opened and closed without edits: nothing is written anywhere.
    QVERIFY(testsupport::clickItem(w->window(), "controlSettings"));
    QTRY_VERIFY(testsupport::findItem(w->window(), "settingsNameText"));
    QCOMPARE(testsupport::findItem(w->window(), "settingsEmailText")->property("text").toString(),
             QStringLiteral("work@example.org"));
    // Escape closes the popup with no edits.
    QTest::keyClick(w->window(), Qt::Key_Escape);
    QTRY_VERIFY(!testsupport::findItem(w->window(), "settingsNameText"));
    QVERIFY(w->waitIdle());
    QCOMPARE(bytes(global), before);
    QCOMPARE(repo.git({"config", "--local", "user.email"}).trimmed(), QByteArray("work@example.org"));

    // A changed e-mail goes where it came from (the repository); the name stays untouched.
    QVERIFY(testsupport::clickItem(w->window(), "controlSettings"));
    QTRY_VERIFY(testsupport::findItem(w->window(), "settingsEmailText"));
    QQuickItem *email = testsupport::findItem(w->window(), "settingsEmailText");
    email->setProperty("text", QString());
    QVERIFY(testsupport::typeInto(w->window(), "settingsEmailText", "new@example.org"));
    QVERIFY(testsupport::clickItem(w->window(), "settingsPopupClose"));
    QTRY_VERIFY(!testsupport::findItem(w->window(), "settingsNameText"));
    QCOMPARE(bytes(global), before);
    QCOMPARE(repo.git({"config", "--local", "user.email"}).trimmed(), QByteArray("new@example.org"));
    // user.name lives only in the global file and must not be copied into the repository.
    QVERIFY(!repo.tryGit({"config", "--local", "user.name"}).ok());
    QCOMPARE(state()->authorEmail(), QStringLiteral("new@example.org"));
}

void TestCommitWorkflow::workflowChooserWritesTheWorkflow()
{
    ScratchRepo repo("choose workflow");
    repo.commitFile("a.txt", "a\n", "A");
    QVERIFY(w->open(repo.path()));
    QCOMPARE(state()->workflow(), 0);
    // The chooser is opened by emitting the hint signal directly.
    emit state()->hintWorkflowChooser();
    QTRY_VERIFY(testsupport::findItem(w->window(), "workflowChoice2"));
    QVERIFY(testsupport::clickItem(w->window(), "workflowChoice2"));
    QVERIFY(testsupport::clickItem(w->window(), "workflowSet"));
    QVERIFY(w->waitIdle());
    // Choice 2 is stored as git-flow in .gitworkflow in the work tree, read with git config -f.
    QCOMPARE(repo.git({"config", "-f", ".gitworkflow", "workflow.type"}).trimmed(), QByteArray("git-flow"));
    QCOMPARE(state()->workflow(), 2);
    // "No workflow" removes the key instead of writing a value.
    QVERIFY(testsupport::clickItem(w->window(), "headLineWorkflow"));
    QTRY_VERIFY(testsupport::findItem(w->window(), "workflowChoice0"));
    QVERIFY(testsupport::clickItem(w->window(), "workflowChoice0"));
    QVERIFY(testsupport::clickItem(w->window(), "workflowSet"));
    QVERIFY(w->waitIdle());
    // With the key gone, git config exits non-zero.
    QVERIFY(!repo.tryGit({"config", "-f", ".gitworkflow", "workflow.type"}).ok());
    QCOMPARE(state()->workflow(), 0);
}

void TestCommitWorkflow::sshKeyGenerateAsksAndNeverWaits()
{
    const QString key = QDir::homePath() + QStringLiteral("/.ssh/id_rsa");
    // ssh-keygen -y -P prints the public key and exits 0 only when the pass phrase opens the
    // private key; git version first checks git runs from the home directory.
    auto canOpen = [&key](const char *passphrase) {
        return testsupport::runGit(QDir::homePath(), {"version"}).ok()
               && QProcess::execute("ssh-keygen", {"-y", "-P", QString::fromLatin1(passphrase), "-f", key}) == 0;
    };
    // Waits for the text field, types the answer and confirms with OK; false if any step fails.
    auto answerText = [this](const QString &text) {
        if (!QTest::qWaitFor([this] { return testsupport::findItem(w->window(), "messageBoxText") != nullptr; }))
            return false;
        return testsupport::typeInto(w->window(), "messageBoxText", text)
               && testsupport::clickItem(w->window(), "messageBoxOk");
    };
    // Removed so the first generate finds no key and asks nothing about replacing one.
    QFile::remove(key);
    QFile::remove(key + ".pub");
    QCOMPARE(state()->sshKey(), QString());

    // No key yet: only the pass phrase is asked (hidden); an empty one is allowed.
    state()->sshKeyGenerate();
    QVERIFY(answerText(QString()));
    // The generator runs without blocking, so its running() flag is polled for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!state()->sshKeyGenerator()->running(), 60000);
    QVERIFY(state()->sshKey().startsWith("ssh-rsa "));
    QVERIFY(canOpen(""));
    // Kept to show that No leaves the public key as it was and Yes replaces it.
    const QByteArray first = testsupport::ScratchRepo::wrap(QDir::homePath()).read(".ssh/id_rsa.pub");

    // A key exists: "No" keeps it, untouched.
    state()->sshKeyGenerate();
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(w->boxMessage().contains(key));
    QVERIFY(w->answer(false));
    QCOMPARE(testsupport::ScratchRepo::wrap(QDir::homePath()).read(".ssh/id_rsa.pub"), first);

    // "Yes" replaces it with a key under the pass phrase typed into the hidden question.
    state()->sshKeyGenerate();
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(testsupport::clickItem(w->window(), "messageBoxYes"));
    QQuickItem *field = nullptr;
    // The assignment inside QTRY_VERIFY keeps the field once it is found.
    QTRY_VERIFY((field = testsupport::findItem(w->window(), "messageBoxText")));
    QCOMPARE(field->property("echoMode").toInt(), int(2)); // TextInput.Password
    QVERIFY(answerText("s3cret phrase"));
    QTRY_VERIFY_WITH_TIMEOUT(!state()->sshKeyGenerator()->running(), 60000);
    QVERIFY(testsupport::ScratchRepo::wrap(QDir::homePath()).read(".ssh/id_rsa.pub").startsWith("ssh-rsa "));
    QVERIFY(testsupport::ScratchRepo::wrap(QDir::homePath()).read(".ssh/id_rsa.pub") != first);
    QVERIFY(!w->boxOpen());
    QVERIFY(canOpen("s3cret phrase"));
    // The replacement key no longer opens with an empty pass phrase.
    QVERIFY(!canOpen(""));
}

LORVANE_TEST_MAIN(TestCommitWorkflow)
#include "tst_CommitWorkflow.moc"

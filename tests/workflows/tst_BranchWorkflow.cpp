// The branch operations of AppState on real repositories with a local bare remote.

#include "app/AppState.h"
#include "models/BranchListModel.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/OpenStateProvider.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RepositoryModel.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "workflows/BranchWorkflow.h"

#include <git2.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using testsupport::RunResult;
using testsupport::ScratchRepo;

namespace {

// A root with a message box that records errors and questions; questions are answered
// by the test through the "answerer" object.
const char kRoot[] = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    visible: false
    Item {
        objectName: "messageBox"
        property bool open: false
        property var messages: []
        property var questions: []
        function openErrorMessageBox(message) { messages.push(message); return null }
        function openErrorMessageBoxTitle(title, message) { messages.push(title + ": " + message); return null }
        function openQuestionMessageBox(title, question) { questions.push(question); return answerer }
        function openQuestionMessageBoxGuide(title, question, y, n) { questions.push(question); return answerer }
        Item { id: answerer; objectName: "answerer"; signal answer(bool yes) }
    }
}
)";

// An AppState with its models and a hidden QML root, opened on one repository. Errors and
// questions meant for the user are collected in the root's message box for the test to read.
class Harness
{
public:
    explicit Harness(const QString &path)
    {
        // The state needs the engine before the models are made; the QML root is loaded after
        // setModels, once every model exists.
        m_engine = new QQmlApplicationEngine;
        m_state = new AppState;
        m_state->setEngine(m_engine);
        m_diff = new DiffModel;
        m_diff->setOpenStateProvider(new OpenStateProvider(m_diff));
        m_model = new RepositoryModel(m_state);
        m_model->setIconChangeHandler(&m_icons);
        m_log = new LogModel(m_state->refsProvider(), m_state, m_state);
        m_state->setModels(m_diff, m_log, m_model);
        m_engine->loadData(kRoot);
        // The repository is added by its file URL and selected if the model accepted it, so load()
        // reads that repository.
        RepositoryModel::Node *node = m_model->addDirectory(QUrl::fromLocalFile(path).toString().toUtf8());
        if (node)
            m_model->setSelection(m_model->indexOf(node));
    }
    ~Harness()
    {
        // Reads still running would lose their git children with the models.
        idle();
        // The wait's result is ignored: after at most 10 seconds the harness is torn down anyway.
        QTest::qWaitFor([this] { return !m_diff->busy() && !m_log->reading(); }, 10000);
        delete m_state;
        delete m_model;
        delete m_diff;
        delete m_engine;
    }
    AppState *state() const { return m_state; }
    // The message box inside the QML root; this only works if kRoot loaded.
    QObject *box() const { return m_engine->rootObjects().first()->findChild<QObject *>("messageBox"); }
    bool load()
    {
        // Starts the load and waits for it and anything it queued to finish.
        m_state->startLoadRepository();
        return idle();
    }
    bool idle(int timeout = 30000)
    {
        // Idle means no action running and none queued; returns false if that does not happen
        // within the timeout.
        return QTest::qWaitFor([this] { return !m_state->hasActiveAction() && m_state->queuedActionCount() == 0; },
                               timeout);
    }
    // Returns the named list from the message box, then empties it and marks the box closed, so
    // each call sees only what came since the last one.
    QStringList take(const char *list)
    {
        QObject *b = box();
        const QStringList out = b->property(list).toStringList();
        b->setProperty(list, QStringList());
        b->setProperty("open", false);
        return out;
    }
    QStringList messages() { return take("messages"); }
    // True when exactly one message was shown, beginning with `prefix` and containing
    // `fragment` (git's own reason); prints what was shown otherwise.
    bool oneMessage(const QString &prefix, const QString &fragment)
    {
        const QStringList shown = messages();
        // The prefix is compared case-sensitively and the fragment case-insensitively, since git's
        // wording may vary in case.
        const bool ok = shown.size() == 1 && shown.first().startsWith(prefix)
                     && shown.first().contains(fragment, Qt::CaseInsensitive);
        if (!ok)
            qWarning("messages: %s", qPrintable(shown.join(QStringLiteral(" | "))));
        return ok;
    }
    QStringList questions() { return take("questions"); }
    void answer(bool yes)
    {
        // The question functions in kRoot return this object; answering closes the box, then emits
        // its answer signal.
        QObject *answerer = box()->findChild<QObject *>("answerer");
        box()->setProperty("open", false);
        QMetaObject::invokeMethod(answerer, "answer", Q_ARG(bool, yes));
    }
    // The row of a branch in the state's branch model, or -1 when there is none.
    int row(const QString &name) const { return m_state->branchModel()->rowOf(name); }

private:
    ProjectIconChangeHandler m_icons;
    QQmlApplicationEngine *m_engine;
    AppState *m_state;
    DiffModel *m_diff;
    RepositoryModel *m_model;
    LogModel *m_log;
};

QString branchOf(const ScratchRepo &repo)
{
    // tryGit does not fail on error, so a detached HEAD gives an empty name.
    return QString::fromUtf8(repo.tryGit({"symbolic-ref", "-q", "--short", "HEAD"}).out.trimmed());
}

// main: c1 c2 pushed to origin; topic on origin only; feature one commit ahead.
struct Remote
{
    // The bare remote is made before the working repository, since members are built in order and
    // the repository pushes to it.
    ScratchRepo bare{QStringLiteral("origin.git"), true};
    ScratchRepo repo{QStringLiteral("work")};
    QByteArray c1, c2, f1;
    Remote()
    {
        c1 = repo.commitFile("file.txt", "one\n", "c1");
        c2 = repo.commitFile("file.txt", "two\n", "c2");
        repo.addRemote("origin", bare.path());
        // topic is pushed and then deleted locally, so it exists only as origin/topic.
        repo.git({"checkout", "-q", "-b", "topic"});
        repo.commitFile("topic.txt", "t\n", "t1");
        repo.git({"push", "-q", "origin", "topic"});
        repo.git({"checkout", "-q", "main"});
        repo.git({"branch", "-D", "topic"});
        // feature branches off at c2 with f1 on top; the constructor ends back on main.
        repo.git({"checkout", "-q", "-b", "feature"});
        f1 = repo.commitFile("file.txt", "feature\n", "f1");
        repo.git({"checkout", "-q", "main"});
    }
};

} // namespace

class tst_BranchWorkflow : public QObject
{
    Q_OBJECT

private slots:
    // libgit2 is set up once for the whole run and shut down after the last test.
    void initTestCase() { git_libgit2_init(); }
    void cleanupTestCase() { git_libgit2_shutdown(); }
    void switchBranches();
    void secondCheckoutRefused();
    void checkoutKeepsLocalChanges();
    void branchFromAndTag();
    void deleteBranches();
    void deleteRemoteBranchRefused();
    void cherryPickQuestions_data();
    void cherryPickQuestions();
    void cherryPickConflict();
    void mergedCleanup();
    void openBranchesModel();
    void quitDuringAnalysis();
    void branchGoneSinceListedIsLeftOut();
    void revisionRanges_data();
    void revisionRanges();
    void branchView();
};

void tst_BranchWorkflow::switchBranches()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    AppState *state = h.state();
    // main is at c2, the same as its remote, and is treated as a merge branch while feature is
    // not.
    QCOMPARE(state->branchName(), QStringLiteral("main"));
    QVERIFY(state->haveBranch());
    QVERIFY(state->isMergeBranch());
    QVERIFY(h.row("origin/topic") >= 0);
    QVERIFY(h.row("feature") >= 0);
    // origin/HEAD is not listed as a branch.
    QCOMPARE(h.row("origin/HEAD"), -1);

    QSignalSpy nameChanged(state, &AppState::branchNameChanged);
    // Switching runs as an action; the state changes only after it finishes.
    state->onStartSwitchBranch(h.row("feature"));
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("feature"));
    QCOMPARE(state->branchName(), QStringLiteral("feature"));
    QVERIFY(!state->isMergeBranch());
    // The name signal fires once for the switch.
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(state->statusLine(), QStringLiteral("Finished checkout of branch 'feature'"));

    // The branch already checked out: nothing happens.
    state->onStartSwitchBranch(h.row("feature"));
    // Selecting the branch already checked out starts no action.
    QVERIFY(!state->hasActiveAction());

    // A remote-tracking branch becomes a local branch that tracks it.
    state->onStartSwitchBranch(h.row("origin/topic"));
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("topic"));
    // The new local branch tracks the remote branch it came from.
    QCOMPARE(r.repo.git({"rev-parse", "--abbrev-ref", "topic@{upstream}"}).trimmed(), QByteArray("origin/topic"));
    // Again: the local branch exists now, so it is switched to.
    state->onStartSwitchBranchName("main");
    QVERIFY(h.idle());
    state->onStartSwitchBranchName("origin/topic");
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("topic"));
    QCOMPARE(h.messages(), QStringList());

    // A commit id detaches HEAD; the head line shows the id.
    state->onStartSwitchBranchName(QString::fromUtf8(r.c1));
    QVERIFY(h.idle());
    QVERIFY(!state->haveBranch());
    QCOMPARE(state->branchName(), QString::fromUtf8(r.c1));

    // An index that is no row does nothing.
    QTest::ignoreMessage(QtCriticalMsg, "AppState::indexToBranch() got no index, can not proceed.");
    // An empty variant is no row index: an error is logged and no action starts.
    state->onStartSwitchBranch(QVariant());
    QVERIFY(!state->hasActiveAction());
}

void tst_BranchWorkflow::secondCheckoutRefused()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    // The first checkout is still running when the second is asked for, since no idle() comes
    // between them.
    h.state()->onStartSwitchBranchName("feature");
    QTest::ignoreMessage(QtCriticalMsg, "AppState::onStartSwitchBranchName(): another checkout is still running");
    h.state()->onStartSwitchBranchName("main");
    // The refused checkout is reported to the user as well as logged.
    QCOMPARE(h.messages(), QStringList{"Error: Cannot checkout while one is still running"});
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("feature"));
    // Once it has ended another may start.
    h.state()->onStartSwitchBranchName("main");
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("main"));
}

void tst_BranchWorkflow::checkoutKeepsLocalChanges()
{
    Remote r;
    // An uncommitted change to a file that feature also changes, so git refuses the checkout.
    r.repo.write("file.txt", "my work\n");
    Harness h(r.repo.path());
    QVERIFY(h.load());
    h.state()->onStartSwitchBranchName("feature");
    QVERIFY(h.idle());
    QVERIFY(h.oneMessage("Failed to checkout 'feature'.", "would be overwritten by checkout"));
    QCOMPARE(branchOf(r.repo), QStringLiteral("main"));
    QCOMPARE(r.repo.read("file.txt"), QByteArray("my work\n"));
    // The failed checkout no longer counts as running, so a new one may start.
    QVERIFY(!h.state()->branchWorkflow()->checkoutRunning());
}

void tst_BranchWorkflow::branchFromAndTag()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    // Creates the branch at c1 and checks it out.
    h.state()->onStartBranchFrom(QString::fromUtf8(r.c1), "fix/one");
    QVERIFY(h.idle());
    QCOMPARE(branchOf(r.repo), QStringLiteral("fix/one"));
    QCOMPARE(r.repo.head(), r.c1);
    QCOMPARE(h.state()->branchName(), QStringLiteral("fix/one"));

    // The tag is annotated: cat-file reports an object of type tag that points at c2.
    h.state()->onStartVersionFrom(QString::fromUtf8(r.c2), "v1.0");
    QVERIFY(h.idle());
    QCOMPARE(r.repo.git({"rev-parse", "v1.0^{commit}"}).trimmed(), r.c2);
    QCOMPARE(r.repo.git({"cat-file", "-t", "v1.0"}).trimmed(), QByteArray("tag"));
    QVERIFY(h.state()->versionTagsModel()->rowOf("v1.0") >= 0);

    // A tag that exists already: git's reason, nothing changed.
    h.state()->onStartVersionFrom(QString::fromUtf8(r.c1), "v1.0");
    QVERIFY(h.idle());
    QVERIFY(h.oneMessage("Failed to create tag 'v1.0'!: ", "exists"));
    QCOMPARE(r.repo.git({"rev-parse", "v1.0^{commit}"}).trimmed(), r.c2);
}

void tst_BranchWorkflow::deleteBranches()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    // The current branch is never deleted.
    QTest::ignoreMessage(QtCriticalMsg, "AppState::deleteBranch(): can not delete currently checked out branch");
    // Type 1 is a local branch.
    h.state()->deleteBranch("main", 1);
    QVERIFY(h.idle());
    QVERIFY(r.repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/main"}).ok());
    // A local delete is forced: feature is not merged.
    h.state()->deleteBranch("feature", 1);
    QVERIFY(h.idle());
    QVERIFY(!r.repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/feature"}).ok());
    QCOMPARE(h.row("feature"), -1);

    // A remote delete asks first, naming remote and branch; "No" changes nothing.
    h.state()->deleteBranch("origin/topic", 2);
    QCOMPARE(h.questions(),
             QStringList{"Do you really want to delete the branch 'topic' on the remote 'origin'? This deletes it "
                         "on the server for everybody."});
    h.answer(false);
    QVERIFY(h.idle());
    QVERIFY(r.bare.tryGit({"rev-parse", "--verify", "-q", "refs/heads/topic"}).ok());
    // Asking again and answering yes deletes the branch on the bare remote and drops its row.
    h.state()->deleteBranch("origin/topic", 2);
    h.questions();
    h.answer(true);
    QVERIFY(h.idle());
    QVERIFY(!r.bare.tryGit({"rev-parse", "--verify", "-q", "refs/heads/topic"}).ok());
    QCOMPARE(h.row("origin/topic"), -1);
    QCOMPARE(h.messages(), QStringList());

    // No remote part: skipped with a log line.
    QTest::ignoreMessage(QtCriticalMsg, "AppState::startDeleteRemoteBranch(): Could not split: topic skipping");
    // A name with no remote part cannot be split, so nothing starts and false is returned.
    QVERIFY(!h.state()->startDeleteRemoteBranch("topic"));
    QTest::ignoreMessage(QtCriticalMsg, "AppState::deleteBranch(): can not delete 'x' type: 3");
    // Type 3 is neither local nor remote: only logged.
    h.state()->deleteBranch("x", 3);
}

void tst_BranchWorkflow::deleteRemoteBranchRefused()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    // The server refuses: it has no such branch. git's reason is shown.
    h.state()->startDeleteRemoteBranch("origin/nothing-there");
    QVERIFY(h.idle());
    QVERIFY(h.oneMessage("Failed to delete remote branch 'origin/nothing-there': ", "remote ref does not exist"));
}

void tst_BranchWorkflow::cherryPickQuestions_data()
{
    // Each row sets the branching workflow type in the repository config, builds a repository
    // state and names the question expected, or empty when none is asked.
    QTest::addColumn<QString>("workflow");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("question");

    const QString stable = "Are you sure you want to cherry pick onto a stable branch? Usually you should create a "
                           "branch first.";
    const QString detachedFlow =
        "Are you sure you want to cherry pick onto a detached commit? Usually you should create a branch first";
    const QString detached = "You are in a detached checkout, are you sure you want to cherry pick?";
    // A stable branch under the feature-branch workflow gets a warning; under git-flow, a feature
    // branch gets none.
    QTest::newRow("feature-branch on main") << "feature-branch" << "main" << stable;
    QTest::newRow("git-flow on a feature branch") << "git-flow" << "branch" << QString();
    QTest::newRow("feature-branch detached") << "feature-branch" << "detached" << detachedFlow;
    QTest::newRow("feature-branch rebasing") << "feature-branch" << "rebase" << QString();
    // With no workflow configured, a detached checkout gets its own wording.
    QTest::newRow("none detached") << "" << "detached" << detached;
    QTest::newRow("dovira-vaz on main") << "dovira-vaz" << "main" << QString();
    QTest::newRow("dovira-vaz rebasing") << "dovira-vaz" << "rebase" << QString();
    // A merge in progress and unresolved conflicts are warned about under any workflow.
    QTest::newRow("merging") << "" << "merge"
                             << "You are currently merging, are you sure you want to cherry pick? You usually should "
                                "finish that operation first.";
    QTest::newRow("conflicts") << "feature-branch" << "conflict"
                               << "You have unresolved conflicts, are you sure you want to cherry pick? You usually "
                                  "should resolve those first";
}

void tst_BranchWorkflow::cherryPickQuestions()
{
    QFETCH(QString, workflow);
    QFETCH(QString, setup);
    QFETCH(QString, question);
    ScratchRepo repo("pick");
    repo.commitFile("base.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "source"});
    const QByteArray pick = repo.commitFile("picked.txt", "picked\n", "to pick");
    repo.git({"checkout", "-q", "main"});
    repo.commitFile("main.txt", "m\n", "main work");
    // An empty workflow leaves the type unset.
    if (!workflow.isEmpty())
        repo.git({"config", "workflow.type", workflow});
    if (setup == "branch") {
        repo.git({"checkout", "-q", "-b", "feature/x"});
    } else if (setup == "detached") {
        repo.git({"checkout", "-q", "--detach"});
    } else if (setup == "rebase") {
        // rebased starts one commit below main and gets one commit r of its own.
        repo.git({"checkout", "-q", "-b", "rebased", "main~1"});
        repo.commitFile("r.txt", "r\n", "r");
        // The editor command turns the first pick into edit, so the rebase stops after r with a
        // rebase in progress.
        const RunResult run = testsupport::runGit(repo.path(), {"-c", "sequence.editor=sed -i 1s/^pick/edit/",
                                                               "rebase", "-i", "main"});
        QVERIFY2(run.ok(), run.err.constData());
    } else if (setup == "merge") {
        repo.git({"checkout", "-q", "-b", "other", "main~1"});
        repo.commitFile("other.txt", "o\n", "o");
        repo.git({"checkout", "-q", "main"});
        // --no-commit leaves the merge in progress.
        repo.git({"merge", "--no-commit", "--no-ff", "other"});
    } else if (setup == "conflict") {
        repo.conflict();
    }

    Harness h(repo.path());
    QVERIFY(h.load());
    const QByteArray before = repo.head();
    // The commit to pick exists only on source, so picking it onto the current head adds a commit.
    h.state()->onStartCherryPick(QString::fromUtf8(pick));
    if (question.isEmpty()) {
        QCOMPARE(h.questions(), QStringList());
    } else {
        QCOMPARE(h.questions(), QStringList{question});
        // "No" leaves everything as it was.
        h.answer(false);
        QVERIFY(h.idle());
        // Answering no changes nothing: HEAD stays where it was.
        QCOMPARE(repo.head(), before);
        // In these two states the repository is not fit for a pick, so the test ends after the
        // refusal.
        if (setup == "merge" || setup == "conflict")
            return;
        // Asked again and answered yes, the pick goes ahead.
        h.state()->onStartCherryPick(QString::fromUtf8(pick));
        h.questions();
        h.answer(true);
    }
    QVERIFY(h.idle());
    QCOMPARE(h.messages(), QStringList());
    // The pick is the newest commit and its file is in the worktree.
    QCOMPARE(repo.git({"log", "-1", "--format=%s"}).trimmed(), QByteArray("to pick"));
    QCOMPARE(repo.read("picked.txt"), QByteArray("picked\n"));
}

void tst_BranchWorkflow::cherryPickConflict()
{
    ScratchRepo repo("pick conflict");
    repo.commitFile("f.txt", "base\n", "base");
    repo.git({"checkout", "-q", "-b", "source"});
    // Both sides change f.txt from the same base, so the pick conflicts.
    const QByteArray pick = repo.commitFile("f.txt", "theirs\n", "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.commitFile("f.txt", "ours\n", "ours");
    Harness h(repo.path());
    QVERIFY(h.load());
    h.state()->onStartCherryPick(QString::fromUtf8(pick));
    QVERIFY(h.idle());
    QVERIFY(h.oneMessage("Failed to cherry pick " + QString::fromUtf8(pick), "conflict"));
    // The repository is reloaded: the conflict shows.
    QVERIFY(!h.state()->note().isEmpty());
}

void tst_BranchWorkflow::mergedCleanup()
{
    Remote r;
    // done points at c1 and also-done at c2; both are contained in main, feature is not.
    r.repo.git({"branch", "done", "main~1"});
    r.repo.git({"branch", "also-done", "main"});
    Harness h(r.repo.path());
    QVERIFY(h.load());
    QSignalSpy found(h.state(), &AppState::newMergedBranches);
    // The search for merged branches runs in the background and ends with the signal spied on
    // above.
    h.state()->handleMergedLocalBranches();
    QVERIFY(found.wait(30000));
    const QStringList questions = h.questions();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions.first().startsWith("The following branches have been merged:\n\n"));
    QVERIFY(questions.first().contains("also-done") && questions.first().contains("done"));
    QVERIFY(!questions.first().contains("feature"));
    // Yes deletes every branch listed, and feature stays.
    h.answer(true);
    QVERIFY(h.idle());
    QVERIFY(!r.repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/done"}).ok());
    QVERIFY(!r.repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/also-done"}).ok());
    QVERIFY(r.repo.tryGit({"rev-parse", "--verify", "-q", "refs/heads/feature"}).ok());
}

void tst_BranchWorkflow::openBranchesModel()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    AppState *state = h.state();
    // The list is not read until it is asked for.
    QVERIFY(!state->openBranchesReady());
    QSignalSpy ready(state, &AppState::openBranchesReadyChanged);
    QSignalSpy delivered(state, &AppState::newOpenBranches);
    // Asking for the model starts the read; the rows come with newOpenBranches.
    BranchListModel *open = state->openBranchesModel();
    QVERIFY(delivered.wait(30000));
    QVERIFY(state->openBranchesReady());
    QStringList names;
    for (int i = 0; i < open->rowCount(); ++i)
        names.append(open->data(open->index(i), BranchListModel::NameRole).toString());
    names.sort();
    // The open branches are those with commits not in main: feature and the remote-only topic.
    QCOMPARE(names, QStringList({"feature", "origin/topic"}));
    // Fast enough: no progress in the status line.
    QVERIFY(state->statusLine() != QStringLiteral("Loading open branches..."));

    // A row's log shows only the branch's own commits.
    const int row = open->rowOf("feature");
    // Opening a row fills that row's own log model.
    open->setRoleData(row, BranchListModel::OpenRole, true);
    LogModel *log = open->row(row).logModel.data();
    QVERIFY(log);
    QVERIFY(QTest::qWaitFor([log] { return log->rowCount() == 1; }, 30000));
    QCOMPARE(log->commitId(0), r.f1);
    QVERIFY(open->data(open->index(row), BranchListModel::OpenRole).toBool());
    // There are exactly two rows, so 1 - row is the other one, which opening this row collapses.
    QVERIFY(open->data(open->index(1 - row), BranchListModel::CollapsedRole).toBool());

    // A reload makes the list stale; the next read loads it again.
    QVERIFY(h.load());
    QVERIFY(!state->openBranchesReady());
    // Asking again after the reload starts a fresh read.
    state->openBranchesModel();
    QVERIFY(delivered.wait(30000));
    QCOMPARE(open->rowCount(), 2);
}

void tst_BranchWorkflow::quitDuringAnalysis()
{
    // A history long enough that the analysis is still running when the program quits.
    ScratchRepo repo("large");
    QByteArray stream;
    // Each commit takes a mark equal to its number, a committer time that rises by one second, and
    // a two-byte message; from the second on, it names the one before as parent.
    const int commits = 60000;
    for (int i = 1; i <= commits; ++i) {
        stream += "commit refs/heads/main\nmark :" + QByteArray::number(i) + "\ncommitter A <a@b> "
                  + QByteArray::number(1600000000 + i) + " +0000\ndata 2\nc\n";
        if (i > 1)
            stream += "from :" + QByteArray::number(i - 1) + "\n";
        stream += "\n";
    }
    // 200 branches b0 to b199 at marks 100, 350, and so on up to 49850.
    for (int b = 0; b < 200; ++b) {
        stream += "reset refs/heads/b" + QByteArray::number(b) + "\nfrom :" + QByteArray::number(100 + b * 250)
                  + "\n\n";
    }
    repo.git({"fast-import", "--quiet"}, stream);
    // main~59990 from mark 60000 is the commit with mark 10.
    repo.git({"checkout", "-q", "-b", "old", "main~59990"});

    auto *h = new Harness(repo.path());
    QVERIFY(h->load());
    BranchWorkflow *workflow = h->state()->branchWorkflow();
    h->state()->openBranchesModel();
    // The analysis must still be running when the harness is deleted, or the test would prove
    // nothing.
    QVERIFY(workflow->openBranchesLoading());
    QElapsedTimer timer;
    timer.start();
    delete h; // joins the analysis thread before the repository and libgit2 go away
    // Deleting must not wait for the whole analysis: under 10 seconds.
    QVERIFY2(timer.elapsed() < 10000, QByteArray::number(timer.elapsed()).constData());
}

namespace {
QStringList g_messages;
// Keeps warnings and worse; debug and info lines are ignored.
void keepMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
}
}

// A load lists the branches with git, then reads each: one deleted in between (the clean-up
// offered after an update) is left out quietly.
void tst_BranchWorkflow::branchGoneSinceListedIsLeftOut()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    g_messages.clear();
    // The handler is in place only while setBranchNames runs, so only its messages are checked.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    // deleted-meanwhile is a name with no ref behind it.
    h.state()->branchWorkflow()->setBranchNames({"main", "deleted-meanwhile"}, {"origin/topic"}, {});
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, QStringList());
    QVERIFY(h.row("main") >= 0);
    QVERIFY(h.row("origin/topic") >= 0);
    QCOMPARE(h.row("deleted-meanwhile"), -1);
}

void tst_BranchWorkflow::revisionRanges_data()
{
    // Each row is a list of revisions and the text joinRange makes of it; splitRange must turn
    // that text back into the same list.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringList{"feature", "^abc"} << "feature ^abc";
    // A blank inside an item is escaped with a backslash.
    QTest::newRow("blank") << QStringList{"a b"} << "a\\ b";
    // Quotes and backslashes are escaped with a backslash too, so x"y becomes x\"y and c\d becomes
    // c\\d.
    QTest::newRow("quote and backslash") << QStringList{"x\"y", "c\\d"} << "x\\\"y c\\\\d";
    // An empty list gives empty text, and empty text gives an empty list.
    QTest::newRow("empty") << QStringList{} << "";
}

void tst_BranchWorkflow::revisionRanges()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QCOMPARE(BranchWorkflow::joinRange(items), text);
    QCOMPARE(BranchWorkflow::splitRange(text), items);
    // What a user types: quotes group, blanks separate.
    QCOMPARE(BranchWorkflow::splitRange("  \"a b\"  c "), QStringList({"a b", "c"}));
}

void tst_BranchWorkflow::branchView()
{
    Remote r;
    Harness h(r.repo.path());
    QVERIFY(h.load());
    AppState *state = h.state();
    // Opens the branch view.
    state->onStartBranch();
    QCOMPARE(state->mainState(), QStringLiteral("BranchView"));
    // main is stable: its range is itself.
    QCOMPARE(state->branchViewRevisionRangeDefault(), QStringLiteral("main"));

    const int row = h.row("feature");
    // The range for feature is the branch minus its base, c2, where it left main.
    const QString range = state->getRevisionRangeForBranch(row);
    QCOMPARE(range, "feature ^" + QString::fromUtf8(r.c2));
    state->setBranchViewRevisionRange(range);
    state->selectBranchView(row);
    QCOMPARE(state->branchViewSelected(), QStringLiteral("feature"));
    QCOMPARE(state->currentBranchBase(), QString::fromUtf8(r.c2));
    LogModel *log = state->currentBranchLogModel();
    // The log holds only f1, and the diff only the file f1 changed.
    QVERIFY(QTest::qWaitFor([log] { return log->rowCount() == 1; }, 30000));
    QCOMPARE(log->commitId(0), r.f1);
    DiffModel *diff = state->currentBranchDiffModel();
    QVERIFY(QTest::qWaitFor([diff] { return diff->completed(); }, 30000));
    QCOMPARE(diff->filePaths(), QList<QByteArray>{"file.txt"});

    // A range typed by the user clears the selection.
    state->setBranchViewRevisionRange(QString::fromUtf8(r.c1) + ".." + QString::fromUtf8(r.c2));
    QCOMPARE(state->branchViewSelected(), QString());
    QVERIFY(QTest::qWaitFor([log, &r] { return log->rowCount() == 1 && log->commitId(0) == r.c2; }, 30000));
    QTest::ignoreMessage(QtCriticalMsg, "AppState::indexToBranch() got no index, can not proceed.");
    // With no row index the range is empty, after an error is logged.
    QCOMPARE(state->getRevisionRangeForBranch(QVariant()), QString());
}

LORVANE_TEST_MAIN(tst_BranchWorkflow)
#include "tst_BranchWorkflow.moc"

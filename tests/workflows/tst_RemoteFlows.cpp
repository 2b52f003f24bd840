/*
 * Drives remote-facing and branch workflows of the application through one real window shared by
 * all tests: pushing with its overwrite question, adding and removing remotes, merging, stashing,
 * submodules, automatic, failed and cancelled fetches, updating, and deleting merged branches.
 * Each test builds its repositories with git, opens one in the window, and acts by clicking items
 * found by object name or by calling AppState directly. It then answers any message boxes and
 * checks the repositories with git. Status-line texts are collected into m_statusShown as they
 * change and cleared in init, so a test can ask whether a short-lived message appeared. cleanup
 * closes leftover boxes and stops timer fetches before the next test, and cleanupTestCase fails
 * when the window's guard collected any warnings.
 */
#include "git/Git.h"
#include "models/PushModel.h"
#include "models/RepositoryModel.h"
#include "tests/support/ProcessList.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/RemoteWindow.h"
#include "workflows/RemoteWorkflow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUrl>

using testsupport::RemoteWindow;
using testsupport::ScratchRepo;
using testsupport::runGit;

namespace {

// Resolves a revision in a repository to its trimmed id. With --verify and -q, git prints nothing
// for a missing ref, so the tests read an empty array as "no such ref".
QByteArray revParse(const QString &repo, const QString &rev)
{
    return runGit(repo, {"rev-parse", "--verify", "-q", rev}).out.trimmed();
}

// A second clone of `origin`, as someone else's working copy.
QString cloneOf(const QString &origin, const QString &branch = QString())
{
    // Each clone gets its own temporary folder, with the working copy in its subfolder "other".
    const QString dir = testsupport::makeTempDir();
    QStringList args{"clone", "-q", origin, "other"};
    // -b checks out that branch instead of the remote's default one.
    if (!branch.isEmpty())
        args << "-b" << branch;
    const testsupport::RunResult result = runGit(dir, args);
    // A failed clone only warns; the path is returned all the same, and the git calls made on it
    // then fail.
    if (!result.ok())
        qWarning("clone failed: %s", result.err.constData());
    return dir + "/other";
}

// `work` publishes a first commit to `origin`, then someone else pushes one more (returned);
// `work` has not fetched it.
QByteArray publishBehind(ScratchRepo &origin, ScratchRepo &work)
{
    work.commitFile("a.txt", "a\n");
    work.addRemote("origin", origin.path());
    // The other clone starts from what origin holds after addRemote. Its commit is pushed to main
    // and its id returned, while work's remote-tracking main stays behind until a fetch.
    ScratchRepo other = ScratchRepo::wrap(cloneOf(origin.path()));
    const QByteArray theirs = other.commitFile("b.txt", "b\n", "pushed by someone else");
    other.git({"push", "-q", "origin", "main"});
    return theirs;
}

void setWorkflow(const QString &path, Git::WorkflowType type)
{
    // A Git object for just this path, with no parent; QFile::encodeName gives the path in the
    // file-system encoding.
    Git git(nullptr, QFile::encodeName(path));
    // QVERIFY inside a helper returns from the helper only: the failure is recorded, and the
    // calling test carries on.
    QVERIFY(git.writeWorkflow(type));
}

}

// The remote operations through the real window: buttons clicked, boxes answered, and the
// repositories checked with git afterwards.
class TestRemoteFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_statusShown.clear(); }
    void cleanup();
    void pushAndForceQuestion_data();
    void pushAndForceQuestion();
    void addAndRemoveRemote();
    void mergeConflictThenAbort();
    void mergeOfFeatureBranchAsksToDeleteIt();
    void stashSavePopClear();
    void submoduleInitAndUpdate();
    void automaticFetchOnTimer();
    void automaticFetchWaitsForTheRemoteList();
    void failedFetchKeepsReminder();
    void cancelledFetch();
    void queuedFetchCancelled();
    void updateFastForwards();
    void pushOfStableBranchOffersMergedRemoteBranches_data();
    void pushOfStableBranchOffersMergedRemoteBranches();

private:
    // Whether the status line showed the text during the test: a message stays only until the
    // status line's timer puts "Ready." back, which may come at any moment after it.
    bool statusShown(const QString &text) const { return m_statusShown.contains(text); }
    // The one window, started in initTestCase and stopped in cleanupTestCase; every test opens its
    // repository in it.
    RemoteWindow m_window;
    // Every status-line text seen since the last init, in order, duplicates included.
    QStringList m_statusShown;
    AppState *state() const { return m_window.state(); }
    QQuickWindow *window() const { return m_window.window(); }
};

void TestRemoteFlows::initTestCase()
{
    QVERIFY(m_window.start());
    // Records each new status line as soon as it changes, before the status timer can replace it.
    connect(state(), &AppState::statusLineChanged, this, [this] { m_statusShown << state()->statusLine(); });
    // Local paths serve as submodule remotes in these tests.
    QVERIFY(runGit(QDir::homePath(), {"config", "--global", "protocol.file.allow", "always"}).ok());
}

void TestRemoteFlows::cleanupTestCase()
{
    // Warnings are collected after the window is idle and before it stops, so those caused by the
    // last test count too.
    QVERIFY(m_window.waitIdle());
    QStringList warnings = m_window.guard()->warnings();
    m_window.stop();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
}

void TestRemoteFlows::cleanup()
{
    // A failed row may leave a box open; later rows start from a quiet window.
    while (m_window.boxOpen())
        m_window.answer(m_window.visible("messageBoxNo") ? "messageBoxNo" : "messageBoxOk");
    // Sets ten minutes (600000 ms) between fetch rounds and switches automatic fetch off again,
    // because some tests shorten the interval or switch it on. A round left due would otherwise
    // fetch during the next test.
    state()->remoteWorkflow()->setSuggestFetchInterval(600000);
    if (state()->automaticFetch())
        state()->configureAutomaticFetch(false);
}

void TestRemoteFlows::pushAndForceQuestion_data()
{
    QTest::addColumn<bool>("rewrite");      // our last pushed commit is amended (history rewritten)
    QTest::addColumn<bool>("otherPushes");  // someone else pushes to the branch before we do
    QTest::addColumn<QString>("answer");    // to "Overwrite remote branch?"; empty: no question expected
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");  // what origin's topic holds afterwards: ours, theirs, old

    // No rewrite and nobody else: topic two goes on top of what origin has, so there is no
    // question and origin ends on ours.
    QTest::newRow("fast-forward pushes") << false << false << "" << false << "ours";
    // Someone else pushed on top of the old commit, which ours does not contain. The plain push is
    // rejected, a failure box comes, and origin keeps theirs.
    QTest::newRow("stale view: rejected, theirs kept") << false << true << "" << true << "theirs";
    // The amended commit replaces the pushed one, and answering yes overwrites it, so origin ends
    // on ours.
    QTest::newRow("rewrite, yes: overwritten") << true << false << "messageBoxYes" << false << "ours";
    // Yes overwrites only with a lease: origin moved since we last saw it, so the forced push is
    // refused and theirs stays.
    QTest::newRow("rewrite, yes, pushed meanwhile: lease keeps theirs")
        << true << true << "messageBoxYes" << true << "theirs";
    // Answering no tries a plain push, which rewritten history cannot pass; origin keeps the
    // commit it had before (old).
    QTest::newRow("rewrite, no: plain push rejected") << true << false << "messageBoxNo" << true << "old";
    // A branch the remote never had: nothing there to overwrite, so nothing is asked.
    QTest::newRow("new branch: published without a question") << false << false << "" << false << "new";
}

void TestRemoteFlows::pushAndForceQuestion()
{
    QFETCH(bool, rewrite);
    QFETCH(bool, otherPushes);
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    QFETCH(QString, expected);

    // An origin and a working repository whose topic branch carries one commit on top of base,
    // under the feature-branch workflow.
    ScratchRepo origin("origin.git", true);
    ScratchRepo work("work");
    work.commitFile("README", "base\n", "base");
    setWorkflow(work.path(), Git::WorkflowFeatureBranch);
    work.git({"checkout", "-q", "-b", "topic"});
    work.commitFile("topic.txt", "one\n", "topic one");
    work.addRemote("origin", origin.path());
    // What origin's topic holds before this test changes anything: the value the "old" row
    // expects.
    const QByteArray old = revParse(origin.path(), "refs/heads/topic");

    QString branch = QStringLiteral("topic");
    // The new-branch row branches "fresh" off topic and amends it, so origin has nothing under
    // that name.
    if (expected == QLatin1String("new")) {
        branch = QStringLiteral("fresh");
        work.git({"checkout", "-q", "-b", branch});
        work.git({"commit", "-q", "--amend", "-m", "not on the remote yet"});
    } else if (rewrite) {
        work.git({"commit", "-q", "--amend", "-m", "topic one, reworded"});
    } else {
        work.commitFile("topic.txt", "one\ntwo\n", "topic two");
    }
    QByteArray theirs;
    if (otherPushes) {
        // The other clone checks out topic and pushes a commit on top of what origin had, and its
        // id is kept as theirs.
        ScratchRepo other = ScratchRepo::wrap(cloneOf(origin.path(), "topic"));
        theirs = other.commitFile("theirs.txt", "precious\n", "someone else's work");
        other.git({"push", "-q", "origin", "topic"});
    }
    // Our head after the rewrite or the new commit, which the rows expecting "ours" or "new"
    // compare against.
    const QByteArray ours = work.head();

    QVERIFY(m_window.open(work.path()));
    state()->onStartPush();
    // The push view is requested directly; the checks then wait until it is the main state and the
    // window is idle.
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(m_window.visible("pushRemote_origin"));
    // For example "topic -> topic (all)" in the topic rows and "fresh -> fresh (all)" for the new
    // branch.
    QCOMPARE(m_window.text("pushTargets"), branch + " -> " + branch + " (all)");
    if (branch != QLatin1String("topic")) // nothing tracked yet, so nothing picked
        QVERIFY(testsupport::clickItem(window(), "pushRemote_origin"));
    // The button takes a click once the view has read its remotes.
    QQuickItem *button = testsupport::findItem(window(), "pushButton");
    // Waits for the button to be enabled and then steady before taking its centre in scene
    // coordinates.
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(testsupport::waitUntilSteady(button));
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    // Press and release are sent separately, so the item holding the press, its parents, and the
    // button's enabled state at release can be captured in between.
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre);
    // Who took the press, and whether the button still took clicks when it ended: said when
    // the push does not happen.
    QString pressed = testsupport::describe(window()->mouseGrabberItem());
    // Builds a chain like "grabber < parent < ..." up to the root item, for the failure message
    // below.
    for (QQuickItem *item = window()->mouseGrabberItem(); item && item->parentItem(); item = item->parentItem())
        pressed += QStringLiteral(" < ") + testsupport::describe(item->parentItem());
    const bool enabledAtRelease = button->isEnabled();
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre);
    const QString click = QStringLiteral("press taken by %1; button enabled at release: %2")
                              .arg(pressed, enabledAtRelease ? QStringLiteral("yes") : QStringLiteral("no"));

    // A non-empty answer means the overwrite question must come.
    if (!answer.isEmpty()) {
        QVERIFY(m_window.waitForBox());
        QCOMPARE(m_window.boxTitle(), QStringLiteral("Overwrite remote branch?"));
        // Overwriting is never the suggested answer.
        QQuickItem *yes = testsupport::findItem(window(), "messageBoxYes");
        QVERIFY(yes);
        QVERIFY(!yes->property("guideActive").toBool());
        QVERIFY(m_window.answer(answer));
    }
    // Rejected pushes end in a failure box, answered with Ok before the window can settle.
    if (fails) {
        QVERIFY(m_window.waitForBox());
        QCOMPARE(m_window.boxTitle(), QStringLiteral("Failed to push 'topic' to 'origin/topic' !"));
        QVERIFY(m_window.answer("messageBoxOk"));
    }
    // If the window does not settle, the title and message of a box still open say why.
    QVERIFY2(m_window.waitIdle(), qPrintable(m_window.boxTitle() + ": " + m_window.boxMessage()));
    QVERIFY(!m_window.boxOpen());

    const QByteArray now = revParse(origin.path(), "refs/heads/" + branch);
    // "theirs" and "old" map to the ids captured above; "ours" and "new" both expect our head.
    const QByteArray wanted = expected == "theirs" ? theirs : expected == "old" ? old : ours;
    QVERIFY2(now == wanted, qPrintable(QStringLiteral("origin has %1, expected %2; %3")
                                           .arg(QString::fromLatin1(now), QString::fromLatin1(wanted), click)));
    // After a successful push, the finished message must have been shown at some point, and the
    // branch must track origin's branch of the same name.
    if (!fails) {
        QVERIFY2(statusShown(QStringLiteral("Finished pushing '%1' to 'origin/%1'").arg(branch)),
                 qPrintable(m_statusShown.join(" | ")));
        QCOMPARE(work.git({"rev-parse", "--abbrev-ref", branch + "@{upstream}"}).trimmed(),
                 ("origin/" + branch).toUtf8());
    }
}

void TestRemoteFlows::addAndRemoveRemote()
{
    ScratchRepo origin("second.git", true);
    ScratchRepo work("remotes");
    work.commitFile("a.txt", "a\n");
    // The repository has no remote at all yet.
    QVERIFY(m_window.open(work.path()));
    // Fetching without a remote offers to add one, in the push view.
    QTRY_VERIFY(m_window.visible("fetchButton"));
    QVERIFY(testsupport::clickItem(window(), "fetchButton"));
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxTitle(), QStringLiteral("No remote"));
    QVERIFY(m_window.answer("messageBoxYes"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(m_window.visible("pushNoRemote"));
    QTRY_VERIFY(m_window.visible("addRemoteBalloon"));
    QVERIFY(testsupport::typeInto(window(), "addRemoteNameInput", "backup"));
    QVERIFY(testsupport::typeInto(window(), "addRemoteAddressInput", origin.path()));
    QVERIFY(testsupport::clickItem(window(), "addRemoteConfirm"));
    QTRY_VERIFY(m_window.visible("pushRemote_backup"));
    QVERIFY(!m_window.visible("addRemoteBalloon"));
    QCOMPARE(work.git({"remote", "get-url", "backup"}).trimmed(), origin.path().toUtf8());

    // Right after a remote is added the push view reads its list again, and knows no remote
    // meanwhile; whether a name is taken comes from the configuration all the same.
    QVERIFY(m_window.waitIdle());
    // addNewRemote is called right after the window went idle, so the push model is still
    // re-reading its list when the checks below run.
    QVERIFY(state()->addNewRemote(QStringLiteral("mirror"), origin.path()));
    PushModel *remotes = state()->remoteWorkflow()->pushModel();
    QVERIFY(remotes->reading());
    QVERIFY(!remotes->hasRemoteName(QStringLiteral("mirror")));
    QVERIFY(state()->hasRemote(QStringLiteral("mirror")));
    QVERIFY(state()->hasRemote(QStringLiteral("backup")));
    QVERIFY(!state()->hasRemote(QStringLiteral("elsewhere")));
    QVERIFY(m_window.waitIdle());
    // mirror goes again, leaving backup as the only remote.
    QVERIFY(state()->removeRemote(QStringLiteral("mirror")));
    QTRY_VERIFY(!m_window.visible("pushRemote_mirror"));

    // The same name again: refused, the balloon goes with the message.
    QVERIFY(testsupport::clickItem(window(), "pushAddRemote"));
    QVERIFY(testsupport::typeInto(window(), "addRemoteNameInput", "backup"));
    QVERIFY(testsupport::typeInto(window(), "addRemoteAddressInput", "/elsewhere.git"));
    QVERIFY(testsupport::clickItem(window(), "addRemoteConfirm"));
    // Said when no message comes: where the balloon and the remote list were.
    QVERIFY2(m_window.waitForBox(),
             qPrintable(QStringLiteral("balloon shown: %1, name typed: '%2', list reading: %3, status: %4")
                            .arg(m_window.visible("addRemoteBalloon"))
                            .arg(m_window.text("addRemoteNameInput"))
                            .arg(state()->remoteWorkflow()->pushModel()->reading())
                            .arg(state()->statusLine())));
    QCOMPARE(m_window.boxMessage(), QStringLiteral("Remote with name 'backup' already exists"));
    QVERIFY(m_window.answer("messageBoxOk"));
    QTRY_VERIFY(!m_window.visible("addRemoteBalloon"));
    // backup still points at the first address, so the duplicate changed nothing.
    QCOMPARE(work.git({"remote", "get-url", "backup"}).trimmed(), origin.path().toUtf8());

    // The remove button for backup asks first; after yes the repository has no remotes, so `git
    // remote` prints nothing.
    QVERIFY(testsupport::clickItem(window(), "pushRemoveRemote_backup"));
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxMessage(), QStringLiteral("Do you want to remove the remote 'backup' ?"));
    QVERIFY(m_window.answer("messageBoxYes"));
    QTRY_VERIFY(!m_window.visible("pushRemote_backup"));
    QCOMPARE(work.git({"remote"}).trimmed(), QByteArray());
}

void TestRemoteFlows::mergeConflictThenAbort()
{
    ScratchRepo work("merging");
    work.commitFile("c.txt", "base\n", "base");
    work.git({"checkout", "-q", "-b", "feature"});
    work.commitFile("c.txt", "theirs\n", "feature change");
    work.git({"checkout", "-q", "main"});
    // Both branches change the same line of c.txt from base, so merging feature into main
    // conflicts; before is main's head, used by the checks after the abort.
    const QByteArray before = work.commitFile("c.txt", "ours\n", "main change");

    QVERIFY(m_window.open(work.path()));
    state()->onStartMerge();
    QTRY_COMPARE(state()->mainState(), QStringLiteral("MergeView"));
    QTRY_VERIFY(m_window.visible("mergeBranch_feature"));
    QVERIFY(!m_window.visible("mergeSwitchText")); // main is a stable branch
    QVERIFY(testsupport::clickItem(window(), "mergeBranch_feature"));

    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxTitle(), QStringLiteral("Failed to merge branch"));
    // The box message must contain CONFLICT from the failed merge.
    QVERIFY(m_window.boxMessage().contains("CONFLICT"));
    // The commit view comes up behind the box and wants the keyboard for its title: Return
    // closes the box all the same, and commits nothing.
    QTRY_COMPARE(state()->mainState(), QStringLiteral("CommitView"));
    QTest::qWait(500); // the view's slide, after which it takes the keyboard
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(!m_window.visible("messageBoxMessage"));
    // Focus ends in the commit title field, which shows that the Return went to the box and not to
    // a commit.
    QTRY_COMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("commitTitleText"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(!m_window.visible("messageBoxMessage"));
    QVERIFY(state()->merging());
    QCOMPARE(state()->commitTitle(), QStringLiteral("Merge branch 'feature'"));
    // The merge title is prefilled, and the body contains no '#' at all.
    QVERIFY(!state()->commitBody().contains('#'));
    // Something is still to be done, because the conflicted merge awaits a commit or an abort.
    QVERIFY(state()->haveThingsTodo());

    // The abort must restore everything: head and file back to main's change, no MERGE_HEAD, an
    // empty commit title, and a clean status.
    state()->abortMerge();
    QVERIFY(m_window.waitIdle());
    QVERIFY(!state()->merging());
    QCOMPARE(work.head(), before);
    QCOMPARE(work.read("c.txt"), QByteArray("ours\n"));
    QVERIFY(!QFile::exists(work.path() + "/.git/MERGE_HEAD"));
    QCOMPARE(state()->commitTitle(), QString());
    QCOMPARE(work.git({"status", "--porcelain"}), QByteArray());
}

// Under the feature-branch workflow, a successful merge of feature into main offers to delete
// feature, and yes deletes the local branch. tryGit is used because rev-parse of the deleted ref
// is meant to fail.
void TestRemoteFlows::mergeOfFeatureBranchAsksToDeleteIt()
{
    ScratchRepo work("feature-merge");
    work.commitFile("a.txt", "a\n", "base");
    setWorkflow(work.path(), Git::WorkflowFeatureBranch);
    work.git({"checkout", "-q", "-b", "feature"});
    work.commitFile("b.txt", "b\n", "feature");
    work.git({"checkout", "-q", "main"});

    QVERIFY(m_window.open(work.path()));
    state()->onStartMerge();
    QTRY_VERIFY(m_window.visible("mergeBranch_feature"));
    QVERIFY(testsupport::clickItem(window(), "mergeBranch_feature"));
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxMessage(), QStringLiteral("Merge successful\nDo you want to remove the branch 'feature' ?"));
    QVERIFY(m_window.answer("messageBoxYes"));
    QVERIFY(m_window.waitIdle());
    QCOMPARE(work.read("b.txt"), QByteArray("b\n"));
    QVERIFY(!work.tryGit({"rev-parse", "--verify", "-q", "refs/heads/feature"}).ok());
    // The push view follows a merge.
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
}

void TestRemoteFlows::stashSavePopClear()
{
    ScratchRepo work("stashing");
    work.commitFile("s.txt", "committed\n");
    // s.txt is changed against its commit, so there is something to stash.
    work.write("s.txt", "work in progress\n");
    QVERIFY(m_window.open(work.path()));
    QVERIFY(!state()->hasStash());
    QVERIFY(!m_window.visible("stashDot"));

    // Opens the stash menu from the head line, waits up to 5 s for the item, lets the menu finish
    // opening, then clicks the item; returns false at the first step that fails.
    auto choose = [this](const QString &item) {
        if (!testsupport::clickItem(window(), "headLineStash"))
            return false;
        if (!QTest::qWaitFor([this, item] { return m_window.visible(item); }, 5000))
            return false;
        QTest::qWait(300); // the menu's opening transition
        return testsupport::clickItem(window(), item);
    };

    // Save puts the change away: the file is back to its committed text, and the stash list has
    // exactly one line.
    QVERIFY(choose("stashSave"));
    QVERIFY(m_window.waitIdle());
    QCOMPARE(work.read("s.txt"), QByteArray("committed\n"));
    QCOMPARE(work.git({"stash", "list"}).count('\n'), 1);
    QTRY_VERIFY(state()->hasStash());
    QTRY_VERIFY(m_window.visible("stashDot"));

    // Pop brings the change back and leaves the list empty.
    QVERIFY(choose("stashPop"));
    QVERIFY(m_window.waitIdle());
    QCOMPARE(work.read("s.txt"), QByteArray("work in progress\n"));
    QCOMPARE(work.git({"stash", "list"}), QByteArray());
    QTRY_VERIFY(!m_window.visible("stashDot"));

    // Two stashes are made with git directly, first the popped change and then "second"; clearing
    // asks first and then drops both.
    work.git({"stash"});
    work.write("s.txt", "second\n");
    work.git({"stash"});
    QVERIFY(choose("stashClear"));
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxMessage(), QStringLiteral("Do you want to clear ALL stashes?"));
    QVERIFY(m_window.answer("messageBoxYes"));
    QVERIFY(m_window.waitIdle());
    QCOMPARE(work.git({"stash", "list"}), QByteArray());
    QVERIFY(!state()->hasStash());
}

void TestRemoteFlows::submoduleInitAndUpdate()
{
    ScratchRepo library("library");
    const QByteArray first = library.commitFile("lib.c", "int lib;\n", "library one");
    ScratchRepo app("application");
    app.commitFile("app.c", "int app;\n", "application");
    // The library's first commit is what the application records for its submodule at
    // external/library.
    app.submodule(library.path(), "external/library");
    // A plain clone, without submodules, so the submodule folder exists but is empty; the space in
    // the name is part of the path.
    const QString clone = testsupport::makeTempDir() + "/app clone";
    QVERIFY(runGit(QDir::tempPath(), {"clone", "-q", app.path(), clone}).ok());
    const QString sub = clone + "/external/library";
    QVERIFY(!QFile::exists(sub + "/lib.c"));

    QVERIFY(m_window.open(clone));
    // The submodule is listed below its project but not there yet.
    RepositoryModel *model = nullptr;
    // Retries until the model exists and holds a node for the submodule's normalized URL; the
    // assignment inside keeps the model for the lines that follow.
    QTRY_VERIFY((model = qobject_cast<RepositoryModel *>(state()->repositoryModel()))
                && model->findNode(RepositoryModel::normalizedUrl(QUrl::fromLocalFile(sub).toString().toUtf8())));
    RepositoryModel::Node *node =
        model->findNode(RepositoryModel::normalizedUrl(QUrl::fromLocalFile(sub).toString().toUtf8()));
    // Selecting the node as a user would shows it as unavailable, together with the button that
    // initializes it.
    state()->onRepositoryItemSelected(QVariant::fromValue(QModelIndex(model->indexOf(node))));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("UnavailableRepository"));
    QTRY_VERIFY(m_window.visible("initSubmoduleButton"));
    QVERIFY(testsupport::clickItem(window(), "initSubmoduleButton"));
    // Initialization may take up to 30 s; afterwards the submodule sits at the recorded commit.
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 30000);
    QVERIFY(m_window.waitIdle());
    QCOMPARE(revParse(sub, "HEAD"), first);
    QVERIFY(QFile::exists(sub + "/lib.c"));

    // In the project, a submodule moved away from its recorded commit is put back.
    library.commitFile("lib.c", "int lib2;\n", "library two");
    // Pulling the new library commit inside the submodule moves it away from the commit the
    // project records.
    QVERIFY(runGit(sub, {"pull", "-q", "origin", "main"}).ok());
    QVERIFY(revParse(sub, "HEAD") != first);
    // After reopening the project, the update button is expected; updating puts the submodule back
    // at first, and the button then goes away.
    QVERIFY(m_window.open(clone));
    QTRY_VERIFY(m_window.visible("updateAllSubmodules"));
    QVERIFY(testsupport::clickItem(window(), "updateAllSubmodules"));
    QVERIFY(m_window.waitIdle());
    QCOMPARE(revParse(sub, "HEAD"), first);
    QTRY_VERIFY(!m_window.visible("updateAllSubmodules"));
}

void TestRemoteFlows::automaticFetchOnTimer()
{
    ScratchRepo origin("auto.git", true);
    ScratchRepo work("auto-fetch");
    const QByteArray theirs = publishBehind(origin, work);

    QVERIFY(m_window.open(work.path()));
    // With automatic fetch on and rounds every 200 ms, the remote-tracking main must reach the
    // other clone's commit within 30 s, with no user action.
    state()->configureAutomaticFetch(true);
    QVERIFY(state()->automaticFetch());
    // Before the first round it still points elsewhere.
    QVERIFY(revParse(work.path(), "refs/remotes/origin/main") != theirs);
    state()->remoteWorkflow()->setSuggestFetchInterval(200);
    QTRY_COMPARE_WITH_TIMEOUT(revParse(work.path(), "refs/remotes/origin/main"), theirs, 30000);
    // No more rounds: the fetch that may be under way clears the reminder.
    state()->remoteWorkflow()->setSuggestFetchInterval(600000);
    QVERIFY(m_window.waitIdle());
    // Silent: no box, no view change, no fetch message; the reminder is gone.
    QVERIFY(!m_window.boxOpen());
    QCOMPARE(state()->mainState(), QStringLiteral("Overview"));
    QVERIFY(state()->statusLine() != QStringLiteral("Finished fetching new changes..."));
    QVERIFY(!state()->suggestFetch());
    // The fetched commits show as an update.
    QTRY_VERIFY(m_window.visible("taskUpdate"));
}

// A round that falls due while the remote list is being read again (it is emptied first)
// waits for the list instead of finding no remote and skipping the fetch.
void TestRemoteFlows::automaticFetchWaitsForTheRemoteList()
{
    ScratchRepo origin("wait.git", true);
    ScratchRepo work("wait-for-list");
    const QByteArray theirs = publishBehind(origin, work);
    QVERIFY(m_window.open(work.path()));
    RemoteWorkflow *remotes = state()->remoteWorkflow();
    remotes->setSuggestFetchInterval(600000);
    state()->configureAutomaticFetch(true);
    QVERIFY(m_window.waitIdle());
    PushModel *push = remotes->pushModel();
    QTRY_VERIFY(push->atLeastOneRemote());

    // Starts reading the remote list again; the model is emptied at once and reports no remote
    // until git answers.
    push->getRemotesList(work.path(), "main");
    QVERIFY(push->reading());
    QVERIFY(!push->atLeastOneRemote());
    // Due at the next turn, before git has answered (nothing here blocks until then); the
    // check runs right after the round, and no further round comes.
    remotes->setSuggestFetchInterval(0);
    // due marks that the timer below has run, and readingWhenDue records whether the list was
    // still being read then, which shows the round fell due during the read.
    bool due = false;
    bool readingWhenDue = false;
    // A timer started after the round's, so it comes after it (a zero single shot would
    // be a posted call, which comes before every timer).
    QTimer after;
    after.setSingleShot(true);
    after.setInterval(0);
    // Records the reading state and puts the interval back to ten minutes, so only this one round
    // runs.
    connect(&after, &QTimer::timeout, this, [&] {
        due = true;
        readingWhenDue = push->reading();
        remotes->setSuggestFetchInterval(600000);
    });
    after.start();
    QTRY_VERIFY(due);
    // The round came while the list was still being read, yet the fetch still arrives within 30 s,
    // so it waited instead of skipping.
    QVERIFY(readingWhenDue);
    QTRY_COMPARE_WITH_TIMEOUT(revParse(work.path(), "refs/remotes/origin/main"), theirs, 30000);
    QVERIFY(m_window.waitIdle());
    QVERIFY(!m_window.boxOpen());
    QVERIFY(!state()->suggestFetch());
}

void TestRemoteFlows::failedFetchKeepsReminder()
{
    ScratchRepo origin("lost.git", true);
    ScratchRepo work("lost-remote");
    work.commitFile("a.txt", "a\n");
    work.addRemote("origin", origin.path());
    // The remote's URL now points into a new, empty temporary folder, so every fetch from it
    // fails.
    work.git({"remote", "set-url", "origin", testsupport::makeTempDir() + "/nothing-here.git"});
    QVERIFY(m_window.open(work.path()));
    // The fetch reminder appears at open. After the failed fetch is answered with Ok, the reminder
    // and its task stay, and no success status appears.
    QTRY_VERIFY(state()->suggestFetch());
    QTRY_VERIFY(m_window.visible("taskFetch"));

    QVERIFY(testsupport::clickItem(window(), "fetchButton"));
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxTitle(), QStringLiteral("Failed to fetch from remotes"));
    QVERIFY(m_window.boxMessage().contains("nothing-here.git"));
    QVERIFY(state()->statusLine() != QStringLiteral("Finished fetching new changes..."));
    QVERIFY(m_window.answer("messageBoxOk"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(state()->suggestFetch());
    QVERIFY(m_window.visible("taskFetch"));
    QVERIFY(state()->statusLine() != QStringLiteral("Finished fetching new changes..."));
}

void TestRemoteFlows::cancelledFetch()
{
    ScratchRepo origin("slow.git", true);
    ScratchRepo work("slow-remote");
    work.commitFile("a.txt", "a\n");
    work.addRemote("origin", origin.path());
    // The remote side takes its time before it answers; the odd duration marks its process.
    const QByteArray marker = "sleep 8.31";
    // uploadpack is the command git runs on the remote side of a fetch. Prefixing the sleep makes
    // that side wait about eight seconds before serving, with the marker in its command line.
    work.git({"config", "remote.origin.uploadpack", marker + "; git-upload-pack"});
    QVERIFY(m_window.open(work.path()));
    QTRY_VERIFY(state()->suggestFetch());

    QVERIFY(testsupport::clickItem(window(), "fetchButton"));
    // The fetch must really have started, not just be queued, before the busy indicator replaces
    // the button.
    QTRY_VERIFY(state()->fetching() && state()->remoteWorkflow()->fetchAction()
                && state()->remoteWorkflow()->fetchAction()->started());
    QTRY_VERIFY(m_window.visible("fetchBusy"));
    QVERIFY(!m_window.visible("fetchButton"));
    // The cancel is clicked only once a process with the marker among its arguments is running.
    QTRY_VERIFY(testsupport::processesWithArgument(marker) > 0);
    QVERIFY(testsupport::clickItem(window(), "fetchCancel"));
    // Allows up to 20 s for the fetch to end after the cancel.
    QTRY_VERIFY_WITH_TIMEOUT(!state()->fetching(), 20000);
    // git and the remote side it started have ended, not left to run on their own.
    QTRY_COMPARE(testsupport::processesWithArgument(marker), 0);
    // No lock file is left behind.
    QVERIFY(!QFile::exists(work.path() + "/.git/FETCH_HEAD.lock"));
    QVERIFY2(statusShown(QStringLiteral("Fetch aborted.")), qPrintable(m_statusShown.join(" | ")));
    QVERIFY(!m_window.boxOpen());
    QVERIFY(state()->suggestFetch());
    QVERIFY(!state()->hasActiveAction()); // no reload after a cancelled fetch
    QTRY_VERIFY(m_window.visible("fetchButton"));
}

// A fetch waiting behind a push is cancelled: it never runs, and says so when its turn comes.
void TestRemoteFlows::queuedFetchCancelled()
{
    ScratchRepo origin("busy.git", true);
    ScratchRepo work("busy-remote");
    work.commitFile("a.txt", "a\n");
    work.addRemote("origin", origin.path());
    // receivepack delays the remote side of a push by two seconds, which keeps the push busy long
    // enough to queue a fetch behind it.
    work.git({"config", "remote.origin.receivepack", "sleep 2; git-receive-pack"});
    const QByteArray ours = work.commitFile("b.txt", "b\n");
    QVERIFY(m_window.open(work.path()));

    QVERIFY(testsupport::clickItem(window(), "controlButtonPush"));
    QTRY_VERIFY(m_window.visible("pushRemote_origin"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(testsupport::clickItem(window(), "pushButton"));
    QTRY_VERIFY(state()->hasActiveAction());
    // Started while the push is the active action, the fetch is queued: fetching is true, but its
    // action has not started.
    state()->startFetch();
    QVERIFY(state()->fetching());
    QVERIFY(!state()->remoteWorkflow()->fetchAction()->started());
    // Cancelled while still queued.
    state()->onCancelFetch();
    QVERIFY(m_window.waitIdle());
    QVERIFY(!m_window.boxOpen());
    // The push still completes with our commit. The fetch never ran, so no FETCH_HEAD was written,
    // and its reminder stays.
    QCOMPARE(revParse(origin.path(), "refs/heads/main"), ours);
    QVERIFY2(statusShown(QStringLiteral("Fetch aborted.")), qPrintable(m_statusShown.join(" | ")));
    QVERIFY(!QFile::exists(work.path() + "/.git/FETCH_HEAD"));
    QVERIFY(state()->suggestFetch());
}

void TestRemoteFlows::updateFastForwards()
{
    ScratchRepo origin("update.git", true);
    ScratchRepo work("updating");
    // Leaves work's main one commit behind origin's.
    publishBehind(origin, work);
    // A branch of ours that someone else merged into main; it is in ours only after the update.
    work.git({"checkout", "-q", "-b", "feature"});
    // feature is pushed to origin under its own name.
    work.commitFile("f.txt", "f\n", "feature");
    work.git({"push", "-q", "origin", "feature"});
    work.git({"checkout", "-q", "main"});
    // Another one, merged nowhere: it stays.
    work.git({"branch", "unmerged", "feature"});
    work.git({"checkout", "-q", "unmerged"});
    work.commitFile("u.txt", "u\n", "unmerged");
    work.git({"checkout", "-q", "main"});
    ScratchRepo other = ScratchRepo::wrap(cloneOf(origin.path()));
    // The other clone merges origin/feature into main with a merge commit and pushes it. work then
    // fetches, so the update is a fast-forward from main to that merge.
    other.git({"merge", "-q", "--no-edit", "--no-ff", "origin/feature"});
    other.git({"push", "-q", "origin", "main"});
    const QByteArray merged = other.head();
    work.git({"fetch", "-q"});

    QVERIFY(m_window.open(work.path()));
    state()->onStartUpdate();
    QTRY_COMPARE(state()->mainState(), QStringLiteral("UpdateView"));
    QTRY_VERIFY(m_window.visible("updateButton"));
    QVERIFY(m_window.waitIdle());
    QTRY_VERIFY(testsupport::findItem(window(), "updateButton")->isEnabled());
    QVERIFY(testsupport::clickItem(window(), "updateButton"));
    // The branches merged by the update may go.
    QVERIFY(m_window.waitForBox());
    QCOMPARE(m_window.boxTitle(), QStringLiteral("Delete merged branches?"));
    // Only feature is listed, because unmerged has a commit of its own that the new main lacks.
    QCOMPARE(m_window.boxMessage(),
             QStringLiteral("The following branches have been merged:\n\nfeature\n\nDo you want to delete them?"));
    // Here yes is the suggested answer, unlike the overwrite question in the push test.
    QVERIFY(testsupport::findItem(window(), "messageBoxYes")->property("guideActive").toBool());
    QVERIFY(m_window.answer("messageBoxYes"));
    QVERIFY(m_window.waitIdle());
    QVERIFY(!m_window.boxOpen());
    // The update fast-forwarded: head is the other clone's merge commit, feature is gone, and
    // unmerged stays.
    QCOMPARE(work.head(), merged);
    QCOMPARE(revParse(work.path(), "refs/heads/feature"), QByteArray());
    QVERIFY(!revParse(work.path(), "refs/heads/unmerged").isEmpty());
    // With nothing new left, the view's sentence says so.
    QTRY_COMPARE(m_window.text("updateSentence"),
                 QStringLiteral("There are no new changes... this is what we have:"));

    // Escape leaves the view.
    QTest::keyClick(window(), Qt::Key_Escape);
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
}

void TestRemoteFlows::pushOfStableBranchOffersMergedRemoteBranches_data()
{
    // workflow is stored as int, the column's type, and cast back to Git::WorkflowType in the
    // test.
    QTest::addColumn<int>("workflow");
    QTest::addColumn<QString>("answer"); // to the offer; empty: no offer expected
    QTest::newRow("feature-branch, yes: deleted on the remote") << int(Git::WorkflowFeatureBranch) << "messageBoxYes";
    QTest::newRow("git-flow, no: kept") << int(Git::WorkflowGitFlow) << "messageBoxNo";
    QTest::newRow("no workflow: not offered") << int(Git::WorkflowNone) << "";
}

void TestRemoteFlows::pushOfStableBranchOffersMergedRemoteBranches()
{
    QFETCH(int, workflow);
    QFETCH(QString, answer);
    ScratchRepo origin("stable.git", true);
    ScratchRepo work("stable-push");
    work.commitFile("a.txt", "a\n", "base");
    work.addRemote("origin", origin.path());
    // The no-workflow row writes nothing, leaving the repository as created.
    if (workflow != Git::WorkflowNone)
        setWorkflow(work.path(), Git::WorkflowType(workflow));
    work.git({"checkout", "-q", "-b", "topic"});
    work.commitFile("t.txt", "t\n", "topic");
    work.git({"push", "-q", "origin", "topic"});
    work.git({"checkout", "-q", "-b", "pending", "main"});
    work.commitFile("p.txt", "p\n", "pending");
    work.git({"push", "-q", "origin", "pending"});
    work.git({"checkout", "-q", "main"});
    // topic is merged into main with a merge commit, while pending, also pushed, is not. The offer
    // after pushing main can therefore list only origin/topic.
    work.git({"merge", "-q", "--no-edit", "--no-ff", "topic"});
    const QByteArray ours = work.head();

    QVERIFY(m_window.open(work.path()));
    QVERIFY(testsupport::clickItem(window(), "controlButtonPush"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
    QVERIFY(m_window.waitIdle());
    QTRY_VERIFY(m_window.visible("pushRemote_origin"));
    QVERIFY(testsupport::clickItem(window(), "pushButton"));
    if (!answer.isEmpty()) {
        QVERIFY(m_window.waitForBox());
        QCOMPARE(m_window.boxTitle(), QStringLiteral("Delete merged branches?"));
        QCOMPARE(m_window.boxMessage(), QStringLiteral("The following remote branches have been merged:\n\n"
                                                       "origin/topic\n\nDo you want to delete them?"));
        QVERIFY(m_window.answer(answer));
    }
    QVERIFY(m_window.waitIdle());
    QVERIFY2(!m_window.boxOpen(), qPrintable(m_window.boxTitle() + ": " + m_window.boxMessage()));
    QCOMPARE(revParse(origin.path(), "refs/heads/main"), ours);
    // Only a yes removes origin/topic; pending, never merged, stays in every row, and so does the
    // local topic.
    const bool deleted = answer == QLatin1String("messageBoxYes");
    QCOMPARE(revParse(origin.path(), "refs/heads/topic").isEmpty(), deleted);
    QVERIFY(!revParse(origin.path(), "refs/heads/pending").isEmpty());
    QVERIFY(!revParse(work.path(), "refs/heads/topic").isEmpty()); // the local branch is not touched
}

LORVANE_TEST_MAIN(TestRemoteFlows)
#include "tst_RemoteFlows.moc"

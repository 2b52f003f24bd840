/*
 * Runs credential prompts end to end. initTestCase starts a local HTTP git server and a local SSH
 * git server, publishes one commit to each, and boots the application window. Each test then
 * starts git, either through a Git object bound to the application state or by clicking buttons.
 * answer and answerAll wait for the message box to show a matching prompt and reply by clicking or
 * typing. Slots share state: the clones made by cloneOverHttp and cloneOverSsh, the recorded
 * status lines and the collected git output are reused by later slots, so the slots must run in
 * their declared order, with the final questionLeftOpen row last.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "app/Logger.h"
#include "git/Git.h"
#include "models/PushModel.h"
#include "models/RepositoryModel.h"
#include "tests/support/HttpGitServer.h"
#include "tests/support/ProcessList.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/SshGitServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "workflows/AskPassServer.h"
#include "workflows/RemoteWorkflow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

using testsupport::ScratchRepo;

namespace {
// The HTTP user name also appears inside the password prompt that cloneOverHttp expects, so the
// constant and that prompt text must change together.
const QString kHttpUser = QStringLiteral("alice");
const QString kHttpPassword = QStringLiteral("http-s3cret!");
// These credentials are accepted only by the second server in twoOperationsPromptAtOnce. An answer
// that reaches the wrong fetch therefore fails its login.
const QString kOtherUser = QStringLiteral("bob");
const QString kOtherPassword = QStringLiteral("b0b-w0rd");
// Handed to SshGitServer and expected at every "Enter passphrase" prompt.
const QString kPassPhrase = QStringLiteral("ssh pass phrase 7");

// One step of a conversation with the prompt boxes: the box whose text contains `prompt`
// gets `answer`: text to type and confirm, or "<yes>", "<no>", "<cancel>", "<escape>".
struct Step
{
    // Matched with contains, so a prefix such as "Username for" is enough and works whatever port
    // the server got.
    QString prompt;
    // For typed answers, answer() also requires the field to be hidden unless the prompt starts
    // with "Username".
    QString answer;
};
using Steps = QList<Step>;
}
// Lets QTest::addColumn<Steps> and QFETCH carry a whole conversation in a data row.
Q_DECLARE_METATYPE(Steps)

// End to end: git and ssh ask through the hook programs, and the questions are answered in
// the program's own window by clicks and typing, against real remotes on 127.0.0.1.
class TestCredentialPrompts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cloneOverHttp();
    void cloneOverSsh();
    void fetchAndPush_data();
    void fetchAndPush();
    void fetchUpdatePushInTheWindow_data();
    void fetchUpdatePushInTheWindow();
    void fetchCancelledMidWay();
    void forcedPushKeepsWhatOthersPushed();
    void wrongPasswordReportedOnce();
    void wrongPasswordInTheWindow_data();
    void wrongPasswordInTheWindow();
    void cancelledPrompt_data();
    void cancelledPrompt();
    void twoOperationsPromptAtOnce();
    void secretsStayHidden();
    void questionLeftOpen_data();
    void questionLeftOpen();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    // Looked up by name on every call, so it can be null before the QML is loaded; boxOpen checks
    // for that before reading "open".
    QObject *messageBox() const { return state()->getQMLObject(QStringLiteral("messageBox")); }
    bool boxOpen() const { return messageBox() && messageBox()->property("open").toBool(); }
    QString shownMessage() const;
    bool answer(const Step &step);
    bool answerAll(const Steps &steps);
    bool startClone(const QString &url, const QString &folder);
    bool dismissWorkflowChooser();
    bool openChooser();
    bool waitForOverview();
    bool selectRepository(const QString &path);
    bool waitIdle();
    void publishCommit(const QString &bare, const QString &file, QByteArray *commit);
    void requireRemotes(bool ssh);

    // Collects warnings for the whole run. cleanupTestCase requires the list to be empty, and
    // questionLeftOpen allows its one expected warning.
    testsupport::WarningGuard *m_guard = nullptr;
    // Created in initTestCase, shut down and deleted in cleanupTestCase.
    lorvane::Bootstrap *m_bootstrap = nullptr;
    std::unique_ptr<testsupport::HttpGitServer> m_http;
    std::unique_ptr<testsupport::SshGitServer> m_ssh;
    // Reason a server could not be used; requireRemotes prints it when it skips or fails.
    QString m_httpError;
    QString m_sshError;
    // Bare repository path on each server. An empty value means that remote is unusable and every
    // test needing it skips or fails.
    QString m_httpBare;
    QString m_sshBare;
    // Set only when the matching clone test gets through. Fetch, push and wrong-password tests
    // reuse these working copies and refuse to run while they are empty.
    QString m_httpClone;
    QString m_sshClone;
    // Every status line shown, appended by the statusLineChanged connection. Tests clear it just
    // before acting, so their checks only see their own lines; secretsStayHidden scans what
    // remains.
    QStringList m_statusLines;
    // Output logs of the Git objects used directly by the tests, scanned by secretsStayHidden.
    QString m_gitOutput;
};

// Servers and their repositories are set up before the application starts, so the program finds
// everything in place.
void TestCredentialPrompts::initTestCase()
{
    lorvane::Bootstrap::setIdentity();
    // Written before Bootstrap starts, so the window comes up without the help overlay over the
    // items the tests click.
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);

    // A missing server program only records a message, and requireRemotes turns that into a skip.
    // A program that is present but fails to start leaves its error text from start() and causes a
    // failure.
    if (!testsupport::HttpGitServer::program().isEmpty()) {
        m_http = std::make_unique<testsupport::HttpGitServer>(QMap<QString, QString>{{kHttpUser, kHttpPassword}});
        if (m_http->start(&m_httpError)) {
            m_httpBare = m_http->createRepository(QStringLiteral("project.git"));
            QVERIFY(!m_httpBare.isEmpty());
        }
    } else {
        m_httpError = QStringLiteral("lighttpd is not installed");
    }
    if (!testsupport::SshGitServer::program().isEmpty()) {
        m_ssh = std::make_unique<testsupport::SshGitServer>(kPassPhrase);
        if (m_ssh->start(&m_sshError)) {
            m_sshBare = m_ssh->createRepository(QStringLiteral("tools.git"));
            QVERIFY(!m_sshBare.isEmpty());
            // Set in this process's environment before the application starts any git, so every
            // ssh that git spawns uses the server's command.
            qputenv("GIT_SSH_COMMAND", m_ssh->sshCommand().toLocal8Bit());
        }
    } else {
        m_sshError = QStringLiteral("sshd, ssh, ssh-keygen or git-shell is not installed");
    }
    // Something to clone on both remotes.
    QByteArray commit;
    if (!m_httpBare.isEmpty())
        publishCommit(m_httpBare, QStringLiteral("README"), &commit);
    if (!m_sshBare.isEmpty())
        publishCommit(m_sshBare, QStringLiteral("tool.sh"), &commit);

    // The ask-pass server takes its hook programs from the test binary directory.
    AskPassServer::setHookDirectory(testsupport::binDir());
    // Created before the bootstrap, so warnings raised during start-up are caught too.
    m_guard = new testsupport::WarningGuard;
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Waits up to 30 s for the application to report ready, after the window is exposed.
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    // The prompts are logged too (never their answers), so the log is worth checking.
    QLoggingCategory::setFilterRules(Logger::filterRules() + QStringLiteral("\ntarnholt.ask_hook=true"));
    // Records each status line as it changes, because a later line may replace a line the tests
    // look for before they get to check it.
    connect(state(), &AppState::statusLineChanged, this, [this] { m_statusLines << state()->statusLine(); });
}

// The application is shut down before the guard is read, so warnings raised during shutdown also
// fail the run. The servers stop last, once nothing runs git against them.
void TestCredentialPrompts::cleanupTestCase()
{
    if (m_bootstrap) {
        m_bootstrap->shutDown();
        delete m_bootstrap;
    }
    if (m_guard) {
        QCOMPARE(m_guard->warnings(), QStringList());
        delete m_guard;
    }
    m_http.reset();
    m_ssh.reset();
}

// Skips when the server program is not installed. Fails when it is installed but the server or its
// repository could not be set up.
void TestCredentialPrompts::requireRemotes(bool ssh)
{
    if (!ssh && m_httpBare.isEmpty()) {
        if (testsupport::HttpGitServer::program().isEmpty())
            QSKIP(qPrintable(m_httpError));
        QFAIL(qPrintable(m_httpError));
    }
    if (ssh && m_sshBare.isEmpty()) {
        if (testsupport::SshGitServer::program().isEmpty())
            QSKIP(qPrintable(m_sshError));
        QFAIL(qPrintable(m_sshError));
    }
}

// Someone else publishes a commit: straight into the bare repository, not through a server.
void TestCredentialPrompts::publishCommit(const QString &bare, const QString &file, QByteArray *commit)
{
    // Clones the bare path directly in a fresh temporary folder, commits, and pushes to main. No
    // server is involved, so no prompt appears. The new commit id is returned through *commit.
    const QString folder = testsupport::makeTempDir(QStringLiteral("colleague"));
    QVERIFY(testsupport::runGit(folder, {QStringLiteral("clone"), QStringLiteral("--quiet"), bare,
                                         QStringLiteral("work")})
                .ok());
    ScratchRepo work = ScratchRepo::wrap(folder + QStringLiteral("/work"));
    *commit = work.commitFile(file, QUuid::createUuid().toByteArray() + '\n', QStringLiteral("Change ") + file);
    work.git({QStringLiteral("push"), QStringLiteral("--quiet"), QStringLiteral("origin"), QStringLiteral("HEAD:main")});
}

QString TestCredentialPrompts::shownMessage() const
{
    // Returns an empty string when no message item exists.
    QQuickItem *message = testsupport::findItem(window(), QStringLiteral("messageBoxMessage"));
    return message ? message->property("text").toString() : QString();
}

bool TestCredentialPrompts::answer(const Step &step)
{
    // Waits up to 60 s for an open box whose message contains the prompt, then replies according
    // to the answer keyword or types the text.
    if (!QTest::qWaitFor([&] { return boxOpen() && shownMessage().contains(step.prompt); }, 60000)) {
        qWarning("no box asking '%s'; shown: '%s'", qPrintable(step.prompt), qPrintable(shownMessage()));
        return false;
    }
    // The pending question object identifies this box, so the wait at the end notices that it was
    // answered even when the next box shows the same text.
    QObject *asked = messageBox()->property("pending").value<QObject *>();
    if (step.answer == QLatin1String("<yes>") || step.answer == QLatin1String("<no>")) {
        if (!testsupport::clickItem(window(), step.answer == QLatin1String("<yes>") ? QStringLiteral("messageBoxYes")
                                                                                   : QStringLiteral("messageBoxNo")))
            return false;
    } else if (step.answer == QLatin1String("<cancel>")) {
        if (!testsupport::clickItem(window(), QStringLiteral("messageBoxCancel")))
            return false;
    } else if (step.answer == QLatin1String("<escape>")) {
        // Escape goes to the window, not to a button, so this path checks that the keyboard alone
        // closes the box.
        QTest::keyClick(window(), Qt::Key_Escape);
    } else {
        // Secrets are typed where nobody can read them.
        QQuickItem *field = testsupport::findItem(window(), QStringLiteral("messageBoxText"));
        if (!field)
            return false;
        // Only user names may be shown. echoMode 0 is normal echo, so any other mode counts as
        // hidden.
        const bool secret = !step.prompt.startsWith(QLatin1String("Username"));
        const bool hidden = field->property("echoMode").toInt() != 0;
        // A password shown in clear, or a user name hidden, fails the step before anything is
        // typed.
        if (secret != hidden) {
            qWarning("'%s' is asked %s", qPrintable(step.prompt), hidden ? "hidden" : "in plain sight");
            return false;
        }
        if (!testsupport::typeInto(window(), QStringLiteral("messageBoxText"), step.answer)
            || !testsupport::clickItem(window(), QStringLiteral("messageBoxOk")))
            return false;
    }
    // Answered when that box has gone: the next may look the same (a pass phrase asked again).
    return QTest::qWaitFor(
        [&] { return !boxOpen() || messageBox()->property("pending").value<QObject *>() != asked; }, 10000);
}

// Stops at the first step that fails; an empty list succeeds at once.
bool TestCredentialPrompts::answerAll(const Steps &steps)
{
    for (const Step &step : steps) {
        if (!answer(step))
            return false;
    }
    return true;
}

bool TestCredentialPrompts::openChooser()
{
    // Clicks the head only when the chooser is closed; clicking an open chooser could close it
    // again.
    if (state()->chooserState() != QLatin1String("open") && !testsupport::clickItem(window(), "chooserHead"))
        return false;
    // Uses the default qWaitFor timeout of 5 s. The chooser counts as usable only when it is open,
    // repositories are enabled, no action runs and the clone entry is present.
    return QTest::qWaitFor([this] {
        return state()->chooserState() == QLatin1String("open") && state()->repositoryEnabled()
               && !state()->hasActiveAction() && testsupport::findItem(window(), QStringLiteral("guideCloneRepository"));
    });
}

// A repository cloned before, without a workflow, asks for one; Escape leaves it so.
bool TestCredentialPrompts::dismissWorkflowChooser()
{
    // When no workflow question is showing, there is nothing to dismiss.
    if (!testsupport::findItem(window(), QStringLiteral("workflowChoice0")))
        return true;
    QTest::keyClick(window(), Qt::Key_Escape);
    return QTest::qWaitFor([this] { return !testsupport::findItem(window(), QStringLiteral("workflowChoice0")); });
}

// Order matters. A leftover workflow question would cover the guide, the clone view must be on
// screen before its fields exist, and the address is typed before the folder.
bool TestCredentialPrompts::startClone(const QString &url, const QString &folder)
{
    if (!dismissWorkflowChooser())
        return false;
    if (state()->mainState() != QLatin1String("GuideView") && !openChooser())
        return false;
    if (!testsupport::clickItem(window(), QStringLiteral("guideCloneRepository")))
        return false;
    if (!QTest::qWaitFor([this] { return state()->mainState() == QLatin1String("CloneRepositoryView"); }))
        return false;
    QQuickItem *path = testsupport::findItem(window(), QStringLiteral("clonePath"));
    if (!path)
        return false;
    // The path is emptied before any typing, so the folder typed below is not mixed with text
    // already in the field.
    path->setProperty("text", QString());
    return testsupport::typeInto(window(), QStringLiteral("cloneAddress"), url)
           && testsupport::typeInto(window(), QStringLiteral("clonePath"), folder)
           && testsupport::clickItem(window(), QStringLiteral("cloneStart"));
}

bool TestCredentialPrompts::waitForOverview()
{
    // Waits up to 60 s, long enough for a clone or fetch that is still talking to the server.
    return QTest::qWaitFor(
        [this] { return state()->mainState() == QLatin1String("Overview") && !state()->hasActiveAction(); }, 60000);
}

void TestCredentialPrompts::cloneOverHttp()
{
    requireRemotes(false);
    const QString folder = testsupport::makeTempDir(QStringLiteral("clones"));
    QVERIFY(startClone(m_http->url(QStringLiteral("project.git")), folder));
    // The password prompt carries the user name typed at the first prompt, so this also checks
    // that the user name reached git.
    QVERIFY(answerAll({{QStringLiteral("Username for 'http://127.0.0.1:%1'").arg(m_http->port()), kHttpUser},
                       {QStringLiteral("Password for 'http://alice@127.0.0.1:%1'").arg(m_http->port()), kHttpPassword}}));
    QVERIFY(waitForOverview());
    // The clone folder is the chosen folder plus the repository name without ".git". It is
    // recorded only after the clone succeeded.
    m_httpClone = folder + QStringLiteral("/project");
    const testsupport::RunResult head = testsupport::runGit(m_httpClone, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    QVERIFY2(head.ok(), head.err.constData());
    // Both sides are raw rev-parse output with the trailing newline, so they compare equal without
    // trimming.
    QCOMPARE(head.out, testsupport::runGit(m_httpBare, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out);
    QVERIFY(!boxOpen());
}

void TestCredentialPrompts::cloneOverSsh()
{
    requireRemotes(true);
    // Forgotten host keys make the host key confirmation the first question.
    m_ssh->forgetHostKeys();
    const QString folder = testsupport::makeTempDir(QStringLiteral("clones"));
    QVERIFY(startClone(m_ssh->url(QStringLiteral("tools.git")), folder));
    // The host key first, then the pass phrase: mistyped once, ssh asks again.
    QVERIFY(answerAll({{QStringLiteral("Are you sure you want to continue connecting"), QStringLiteral("<yes>")},
                       {QStringLiteral("Enter passphrase for key"), QStringLiteral("not the phrase")},
                       {QStringLiteral("Enter passphrase for key"), kPassPhrase}}));
    QVERIFY(waitForOverview());
    m_sshClone = folder + QStringLiteral("/tools");
    const testsupport::RunResult head = testsupport::runGit(m_sshClone, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
    QVERIFY2(head.ok(), head.err.constData());
    QCOMPARE(head.out, testsupport::runGit(m_sshBare, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out);
    // The confirmed key is remembered.
    QFile knownHosts(m_ssh->knownHostsFile());
    QVERIFY(knownHosts.open(QIODevice::ReadOnly));
    QVERIFY(knownHosts.readAll().contains("127.0.0.1"));
    QVERIFY(!boxOpen());
}

void TestCredentialPrompts::fetchAndPush_data()
{
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<Steps>("steps");
    QTest::newRow("http: user name and password")
        << false << Steps{{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), kHttpPassword}};
    // The host is known since the clone: only the pass phrase is asked.
    QTest::newRow("ssh: pass phrase") << true << Steps{{QStringLiteral("Enter passphrase for key"), kPassPhrase}};
}

// Uses a Git object directly instead of the buttons. Because it is bound to the application state,
// its prompts still appear in the window's box.
void TestCredentialPrompts::fetchAndPush()
{
    QFETCH(bool, ssh);
    QFETCH(Steps, steps);
    requireRemotes(ssh);
    const QString clonePath = ssh ? m_sshClone : m_httpClone;
    // Needs the clone made by the clone test of the same kind.
    QVERIFY(!clonePath.isEmpty() && dismissWorkflowChooser());
    const QString bare = ssh ? m_sshBare : m_httpBare;
    QByteArray published;
    publishCommit(bare, QStringLiteral("NEWS"), &published);

    Git git(state(), QFile::encodeName(clonePath));
    QSignalSpy fetched(&git, &Git::finishedFetch);
    git.startFetch();
    QVERIFY(answerAll(steps));
    // Exactly one finishedFetch is expected; its first argument is the success flag.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, 60000);
    QVERIFY2(fetched.at(0).at(0).toBool(), git.lastError().constData());
    ScratchRepo clone = ScratchRepo::wrap(clonePath);
    QCOMPARE(clone.git({QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).trimmed(), published);

    // Fast-forwards to the fetched commit, so the push below is not rejected as non-fast-forward.
    clone.git({QStringLiteral("merge"), QStringLiteral("--quiet"), QStringLiteral("--ff-only"), QStringLiteral("origin/main")});
    const QByteArray mine = clone.commitFile(QStringLiteral("mine.txt"), "mine\n", QStringLiteral("Mine"));
    QSignalSpy pushed(&git, &Git::finishedCommand);
    // The same steps are answered again: a second command asks for credentials anew.
    git.startCommand({QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("HEAD:main")});
    QVERIFY(answerAll(steps));
    QTRY_COMPARE_WITH_TIMEOUT(pushed.count(), 1, 60000);
    QVERIFY2(pushed.at(0).at(0).toBool(), git.lastError().constData());
    QCOMPARE(testsupport::runGit(bare, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out.trimmed(), mine);
    QVERIFY(!boxOpen());
    // Kept so secretsStayHidden can check that no answer appears in git's output.
    m_gitOutput += QString::fromUtf8(git.outputLog());
}

// Finds the repository by its normalized file URL or adds it to the list, selects it, and waits
// until it is current, the overview shows and nothing is busy.
bool TestCredentialPrompts::selectRepository(const QString &path)
{
    RepositoryModel *model = state()->repositoryModel();
    const QByteArray url = RepositoryModel::normalizedUrl(QUrl::fromLocalFile(path).toString().toUtf8());
    RepositoryModel::Node *node = model->findNode(url);
    if (!node)
        node = model->addDirectory(QUrl::fromLocalFile(path).toString().toUtf8());
    if (!node)
        return false;
    state()->onRepositoryItemSelected(QVariant::fromValue(QModelIndex(model->indexOf(node))));
    return QTest::qWaitFor([&] { return model->currentPath() == path; }, 30000) && waitForOverview() && waitIdle();
}

// Nothing runs, waits in the queue or is being read.
bool TestCredentialPrompts::waitIdle()
{
    // blockingCount is compared with <= 0 rather than == 0, so a count that went below zero still
    // counts as idle.
    return QTest::qWaitFor([this] {
        return !state()->hasActiveAction() && state()->queuedActionCount() == 0 && !state()->fetching()
               && !state()->remoteWorkflow()->pushModel()->reading() && state()->blockingCount() <= 0;
    }, 60000);
}

void TestCredentialPrompts::fetchUpdatePushInTheWindow_data()
{
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<bool>("unknownHost"); // ssh asks to confirm the server's key first
    QTest::newRow("http") << false << false;
    QTest::newRow("ssh") << true << false;
    QTest::newRow("ssh, host key forgotten") << true << true;
}

// What a user does with a remote that asks for credentials, every step through the window:
// the fetch button, the update view and the push view, each prompt answered in its box.
void TestCredentialPrompts::fetchUpdatePushInTheWindow()
{
    QFETCH(bool, ssh);
    QFETCH(bool, unknownHost);
    requireRemotes(ssh);
    const Steps steps = ssh ? Steps{{QStringLiteral("Enter passphrase for key"), kPassPhrase}}
                            : Steps{{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), kHttpPassword}};
    const QString clonePath = ssh ? m_sshClone : m_httpClone;
    QVERIFY(!clonePath.isEmpty() && dismissWorkflowChooser());
    const QString bare = ssh ? m_sshBare : m_httpBare;
    ScratchRepo clone = ScratchRepo::wrap(clonePath);
    // Level with the remote, then someone else publishes.
    clone.git({QStringLiteral("pull"), QStringLiteral("--quiet"), QStringLiteral("--ff-only"), bare, QStringLiteral("main")});
    QByteArray published;
    publishCommit(bare, QStringLiteral("CHANGES"), &published);
    QVERIFY(selectRepository(clonePath));
    // Cleared after selecting, so status lines caused by the selection itself are not counted.
    m_statusLines.clear();

    // Forgotten just before the fetch, so the host key question comes ahead of the pass phrase.
    if (unknownHost)
        m_ssh->forgetHostKeys();
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("fetchButton")));
    if (unknownHost)
        QVERIFY(answer({QStringLiteral("Are you sure you want to continue connecting"), QStringLiteral("<yes>")}));
    QVERIFY(answerAll(steps));
    QVERIFY(waitIdle());
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    QCOMPARE(clone.git({QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).trimmed(), published);
    QVERIFY(m_statusLines.contains(QStringLiteral("Finished fetching new changes...")));
    // A successful fetch must clear the fetch reminder.
    QVERIFY(!state()->suggestFetch());

    QVERIFY(testsupport::clickItem(window(), QStringLiteral("controlButtonUpdate")));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("UpdateView"));
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("updateButton"))
                && testsupport::findItem(window(), QStringLiteral("updateButton"))->isEnabled());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("updateButton")));
    QVERIFY(answerAll(steps));
    QVERIFY(waitIdle());
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    QCOMPARE(clone.head(), published);
    QVERIFY(m_statusLines.contains(QStringLiteral("Update finished.")));

    // Committed outside the application; the refresh makes the window see the new commit before
    // the push view reads the branch.
    const QByteArray mine = clone.commitFile(QStringLiteral("ours.txt"), "ours\n", QStringLiteral("Ours"));
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("headLineRefresh")));
    QVERIFY(waitIdle());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("controlButtonPush")));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("pushRemote_origin")));
    QVERIFY(waitIdle());
    // The remote the branch tracks is picked already.
    QList<PushModel::Remote> targets;
    state()->remoteWorkflow()->pushModel()->selectedRemotes(&targets);
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets.first().name, QByteArray("origin"));
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("pushButton")));
    QVERIFY(answerAll(steps));
    QVERIFY(waitIdle());
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    QCOMPARE(testsupport::runGit(bare, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out.trimmed(), mine);
    QVERIFY(m_statusLines.contains(QStringLiteral("Finished pushing 'main' to 'origin/main'")));
    // No question may be left queued once all three operations are done.
    QCOMPARE(state()->askPassServer()->pendingQuestions(), 0);
}

// A fetch from a slow server, cancelled by the user while git waits for the answer: git and
// its helper end, nothing is reported as failed, the reminder stays, no ref moved.
void TestCredentialPrompts::fetchCancelledMidWay()
{
    // The working copy is cloned from the bare path and then pointed at the slow URL, so only the
    // fetch started from the window goes through the delaying server.
    requireRemotes(false);
    const QString folder = testsupport::makeTempDir(QStringLiteral("slow"));
    QVERIFY(testsupport::runGit(folder, {QStringLiteral("clone"), QStringLiteral("--quiet"), m_httpBare,
                                         QStringLiteral("w")})
                .ok());
    const QString work = folder + QStringLiteral("/w");
    const QString slowUrl = m_http->slowUrl(QStringLiteral("project.git"));
    QVERIFY(testsupport::runGit(work, {QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                                       slowUrl})
                .ok());
    // The tracking ref before the fetch, as raw output; the cancelled fetch must leave it
    // unchanged.
    const QByteArray before = testsupport::runGit(work, {QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).out;
    QByteArray published;
    publishCommit(m_httpBare, QStringLiteral("LATE"), &published);
    QVERIFY(selectRepository(work));
    QVERIFY(dismissWorkflowChooser());
    // The fetch must be suggested before the fetch, because the test later checks that the
    // reminder is still there.
    QVERIFY(state()->suggestFetch());
    m_statusLines.clear();

    QVERIFY(testsupport::clickItem(window(), QStringLiteral("fetchButton")));
    QVERIFY(answerAll({{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), kHttpPassword}}));
    // Logged in; the server sits on the request.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::processesWithArgument(testsupport::HttpGitServer::kSlowMarker) > 0, 30000);
    QVERIFY(testsupport::processesWithArgument(slowUrl.toUtf8()) > 0);
    QVERIFY(state()->fetching());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("fetchCancel")));
    QTRY_VERIFY_WITH_TIMEOUT(!state()->fetching(), 10000);
    // Every process that has the slow URL among its arguments must end, not only the git that the
    // application started.
    QTRY_COMPARE(testsupport::processesWithArgument(slowUrl.toUtf8()), 0);
    QVERIFY(waitIdle());
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    QCOMPARE(state()->statusLine(), QStringLiteral("Fetch aborted."));
    QVERIFY(!m_statusLines.contains(QStringLiteral("Finished fetching new changes...")));
    QVERIFY(state()->suggestFetch());
    QCOMPARE(testsupport::runGit(work, {QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).out, before);
    // A leftover lock file would block the next fetch of this repository.
    QVERIFY(!QFile::exists(work + QStringLiteral("/.git/FETCH_HEAD.lock")));
    QCOMPARE(state()->askPassServer()->pendingQuestions(), 0);
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("fetchButton")));
}

// We rewrote a published commit and agree to overwrite the remote branch; someone pushed to
// it meanwhile. The push goes through the prompts and is refused: their commit survives.
void TestCredentialPrompts::forcedPushKeepsWhatOthersPushed()
{
    // Sets up a rewritten topic branch whose remote copy was moved by a colleague, then pushes it
    // through the window.
    requireRemotes(false);
    const QString folder = testsupport::makeTempDir(QStringLiteral("rewrite"));
    QVERIFY(testsupport::runGit(folder, {QStringLiteral("clone"), QStringLiteral("--quiet"), m_httpBare,
                                         QStringLiteral("w")})
                .ok());
    ScratchRepo work = ScratchRepo::wrap(folder + QStringLiteral("/w"));
    {
        // A Git object without application state is used only to write the workflow setting, and
        // it is destroyed before the application selects the repository.
        Git git(nullptr, QFile::encodeName(work.path()));
        QVERIFY(git.writeWorkflow(Git::WorkflowFeatureBranch));
    }
    work.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("topic")});
    work.commitFile(QStringLiteral("topic.txt"), "one\n", QStringLiteral("Topic"));
    // Pushed through the bare path so no prompt appears; only afterwards is origin pointed at the
    // server, so the application's push needs credentials.
    work.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("origin"), QStringLiteral("topic")});
    work.git({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
              m_http->url(QStringLiteral("project.git"))});
    // Amending the pushed commit makes the local topic diverge from origin/topic, so the push view
    // asks to overwrite.
    work.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--amend"), QStringLiteral("-m"),
              QStringLiteral("Topic, reworded")});

    const QString other = testsupport::makeTempDir(QStringLiteral("colleague"));
    QVERIFY(testsupport::runGit(other, {QStringLiteral("clone"), QStringLiteral("--quiet"), QStringLiteral("-b"),
                                        QStringLiteral("topic"), m_httpBare, QStringLiteral("w")})
                .ok());
    ScratchRepo colleague = ScratchRepo::wrap(other + QStringLiteral("/w"));
    // The colleague's commit moves the remote topic past what our origin/topic records. git
    // refuses a lease-protected forced push in that case and reports "stale info", which the
    // checks below expect.
    const QByteArray theirs = colleague.commitFile(QStringLiteral("theirs.txt"), "precious\n", QStringLiteral("Theirs"));
    colleague.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("topic")});

    QVERIFY(selectRepository(work.path()));
    // The question left open by the clone before.
    QVERIFY(dismissWorkflowChooser());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("controlButtonPush")));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("PushView"));
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("pushRemote_origin")));
    QVERIFY(waitIdle());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("pushButton")));
    // The overwrite confirmation comes before any credentials are asked for.
    QVERIFY(answerAll({{QStringLiteral("We detected that there is a remote branch which needs to be overwritten"),
                        QStringLiteral("<yes>")},
                       {QStringLiteral("Username for"), kHttpUser},
                       {QStringLiteral("Password for"), kHttpPassword}}));
    // The failure report is a new box that opens after the push ends, so it is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(boxOpen(), 60000);
    QCOMPARE(testsupport::findItem(window(), QStringLiteral("messageBoxTitle"))->property("text").toString(),
             QStringLiteral("Failed to push 'topic' to 'origin/topic' !"));
    QVERIFY2(shownMessage().contains(QStringLiteral("stale info")), qPrintable(shownMessage()));
    QVERIFY(answer({QStringLiteral("stale info"), QStringLiteral("<escape>")}));
    QVERIFY(waitIdle());
    QVERIFY(!boxOpen());
    QCOMPARE(testsupport::runGit(m_httpBare, {QStringLiteral("rev-parse"), QStringLiteral("topic")}).out.trimmed(), theirs);
}

void TestCredentialPrompts::wrongPasswordReportedOnce()
{
    requireRemotes(false);
    const QString folder = testsupport::makeTempDir(QStringLiteral("clones"));
    // Number of listed repositories before the clone; a failed clone must not add one.
    const int listed = state()->repositoryModel()->rowCount();
    QVERIFY(startClone(m_http->url(QStringLiteral("project.git")), folder));
    QVERIFY(answerAll({{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), QStringLiteral("wrong")}}));
    // One report, and no second try with the same wrong password.
    QVERIFY(answer({QStringLiteral("Failed to clone"), QStringLiteral("<escape>")}));
    // Waits until no action is active, then another 1.5 s. If git tried again with the same
    // password, a second box would open within that time.
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 30000);
    QTest::qWait(1500);
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    // Nothing half-done: no folder, nothing added to the list.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(state()->mainState(), QStringLiteral("GuideView"));
    QCOMPARE(state()->repositoryModel()->rowCount(), listed);
}

void TestCredentialPrompts::wrongPasswordInTheWindow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure"); // the title of the one report
    QTest::newRow("fetch") << "fetch" << "Failed to fetch from remotes";
    QTest::newRow("push") << "push" << "Failed to push 'main' to 'origin/main' !";
}

// A mistyped password fails the operation once, with one report; nothing changed anywhere.
void TestCredentialPrompts::wrongPasswordInTheWindow()
{
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    requireRemotes(false);
    QVERIFY(!m_httpClone.isEmpty());
    ScratchRepo clone = ScratchRepo::wrap(m_httpClone);
    clone.git({QStringLiteral("pull"), QStringLiteral("--quiet"), QStringLiteral("--ff-only"), m_httpBare, QStringLiteral("main")});
    QByteArray published;
    publishCommit(m_httpBare, QStringLiteral("AGAIN"), &published);
    const bool push = operation == QLatin1String("push");
    if (push)
        clone.commitFile(QStringLiteral("ours-again.txt"), "ours\n", QStringLiteral("Ours again"));
    // The tracking ref as raw output, compared again after the failure.
    const QByteArray tracking = clone.git({QStringLiteral("rev-parse"), QStringLiteral("origin/main")});
    QVERIFY(selectRepository(m_httpClone));
    QVERIFY(dismissWorkflowChooser());
    const bool reminder = state()->suggestFetch();
    // A fetch needs a pending reminder to be meaningful. A push row has its own local commit to
    // push, so it runs either way.
    QVERIFY(reminder || push);
    m_statusLines.clear();

    if (push) {
        QVERIFY(testsupport::clickItem(window(), QStringLiteral("controlButtonPush")));
        QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("pushRemote_origin")));
        QVERIFY(waitIdle());
        QVERIFY(testsupport::clickItem(window(), QStringLiteral("pushButton")));
    } else {
        QVERIFY(testsupport::clickItem(window(), QStringLiteral("fetchButton")));
    }
    QVERIFY(answerAll({{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), QStringLiteral("wrong")}}));
    QTRY_VERIFY_WITH_TIMEOUT(boxOpen(), 60000);
    QCOMPARE(testsupport::findItem(window(), QStringLiteral("messageBoxTitle"))->property("text").toString(), failure);
    QVERIFY2(shownMessage().contains(QStringLiteral("Authentication failed")), qPrintable(shownMessage()));
    QVERIFY(answer({QStringLiteral("Authentication failed"), QStringLiteral("<escape>")}));
    QVERIFY(waitIdle());
    // Extra wait after idle, so a second report or retry would have time to appear before the box
    // is checked.
    QTest::qWait(1000);
    QVERIFY2(!boxOpen(), qPrintable(shownMessage()));
    QCOMPARE(clone.git({QStringLiteral("rev-parse"), QStringLiteral("origin/main")}), tracking);
    QCOMPARE(testsupport::runGit(m_httpBare, {QStringLiteral("rev-parse"), QStringLiteral("main")}).out.trimmed(), published);
    QCOMPARE(state()->suggestFetch(), reminder); // a fetch that failed is still due
    QVERIFY(!m_statusLines.contains(QStringLiteral("Finished fetching new changes...")));
    QVERIFY(!m_statusLines.contains(QStringLiteral("Finished pushing 'main' to 'origin/main'")));
    // Removes the local commit made for the push row.
    if (push) // level again for the tests that follow
        clone.git({QStringLiteral("reset"), QStringLiteral("--quiet"), QStringLiteral("--hard"), QStringLiteral("HEAD~1")});
}

void TestCredentialPrompts::cancelledPrompt_data()
{
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<Steps>("steps");
    QTest::newRow("user name cancelled") << false << Steps{{QStringLiteral("Username for"), QStringLiteral("<cancel>")}};
    QTest::newRow("password cancelled with Escape")
        << false << Steps{{QStringLiteral("Username for"), kHttpUser}, {QStringLiteral("Password for"), QStringLiteral("<escape>")}};
    // ssh rows start with forgotten host keys, so the host key question always comes first in
    // these steps.
    QTest::newRow("host key refused") << true << Steps{{QStringLiteral("continue connecting"), QStringLiteral("<no>")}};
    QTest::newRow("pass phrase cancelled") << true
                                           << Steps{{QStringLiteral("continue connecting"), QStringLiteral("<yes>")},
                                                    {QStringLiteral("Enter passphrase"), QStringLiteral("<cancel>")}};
}

// Every way of declining a prompt must end the clone with one report, an empty queue and an empty
// folder.
void TestCredentialPrompts::cancelledPrompt()
{
    QFETCH(bool, ssh);
    QFETCH(Steps, steps);
    requireRemotes(ssh);
    if (ssh)
        m_ssh->forgetHostKeys();
    const QString folder = testsupport::makeTempDir(QStringLiteral("clones"));
    QVERIFY(startClone(ssh ? m_ssh->url(QStringLiteral("tools.git")) : m_http->url(QStringLiteral("project.git")), folder));
    QVERIFY(answerAll(steps));
    // git stops at once: no hang, one report, nothing left behind.
    QVERIFY(answer({QStringLiteral("Failed to clone"), QStringLiteral("<escape>")}));
    // Waits up to 30 s; a git still blocked on the declined prompt would keep the action active
    // past that.
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 30000);
    QVERIFY(!boxOpen());
    QCOMPARE(state()->askPassServer()->pendingQuestions(), 0);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestCredentialPrompts::twoOperationsPromptAtOnce()
{
    requireRemotes(false);
    // A second server whose user and password differ: an answer that reached the other
    // operation's hook would fail its login.
    testsupport::HttpGitServer other(QMap<QString, QString>{{kOtherUser, kOtherPassword}});
    QString error;
    QVERIFY2(other.start(&error), qPrintable(error));
    const QString otherBare = other.createRepository(QStringLiteral("library.git"));
    QByteArray first, second;
    publishCommit(m_httpBare, QStringLiteral("first.txt"), &first);
    publishCommit(otherBare, QStringLiteral("second.txt"), &second);

    // Two working copies whose origins are the two servers.
    auto workOn = [](const QString &bare, const QString &url) {
        const QString folder = testsupport::makeTempDir(QStringLiteral("work"));
        testsupport::runGit(folder, {QStringLiteral("clone"), QStringLiteral("--quiet"), bare, QStringLiteral("w")});
        testsupport::runGit(folder + QStringLiteral("/w"), {QStringLiteral("remote"), QStringLiteral("set-url"),
                                                           QStringLiteral("origin"), url});
        return folder + QStringLiteral("/w");
    };
    const QString firstWork = workOn(m_httpBare, m_http->url(QStringLiteral("project.git")));
    const QString secondWork = workOn(otherBare, other.url(QStringLiteral("library.git")));

    Git firstGit(state(), QFile::encodeName(firstWork));
    Git secondGit(state(), QFile::encodeName(secondWork));
    QSignalSpy firstDone(&firstGit, &Git::finishedFetch);
    QSignalSpy secondDone(&secondGit, &Git::finishedFetch);
    firstGit.startFetch();
    secondGit.startFetch();
    // Both hooks wait at the same time: one box is shown, the other waits its turn.
    QTRY_COMPARE_WITH_TIMEOUT(state()->askPassServer()->pendingQuestions(), 2, 60000);

    // Answer each box by the server it names, in whatever order they come.
    const QString firstHost = QStringLiteral("127.0.0.1:%1'").arg(m_http->port());
    // Four boxes in total: a user name and a password for each fetch, in any interleaving.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(QTest::qWaitFor([this] { return boxOpen(); }, 60000));
        const QString message = shownMessage();
        const bool isFirst = message.contains(firstHost);
        const bool user = message.startsWith(QLatin1String("Username"));
        // The message decides the answer. The first server's port selects its credentials, and a
        // "Username" prefix selects the user name rather than the password.
        const QString typed = user ? (isFirst ? kHttpUser : kOtherUser) : (isFirst ? kHttpPassword : kOtherPassword);
        // The prompt is cut at its first quote, for example to "Username for ". The box is already
        // open with that text, so answer matches it immediately.
        QVERIFY(answer({message.left(message.indexOf(QLatin1Char('\''))), typed}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(secondDone.count(), 1, 60000);
    QVERIFY2(firstDone.at(0).at(0).toBool(), firstGit.lastError().constData());
    QVERIFY2(secondDone.at(0).at(0).toBool(), secondGit.lastError().constData());
    QCOMPARE(testsupport::runGit(firstWork, {QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).out.trimmed(), first);
    QCOMPARE(testsupport::runGit(secondWork, {QStringLiteral("rev-parse"), QStringLiteral("origin/main")}).out.trimmed(), second);
    QVERIFY(!boxOpen());
    m_gitOutput += QString::fromUtf8(firstGit.outputLog()) + QString::fromUtf8(secondGit.outputLog());
}

// Reads what the earlier tests left behind: the log file, the git output they collected and the
// recorded status lines.
void TestCredentialPrompts::secretsStayHidden()
{
    // With no server run, no prompt was ever asked, so there is nothing to check.
    if (m_httpBare.isEmpty() && m_sshBare.isEmpty())
        QSKIP("no remote ran");
    QFile log(Logger::logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The log shows what was asked, not what was answered.
    QVERIFY2(logged.contains(QStringLiteral("ask-hook")), qPrintable(logged.right(2000)));
    // Every secret used by any test, including the second server's password and the pass phrase,
    // must be absent from all three sources.
    for (const QString &secret : {kHttpPassword, kOtherPassword, kPassPhrase}) {
        QVERIFY2(!logged.contains(secret), qPrintable(secret));
        QVERIFY2(!m_gitOutput.contains(secret), qPrintable(secret));
        for (const QString &line : qAsConst(m_statusLines))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
    // Empty git output would make the check above pass without testing anything.
    QVERIFY(!m_gitOutput.isEmpty());
}

void TestCredentialPrompts::questionLeftOpen_data()
{
    QTest::addColumn<bool>("closeWindow");
    // Cancelling the fetch ends git and the helpers and hook it started: the box goes too.
    QTest::newRow("fetch cancelled") << false;
    // Last: the program shuts down with a question on screen; git must not wait for it.
    QTest::newRow("window closed") << true;
}

// Leaves the user name question unanswered and ends things from outside: either the fetch is
// aborted or the application shuts down. In both cases the fetch must report failure.
void TestCredentialPrompts::questionLeftOpen()
{
    QFETCH(bool, closeWindow);
    requireRemotes(false);
    QVERIFY(!m_httpClone.isEmpty());
    Git git(state(), QFile::encodeName(m_httpClone));
    QSignalSpy fetched(&git, &Git::finishedFetch);
    git.startFetch();
    // Waits up to 60 s until the user name question is on screen.
    QTRY_VERIFY_WITH_TIMEOUT(boxOpen() && shownMessage().startsWith(QLatin1String("Username for")), 60000);
    if (closeWindow) {
        // In this row the application is gone afterwards, which is why this row is declared last.
        m_bootstrap->shutDown();
    } else {
        // Aborting makes the executor warn once. The warning is allowed, so cleanupTestCase's
        // empty-list check still holds.
        m_guard->allow(QStringLiteral("GitExecutor::errorOccurred"));
        git.abortFetch();
    }
    // finishedFetch must arrive within 30 s even though the question was never answered.
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, 30000);
    QVERIFY(!fetched.at(0).at(0).toBool());
    // The box and the queue are checked only in the abort row, where the application is still
    // running.
    if (!closeWindow) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxOpen(), 30000);
        QCOMPARE(state()->askPassServer()->pendingQuestions(), 0);
    }
}

LORVANE_TEST_MAIN(TestCredentialPrompts)
#include "tst_CredentialPrompts.moc"

#include <algorithm>

#include "app/ActionAddOpenRepository.h"
#include "app/AppState.h"
#include "workflows/UserAction.h"
#include "models/RecursiveFileWatcher.h"
#include "models/RefsProvider.h"
#include "tests/app/RepositoryHarness.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <QTest>

#include <git2.h>

using testsupport::RepositoryHarness;
using testsupport::committedRepo;
using testsupport::ScratchRepo;

namespace {
// An operation that runs until the test finishes it.
class ManualAction : public UserActionDeferrable
{
public:
    using UserActionDeferrable::UserActionDeferrable;
    void start() override {}
    void abort() override {}
    void finish(int result)
    {
        m_result = result;
        emit finished();
    }
};

QString urlString(const QString &path)
{
    return QString::fromUtf8(RepositoryHarness::urlOf(path));
}

QQuickItem *openDialog(AppState *state)
{
    auto *action = qobject_cast<ActionAddOpenRepository *>(state->activeAction());
    return action ? action->dialog() : nullptr;
}

// Collects the debug and info lines logged while alive.
struct LogCapture
{
    static QStringList *lines;
    QtMessageHandler previous;
    QStringList collected;
    LogCapture()
    {
        lines = &collected;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            lines->append(text);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};
QStringList *LogCapture::lines = nullptr;

int g_finishCalls = 0;
void countFinish(void *data)
{
    g_finishCalls += *static_cast<int *>(data);
}
}

class TestRepositoryLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { git_libgit2_init(); }
    void cleanupTestCase() { git_libgit2_shutdown(); }
    void startUpDecision_data();
    void startUpDecision();
    void addThroughDialogAndTwice();
    void cancelDialog();
    void openFolderWithoutRepository();
    void anotherUsersRepository();
    void createRepository();
    void cloneFromLocalBare_data();
    void cloneFromLocalBare();
    void failedCloneHidesCredentials();
    void removeRepository();
    void selectEntries();
    void threeLoadsDuringOperationQueueOne();
    void requestDuringRunningLoadIsNotLost();
    void fullLoadFillsModels();
    void loadRunsOnlyWhatItShows();
    void conflictNoteSetAndCleared();
    void watcherMarksChangesTheLoadHasNotRead_data();
    void watcherMarksChangesTheLoadHasNotRead();
};

void TestRepositoryLifecycle::startUpDecision_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mainState");
    QTest::addColumn<QString>("chooser");
    QTest::newRow("empty list") << "empty" << "GuideView" << "";
    QTest::newRow("nothing loaded") << "unselected" << "GuideView" << "open";
    QTest::newRow("loaded folder deleted") << "deleted" << "UnavailableRepository" << "open";
    QTest::newRow("loaded repository") << "available" << "Overview" << "";
}

void TestRepositoryLifecycle::startUpDecision()
{
    QFETCH(QString, kind);
    QFETCH(QString, mainState);
    QFETCH(QString, chooser);
    ScratchRepo repo = committedRepo(QStringLiteral("remembered"));
    RepositoryHarness harness;
    if (kind != QLatin1String("empty")) {
        harness.model()->addChild(RepositoryHarness::urlOf(repo.path()), nullptr);
        if (kind != QLatin1String("unselected"))
            harness.model()->setSelection(harness.model()->index(0, 0));
        if (kind == QLatin1String("deleted"))
            QVERIFY(QDir(repo.path()).removeRecursively());
    }
    QSignalSpy loads(harness.state(), &AppState::startLoadRepositoryFinished);
    harness.state()->startStartUp();
    QCOMPARE(harness.state()->isLoadPending(), kind == QLatin1String("available"));
    QVERIFY(harness.waitIdle());
    QCOMPARE(loads.count(), kind == QLatin1String("available") ? 1 : 0);
    QCOMPARE(harness.state()->mainState(), mainState);
    QCOMPARE(harness.state()->chooserState(), chooser);
    QCOMPARE(harness.takeMessages(), QStringList());
}

void TestRepositoryLifecycle::addThroughDialogAndTwice()
{
    ScratchRepo repo = committedRepo(QStringLiteral("open me"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    QSignalSpy hint(state, &AppState::hintWorkflowChooser);
    QSignalSpy folder(state, &AppState::lastFolderChanged);

    for (int round = 0; round < 2; ++round) {
        state->startAddLocalRepository();
        QQuickItem *dialog = openDialog(state);
        QVERIFY(dialog);
        QVERIFY(dialog->property("exec").toBool());
        QCOMPARE(state->statusLine(), QStringLiteral("Please select a repository to open / add."));
        QVERIFY(!state->repositoryEnabled());
        QMetaObject::invokeMethod(dialog, "accepted", Q_ARG(QString, urlString(repo.path())));
        QVERIFY(harness.waitIdle());
        QCOMPARE(harness.model()->rootCount(), 1);
        QCOMPARE(state->blockingCount(), 0);
        QVERIFY(state->repositoryEnabled());
    }
    QCOMPARE(harness.model()->selectionName(), QStringLiteral("open me"));
    QCOMPARE(state->mainState(), QStringLiteral("Overview"));
    QCOMPARE(state->lastFolder(), urlString(QFileInfo(repo.path()).path()));
    QCOMPARE(folder.count(), 1);
    QCOMPARE(hint.count(), 2); // no workflow configured
    QVERIFY(harness.icons()->hasNode(harness.model()->selectedNode()));
    QCOMPARE(harness.takeMessages(), QStringList());
}

void TestRepositoryLifecycle::cancelDialog()
{
    ScratchRepo repo = committedRepo(QStringLiteral("loaded"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));
    state->startAddLocalRepository();
    QQuickItem *dialog = openDialog(state);
    QVERIFY(dialog);
    QVERIFY(!state->headLineEnabled());
    QVERIFY(!state->commitEnabled());
    QMetaObject::invokeMethod(dialog, "rejected");
    QVERIFY(harness.waitIdle());
    QCOMPARE(state->statusLine(), QStringLiteral("Ready."));
    QVERIFY(state->repositoryEnabled());
    QVERIFY(state->headLineEnabled());
    QVERIFY(state->commitEnabled());
    QCOMPARE(state->blockingCount(), 0);
    QCOMPARE(harness.model()->rootCount(), 1);
}

void TestRepositoryLifecycle::openFolderWithoutRepository()
{
    ScratchRepo kept = committedRepo(QStringLiteral("kept"));
    const QString plain = testsupport::makeTempDir() + QStringLiteral("/-not a 'repo'");
    QVERIFY(QDir().mkpath(plain));
    RepositoryHarness harness;
    QVERIFY(harness.model()->addDirectory(RepositoryHarness::urlOf(kept.path())));
    harness.state()->startAddLocalRepository();
    QMetaObject::invokeMethod(openDialog(harness.state()), "accepted", Q_ARG(QString, urlString(plain)));
    QVERIFY(harness.waitIdle());
    QCOMPARE(harness.takeMessages(),
             QStringList{QStringLiteral("Failed to open '%1': No git repository found here.").arg(urlString(plain))});
    QCOMPARE(harness.model()->rootCount(), 1);
    QCOMPARE(harness.state()->blockingCount(), 0);
}

// git works in another user's repository only once the user trusts it: adding or selecting
// one says so and how, instead of claiming there is no repository; once trusted, it opens.
void TestRepositoryLifecycle::anotherUsersRepository()
{
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    ScratchRepo theirs = committedRepo(QStringLiteral("their 'repo'"));
    QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), theirs.path()}), 0);
    const QString command = QStringLiteral("git config --global --add safe.directory '%1'")
                                .arg(QString(theirs.path()).replace(QLatin1Char('\''), QStringLiteral("'\\''")));
    RepositoryHarness harness;
    AppState *state = harness.state();

    state->startAddLocalRepository();
    QMetaObject::invokeMethod(openDialog(state), "accepted", Q_ARG(QString, urlString(theirs.path())));
    QVERIFY(harness.waitIdle());
    QStringList messages = harness.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Failed to open '%1': It belongs to another user")
                                              .arg(urlString(theirs.path()))),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().endsWith(command), qPrintable(messages.first()));
    QCOMPARE(harness.model()->rootCount(), 0);

    // Remembered from before, then selected.
    harness.model()->addChild(RepositoryHarness::urlOf(theirs.path()), nullptr);
    const QModelIndex entry = harness.model()->indexOf(harness.model()->findNode(RepositoryHarness::urlOf(theirs.path())));
    state->onRepositoryItemSelected(QVariant::fromValue(entry));
    QVERIFY(harness.waitIdle());
    messages = harness.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Cannot open! 'their 'repo'' at path '%1': It belongs to another user")
                                              .arg(theirs.path())),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().endsWith(command), qPrintable(messages.first()));
    QCOMPARE(state->mainState(), QStringLiteral("UnavailableRepository"));

    // The command the message names makes git and the program trust it.
    QCOMPARE(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}), 0);
    state->onRepositoryItemSelected(QVariant::fromValue(entry));
    QVERIFY(harness.waitIdle());
    QCOMPARE(harness.takeMessages(), QStringList());
    QTRY_COMPARE(state->mainState(), QStringLiteral("Overview"));
}

void TestRepositoryLifecycle::createRepository()
{
    const QString parent = testsupport::makeTempDir();
    const QString target = parent + QStringLiteral("/fresh repo");
    RepositoryHarness harness;
    AppState *state = harness.state();
    QSignalSpy hint(state, &AppState::hintWorkflowChooser);

    state->startCreateNewRepository();
    QCOMPARE(state->mainState(), QStringLiteral("NewRepositoryView"));
    QVERIFY(!state->headLineEnabled());
    QMetaObject::invokeMethod(harness.view(QStringLiteral("newRepositoryView")), "newRepository",
                              Q_ARG(QString, urlString(target)));
    QVERIFY(harness.waitIdle());
    QVERIFY(QFileInfo(target + QStringLiteral("/.git")).isDir());
    QCOMPARE(harness.model()->rootCount(), 1);
    QCOMPARE(harness.model()->selectionName(), QStringLiteral("fresh repo"));
    QCOMPARE(state->mainState(), QStringLiteral("Overview"));
    QCOMPARE(state->lastFolder(), urlString(parent));
    QVERIFY(hint.count() >= 1);
    QCOMPARE(state->blockingCount(), 0);
    QCOMPARE(harness.takeMessages(), QStringList());

    // Cancelling the view goes back to the guide.
    state->startCreateNewRepository();
    QMetaObject::invokeMethod(harness.view(QStringLiteral("newRepositoryView")), "cancel");
    QVERIFY(harness.waitIdle());
    QCOMPARE(state->mainState(), QStringLiteral("GuideView"));
    QCOMPARE(state->blockingCount(), 0);
}

void TestRepositoryLifecycle::cloneFromLocalBare_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "served";
    // Characters that mean something in a URL must stay part of the folder's name.
    QTest::newRow("hash") << "served#2";
    QTest::newRow("question mark") << "served?x=1";
    QTest::newRow("percent") << "served%41";
}

void TestRepositoryLifecycle::cloneFromLocalBare()
{
    QFETCH(QString, name);
    ScratchRepo source = committedRepo(QStringLiteral("source"));
    ScratchRepo bare(name + QStringLiteral(".git"), true);
    source.addRemote(QStringLiteral("origin"), bare.path());
    const QString parent = testsupport::makeTempDir();
    RepositoryHarness harness;
    AppState *state = harness.state();

    state->startCloneFromServer();
    QCOMPARE(state->mainState(), QStringLiteral("CloneRepositoryView"));
    QSignalSpy refreshing(state, &AppState::refreshingChanged);
    QStringList statusTexts;
    connect(state, &AppState::statusLineChanged, this, [&] { statusTexts << state->statusLine(); });
    QMetaObject::invokeMethod(harness.view(QStringLiteral("cloneRepositoryView")), "cloneRepository",
                              Q_ARG(QString, urlString(parent)), Q_ARG(QString, bare.path()));
    QVERIFY(state->refreshing());
    QVERIFY(harness.waitIdle());
    QVERIFY(refreshing.count() >= 2);
    QVERIFY(QFileInfo(parent + QLatin1Char('/') + name + QStringLiteral("/a.txt")).isFile());
    QCOMPARE(harness.model()->rootCount(), 1);
    QCOMPARE(harness.model()->selectionName(), name);
    QCOMPARE(harness.model()->currentPath(), QDir(parent).filePath(name));
    QVERIFY(statusTexts.contains(QStringLiteral("Finished cloning '%1'").arg(bare.path())));
    QCOMPARE(state->statusLine(), QStringLiteral("Finished scanning '%1'").arg(name));
    QCOMPARE(state->mainState(), QStringLiteral("Overview"));
    // Just cloned, the remote's state is known: no fetch is suggested.
    QVERIFY(!state->suggestFetch());
    // Just cloned, the remote's state is known: no fetch is suggested.
    QVERIFY(!state->suggestFetch());
    QCOMPARE(state->lastFolder(), urlString(parent));
    QCOMPARE(harness.takeMessages(), QStringList());
}

void TestRepositoryLifecycle::failedCloneHidesCredentials()
{
    const QString parent = testsupport::makeTempDir();
    RepositoryHarness harness;
    AppState *state = harness.state();
    const QString address = QStringLiteral("https://someone:s3cret@127.0.0.1:1/x.git");
    QStringList lines;
    {
        LogCapture capture;
        state->startCloneFromServer();
        QMetaObject::invokeMethod(harness.view(QStringLiteral("cloneRepositoryView")), "cloneRepository",
                                  Q_ARG(QString, urlString(parent)), Q_ARG(QString, address));
        QVERIFY(harness.waitIdle(20000));
        lines = capture.collected;
    }
    QVERIFY(lines.filter(QStringLiteral("Clone from")).size() == 1);
    QCOMPARE(lines.filter(QStringLiteral("s3cret")), QStringList());
    const QStringList messages = harness.takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("Failed to clone '")));
    QVERIFY(!messages.first().contains(QStringLiteral("s3cret")));
    QCOMPARE(state->mainState(), QStringLiteral("GuideView"));
    QCOMPARE(harness.model()->rootCount(), 0);
}

void TestRepositoryLifecycle::removeRepository()
{
    ScratchRepo repo = committedRepo(QStringLiteral("to remove"));
    RepositoryHarness harness;
    AppState *state = harness.state();

    state->startRemoveLocalRepository();
    QCOMPARE(harness.takeMessages(),
             QStringList{QStringLiteral("Can not remove nothing. Please open a repository to remove first.")});

    QVERIFY(harness.addAndSelect(repo.path()));
    state->startRemoveLocalRepository();
    QCOMPARE(state->statusLine(), QStringLiteral("Removed 'to remove'"));
    QCOMPARE(harness.model()->rootCount(), 0);
    QVERIFY(QFileInfo(repo.path() + QStringLiteral("/a.txt")).isFile()); // nothing on disk touched
    QCOMPARE(state->mainState(), QStringLiteral("GuideView"));
    QCOMPARE(state->chooserState(), QString());
}

void TestRepositoryLifecycle::selectEntries()
{
    ScratchRepo good = committedRepo(QStringLiteral("good"));
    auto *gone = new ScratchRepo(QStringLiteral("gone"));
    const QString gonePath = gone->path();
    delete gone;
    QVERIFY(QDir(gonePath).removeRecursively());
    RepositoryHarness harness;
    AppState *state = harness.state();
    harness.model()->addDirectory(RepositoryHarness::urlOf(good.path()));
    harness.model()->addChild(RepositoryHarness::urlOf(gonePath), nullptr);
    auto indexOf = [&](const QString &path) {
        return harness.model()->indexOf(harness.model()->findNode(RepositoryHarness::urlOf(path)));
    };

    state->onRepositoryItemSelected(QVariant::fromValue(indexOf(gonePath)));
    QVERIFY(harness.waitIdle());
    QCOMPARE(harness.takeMessages(), QStringList{QStringLiteral("Cannot open! 'gone' has no git database at path '%1'")
                                                     .arg(gonePath)});
    QCOMPARE(state->mainState(), QStringLiteral("UnavailableRepository"));
    QCOMPARE(state->chooserState(), QStringLiteral("open"));

    state->setCommitTitle(QStringLiteral("left over"));
    QSignalSpy reset(state, &AppState::startLoadRepositoryReset);
    state->onRepositoryItemSelected(QVariant::fromValue(indexOf(good.path())));
    QVERIFY(harness.waitIdle());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(state->mainState(), QStringLiteral("Overview"));
    QCOMPARE(state->chooserState(), QString());
    QCOMPARE(state->commitTitle(), QString());
    QCOMPARE(state->statusLine(), QStringLiteral("Finished scanning 'good'"));
    QCOMPARE(harness.takeMessages(), QStringList());
}

void TestRepositoryLifecycle::threeLoadsDuringOperationQueueOne()
{
    ScratchRepo repo = committedRepo(QStringLiteral("busy"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));

    auto *operation = new ManualAction(state);
    state->postActiveAction(operation);
    QSignalSpy finished(state, &AppState::startLoadRepositoryFinished);
    g_finishCalls = 0;
    int one = 1;
    int ten = 10;
    state->startLoadRepository();
    state->startLoadRepository(countFinish, &one);
    state->startLoadRepository(countFinish, &ten);
    QCOMPARE(state->queuedActionCount(), 1);
    QVERIFY(state->isLoadPending());
    operation->finish(UserAction::ResultSuccess);
    QVERIFY(harness.waitIdle());
    QCOMPARE(finished.count(), 1);
    // Each coalesced request's finish function ran once.
    QCOMPARE(g_finishCalls, 11);
}

void TestRepositoryLifecycle::requestDuringRunningLoadIsNotLost()
{
    ScratchRepo repo = committedRepo(QStringLiteral("running"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));
    QSignalSpy started(state, &AppState::startLoadRepositoryStarted);
    QSignalSpy finished(state, &AppState::startLoadRepositoryFinished);

    state->startLoadRepository();
    QCOMPARE(started.count(), 1); // running now
    // The repository changes while the load reads it: a new request must run after it.
    repo.write(QStringLiteral("late.txt"), "late");
    state->startLoadRepository();
    state->startLoadRepository();
    QCOMPARE(state->queuedActionCount(), 1);
    QVERIFY(harness.waitIdle());
    QCOMPARE(started.count(), 2);
    QCOMPARE(finished.count(), 2);
    QVERIFY(QTest::qWaitFor([&] { return harness.diffModel()->completed(); }, 10000));
    QVERIFY(harness.diffModel()->filePaths().contains("late.txt"));
}

void TestRepositoryLifecycle::fullLoadFillsModels()
{
    ScratchRepo bare(QStringLiteral("up.git"), true);
    ScratchRepo repo(QStringLiteral("full"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.commitFile(QStringLiteral("b.txt"), "b\n");
    repo.addRemote(QStringLiteral("origin"), bare.path());
    repo.branch(QStringLiteral("feature"));
    repo.tag(QStringLiteral("v1"), QStringLiteral("release"));
    repo.write(QStringLiteral("a.txt"), "a changed\n");
    repo.write(QStringLiteral("staged.txt"), "s\n");
    repo.git({QStringLiteral("add"), QStringLiteral("staged.txt")});
    repo.write(QStringLiteral("untracked.txt"), "u\n");

    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));
    QSignalSpy changed(state, &AppState::repositoryHasChangedChanged);
    QSignalSpy stash(state, &AppState::hasStashChanged);
    QSignalSpy workflow(state, &AppState::workflowChanged);
    state->startLoadRepository();
    QVERIFY(harness.waitIdle());
    QVERIFY(QTest::qWaitFor([&] {
        return harness.diffModel()->completed() && state->stagingDiffModel()->completed();
    }, 10000));
    // The working-tree list is read when its view asks, as the commit view does when it opens.
    QVERIFY(!state->workDirDiffModel()->readStarted());
    state->workDirDiffModel()->startReadingDiff();
    QVERIFY(QTest::qWaitFor([&] { return state->workDirDiffModel()->completed(); }, 10000));

    const QList<QByteArray> all = harness.diffModel()->filePaths();
    QVERIFY2(all.contains("a.txt") && all.contains("staged.txt") && all.contains("untracked.txt"),
             all.join(' ').constData());
    QCOMPARE(state->stagingDiffModel()->filePaths(), QList<QByteArray>{"staged.txt"});
    QVERIFY(state->workDirDiffModel()->filePaths().contains("a.txt"));
    // A file opened in the overview shows open in the working-tree view too.
    DiffModel *workDir = state->workDirDiffModel();
    const int workDirRow = workDir->filePaths().indexOf("a.txt");
    QCOMPARE(workDir->roleData(workDirRow, DiffModel::DiffModelRoleOpen).toBool(), false);
    QSignalSpy workDirChanged(workDir, &DiffModel::dataChanged);
    harness.diffModel()->setRoleData(all.indexOf("a.txt"), DiffModel::DiffModelRoleOpen, true);
    QCOMPARE(workDir->roleData(workDirRow, DiffModel::DiffModelRoleOpen).toBool(), true);
    QVERIFY(!workDirChanged.isEmpty());

    QList<QByteArray> branches = state->branchModel()->names();
    std::sort(branches.begin(), branches.end());
    QCOMPARE(branches, QList<QByteArray>({"feature", "main", "origin/main"}));
    QCOMPARE(state->branchName(), QStringLiteral("main"));
    QVERIFY(state->refsProvider()->hasRefs(repo.head()));
    // The log shows the upstream branch.
    QCOMPARE(harness.logModel()->rowCount(), 2);
    QCOMPARE(harness.logModel()->commitId(0), repo.head());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!state->repositoryHasChanged());
    QCOMPARE(stash.count(), 1);
    QCOMPARE(workflow.count(), 1);
    QCOMPARE(state->workflow(), 0);
    QCOMPARE(state->note(), QString());
    QCOMPARE(harness.takeMessages(), QStringList());
}

void TestRepositoryLifecycle::loadRunsOnlyWhatItShows()
{
    ScratchRepo repo(QStringLiteral("lean"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    repo.branch(QStringLiteral("topic"));
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("topic")});
    repo.commitFile(QStringLiteral("t.txt"), "t\n");
    repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
    repo.write(QStringLiteral("a.txt"), "a changed\n");
    repo.write(QStringLiteral("untracked.txt"), "u\n");

    RepositoryHarness harness;
    AppState *state = harness.state();
    RepositoryModel::Node *node = harness.addAndSelect(repo.path());
    QVERIFY(node);
    QVERIFY(harness.waitIdle());
    QVERIFY(QTest::qWaitFor([&] { return harness.icons()->isIdle(); }, 10000));

    // Every git child of the next load notes its command in a trace file.
    const QString trace = testsupport::makeTempDir() + QStringLiteral("/trace");
    qputenv("GIT_TRACE", trace.toUtf8());
    state->startLoadRepository();
    const bool settled = harness.waitIdle() && QTest::qWaitFor([&] {
        return harness.icons()->isIdle() && harness.diffModel()->completed()
            && state->stagingDiffModel()->completed();
    }, 10000);
    qunsetenv("GIT_TRACE");
    QVERIFY(settled);
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // One status serves both lists, the conflicts and the chooser's icon; with nothing staged
    // the staged list needs no diff; the working-tree list and the merge view's lists wait
    // for their views.
    QCOMPARE(log.count("built-in: git status"), 1);
    QCOMPARE(log.count("built-in: git ls-files"), 0);
    QCOMPARE(log.count("built-in: git diff"), 1);
    QCOMPARE(log.count("built-in: git for-each-ref"), 1);
    QVERIFY(!state->workDirDiffModel()->readStarted());
    QCOMPARE(node->repository.statusIcon(), Repository::iconGlyph(Repository::IconExclamationTriangle));
    QCOMPARE(state->mergeableBranches(), QVariantList());

    state->setMainState(AppState::MainStateMergeView);
    QTRY_COMPARE(state->mergeableBranches().size(), 1);
    QCOMPARE(state->mergeableBranches().first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("topic"));
}

void TestRepositoryLifecycle::conflictNoteSetAndCleared()
{
    ScratchRepo repo(QStringLiteral("conflicted"));
    repo.commitFile(QStringLiteral("base.txt"), "base");
    repo.conflict();
    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));
    QSignalSpy note(state, &AppState::noteChanged);
    for (int i = 0; i < 2; ++i) {
        state->startLoadRepository();
        QVERIFY(harness.waitIdle());
        QCOMPARE(state->note(), QStringLiteral("Conflicts! Please edit and commit the conflicting files:"));
    }
    QCOMPARE(note.count(), 2);
    repo.write(QStringLiteral("conflict.txt"), "resolved");
    repo.git({QStringLiteral("add"), QStringLiteral("conflict.txt")});
    repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--no-edit")});
    state->startLoadRepository();
    QVERIFY(harness.waitIdle());
    QCOMPARE(state->note(), QString());
}

void TestRepositoryLifecycle::watcherMarksChangesTheLoadHasNotRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("marked");
    QTest::newRow("a file written after the load") << "after" << true;
    QTest::newRow("a file written while a load reads") << "during" << true;
    QTest::newRow("a commit made outside the program") << "commit" << true;
    QTest::newRow("a file written before a load") << "before" << false;
    QTest::newRow("the working tree written by an operation of ours") << "operation" << false;
    QTest::newRow("the index written by staging, with no load after it") << "staging" << false;
}

// The watcher reports a change half a second or more after it was made, often after the load
// that read it: the repository counts as changed only by what no load has read yet.
void TestRepositoryLifecycle::watcherMarksChangesTheLoadHasNotRead()
{
    QFETCH(QString, change);
    QFETCH(bool, marked);
    ScratchRepo repo = committedRepo(QStringLiteral("watched"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    harness.model()->addDirectory(RepositoryHarness::urlOf(repo.path()));
    state->onRepositoryItemSelected(QVariant::fromValue(harness.model()->index(0, 0)));
    QVERIFY(harness.waitIdle());
    QVERIFY(QTest::qWaitFor([&] { return !state->fileWatcher()->settingUp(); }, 5000));
    QVERIFY(!state->repositoryHasChanged());
    QTest::qWait(RecursiveFileWatcher::FoldMilliseconds * 2);
    QSignalSpy reported(state->fileWatcher(), &RecursiveFileWatcher::changed);
    if (change == QLatin1String("after")) {
        repo.write(QStringLiteral("new.txt"), "new");
    } else if (change == QLatin1String("commit")) {
        repo.git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                  QStringLiteral("-m"), QStringLiteral("Made in a terminal")});
    } else if (change == QLatin1String("during")) {
        // Written once the load has begun to read, a clock tick of the file system later
        // (the load cannot end meanwhile: it ends on the event loop).
        QMetaObject::Connection begun = connect(state, &AppState::startLoadRepositoryStarted, this, [&] {
            QTimer::singleShot(0, this, [&] {
                QThread::msleep(20);
                repo.write(QStringLiteral("new.txt"), "new");
            });
        });
        state->startLoadRepository();
        QVERIFY(harness.waitIdle());
        disconnect(begun);
    } else if (change == QLatin1String("before")) {
        repo.write(QStringLiteral("new.txt"), "new");
        // As fast as a hand can click: later than the file system's clock tick.
        QTest::qWait(20);
        state->startLoadRepository();
        QVERIFY(harness.waitIdle());
    } else {
        // An edit the views have read, then an operation of ours on it.
        repo.write(QStringLiteral("a.txt"), "edited");
        QVERIFY(QTest::qWaitFor([&] { return state->repositoryHasChanged(); }, 5000));
        state->startLoadRepository();
        QVERIFY(harness.waitIdle());
        QVERIFY(!state->repositoryHasChanged());
        reported.clear();
        if (change == QLatin1String("staging")) {
            // Only the lists are read again after it.
            QSignalSpy loads(state, &AppState::startLoadRepositoryStarted);
            state->addAllFiles(state->workDirDiffModel());
            QVERIFY(harness.waitIdle());
            QTRY_COMPARE(repo.git({QStringLiteral("diff"), QStringLiteral("--cached"), QStringLiteral("--name-only")}),
                         QByteArray("a.txt\n"));
            QCOMPARE(loads.count(), 0);
        } else {
            state->saveStash();
            QVERIFY(harness.waitIdle());
            QCOMPARE(repo.git({QStringLiteral("status"), QStringLiteral("--porcelain")}), QByteArray());
        }
    }
    QVERIFY(reported.wait(5000) || !reported.isEmpty());
    // The rest of a burst comes within a window or two.
    QTest::qWait(RecursiveFileWatcher::FoldMilliseconds * 2);
    QCOMPARE(state->repositoryHasChanged(), marked);
    if (!marked)
        return;
    // The next load has read it.
    state->startLoadRepository();
    QVERIFY(harness.waitIdle());
    QVERIFY(!state->repositoryHasChanged());
}

LORVANE_TEST_MAIN(TestRepositoryLifecycle)
#include "tst_RepositoryLifecycle.moc"

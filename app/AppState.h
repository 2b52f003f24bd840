#pragma once

#include "git/GitEnvironment.h"
#include "models/BranchListModel.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "workflows/WorkflowHost.h"

#include <QJSValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSplashScreen>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class AskPassServer;
class ActionAddOpenRepository;
class CommitWorkflow;
class SshKeyGenerator;
class StagingWorkflow;
class ActionCloneRepository;
class ActionLoadRepository;
class BranchWorkflow;
class LogModel;
class QQmlApplicationEngine;
class QSplashScreen;
class RecursiveFileWatcher;
class RefsProvider;
class RemoteWorkflow;
class RepositoryModel;
class UserAction;
class UserActionDeferrable;
class TerminalOutput;
class ToolsWorkflow;
class VersionCheck;

// The one object through which the views see and drive the program (`theState`).
// The core lives in app/AppState.cpp. Each workflow is a class of its own under workflows/,
// reached through WorkflowHost; AppState's members of its names forward to it in one line.
class AppState : public QObject, public GitEnvironment, public WorkflowHost
{
    Q_OBJECT

    Q_PROPERTY(QString mainState READ mainState NOTIFY mainStateChanged)
    Q_PROPERTY(QString mainStateBase READ mainStateBase NOTIFY mainStateBaseChanged)
    Q_PROPERTY(QString chooserState READ chooserState NOTIFY chooserStateChanged)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine WRITE setStatusLine NOTIFY statusLineChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressName READ progressName WRITE setProgressName NOTIFY progressNameChanged)
    Q_PROPERTY(bool repositoryEnabled READ repositoryEnabled NOTIFY repositoryEnabledChanged)
    Q_PROPERTY(bool headLineEnabled READ headLineEnabled NOTIFY headLineEnabledChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY updateEnabledChanged)
    Q_PROPERTY(bool commitEnabled READ commitEnabled NOTIFY commitEnabledChanged)
    Q_PROPERTY(bool pushEnabled READ pushEnabled NOTIFY pushEnabledChanged)
    Q_PROPERTY(bool mergeEnabled READ mergeEnabled NOTIFY mergeEnabledChanged)
    Q_PROPERTY(bool branchEnabled READ branchEnabled NOTIFY branchEnabledChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool hasConsole READ hasConsole CONSTANT)
    Q_PROPERTY(QString logFilePath READ logFilePath CONSTANT)
    Q_PROPERTY(bool hasSearchFeature READ hasSearchFeature CONSTANT)
    Q_PROPERTY(bool hasActiveAction READ hasActiveAction NOTIFY hasActiveActionChanged)
    // Repository lifecycle, commit form and remembered choices (AppStateRepositories.cpp).
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(QString lastFolder READ lastFolder WRITE setLastFolder NOTIFY lastFolderChanged)
    Q_PROPERTY(bool repositoryHasChanged READ repositoryHasChanged NOTIFY repositoryHasChangedChanged)
    Q_PROPERTY(int workflow READ workflow WRITE writeWorkflow NOTIFY workflowChanged)
    Q_PROPERTY(QString commitTitle READ commitTitle WRITE setCommitTitle NOTIFY commitTitleChanged)
    Q_PROPERTY(QString commitBody READ commitBody WRITE setCommitBody NOTIFY commitBodyChanged)
    Q_PROPERTY(QString commitBranch READ commitBranch WRITE setCommitBranch NOTIFY commitBranchChanged)
    Q_PROPERTY(bool commitBranchCheckBoxStatus READ commitBranchCheckBoxStatus WRITE setCommitBranchCheckBoxStatus
                   NOTIFY commitBranchCheckBoxStatusChanged)
    Q_PROPERTY(bool amendCommit READ amendCommit WRITE setAmendCommit NOTIFY amendCommitChanged)
    Q_PROPERTY(DiffModel *stagingDiffModel READ stagingDiffModel CONSTANT)
    Q_PROPERTY(DiffModel *workDirDiffModel READ workDirDiffModel CONSTANT)

    // Properties of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    Q_PROPERTY(QString authorName READ authorName NOTIFY authorNameChanged)
    Q_PROPERTY(QString authorEmail READ authorEmail NOTIFY authorEmailChanged)
    Q_PROPERTY(QString sshKey READ sshKey NOTIFY sshKeyChanged)

    // Properties of branches (workflows/: BranchWorkflow)
    Q_PROPERTY(QString branchName READ branchName NOTIFY branchNameChanged)
    Q_PROPERTY(bool haveBranch READ haveBranch NOTIFY haveBranchChanged)
    Q_PROPERTY(bool isMergeBranch READ isMergeBranch NOTIFY isMergeBranchChanged)
    Q_PROPERTY(BranchListModel *branchModel READ branchModel CONSTANT)
    Q_PROPERTY(BranchListModel *versionTagsModel READ versionTagsModel CONSTANT)
    Q_PROPERTY(BranchListModel *openBranchesModel READ openBranchesModel NOTIFY openBranchesModelChanged)
    Q_PROPERTY(BranchListModel *stableBranchesModel READ stableBranchesModel NOTIFY stableBranchesModelChanged)
    Q_PROPERTY(bool openBranchesReady READ openBranchesReady NOTIFY openBranchesReadyChanged)
    Q_PROPERTY(DiffModel *currentBranchDiffModel READ currentBranchDiffModel NOTIFY currentBranchDiffModelChanged)
    Q_PROPERTY(LogModel *currentBranchLogModel READ currentBranchLogModel NOTIFY currentBranchLogModelChanged)
    Q_PROPERTY(QString currentBranchBase READ currentBranchBase NOTIFY currentBranchBaseChanged)
    Q_PROPERTY(QString branchViewSelected READ branchViewSelected NOTIFY branchViewSelectedChanged)
    Q_PROPERTY(QString branchViewRevisionRange READ branchViewRevisionRange NOTIFY branchViewRevisionRangeChanged)
    Q_PROPERTY(QString branchViewRevisionRangeDefault READ branchViewRevisionRangeDefault
                   NOTIFY branchViewRevisionRangeDefaultChanged)

    // Properties of remotes: push, update, fetch, merge, stash, submodules, prompts (workflows/: RemoteWorkflow, AskPassServer)
    Q_PROPERTY(bool suggestFetch READ suggestFetch NOTIFY suggestFetchChanged)
    Q_PROPERTY(bool automaticFetch READ automaticFetch NOTIFY automaticFetchChanged)
    Q_PROPERTY(bool pushMakesSense READ pushMakesSense NOTIFY pushMakesSenseChanged)
    Q_PROPERTY(bool fetching READ fetching NOTIFY fetchingChanged)
    Q_PROPERTY(bool merging READ merging NOTIFY mergingChanged)
    Q_PROPERTY(bool hasStash READ hasStash NOTIFY hasStashChanged)
    Q_PROPERTY(bool haveThingsTodo READ haveThingsTodo NOTIFY haveThingsTodoChanged)
    Q_PROPERTY(QVariantList mergeableBranches READ mergeableBranches NOTIFY mergeableBranchesChanged)
    Q_PROPERTY(QStringList stableBranchNames READ stableBranchNames NOTIFY stableBranchNamesChanged)

    // Properties of external tools and the new-version check (workflows/: ToolsWorkflow, VersionCheck)
    Q_PROPERTY(QVariant fileToolsModel READ fileToolsModel NOTIFY fileToolsModelChanged)
    Q_PROPERTY(QVariant conflictToolsModel READ conflictToolsModel NOTIFY conflictToolsModelChanged)
    Q_PROPERTY(QVariant repositoryToolsModel READ repositoryToolsModel NOTIFY repositoryToolsModelChanged)
    Q_PROPERTY(bool newVersionAvailable READ newVersionAvailable NOTIFY newVersionAvailableChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrl CONSTANT)
    Q_PROPERTY(QString issueTrackerUrl READ issueTrackerUrl CONSTANT)
    Q_PROPERTY(QString chatUrl READ chatUrl CONSTANT)
    Q_PROPERTY(QString feedbackUrl READ feedbackUrl CONSTANT)


public:
    enum MainStates {
        MainStateStateNone = 0,
        MainStateOverview = 1,
        MainStateGuideView = 2,
        MainStateUpdateView = 3,
        MainStateCommitView = 4,
        MainStatePushView = 5,
        MainStateMergeView = 6,
        MainStateBranchView = 7,
        MainStateNewRepositoryView = 8,
        MainStateCloneRepositoryView = 9,
        MainStateScanning = 10,
        MainStateUnavailableRepository = 11,
    };
    Q_ENUM(MainStates)

    enum ChooserStates { ChooserStateNone = 0, ChooserStateOpen = 1 };
    Q_ENUM(ChooserStates)

    // One record of the main-state stack. A caller that pushed a record may keep it and
    // change it later; the change becomes visible when the records above it are popped.
    struct StateInfo
    {
        MainStates state;
    };

    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;

    // GitEnvironment
    const QMap<QString, QString> &environment() override { return m_environment; }

    // WorkflowHost
    GitEnvironment *gitEnvironment() override { return this; }
    QString repositoryPath() const override;
    void reloadRepository(std::function<void()> finished = nullptr, bool reset = false) override;
    void showView(View view) override;
    void setWaitingView(bool open, const QString &text = QString()) override;
    QObject *waitingScreen(QObject *parent, int delayMs, const QString &text) override;

    static QString mainStateName(MainStates state);
    static QString chooserStateName(ChooserStates state);

    // Main states
    QString mainState() const;
    QString mainStateBase() const;
    MainStates mainStateValue() const;
    MainStates mainStateBaseValue() const { return m_stateStack.last()->state; }
    int mainStateDepth() const { return m_stateStack.size(); }
    StateInfo *pushMainState();
    void popMainState();
    void resetMainState() override;
    void setMainStateOverride(MainStates state);
    MainStates mainStateOverride() const { return m_override; }
    QString chooserState() const { return chooserStateName(m_chooserState); }
    ChooserStates chooserStateValue() const { return m_chooserState; }
    void setChooserState(ChooserStates state);

    // Status line and progress
    QString statusLine() const { return m_statusLine; }
    void setStatusLine(const QString &text) override;
    bool statusLineErrorLatched() const override { return m_errorLatch; }
    void clearStatusLineError() override { m_errorLatch = false; }
    int progress() const { return m_progress; }
    void setProgress(int value);
    QString progressName() const { return m_progressName; }
    void setProgressName(const QString &name);

    // Enabling flags
    bool repositoryEnabled() const { return m_repositoryEnabled; }
    bool headLineEnabled() const { return m_headLineEnabled; }
    bool updateEnabled() const { return m_updateEnabled; }
    bool commitEnabled() const { return m_commitEnabled; }
    bool pushEnabled() const { return m_pushEnabled; }
    bool mergeEnabled() const { return m_mergeEnabled; }
    bool branchEnabled() const { return m_branchEnabled; }
    void setActionFlags(bool value);
    int blockingCount() const { return m_blockingCount; }

    QString versionString() const;
    // The built-in terminal runs the user's shell on a pseudo-terminal of its own.
    bool hasConsole() const { return true; }
    QString logFilePath() const;
    bool hasSearchFeature() const;
    QString clientId() const { return m_clientId; }

    // The action framework
    bool refreshing() const;
    bool hasActiveAction() const override { return m_activeAction != nullptr; }
    UserAction *activeAction() const { return m_activeAction; }
    int queuedActionCount() const { return m_queue.size(); }
    void startActiveAction(UserAction *action) override;
    void postActiveAction(UserActionDeferrable *action) override;
    void postActiveAction(std::function<int()> function) override;
    void deleteActiveAction();
    bool isLoadPending() const;

    // QML objects
    void setEngine(QQmlApplicationEngine *engine) { m_engine = engine; }
    QQmlApplicationEngine *engine() const { return m_engine; }
    QObject *getQMLObject(const QString &name) override;
    void setSplashScreen(QSplashScreen *splash) { m_splash = splash; }

    // Questions answered by C++ functions
    void questionBox(const QString &question, std::function<void(bool)> answer);
    void questionBox(const QString &title, const QString &question, std::function<void(bool)> answer) override;
    void questionBoxGuide(const QString &title, const QString &question, bool guideYes, bool guideNo,
                          std::function<void(bool)> answer) override;
    void questionBox(const QString &title, const QString &question, std::function<void(QString)> answer,
                     bool password) override;
    void questionBoxFor(QObject *owner, const QString &title, const QString &question,
                        std::function<void(bool)> answer) override;
    void questionBoxFor(QObject *owner, const QString &title, const QString &question,
                        std::function<void(QString)> answer, bool password) override;

    // Replaces the environment map git children get (the ask-pass hook fills it).
    QMap<QString, QString> &environmentMap() { return m_environment; }

    // ---- repository lifecycle (AppStateRepositories.cpp) ----
    typedef void (*Void_FuncT)(void *);

    // Hands over the process-wide models; reads the remembered choices.
    void setModels(DiffModel *diffModel, LogModel *logModel, RepositoryModel *repositoryModel);
    RepositoryModel *repositoryModel() const override { return m_repositoryModel; }
    DiffModel *diffModel() const override { return m_diffModel; }
    LogModel *logModel() const override { return m_logModel; }
    DiffModel *stagingDiffModel() const override { return m_stagingDiffModel; }
    DiffModel *workDirDiffModel() const override { return m_workDirDiffModel; }
    RefsProvider *refsProvider() const override { return m_refsProvider; }
    RecursiveFileWatcher *fileWatcher() const { return m_fileWatcher; }

    void startLoadRepository(Void_FuncT finishAction, void *data = nullptr, bool reset = false);

    QString note() const { return m_note; }
    QString lastFolder() const { return m_lastFolder; }
    void setLastFolder(const QString &folder);
    bool repositoryHasChanged() const { return m_repositoryHasChanged; }
    int workflow() const { return m_workflow; }

    // Members of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    CommitWorkflow *commitWorkflow() const { return m_commitWorkflow; }
    StagingWorkflow *stagingWorkflow() const { return m_stagingWorkflow; }
    SshKeyGenerator *sshKeyGenerator() const { return m_sshKeyGenerator; }
    void showWaitingScreen(QObject *owner, const QString &text) override;
    QString commitTitle() const override;
    void setCommitTitle(const QString &title) override;
    QString commitBody() const override;
    void setCommitBody(const QString &body) override;
    QString commitBranch() const;
    void setCommitBranch(const QString &branch);
    bool commitBranchCheckBoxStatus() const;
    void setCommitBranchCheckBoxStatus(bool checked);
    bool commitBranchCheckBoxUserChoice() const;
    bool amendCommit() const;
    bool appliedAmendState() const;
    // Saves or restores the commit form when amending was switched since the last call.
    void applyAmendState();
    // The remembered amend flag at start-up: no form is saved over the one kept from the
    // previous run.
    void restoreAmendCommit(bool amend);

    // What a load writes back (ActionLoadRepository).
    void setNote(const QString &note);
    void setWorkflow(int workflow);
    void setRepositoryHasChanged(bool changed);
    // A load reads the working tree from now on: changes the watcher reports later but made
    // before now are the load's own reading, or the operation's before it, not news.
    void markLoadReading();
    // Whether a change reported by the watcher was made since what the views show was read.
    bool workingTreeChangedSinceLoad() const { return m_newestTreeChange >= m_readFrom; }
    void setBranchNames(const QStringList &local, const QStringList &remote, const QStringList &tags);
    StateInfo *topMainState() const { return m_stateStack.last(); }

    // Members of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    QString authorName() const;
    QString authorEmail() const;
    QString sshKey() const;

    // Members of branches (workflows/: BranchWorkflow)
    BranchWorkflow *branchWorkflow() const;
    QString branchName() const;
    bool haveBranch() const;
    bool isMergeBranch() const;
    BranchListModel *branchModel() const;
    BranchListModel *versionTagsModel() const;
    BranchListModel *openBranchesModel() const;
    BranchListModel *stableBranchesModel() const;
    bool openBranchesReady() const;
    DiffModel *currentBranchDiffModel() const;
    LogModel *currentBranchLogModel() const;
    QString currentBranchBase() const;
    QString branchViewSelected() const;
    QString branchViewRevisionRange() const;
    QString branchViewRevisionRangeDefault() const;
    UserAction *startDeleteRemoteBranch(const QByteArray &remoteBranch);
    void handleMergedRemoteBranches(const QByteArray &remote);

    // Members of remotes: push, update, fetch, merge, stash, submodules, prompts (workflows/: RemoteWorkflow, AskPassServer)
    // Starts the server the prompt hooks of git and ssh ask through, and points git at them.
    void initializeAskHookServer();
    AskPassServer *askPassServer() const { return m_askPassServer; }
    RemoteWorkflow *remoteWorkflow() const { return m_remoteWorkflow; }
    void initRemotes();
    bool suggestFetch() const;
    // The selected repository has just been fetched (a clone is one): no fetch is suggested
    // until the interval has passed.
    void repositoryFetchedNow();
    bool automaticFetch() const;
    bool pushMakesSense() const;
    bool fetching() const;
    bool merging() const;
    bool hasStash() const;
    bool haveThingsTodo() const;
    QVariantList mergeableBranches() const;
    QStringList stableBranchNames() const;

    // Members of external tools and the new-version check (workflows/: ToolsWorkflow, VersionCheck)
    // (AppStateTools.cpp)
    QVariant fileToolsModel() const;
    QVariant conflictToolsModel() const;
    QVariant repositoryToolsModel() const;
    // Every load of the repository reads its tools again.
    void refillTools(const QString &repositoryPath);
    bool newVersionAvailable() const;
    QString downloadUrl() const;
    QString issueTrackerUrl() const;
    QString chatUrl() const;
    QString feedbackUrl() const;
    ToolsWorkflow *toolsWorkflow() const { return m_toolsWorkflow; }
    VersionCheck *versionCheck() const { return m_versionCheck; }


public slots:
    void setMainState(MainStates state, StateInfo *ref);
    void setMainState(MainStates state) { setMainState(state, nullptr); }
    void mainWindowIsShown();
    void setStatusLineTimeout(const QString &text, bool error = false, int timeout = 3000) override;
    void messageBox(QString message);
    void messageBox(const QString &title, const QString &message) override;
    void questionBox(QString question, QJSValue value);
    void questionBox(QString title, QString question, QJSValue answerFunction);
    void onClickedHeadLine();
    void onCancelActiveAction();
    void onFinishedUserAction();
    void determinedActionStarted() override;
    void determinedActionFinished() override;
    void progressIncrement();
    void terminalOut(const QString &text) override;
    void terminalOutFinish() override;
    void copyVersionString2Clipboard();
    QString fixedFont();
    QString localPathFromUrl(QString url);
    QString chopPathComponent(QString pathUrl);
    QString getAllNeatMessage();
    QString getAllNeatIcon();
    void onOpenExternalTerminal();
    void onOpenExternalFileManager();

    void startStartUp();
    void startLoadRepository();
    void onRepositoryItemSelected(QVariant index);
    void startAddLocalRepository();
    void startCreateNewRepository();
    void startCloneFromServer();
    void startRemoveLocalRepository();
    void setCommitBranchCheckboxUserChoice(bool enabled);
    void setAmendCommit(bool enable);

    // Slots of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    void onStartCommit(bool cleanup = true);
    void onPressedCommit(QString title, QString body);
    bool userConfigured();
    void configureUser(QString authorName, QString authorEmail);
    void loadSettingsConfig();
    void sshKeyGenerate();
    void writeWorkflow(int type);
    void onClickedDiffChecker(QVariant index);
    void onClickedDiffCheckerModel(DiffModel *model, QVariant index);
    void onClickedDiffStageModel(DiffModel *model, QVariant index);
    void onClickedDiffUnStageModel(DiffModel *model, QVariant index);
    void addAllFiles(DiffModel *model);
    void resetAllFiles(DiffModel *model);
    void discardChangesSafe(QString path, bool fromIndex = false);
    void applyRange(DiffModel *model, int index, int selectionStart, int selectionEnd, bool revert = false,
                    bool cache = false);

    // Slots of branches (workflows/: BranchWorkflow)
    void onStartBranch();
    void onStartSwitchBranch(QVariant index);
    void onStartSwitchBranchName(QString branchName);
    void onStartBranchFrom(QString start, QString newBranch);
    void onStartVersionFrom(QString start, QString newVersion);
    void onStartCherryPick(QString commit);
    void deleteBranch(QString branchName, QVariant typeVar);
    void handleMergedLocalBranches();
    void checkBranchChanged();
    void checkIsMergeBranchChanged();
    QString indexToBranch(QVariant index);
    void selectBranchView(QVariant index);
    void setBranchViewRevisionRange(QString revRange);
    QString getRevisionRangeForBranch(QVariant index);
    void startPopulateDiffModel(DiffModel *model);
    void terminalInsert(QString string);

    // Slots of remotes: push, update, fetch, merge, stash, submodules, prompts (workflows/: RemoteWorkflow, AskPassServer)
    void onStartUpdate();
    void onPressedUpdate();
    void onUpdateFinished(bool ok);
    void startFetch();
    // Stops the running fetch (git and what it started); a queued one is dropped.
    void onCancelFetch();
    void configureAutomaticFetch(bool automaticFetch);
    void onStartMerge();
    void onPressedMerge(QString branchName, bool isRemote);
    void onFinishMerge(bool ok);
    void abortMerge();
    void onPressedPush(bool answered = false, bool force = false);
    void onStartPush(bool cleanup = true);
    void saveStash();
    void popStash();
    void clearStash();
    void startInitSubmodule(QString path);
    void startUpdateAllSubmodules();
    void readIfPushMakesSense();
    bool addNewRemote(QString name, QString address);
    bool removeRemote(QString name);
    // Whether the repository has a remote of that name, as its configuration says now.
    bool hasRemote(QString name);
    void checkMergingChanged();

    // Slots of external tools and the new-version check (workflows/: ToolsWorkflow, VersionCheck)
    void invokeTool(QString tool, QString filename);
    void invokeToolPosition(QString tool, DiffModel *model, int index, int position);
    void startCheckIfNewVersionAvailable();


signals:
    void mainStateChanged();
    void mainStateBaseChanged();
    void chooserStateChanged();
    void statusLineChanged();
    void progressChanged();
    void progressNameChanged();
    void repositoryEnabledChanged();
    void headLineEnabledChanged();
    void updateEnabledChanged();
    void commitEnabledChanged();
    void pushEnabledChanged();
    void mergeEnabledChanged();
    void branchEnabledChanged();
    void refreshingChanged();
    void hasActiveActionChanged();
    void noteChanged();
    void lastFolderChanged();
    void repositoryHasChangedChanged();
    void workflowChanged();
    void commitTitleChanged();
    void commitBodyChanged();
    void commitBranchChanged();
    void commitBranchCheckBoxStatusChanged();
    void amendCommitChanged();
    void startLoadRepositoryStarted();
    void startLoadRepositoryReset();
    void startLoadRepositoryFinished();
    void cancelOpenBranch();
    void openBranchesReadyChanged();
    void hasStashChanged();
    void hintWorkflowChooser();

    // Signals of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    void authorNameChanged();
    void authorEmailChanged();
    void sshKeyChanged();

    // Signals of branches (workflows/: BranchWorkflow)
    void branchNameChanged();
    void haveBranchChanged();
    void isMergeBranchChanged();
    void branchChanged();
    void openBranchesModelChanged();
    void stableBranchesModelChanged();
    void currentBranchDiffModelChanged();
    void currentBranchLogModelChanged();
    void currentBranchBaseChanged();
    void branchViewSelectedChanged();
    void branchViewRevisionRangeChanged();
    void branchViewRevisionRangeDefaultChanged();
    void newOpenBranches(QList<Git::OpenBranch> branches);
    void newMergedBranches(QList<QByteArray> branches);

    // Signals of remotes: push, update, fetch, merge, stash, submodules, prompts (workflows/: RemoteWorkflow, AskPassServer)
    void suggestFetchChanged();
    void automaticFetchChanged();
    void pushMakesSenseChanged();
    void fetchingChanged();
    void mergingChanged();
    void haveThingsTodoChanged();
    void mergeableBranchesChanged();
    void stableBranchNamesChanged();

    // Signals of external tools and the new-version check (workflows/: ToolsWorkflow, VersionCheck)
    void fileToolsModelChanged();
    void conflictToolsModelChanged();
    void repositoryToolsModelChanged();
    void newVersionAvailableChanged();


private slots:
    void messageBoxOpenChanged();

private:
    void initRepositories();
    void saveRememberedChoices();
    void watchSelectedRepository();
    ActionLoadRepository *queuedLoad() const;

    // Which base state the repository model calls for (see resetMainState).
    enum class Selection { Available, Unavailable, NothingLoaded, EmptyModel };
    Selection repositorySelection() const;
    bool loadedRepositoryAvailable() const;
    void refreshEnabling();
    void setRepositoryEnabled(bool value);
    void setHeadLineEnabled(bool value);
    QObject *openQuestion(const QString &question, const std::function<QVariant(QObject *box)> &open,
                          QObject *owner = nullptr);

    QMap<QString, QString> m_environment;
    QList<StateInfo *> m_stateStack;
    MainStates m_override = MainStateStateNone;
    ChooserStates m_chooserState = ChooserStateNone;

    QString m_statusLine = QStringLiteral("Ready.");
    bool m_errorLatch = false;
    int m_progress = 0;
    QString m_progressName = QStringLiteral("Scanning...");

    bool m_repositoryEnabled = true;
    bool m_headLineEnabled = true;
    bool m_updateEnabled = false;
    bool m_commitEnabled = false;
    bool m_pushEnabled = false;
    bool m_mergeEnabled = false;
    bool m_branchEnabled = false;
    int m_blockingCount = 0;

    UserAction *m_activeAction = nullptr;
    QList<UserAction *> m_queue;

    QQmlApplicationEngine *m_engine = nullptr;
    QPointer<QObject> m_messageBox;
    bool m_messageBoxConnected = false;
    QPointer<QSplashScreen> m_splash;
    QString m_clientId;

    // Repository lifecycle
    DiffModel *m_diffModel = nullptr;
    LogModel *m_logModel = nullptr;
    RepositoryModel *m_repositoryModel = nullptr;
    // The sink of the command log into the built-in terminal, made on first use.
    std::unique_ptr<TerminalOutput> m_terminalOutput;
    DiffModel *m_stagingDiffModel = nullptr;
    DiffModel *m_workDirDiffModel = nullptr;
    RefsProvider *m_refsProvider = nullptr;
    RecursiveFileWatcher *m_fileWatcher = nullptr;
    QString m_watchedPath;
    QString m_note;
    QString m_lastFolder;
    bool m_choicesRead = false;
    bool m_repositoryHasChanged = false;
    // File system times (RecursiveFileWatcher::now()): when the last load began to read (or an
    // operation of ours ended while no change from outside was pending: what it changed, the
    // views read again after it), and the newest change the watcher reported.
    qint64 m_readFrom = 0;
    qint64 m_newestTreeChange = -1;
    int m_workflow = 0;

    // Workflow objects of commit and staging (workflows/: CommitWorkflow, StagingWorkflow)
    CommitWorkflow *makeCommitWorkflow();
    StagingWorkflow *makeStagingWorkflow();
    SshKeyGenerator *makeSshKeyGenerator();
    CommitWorkflow *m_commitWorkflow = makeCommitWorkflow();
    StagingWorkflow *m_stagingWorkflow = makeStagingWorkflow();
    SshKeyGenerator *m_sshKeyGenerator = makeSshKeyGenerator();

    // Workflow objects of branches (workflows/: BranchWorkflow)
    // Made on first use (after the models it shares exist); destroyed ahead of the members
    // above, its analysis threads joined.
    mutable std::unique_ptr<BranchWorkflow, void (*)(BranchWorkflow *)> m_branchWorkflow{nullptr, nullptr};

    // Workflow objects of remotes: push, update, fetch, merge, stash, submodules, prompts (workflows/: RemoteWorkflow, AskPassServer)
    AskPassServer *m_askPassServer = nullptr;
    RemoteWorkflow *m_remoteWorkflow = nullptr;

    // Workflow objects of external tools and the new-version check (workflows/: ToolsWorkflow, VersionCheck)
    void initToolsAndVersionCheck();
    ToolsWorkflow *m_toolsWorkflow = nullptr;
    VersionCheck *m_versionCheck = nullptr;

};

// AppState: the branch operations, forwarded to BranchWorkflow.
#include "app/AppState.h"

#include "app/WaitingScreen.h"
#include "workflows/BranchWorkflow.h"

// Builds the BranchWorkflow lazily on the first call from any branch accessor, const getters
// included, and returns that same instance on every later call. Each property of the workflow that
// changes is relayed as the AppState signal of the same name, so whatever binds to AppState sees
// it.
BranchWorkflow *AppState::branchWorkflow() const
{
    if (m_branchWorkflow)
        return m_branchWorkflow.get();
    // The method is const because the getters below are, but the workflow and the connections need
    // a non-const AppState; this also means m_branchWorkflow must be mutable to be assigned here.
    auto *self = const_cast<AppState *>(this);
    auto *workflow = new BranchWorkflow(self);
    // The owning pointer keeps the workflow and deletes it with a plain delete; only a raw pointer
    // leaves this method, so callers must not delete it.
    m_branchWorkflow = {workflow, [](BranchWorkflow *w) { delete w; }};
    // Relays run from the workflow to AppState only, so emitting AppState's own change signals
    // never reaches the workflow.
    connect(workflow, &BranchWorkflow::branchNameChanged, self, &AppState::branchNameChanged);
    connect(workflow, &BranchWorkflow::haveBranchChanged, self, &AppState::haveBranchChanged);
    connect(workflow, &BranchWorkflow::isMergeBranchChanged, self, &AppState::isMergeBranchChanged);
    connect(workflow, &BranchWorkflow::openBranchesModelChanged, self, &AppState::openBranchesModelChanged);
    connect(workflow, &BranchWorkflow::openBranchesReadyChanged, self, &AppState::openBranchesReadyChanged);
    connect(workflow, &BranchWorkflow::stableBranchesModelChanged, self, &AppState::stableBranchesModelChanged);
    connect(workflow, &BranchWorkflow::currentBranchBaseChanged, self, &AppState::currentBranchBaseChanged);
    connect(workflow, &BranchWorkflow::branchViewSelectedChanged, self, &AppState::branchViewSelectedChanged);
    connect(workflow, &BranchWorkflow::branchViewRevisionRangeChanged, self,
            &AppState::branchViewRevisionRangeChanged);
    connect(workflow, &BranchWorkflow::branchViewRevisionRangeDefaultChanged, self,
            &AppState::branchViewRevisionRangeDefaultChanged);
    // These two are not property notifications but events, forwarded unchanged to AppState's
    // listeners.
    connect(workflow, &BranchWorkflow::newOpenBranches, self, &AppState::newOpenBranches);
    connect(workflow, &BranchWorkflow::newMergedBranches, self, &AppState::newMergedBranches);
    // The one connection in the other direction: AppState's cancelOpenBranch cancels the
    // workflow's open-branch work. It exists only once the workflow has been built, so an emission
    // before any branch accessor was called reaches nothing.
    connect(self, &AppState::cancelOpenBranch, workflow, &BranchWorkflow::cancelOpenBranches);
    return workflow;
}

void AppState::setBranchNames(const QStringList &local, const QStringList &remote, const QStringList &tags)
{
    // Like every forwarder here, it goes through branchWorkflow(), so feeding the branch names is
    // enough to create the workflow and its relays.
    branchWorkflow()->setBranchNames(local, remote, tags);
}

// The getters forward unchanged; any one of them, even read from a binding, builds the workflow if
// it is not there yet.
QString AppState::branchName() const { return branchWorkflow()->branchName(); }
bool AppState::haveBranch() const { return branchWorkflow()->haveBranch(); }
bool AppState::isMergeBranch() const { return branchWorkflow()->isMergeBranch(); }
BranchListModel *AppState::branchModel() const { return branchWorkflow()->branchModel(); }
BranchListModel *AppState::versionTagsModel() const { return branchWorkflow()->versionTagsModel(); }
BranchListModel *AppState::openBranchesModel() const { return branchWorkflow()->openBranchesModel(); }
BranchListModel *AppState::stableBranchesModel() const { return branchWorkflow()->stableBranchesModel(); }
bool AppState::openBranchesReady() const { return branchWorkflow()->openBranchesReady(); }
DiffModel *AppState::currentBranchDiffModel() const { return branchWorkflow()->currentBranchDiffModel(); }
LogModel *AppState::currentBranchLogModel() const { return branchWorkflow()->currentBranchLogModel(); }
QString AppState::currentBranchBase() const { return branchWorkflow()->currentBranchBase(); }
QString AppState::branchViewSelected() const { return branchWorkflow()->branchViewSelected(); }
QString AppState::branchViewRevisionRange() const { return branchWorkflow()->branchViewRevisionRange(); }
QString AppState::branchViewRevisionRangeDefault() const { return branchWorkflow()->branchViewRevisionRangeDefault(); }
UserAction *AppState::startDeleteRemoteBranch(const QByteArray &remoteBranch) { return branchWorkflow()->startDeleteRemoteBranch(remoteBranch); }
// The single remote becomes a one-element set, the same form that a pushed stable branch passes in
// from the remote workflow.
void AppState::handleMergedRemoteBranches(const QByteArray &remote) { branchWorkflow()->handleMergedRemoteBranches({remote}); }

// The slots called from the views forward their arguments as they are; interpreting the QVariant
// indexes is left to the workflow.
void AppState::onStartBranch() { branchWorkflow()->onStartBranch(); }
void AppState::onStartSwitchBranch(QVariant index) { branchWorkflow()->onStartSwitchBranch(index); }
void AppState::onStartSwitchBranchName(QString branchName) { branchWorkflow()->onStartSwitchBranchName(branchName); }
void AppState::onStartBranchFrom(QString start, QString newBranch) { branchWorkflow()->onStartBranchFrom(start, newBranch); }
void AppState::onStartVersionFrom(QString start, QString newVersion) { branchWorkflow()->onStartVersionFrom(start, newVersion); }
void AppState::onStartCherryPick(QString commit) { branchWorkflow()->onStartCherryPick(commit); }
void AppState::deleteBranch(QString branchName, QVariant typeVar) { branchWorkflow()->deleteBranch(branchName, typeVar); }
void AppState::handleMergedLocalBranches() { branchWorkflow()->handleMergedLocalBranches(); }
void AppState::checkBranchChanged() { branchWorkflow()->checkBranchChanged(); }
void AppState::checkIsMergeBranchChanged() { branchWorkflow()->checkIsMergeBranchChanged(); }
QString AppState::indexToBranch(QVariant index) { return branchWorkflow()->indexToBranch(index); }
void AppState::selectBranchView(QVariant index) { branchWorkflow()->selectBranchView(index); }
void AppState::setBranchViewRevisionRange(QString revRange) { branchWorkflow()->setBranchViewRevisionRange(revRange); }
QString AppState::getRevisionRangeForBranch(QVariant index) { return branchWorkflow()->getRevisionRangeForBranch(index); }
void AppState::startPopulateDiffModel(DiffModel *model) { branchWorkflow()->startPopulateDiffModel(model); }
void AppState::terminalInsert(QString string) { branchWorkflow()->terminalInsert(string); }

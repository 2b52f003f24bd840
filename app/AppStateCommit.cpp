// AppState: the names of committing and staging, each forwarding to its workflow.
#include "app/AppState.h"

#include "app/WaitingScreen.h"
#include "workflows/CommitWorkflow.h"
#include "workflows/SshKeyGenerator.h"
#include "workflows/StagingWorkflow.h"

// Each call builds a new CommitWorkflow and relays its property changes as AppState's own. The
// getters and setters below reach it only through m_commitWorkflow, so the result must be stored
// there before any of them or makeStagingWorkflow runs.
CommitWorkflow *AppState::makeCommitWorkflow()
{
    auto *workflow = new CommitWorkflow(this, this);
    connect(workflow, &CommitWorkflow::commitTitleChanged, this, &AppState::commitTitleChanged);
    connect(workflow, &CommitWorkflow::commitBodyChanged, this, &AppState::commitBodyChanged);
    connect(workflow, &CommitWorkflow::commitBranchChanged, this, &AppState::commitBranchChanged);
    connect(workflow, &CommitWorkflow::commitBranchCheckBoxStatusChanged, this,
            &AppState::commitBranchCheckBoxStatusChanged);
    connect(workflow, &CommitWorkflow::amendCommitChanged, this, &AppState::amendCommitChanged);
    connect(workflow, &CommitWorkflow::authorNameChanged, this, &AppState::authorNameChanged);
    connect(workflow, &CommitWorkflow::authorEmailChanged, this, &AppState::authorEmailChanged);
    return workflow;
}

// Depends on m_commitWorkflow being set already: it is used right away to install the select-all
// callback.
StagingWorkflow *AppState::makeStagingWorkflow()
{
    // The amend state is asked for each time the staging workflow calls the lambda, not read once
    // here, so a later change of the amend box is seen.
    auto *workflow = new StagingWorkflow(this, [this] { return m_commitWorkflow->amendCommit(); }, this);
    // Select-all on the commit form stages every file of the overview's diff model; m_diffModel is
    // read when the callback runs, so it may still be set later by setModels.
    m_commitWorkflow->setSelectAll([this, workflow] { workflow->addAllFiles(m_diffModel); });
    return workflow;
}

// Builds the key generator and relays sshKeyChanged; the sshKey getter and sshKeyGenerate below
// read it through m_sshKeyGenerator.
SshKeyGenerator *AppState::makeSshKeyGenerator()
{
    auto *generator = new SshKeyGenerator(this, this);
    connect(generator, &SshKeyGenerator::sshKeyChanged, this, &AppState::sshKeyChanged);
    return generator;
}

// The same as waitingScreen() with the delay fixed at 500 ms, except that the screen object is not
// returned.
void AppState::showWaitingScreen(QObject *owner, const QString &text) { new WaitingScreen(this, owner, 500, text); }

// Unlike the branch accessors, these do not build the workflow on demand: m_commitWorkflow must
// exist before any of them is called.
QString AppState::commitTitle() const { return m_commitWorkflow->commitTitle(); }
void AppState::setCommitTitle(const QString &title) { m_commitWorkflow->setCommitTitle(title); }
QString AppState::commitBody() const { return m_commitWorkflow->commitBody(); }
void AppState::setCommitBody(const QString &body) { m_commitWorkflow->setCommitBody(body); }
QString AppState::commitBranch() const { return m_commitWorkflow->commitBranch(); }
void AppState::setCommitBranch(const QString &branch) { m_commitWorkflow->setCommitBranch(branch); }
bool AppState::commitBranchCheckBoxStatus() const { return m_commitWorkflow->commitBranchCheckBoxStatus(); }
void AppState::setCommitBranchCheckBoxStatus(bool checked) { m_commitWorkflow->setCommitBranchCheckBoxStatus(checked); }
bool AppState::commitBranchCheckBoxUserChoice() const { return m_commitWorkflow->commitBranchCheckBoxUserChoice(); }
void AppState::setCommitBranchCheckboxUserChoice(bool enabled) { m_commitWorkflow->setCommitBranchCheckboxUserChoice(enabled); }
bool AppState::amendCommit() const { return m_commitWorkflow->amendCommit(); }
bool AppState::appliedAmendState() const { return m_commitWorkflow->appliedAmendState(); }
void AppState::setAmendCommit(bool enable) { m_commitWorkflow->setAmendCommit(enable); }
void AppState::applyAmendState() { m_commitWorkflow->applyAmendState(); }
void AppState::restoreAmendCommit(bool amend) { m_commitWorkflow->restoreAmendCommit(amend); }
QString AppState::authorName() const { return m_commitWorkflow->authorName(); }
QString AppState::authorEmail() const { return m_commitWorkflow->authorEmail(); }
QString AppState::sshKey() const { return m_sshKeyGenerator->sshKey(); }

// With cleanup the status line error is cleared before the commit view opens; without it, an error
// already shown stays visible.
void AppState::onStartCommit(bool cleanup)
{
    if (cleanup)
        clearStatusLineError();
    setMainState(MainStateCommitView);
}

void AppState::onPressedCommit(QString title, QString body) { m_commitWorkflow->onPressedCommit(title, body); }
bool AppState::userConfigured() { return m_commitWorkflow->userConfigured(); }
void AppState::configureUser(QString authorName, QString authorEmail) { m_commitWorkflow->configureUser(authorName, authorEmail); }
void AppState::loadSettingsConfig() { m_commitWorkflow->loadSettingsConfig(); }
// The key is generated for the author email the commit workflow holds.
void AppState::sshKeyGenerate() { m_sshKeyGenerator->generate(m_commitWorkflow->authorEmail()); }

// AppState takes the new workflow type only when the commit workflow reports that writing it
// succeeded; on failure m_workflow stays as it was and workflowChanged is not emitted.
void AppState::writeWorkflow(int type)
{
    if (m_commitWorkflow->writeWorkflow(type))
        setWorkflow(type);
}

// Uses the overview's own diff model, the one given to setModels; the overload below lets a view
// pass another model.
void AppState::onClickedDiffChecker(QVariant index) { m_stagingWorkflow->onClickedDiffCheckerModel(m_diffModel, index); }
void AppState::onClickedDiffCheckerModel(DiffModel *model, QVariant index) { m_stagingWorkflow->onClickedDiffCheckerModel(model, index); }
// Staging and unstaging share one handler; the last argument picks the direction, true to stage,
// false to unstage.
void AppState::onClickedDiffStageModel(DiffModel *model, QVariant index) { m_stagingWorkflow->handleStageUnstage(model, index, true); }
void AppState::onClickedDiffUnStageModel(DiffModel *model, QVariant index) { m_stagingWorkflow->handleStageUnstage(model, index, false); }
void AppState::addAllFiles(DiffModel *model) { m_stagingWorkflow->addAllFiles(model); }
void AppState::resetAllFiles(DiffModel *model) { m_stagingWorkflow->resetAllFiles(model); }
void AppState::discardChangesSafe(QString path, bool fromIndex) { m_stagingWorkflow->discardChangesSafe(path, fromIndex); }

void AppState::applyRange(DiffModel *model, int index, int selectionStart, int selectionEnd, bool revert, bool cache)
{
    m_stagingWorkflow->applyRange(model, index, selectionStart, selectionEnd, revert, cache);
}

// AppState: the operations with remotes forward to RemoteWorkflow.
#include "app/AppState.h"

#include "workflows/BranchWorkflow.h"
#include "workflows/RemoteWorkflow.h"

// Every forwarder here reads m_remoteWorkflow, which only initRemotes creates, so initRemotes must
// run before any of them.
bool AppState::suggestFetch() const { return m_remoteWorkflow->suggestFetch(); }
// The AppState name and the workflow name differ: repositoryFetchedNow reaches fetchedNow, and
// onCancelFetch below reaches cancelFetch.
void AppState::repositoryFetchedNow() { m_remoteWorkflow->fetchedNow(); }
bool AppState::automaticFetch() const { return m_remoteWorkflow->automaticFetch(); }
bool AppState::pushMakesSense() const { return m_remoteWorkflow->pushMakesSense(); }
bool AppState::fetching() const { return m_remoteWorkflow->fetching(); }
bool AppState::merging() const { return m_remoteWorkflow->merging(); }
bool AppState::hasStash() const { return m_remoteWorkflow->hasStash(); }
bool AppState::haveThingsTodo() const { return m_remoteWorkflow->haveThingsTodo(); }
QVariantList AppState::mergeableBranches() const { return m_remoteWorkflow->mergeableBranches(); }
QStringList AppState::stableBranchNames() const { return m_remoteWorkflow->stableBranchNames(); }

void AppState::onStartUpdate() { m_remoteWorkflow->onStartUpdate(); }
void AppState::onPressedUpdate() { m_remoteWorkflow->onPressedUpdate(); }
void AppState::onUpdateFinished(bool ok) { m_remoteWorkflow->onUpdateFinished(ok); }
void AppState::startFetch() { m_remoteWorkflow->startFetch(); }
void AppState::onCancelFetch() { m_remoteWorkflow->cancelFetch(); }
void AppState::configureAutomaticFetch(bool automaticFetch) { m_remoteWorkflow->configureAutomaticFetch(automaticFetch); }
void AppState::onStartMerge() { m_remoteWorkflow->onStartMerge(); }
void AppState::onPressedMerge(QString branchName, bool isRemote) { m_remoteWorkflow->onPressedMerge(branchName, isRemote); }
void AppState::onFinishMerge(bool ok) { m_remoteWorkflow->onFinishMerge(ok); }
void AppState::abortMerge() { m_remoteWorkflow->abortMerge(); }
void AppState::onPressedPush(bool answered, bool force) { m_remoteWorkflow->onPressedPush(answered, force); }
void AppState::onStartPush(bool cleanup) { m_remoteWorkflow->onStartPush(cleanup); }
void AppState::saveStash() { m_remoteWorkflow->saveStash(); }
void AppState::popStash() { m_remoteWorkflow->popStash(); }
void AppState::clearStash() { m_remoteWorkflow->clearStash(); }
void AppState::startInitSubmodule(QString path) { m_remoteWorkflow->startInitSubmodule(path); }
void AppState::startUpdateAllSubmodules() { m_remoteWorkflow->startUpdateAllSubmodules(); }
void AppState::readIfPushMakesSense() { m_remoteWorkflow->readIfPushMakesSense(); }
// The remote edits report their result to the caller as the workflow's boolean.
bool AppState::addNewRemote(QString name, QString address) { return m_remoteWorkflow->addNewRemote(name, address); }
bool AppState::removeRemote(QString name) { return m_remoteWorkflow->removeRemote(name); }
bool AppState::hasRemote(QString name) { return m_remoteWorkflow->hasRemote(name); }
void AppState::checkMergingChanged() { m_remoteWorkflow->checkMergingChanged(); }

// Builds the remote workflow and wires it both ways. setModels later calls attachModels on it, so
// this has to run before setModels.
void AppState::initRemotes()
{
    m_remoteWorkflow = new RemoteWorkflow(this, this);
    // All the relayed notifications take no arguments, so a table of member pointer pairs lets one
    // loop connect them; a signal with arguments would not fit this element type.
    const std::pair<void (RemoteWorkflow::*)(), void (AppState::*)()> relays[] = {
        {&RemoteWorkflow::suggestFetchChanged, &AppState::suggestFetchChanged},
        {&RemoteWorkflow::automaticFetchChanged, &AppState::automaticFetchChanged},
        {&RemoteWorkflow::pushMakesSenseChanged, &AppState::pushMakesSenseChanged},
        {&RemoteWorkflow::fetchingChanged, &AppState::fetchingChanged},
        {&RemoteWorkflow::mergingChanged, &AppState::mergingChanged},
        {&RemoteWorkflow::hasStashChanged, &AppState::hasStashChanged},
        {&RemoteWorkflow::haveThingsTodoChanged, &AppState::haveThingsTodoChanged},
        {&RemoteWorkflow::mergeableBranchesChanged, &AppState::mergeableBranchesChanged},
        {&RemoteWorkflow::stableBranchNamesChanged, &AppState::stableBranchNamesChanged},
    };
    for (const auto &relay : relays)
        connect(m_remoteWorkflow, relay.first, this, relay.second);
    // The workflow learns when a repository load starts from AppState's startLoadRepositoryStarted
    // signal.
    connect(this, &AppState::startLoadRepositoryStarted, m_remoteWorkflow, &RemoteWorkflow::repositoryLoadStarted);
    // On every main state change the merge view counts as shown when either the main state or its
    // base state is the merge view. The workflow is the context object, so the connection goes
    // away with it.
    connect(this, &AppState::mainStateChanged, m_remoteWorkflow, [this] {
        m_remoteWorkflow->setMergeViewShown(mainStateValue() == MainStateMergeView
                                            || mainStateBaseValue() == MainStateMergeView);
    });
    // Branches that an update or a push of a stable branch has merged may be deleted.
    connect(m_remoteWorkflow, &RemoteWorkflow::branchUpdated, this, [this] {
        // branchChanged is emitted before the merged local branches are handled.
        emit branchChanged();
        handleMergedLocalBranches();
    });
    // The set of remotes a stable branch was pushed to goes to the branch workflow, which
    // branchWorkflow() builds if no branch accessor has done so yet.
    connect(m_remoteWorkflow, &RemoteWorkflow::stableBranchPushed, this,
            [this](const QSet<QByteArray> &remotes) { branchWorkflow()->handleMergedRemoteBranches(remotes); });
}

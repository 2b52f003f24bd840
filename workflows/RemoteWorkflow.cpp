/*
 * Runs the remote-facing git work of the open repository for a WorkflowHost: the to-do indicator,
 * fetch suggestions with optional automatic fetching, update, merge and merge abort, push with
 * force checks and leases, stash, submodules and remotes. Most operations build a Git through
 * newGit so its output reaches the host terminal, and finish by reloading through the host with
 * keepStatus so their own status message survives. Fetch and push are posted to the host's action
 * queue, stash and submodule updates are started as actions, and update and merge run on member
 * Git objects that block a second start. repositoryLoadStarted refreshes the cached workflow type,
 * branch, merge and push state.
 */
#include "workflows/RemoteWorkflow.h"

#include "git/Git.h"
#include "git/GitExecutor.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/PushModel.h"
#include "models/RepositoryModel.h"
#include "workflows/ActionFetch.h"
#include "workflows/ActionPush.h"
#include "workflows/UserAction.h"
#include "workflows/WorkflowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace {
// Ten minutes in milliseconds. The suggestion timer is single-shot and is restarted only by the
// constructor, fetchedNow and setSuggestFetchInterval, not by its own timeout.
const int kSuggestFetchInterval = 600000;
// The delay in milliseconds passed to every waitingScreen call in this file.
const int kWaitingDelay = 500;
// A reload after an operation leaves the operation's own result in the status line.
const auto keepStatus = [] {};

// Only WorkflowFeatureBranch and WorkflowGitFlow count here. The stable-branch rules for merge,
// push and branch deletion apply only to these two, while haveThingsTodo treats WorkflowDoviraVaz
// on its own.
bool branchWorkflow(int type)
{
    return type == Git::WorkflowFeatureBranch || type == Git::WorkflowGitFlow;
}

// The message git prepared for a merge: first line the title, the rest (after blank lines)
// the body; git's comment lines are not part of it.
void splitMessage(const QByteArray &message, QString *title, QString *body)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(message).split(QLatin1Char('\n'))) {
        // Lines that start with '#' are dropped wherever they occur, not only at the end.
        if (!line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    // Blank lines are trimmed at both ends. For example "\nMerge x\n\n\nbody\n# c\n" loses "# c"
    // and the edge blanks, which gives the title "Merge x" and the body "body".
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    *title = lines.isEmpty() ? QString() : lines.takeFirst();
    // Blank lines between the title and the body are skipped, but blank lines inside the body
    // stay.
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    *body = lines.join(QLatin1Char('\n'));
}
}

RemoteWorkflow::RemoteWorkflow(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // The push model reads the remotes. Its atLeastOneRemoteChanged is forwarded as
    // suggestFetchChanged, so anything that reads the suggestion reads it again.
    m_pushModel = new PushModel(host->gitEnvironment(), this);
    connect(m_pushModel, &PushModel::atLeastOneRemoteChanged, this, &RemoteWorkflow::suggestFetchChanged);
    m_suggestTimer.setSingleShot(true);
    m_suggestTimer.setInterval(kSuggestFetchInterval);
    connect(&m_suggestTimer, &QTimer::timeout, this, &RemoteWorkflow::suggestFetchTimeout);
    // A suggestion round that was postponed because the push model was reading runs as soon as
    // that reading ends. The flag is cleared first, so the round runs only once.
    connect(m_pushModel, &PushModel::readingChanged, this, [this] {
        if (m_roundAfterReading && !m_pushModel->reading()) {
            m_roundAfterReading = false;
            suggestFetchTimeout();
        }
    });
    // The first suggestion round comes one interval after construction.
    m_suggestTimer.start();
    // haveThingsTodo reads all three states, so each of these signals also announces
    // haveThingsTodoChanged.
    for (auto signal : {&RemoteWorkflow::suggestFetchChanged, &RemoteWorkflow::mergingChanged,
                        &RemoteWorkflow::pushMakesSenseChanged})
        connect(this, signal, this, &RemoteWorkflow::haveThingsTodoChanged);
}

RemoteWorkflow::~RemoteWorkflow() = default;

// Connects to the host's models. A model that does not exist yet is skipped, so nothing is
// connected for it.
void RemoteWorkflow::attachModels()
{
    for (DiffModel *model : {m_host->diffModel(), m_host->stagingDiffModel()}) {
        if (model)
            connect(model, &DiffModel::hasDiffChanged, this, &RemoteWorkflow::haveThingsTodoChanged);
    }
    if (LogModel *log = m_host->logModel())
        connect(log, &LogModel::canUpdateChanged, this, &RemoteWorkflow::haveThingsTodoChanged);
    if (RepositoryModel *repositories = m_host->repositoryModel()) {
        // Selecting a repository recomputes the fetch suggestion. An invalid index, meaning no
        // selection, clears it.
        connect(repositories, &RepositoryModel::selectionChanged, this,
                [this](const QModelIndex &index) { selectionChanged(index.isValid()); });
    }
}

// Each Git made here is parented to this workflow and sends its output to the host terminal.
// Callers either delete it with deleteLater or reparent it to an action.
Git *RemoteWorkflow::newGit()
{
    auto *git = new Git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()), this);
    connect(git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
    return git;
}

// Returns empty when there is no repository path. Callers treat an empty name as having no branch
// to update, push or compare.
QByteArray RemoteWorkflow::currentBranch() const
{
    const QString path = m_host->repositoryPath();
    return path.isEmpty() ? QByteArray() : RepositoryModel::headBranchName(path);
}

// ---- state ------------------------------------------------------------------------

bool RemoteWorkflow::hasStash() const
{
    // Asks git on every call through a temporary Git and caches nothing. hasStashChanged, emitted
    // after each stash run, tells listeners to ask again.
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return false;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    return git.haveStash();
}

bool RemoteWorkflow::haveThingsTodo() const
{
    DiffModel *diff = m_host->diffModel();
    DiffModel *staged = m_host->stagingDiffModel();
    LogModel *log = m_host->logModel();
    // Without a log model the update state is UpdateStateUnknown, which matches none of the states
    // tested below.
    const int canUpdate = log ? int(log->canUpdate()) : int(LogModel::UpdateStateUnknown);
    const bool diverged = canUpdate == LogModel::UpdateStateHasDiverged;
    // A merge in progress counts as uncommitted work even when both diffs are empty.
    const bool uncommitted = (diff && diff->hasDiff()) || (staged && staged->hasDiff()) || m_merging;
    // A diverged history suggests a merge on a stable branch of a branch workflow, and on any
    // branch in WorkflowDoviraVaz.
    const bool mergeSuggested = diverged
        && ((branchWorkflow(m_workflowType) && m_onStableBranch) || m_workflowType == Git::WorkflowDoviraVaz);
    // In a branch workflow, divergence on a non-stable branch suggests a push instead. For
    // example, GitFlow on a topic branch that has diverged makes pushSuggested true even when
    // m_pushMakesSense is false.
    const bool pushSuggested = m_pushMakesSense || (diverged && branchWorkflow(m_workflowType) && !m_onStableBranch);
    return uncommitted || m_suggestFetch || canUpdate == LogModel::UpdateStateCanUpdate || mergeSuggested
        || pushSuggested;
}

void RemoteWorkflow::setSuggestFetch(bool value)
{
    // Emits only on a real change, so setting the same value again raises no suggestFetchChanged
    // and no haveThingsTodoChanged.
    if (m_suggestFetch == value)
        return;
    m_suggestFetch = value;
    emit suggestFetchChanged();
}

void RemoteWorkflow::setPushMakesSense(bool value)
{
    if (m_pushMakesSense == value)
        return;
    m_pushMakesSense = value;
    emit pushMakesSenseChanged();
}

// Restarting applies the new interval at once and counts from now. It also schedules a round after
// the timer had stopped.
void RemoteWorkflow::setSuggestFetchInterval(int milliseconds)
{
    m_suggestTimer.setInterval(milliseconds);
    m_suggestTimer.start();
}

// With no remote there is nothing to fetch from: no fetch is ever due.
bool RemoteWorkflow::anyRemoteConfigured()
{
    const QString path = m_host->repositoryPath();
    // A submodule not checked out yet has no git database to read.
    if (path.isEmpty() || !QFileInfo::exists(path + QStringLiteral("/.git")))
        return false;
    // Reads the remote names from git on each call. Any remote counts, even one that was never
    // fetched.
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    return !git.remoteNames().isEmpty();
}

void RemoteWorkflow::selectionChanged(bool valid)
{
    setSuggestFetch(valid && anyRemoteConfigured());
}

// A completed fetch clears the suggestion and waits the full interval before the next round.
void RemoteWorkflow::fetchedNow()
{
    setSuggestFetch(false);
    m_suggestTimer.start();
}

// Returns at once without a repository path, leaving the cached states of the previous repository
// untouched.
void RemoteWorkflow::repositoryLoadStarted()
{
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    // haveThingsTodo uses the cached workflow type and stable-branch flag and reads no git for
    // them itself.
    m_workflowType = int(git.workFlow());
    const QByteArray branch = currentBranch();
    m_onStableBranch = !branch.isEmpty() && git.isStableBranch(branch);
    bool automatic = false;
    // A missing or unreadable lorvane.automaticFetch setting counts as off. automaticFetchChanged
    // fires only when the value differs from the one cached.
    if (!git.getConfigBool("lorvane.automaticFetch", &automatic))
        automatic = false;
    if (automatic != m_automaticFetch) {
        m_automaticFetch = automatic;
        emit automaticFetchChanged();
    }
    checkMergingChanged();
    readIfPushMakesSense();
    // The prepared merge message fills the form only when both title and body are empty, so text
    // the user typed survives a reload.
    if (m_merging && m_host->commitTitle().isEmpty() && m_host->commitBody().isEmpty())
        loadMergeMessage();
    // The merge view's lists cost a walk of the history: read while it shows, else when it opens.
    m_branchListsStale = true;
    if (m_mergeViewShown)
        readBranchLists();
    // Emitted unconditionally, because m_workflowType and m_onStableBranch can change above
    // without signals of their own.
    emit haveThingsTodoChanged();
}

// Merging counts as false without a repository path. mergingChanged fires only on a change.
void RemoteWorkflow::checkMergingChanged()
{
    const QString path = m_host->repositoryPath();
    bool merging = false;
    if (!path.isEmpty()) {
        Git git(m_host->gitEnvironment(), QFile::encodeName(path));
        merging = git.mergeInProgress();
    }
    if (merging == m_merging)
        return;
    m_merging = merging;
    emit mergingChanged();
}

// Overwrites the form's title and body with git's prepared merge message, after splitMessage has
// dropped comment lines and blank edges.
void RemoteWorkflow::loadMergeMessage()
{
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    QString title;
    QString body;
    splitMessage(git.readMergeMessage(), &title, &body);
    m_host->setCommitTitle(title);
    m_host->setCommitBody(body);
}

// Decides whether the current branch has commits that a remote lacks, and refreshes the push
// model's remote list along the way.
void RemoteWorkflow::readIfPushMakesSense()
{
    const QString path = m_host->repositoryPath();
    const QByteArray branch = currentBranch();
    // With no repository or no branch, there is nothing to push.
    if (path.isEmpty() || branch.isEmpty()) {
        setPushMakesSense(false);
        return;
    }
    // Every load comes here: git lists the configuration only when it may have changed.
    m_pushModel->refreshRemotesList(path, branch);
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    const QByteArray head = git.ref2Oid("refs/heads/" + branch);
    QByteArray configured;
    QByteArrayList compared;
    // When branch.<name>.remote is set, only its remote-tracking branch is compared. If that name
    // comes back empty, the check falls through to every remote.
    if (git.getConfig("branch." + branch + ".remote", &configured)) {
        m_upstream = QString::fromUtf8(git.remoteTrackingBranch(branch));
        if (!m_upstream.isEmpty())
            compared << m_upstream.toUtf8();
    } else {
        m_upstream.clear();
    }
    // Without an upstream, each remote must already hold a remote-tracking ref for the branch. The
    // first remote that lacks one makes a push sensible at once.
    if (compared.isEmpty()) {
        for (const QByteArray &remote : git.remoteNames()) {
            QByteArray tracking;
            if (!git.localRemoteBranch(remote, "refs/heads/" + branch, &tracking) || !git.isRemoteBranch(tracking)) {
                // Ask nothing more: this remote has never seen the branch.
                setPushMakesSense(true);
                return;
            }
            compared << tracking;
        }
    }
    bool sense = false;
    // Ids that cannot be resolved are skipped. If any one compared ref differs from the local head
    // and isFastForwardSHA1(remoteId, head, true) rejects it, a push makes sense. If all refs
    // equal the head, it does not.
    for (const QByteArray &tracking : qAsConst(compared)) {
        const QByteArray remoteId = git.ref2Oid(tracking);
        if (head.isEmpty() || remoteId.isEmpty())
            continue;
        if (remoteId != head && !git.isFastForwardSHA1(remoteId, head, true))
            sense = true;
    }
    setPushMakesSense(sense);
}

// ---- branch lists for the merge view ---------------------------------------------------

void RemoteWorkflow::setMergeViewShown(bool shown)
{
    // Showing the view reads lists that a load marked stale. Hiding it only records the state, so
    // later loads skip the history walk.
    m_mergeViewShown = shown;
    if (shown && m_branchListsStale)
        readBranchLists();
}

void RemoteWorkflow::readBranchLists()
{
    // Only one ref read runs at a time. A request made during a read is dropped, but
    // m_branchListsStale stays as a load set it, so the view reads again when it is next shown.
    if (m_refsExecutor)
        return;
    // Cleared before the reads start: the readers fill these lists in place through the pointers
    // passed to readRefs.
    m_branchListsStale = false;
    m_refs.clear();
    m_unmergedRefs.clear();
    // All branches for the stable list; git itself finds those HEAD does not contain, in one
    // walk, where asking per branch would walk the history once for every branch.
    readRefs(&m_refs, ReadRefs::arguments(), [this] {
        const QString path = m_host->repositoryPath();
        // Without a valid HEAD there is nothing to compare against. Only the stable list gets
        // built, and the mergeable list stays empty.
        const bool headValid = !path.isEmpty() && Git(m_host->gitEnvironment(), QFile::encodeName(path)).headIsValid();
        if (!headValid) {
            branchListsRead();
            return;
        }
        readRefs(&m_unmergedRefs,
                 ReadRefs::arguments() << QStringLiteral("--no-merged=HEAD") << QStringLiteral("refs/heads")
                                       << QStringLiteral("refs/remotes"),
                 [this] { branchListsRead(); });
    });
}

// Runs git with the given arguments in the background while the reader collects refs into *refs,
// then runs `then` after the reader finishes. m_refsExecutor marks the read as running until then.
void RemoteWorkflow::readRefs(QList<ReadRefs::Ref> *refs, const QStringList &arguments, std::function<void()> then)
{
    auto *reader = new ReadRefs(refs, this);
    auto *executor = new GitExecutor(m_host->gitEnvironment(), arguments, reader, this);
    executor->setBackground(true);
    m_refsExecutor = executor;
    connect(reader, qOverload<>(&ReadRefs::finished), this, [this, reader, executor, then] {
        reader->deleteLater();
        executor->deleteLater();
        m_refsExecutor = nullptr;
        then();
    });
    // When git cannot start, `then` never runs, so the later read and branchListsRead are skipped
    // and the published lists keep their previous values.
    if (!executor->start(m_host->repositoryPath())) {
        qCritical("RemoteWorkflow::readBranchLists(): failed to start git for-each-ref");
        reader->deleteLater();
        executor->deleteLater();
        m_refsExecutor = nullptr;
    }
}

void RemoteWorkflow::branchListsRead()
{
    QVariantList mergeable;
    QStringList stable;
    if (!m_host->repositoryPath().isEmpty()) {
        Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
        const QByteArray branch = currentBranch();
        for (const ReadRefs::Ref &ref : qAsConst(m_refs)) {
            // The stable list takes every local or remote branch that isStableBranch accepts,
            // except symbolic refs ending in "/HEAD", such as a remote's HEAD.
            if ((ref.type == ReadRefs::RefRemoteBranch || ref.type == ReadRefs::RefLocalBranch)
                && !ref.name.endsWith("/HEAD") && git.isStableBranch(ref.name))
                stable << QString::fromUtf8(ref.name);
        }
        for (const ReadRefs::Ref &ref : qAsConst(m_unmergedRefs)) {
            const bool remote = ref.type == ReadRefs::RefRemoteBranch;
            if ((!remote && ref.type != ReadRefs::RefLocalBranch) || ref.name.endsWith("/HEAD"))
                continue;
            // The checked-out local branch is never offered for a merge into itself, while its
            // remote-tracking counterpart can be.
            if (!remote && ref.name == branch)
                continue;
            QVariantMap entry;
            entry.insert(QStringLiteral("name"), QString::fromUtf8(ref.name));
            entry.insert(QStringLiteral("isRemote"), remote);
            mergeable << entry;
        }
    }
    // Signals fire only when a list actually changed, so reading the same refs again stays quiet.
    if (mergeable != m_mergeableBranches) {
        m_mergeableBranches = mergeable;
        emit mergeableBranchesChanged();
    }
    if (stable != m_stableBranchNames) {
        m_stableBranchNames = stable;
        emit stableBranchNamesChanged();
    }
}

// ---- update -------------------------------------------------------------------------

void RemoteWorkflow::onStartUpdate()
{
    showViewFetching(WorkflowHost::ViewUpdate);
}

// Clears any status error, shows the view, and may start a fetch, but never a second one.
void RemoteWorkflow::showViewFetching(WorkflowHost::View view)
{
    m_host->clearStatusLineError();
    m_host->showView(view);
    // Views that compare with the remotes start a due fetch when the user allows it.
    if (m_automaticFetch && m_suggestFetch && m_pushModel->atLeastOneRemote() && !fetching())
        startFetch();
}

void RemoteWorkflow::onPressedUpdate()
{
    m_host->clearStatusLineError();
    // Only one update runs at a time. m_update is cleared again in onUpdateFinished or when
    // trackingBranch fails.
    if (m_update)
        return;
    const QByteArray branch = currentBranch();
    Git probe(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    QByteArray remote;
    QByteArray merge;
    QByteArray configured;
    // branch.<name>.remote must be configured. Only its presence is checked here, while
    // trackingBranch below supplies the remote and merge ref passed to startUpdate.
    if (branch.isEmpty() || !probe.getConfig("branch." + branch + ".remote", &configured)) {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Can not update: No remote branch found"));
        return;
    }
    m_update = newGit();
    if (!m_update->trackingBranch(branch, &remote, &merge)) {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Update failed. (See logfile for details)"));
        qInfo("Error: Can not update with branchname: '%s' no tracking branch", branch.constData());
        m_update->deleteLater();
        m_update = nullptr;
        return;
    }
    // The screen is stored so that onUpdateFinished can delete it explicitly.
    m_updateScreen = m_host->waitingScreen(this, kWaitingDelay, QStringLiteral("Updating your local branch ..."));
    connect(m_update, &Git::finishedUpdate, this, &RemoteWorkflow::onUpdateFinished);
    // Connected after onUpdateFinished, and Qt calls slots in connection order, so the result is
    // handled before the host hears that the action ended.
    connect(m_update, &Git::finishedUpdate, this, [this] { m_host->determinedActionFinished(); });
    m_host->determinedActionStarted();
    m_update->startUpdate(QString::fromUtf8(remote), QString::fromUtf8(merge));
}

void RemoteWorkflow::onUpdateFinished(bool ok)
{
    if (!m_update) {
        qCritical("AppState::onUpdateFinished(): fatal error no update to finish");
        return;
    }
    m_host->terminalOutFinish();
    // m_update is cleared first so a new update can start. The old Git is deleted only later,
    // after its error and log have been read.
    Git *update = m_update;
    m_update = nullptr;
    delete m_updateScreen;
    m_updateScreen = nullptr;
    if (ok) {
        m_host->setStatusLineTimeout(QStringLiteral("Update finished."), false, 3000);
        // keepStatus leaves "Update finished." on the status line through the reload.
        m_host->reloadRepository(keepStatus, true);
        emit branchUpdated();
    } else {
        const QString error = QString::fromUtf8(update->lastError());
        qInfo("AppState::onUpdateFinished(): Failed with following error: '%s'", qUtf8Printable(error));
        m_host->messageBox(QStringLiteral("Updating failed"),
                           error + QStringLiteral("\n\n") + QString::fromUtf8(update->outputLog()));
    }
    update->deleteLater();
}

// ---- fetch --------------------------------------------------------------------------

Git *RemoteWorkflow::startFetchWith(std::function<void(bool aborted, bool ok)> finish)
{
    // A fetch that is already queued or running is reused: its Git is returned, and the new finish
    // callback is never called.
    if (m_fetchAction)
        return m_fetchAction->git();
    Git *git = newGit();
    auto *action = new ActionFetch(git, this);
    // The Git is owned by the action, so it goes away together with the action.
    git->setParent(action);
    m_fetchAction = action;
    connect(git, &Git::finishedFetch, this, [this, git, finish](bool ok) {
        // Done fetching, though the action is deleted only later.
        m_fetchAction = nullptr;
        emit fetchingChanged();
        m_host->terminalOutFinish();
        // A failure counts as an abort only when git reports the fetch as aborted. An aborted
        // fetch shows a status line, and any other failure shows a box with git's error and log.
        const bool aborted = !ok && git->fetchAborted();
        if (aborted) {
            m_host->setStatusLine(QStringLiteral("Fetch aborted."));
        } else if (!ok) {
            m_host->messageBox(QString::fromUtf8(git->lastError()), QString::fromUtf8(git->outputLog()));
        }
        if (finish)
            finish(aborted, ok);
    });
    // The action is gone when it ran, or was dropped from the queue before it could.
    connect(action, &QObject::destroyed, this, &RemoteWorkflow::fetchingChanged);
    // Emitted once the action is stored and before it is posted, so the pending fetch is visible
    // while it waits in the queue.
    emit fetchingChanged();
    m_host->postActiveAction(action);
    return git;
}

// The fetch the user starts: on success it reports on the status line, unlike the quiet automatic
// round in suggestFetchTimeout.
Git *RemoteWorkflow::startFetch()
{
    return startFetchWith([this](bool aborted, bool ok) { defaultFetchFinish(aborted, ok, false); });
}

void RemoteWorkflow::cancelFetch()
{
    // Does nothing when no fetch action is pending.
    if (m_fetchAction)
        m_fetchAction->abort();
}

void RemoteWorkflow::defaultFetchFinish(bool aborted, bool ok, bool quiet)
{
    // An aborted fetch reloads nothing and leaves the suggestion and the timer as they were.
    if (aborted)
        return;
    // Only success clears the suggestion and restarts the timer, so after a failure the suggestion
    // stays on, yet the repository is still reloaded.
    if (ok) {
        if (!quiet)
            m_host->setStatusLineTimeout(QStringLiteral("Finished fetching new changes..."), false, 3000);
        fetchedNow();
    }
    // Refs of the remotes that answered may have moved even when another one failed.
    m_host->reloadRepository(keepStatus);
}

void RemoteWorkflow::suggestFetchTimeout()
{
    // The single-shot timer is not restarted here. Only a successful fetch or a new interval
    // schedules the next round.
    if (m_host->repositoryPath().isEmpty())
        return;
    setSuggestFetch(anyRemoteConfigured());
    // Stops without a suggestion, with automatic fetching off, or while a fetch is pending. The
    // suggestion itself was still recomputed above.
    if (!m_suggestFetch || !m_automaticFetch || fetching())
        return;
    if (m_pushModel->reading()) {
        // The remote list is being read again after a load: this round waits for it.
        m_roundAfterReading = true;
        return;
    }
    // The push model must also list a remote. For example, git may report remotes while the push
    // model lists none, and then no fetch starts.
    if (!m_pushModel->atLeastOneRemote())
        return;
    startFetchWith([this](bool aborted, bool ok) { defaultFetchFinish(aborted, ok, true); });
}

// Stores the choice in the repository's git config. On failure the cached value stays, but
// automaticFetchChanged fires either way, so listeners read back the value that is in effect.
void RemoteWorkflow::configureAutomaticFetch(bool automaticFetch)
{
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    if (!git.setConfigBool(QStringLiteral("lorvane.automaticFetch"), automaticFetch))
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to set automatic fetch config"));
    else
        m_automaticFetch = automaticFetch;
    emit automaticFetchChanged();
}

// ---- merge --------------------------------------------------------------------------

void RemoteWorkflow::onStartMerge()
{
    showViewFetching(WorkflowHost::ViewMerge);
}

void RemoteWorkflow::onPressedMerge(const QString &branchName, bool isRemote)
{
    m_host->clearStatusLineError();
    // Merge and merge abort share m_merge, so only one of them runs at a time.
    if (m_merge)
        return;
    qDebug("Merging %s", qUtf8Printable(branchName));
    // The branch name and the remote flag are kept for onFinishMerge, which uses them to decide
    // whether to offer deleting the branch.
    m_mergeBranch = branchName;
    m_mergeIsRemote = isRemote;
    m_merge = newGit();
    connect(m_merge, &Git::finishedMerge, this, &RemoteWorkflow::onFinishMerge);
    connect(m_merge, &Git::finishedMerge, this, [this] { m_host->determinedActionFinished(); });
    m_host->determinedActionStarted();
    m_host->waitingScreen(m_merge, kWaitingDelay, QStringLiteral("Merging ..."));
    m_merge->startMerge(branchName);
}

void RemoteWorkflow::onFinishMerge(bool ok)
{
    m_host->terminalOutFinish();
    if (!m_merge) {
        qCritical("AppState::onFinishMerge(): fatal error no merge to finish");
        return;
    }
    Git *merge = m_merge;
    m_merge = nullptr;
    const QString branch = m_mergeBranch;
    if (ok) {
        // The status line naming the branch is set by the reload callback, so it appears after the
        // reload.
        m_host->reloadRepository(
            [this, branch] { m_host->setStatusLine(QStringLiteral("Finished merge of branch '") + branch + "'"); },
            true);
        Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
        const QByteArray current = currentBranch();
        // Deletion is offered only when a local branch that isStableBranch rejects has been merged
        // into a stable current branch in a branch workflow. A remote branch is never offered.
        if (branchWorkflow(int(git.workFlow())) && !current.isEmpty() && git.isStableBranch(current)
            && !git.isStableBranch(branch.toUtf8()) && !m_mergeIsRemote) {
            m_host->questionBoxGuide(
                QStringLiteral("Sure?"),
                QStringLiteral("Merge successful\nDo you want to remove the branch '%1' ?").arg(branch), true, false,
                [this, branch](bool yes) {
                    if (!yes)
                        return;
                    Git *git = newGit();
                    if (git->deleteBranch(branch, false))
                        m_host->setStatusLineTimeout(QStringLiteral("Deleted branch '%1'").arg(branch), false, 3000);
                    else
                        m_host->messageBox(QStringLiteral("Failed to delete branch: %1").arg(branch),
                                           QString::fromUtf8(git->lastError()));
                    m_host->terminalOutFinish();
                    git->deleteLater();
                    m_host->reloadRepository(keepStatus);
                });
        }
        // Queued behind any pending actions: the push view opens next, and onStartPush(false)
        // keeps the status line as it is.
        m_host->postActiveAction([this] {
            onStartPush(false);
            return int(UserAction::ResultSuccess);
        });
    } else {
        // A failed merge refills the form from git's prepared merge message, overwriting what it
        // held, then queues the commit view.
        loadMergeMessage();
        m_host->messageBox(QString::fromUtf8(merge->lastError()), QString::fromUtf8(merge->outputLog()));
        m_host->reloadRepository(keepStatus, true);
        m_host->postActiveAction([this] {
            m_host->showView(WorkflowHost::ViewCommit);
            return int(UserAction::ResultSuccess);
        });
    }
    merge->deleteLater();
}

void RemoteWorkflow::abortMerge()
{
    // Refused while any merge or abort holds m_merge.
    if (m_merge)
        return;
    m_merge = newGit();
    QPointer<QObject> screen = m_host->waitingScreen(m_merge, kWaitingDelay, QStringLiteral("Aborting merge..."));
    // The abort also reports its end through finishedMerge. The waiting screen is deleted first,
    // then m_merge is released.
    connect(m_merge, &Git::finishedMerge, this, [this, screen](bool ok) {
        delete screen;
        Git *merge = m_merge;
        m_merge = nullptr;
        if (ok)
            m_host->setStatusLineTimeout(QStringLiteral("Merge aborted."), false, 3000);
        else if (merge)
            m_host->messageBox(QStringLiteral("Error aborting merge"), QString::fromUtf8(merge->outputLog()));
        m_host->terminalOutFinish();
        // The form is emptied whatever the result, discarding the merge message loaded earlier.
        m_host->setCommitTitle(QString());
        m_host->setCommitBody(QString());
        if (merge)
            merge->deleteLater();
        m_host->reloadRepository(keepStatus, true);
        m_host->determinedActionFinished();
    });
    m_host->determinedActionStarted();
    m_merge->abortMerge();
}

// ---- push ---------------------------------------------------------------------------

void RemoteWorkflow::onStartPush(bool cleanup)
{
    // When cleanup is false, as after a merge, the current status line error stays. The remote
    // list is read again for the current branch.
    if (cleanup)
        m_host->clearStatusLineError();
    m_host->showView(WorkflowHost::ViewPush);
    const QString path = m_host->repositoryPath();
    if (!path.isEmpty())
        m_pushModel->getRemotesList(path, currentBranch());
}

// Builds one entry per selected remote: the id of its remote-tracking ref as known locally, later
// used as a lease, and whether the push needs force.
QList<RemoteWorkflow::ForceCheck> RemoteWorkflow::checkPushTargets(const QByteArray &branch)
{
    QList<ForceCheck> checks;
    QList<PushModel::Remote> targets;
    m_pushModel->selectedRemotes(&targets);
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    const QByteArray local = git.ref2Oid("refs/heads/" + branch);
    for (const PushModel::Remote &target : qAsConst(targets)) {
        ForceCheck check;
        check.remote = target.name;
        QByteArray tracking;
        // A remote that never saw the branch has nothing there to overwrite.
        if (git.localRemoteBranch(target.name, "refs/heads/" + branch, &tracking) && git.isRemoteBranch(tracking)) {
            // Remotes without a remote-tracking ref still get an entry, with an empty
            // knownRemoteId and needsForce false.
            check.knownRemoteId = git.ref2Oid(tracking);
            // A missing local or remote id never needs force, and neither do equal ids. Otherwise
            // isFastForwardSHA1(local, knownRemoteId, true) decides.
            check.needsForce = !local.isEmpty() && !check.knownRemoteId.isEmpty() && local != check.knownRemoteId
                && !git.isFastForwardSHA1(local, check.knownRemoteId, true);
        }
        checks << check;
    }
    return checks;
}

void RemoteWorkflow::onPressedPush(bool answered, bool force)
{
    Q_UNUSED(answered)
    const QByteArray branch = currentBranch();
    if (branch.isEmpty()) {
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Can not push! HEAD is not on a branch. Please create a branch first."));
        return;
    }
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    const int workflow = int(git.workFlow());
    const QList<ForceCheck> checks = checkPushTargets(branch);
    bool needsForce = false;
    // needsForce is true as soon as any one selected remote needs it.
    for (const ForceCheck &check : checks)
        needsForce = needsForce || check.needsForce;
    // For example: GitFlow, a topic branch, one remote that needs force, and force false lead to
    // the question. Answering no starts the push without force.
    if (branchWorkflow(workflow) && !git.isStableBranch(branch) && needsForce && !force) {
        // Overwriting is never suggested: the user decides, and the push that follows keeps
        // whatever reached the remote after the commits checked here.
        m_host->questionBoxGuide(
            QStringLiteral("Overwrite remote branch?"),
            QStringLiteral("We detected that there is a remote branch which needs to be overwritten. Do you want to "
                           "do that?\n\n(This should normally be ok)"),
            false, false, [this, checks](bool yes) { startPush(yes, checks); });
        return;
    }
    startPush(force, checks);
}

void RemoteWorkflow::startPush(bool force, const QList<ForceCheck> &leases)
{
    const QByteArray branch = currentBranch();
    auto *action = new ActionPush(m_host, m_pushModel, branch, this);
    connect(action, &ActionPush::output, this, [this](const QString &text) { m_host->terminalOut(text); });
    connect(action, &UserAction::finished, this, [this] { m_host->terminalOutFinish(); });
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    // In a branch workflow, a successful push of a stable branch emits stableBranchPushed with
    // every remote that had a check entry.
    if (branchWorkflow(int(git.workFlow())) && git.isStableBranch(branch)) {
        QSet<QByteArray> remotes;
        for (const ForceCheck &check : leases)
            remotes.insert(check.remote);
        connect(action, &UserAction::finished, this, [this, action, remotes] {
            if (action->result() == UserAction::ResultSuccess)
                emit stableBranchPushed(remotes);
        });
    }
    action->setForce(force);
    // Every checked remote gets a lease at the id seen locally. That id is empty for a remote that
    // never had the branch.
    for (const ForceCheck &check : leases)
        action->setLease(check.remote, check.knownRemoteId);
    action->setSetUpstream(m_pushModel->setUpstream());
    action->setFollowTags(m_pushModel->includeTags());
    // Also when the push never runs because the action queued before it failed.
    connect(action, &QObject::destroyed, this, [this] { m_host->determinedActionFinished(); });
    m_host->determinedActionStarted();
    m_host->postActiveAction(action);
    // The reload is requested right after posting, not when the push ends.
    m_host->reloadRepository(keepStatus, true);
}

// ---- stash --------------------------------------------------------------------------

void RemoteWorkflow::runStash(Stash kind)
{
    struct Texts
    {
        const char *start;
        const char *waiting;
        const char *success;
        const char *failure;
    };
    // Rows are picked with int(kind), so row n serves the Stash value n.
    static const Texts texts[] = {
        {"Saving stash...", "Saving stash...", "Saved stash", "Failed to save stash."},
        {"Popping stash...", "Popping stash...", "Popped stash", "Failed to pop stash."},
        {"Clearing all stashes...", "Clearing stashes...", "Cleared all stashes", "Failed to clear stash."},
    };
    const Texts &text = texts[int(kind)];
    // Stash operations run only when no active action is running. A refused request is only
    // logged.
    if (m_host->hasActiveAction()) {
        qInfo("RemoteWorkflow: '%s' refused while another action runs", text.start);
        return;
    }
    Git *git = newGit();
    auto *action = new ActionGit(git, this);
    git->setParent(action);
    // The action is started at once instead of queued, and it owns the Git.
    m_host->startActiveAction(action);
    m_host->setStatusLine(QString::fromUtf8(text.start));
    QPointer<QObject> screen = m_host->waitingScreen(action, kWaitingDelay, QString::fromUtf8(text.waiting));
    // The shared completion for all three kinds: a status line or an error box, then the action's
    // result, a reload and hasStashChanged.
    auto done = [this, action, git, text, screen](bool ok) {
        delete screen; // before the result, which it would replace with "Ready." when it closes
        if (ok)
            m_host->setStatusLineTimeout(QString::fromUtf8(text.success), false, 3000);
        else
            m_host->messageBox(QString::fromUtf8(text.failure), QString::fromUtf8(git->outputLog()));
        action->onFinished(ok);
        m_host->reloadRepository(keepStatus);
        m_host->terminalOutFinish();
        emit hasStashChanged();
    };
    switch (kind) {
    case Stash::Save: git->stash(done); break;
    case Stash::Pop: git->stashPop(done); break;
    case Stash::Clear: git->stashClear(done); break;
    }
}

void RemoteWorkflow::saveStash() { runStash(Stash::Save); }
void RemoteWorkflow::popStash() { runStash(Stash::Pop); }
void RemoteWorkflow::clearStash() { runStash(Stash::Clear); }

// ---- submodules ---------------------------------------------------------------------

void RemoteWorkflow::startInitSubmodule(const QString &path)
{
    // git initialises a submodule from the repository that holds it.
    RepositoryModel *model = m_host->repositoryModel();
    // The superproject is the parent of the selected node. Without a selection, or for a top-level
    // node, nothing runs.
    const RepositoryModel::Node *node = model ? model->selectedNode() : nullptr;
    const QString superProject = node && node->parent ? node->parent->repository.path() : QString();
    if (superProject.isEmpty()) {
        m_host->messageBox(QStringLiteral("Error initialising submodule '%1'").arg(path),
                           QStringLiteral("The repository that holds it is not known."));
        return;
    }
    // Not made with newGit, because this Git works in the superproject instead of the open
    // repository path.
    auto *git = new Git(m_host->gitEnvironment(), QFile::encodeName(superProject), this);
    connect(git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
    QPointer<QObject> screen =
        m_host->waitingScreen(git, kWaitingDelay, QStringLiteral("Initialising Submodule '%1'...").arg(path));
    connect(git, &Git::finishedInitSubmodule, this, [this, git, path, screen](bool ok) {
        delete screen;
        if (ok)
            m_host->setStatusLineTimeout(QStringLiteral("Initialised submodule '%1'").arg(path), false, 3000);
        else
            m_host->messageBox(QStringLiteral("Error initialising submodule '%1'").arg(path),
                               QString::fromUtf8(git->outputLog()));
        m_host->terminalOutFinish();
        RepositoryModel *model = m_host->repositoryModel();
        if (model && model->repository())
            model->repository()->refreshAvailable(); // a repository now, with its own .git
        m_host->determinedActionFinished();
        git->deleteLater();
        if (ok) {
            // The submodule is a repository now: show it.
            m_host->resetMainState();
            m_host->reloadRepository(keepStatus, true);
        }
    });
    m_host->determinedActionStarted();
    // git takes the path relative to the superproject. For example, superproject /a and path
    // /a/lib/x give lib/x.
    git->startInitSubmodule(QDir(superProject).relativeFilePath(path));
}

void RemoteWorkflow::startUpdateAllSubmodules()
{
    if (m_host->hasActiveAction()) {
        qInfo("RemoteWorkflow: updating submodules refused while another action runs");
        return;
    }
    Git *git = newGit();
    auto *action = new ActionGit(git, this);
    git->setParent(action);
    m_host->startActiveAction(action);
    m_host->setStatusLine(QStringLiteral("Updating submodules..."));
    // When the action finishes, the status line returns to "Ready.". The waiting screen is tied to
    // the action.
    connect(action, &UserAction::finished, this, [this] { m_host->setStatusLine(QStringLiteral("Ready.")); });
    m_host->waitingScreen(action, kWaitingDelay, QStringLiteral("Updating submodules..."));
    // Passes an empty path list and the action's own Git instead of a new one.
    updateSubmodules(QStringList(), [this, action](bool ok) {
        action->onFinished(ok);
        m_host->reloadRepository(keepStatus);
    }, git);
}

void RemoteWorkflow::updateSubmodules(const QStringList &paths, std::function<void(bool)> done, Git *git)
{
    // With no Git passed in, a new one comes from newGit.
    if (!git)
        git = newGit();
    // A failure shows a box that names the paths. done runs with the result in both cases.
    connect(git, &Git::finishedUpdateSubmodules, this, [this, git, paths, done](bool ok) {
        if (!ok)
            m_host->messageBox(QStringLiteral("Failed to checkout submodules: '%1': %2")
                                   .arg(paths.join(QLatin1Char(' ')), QString::fromUtf8(git->lastError())),
                               QString::fromUtf8(git->outputLog()));
        m_host->terminalOutFinish();
        if (done)
            done(ok);
    });
    git->startUpdateSubmodules(paths);
}

// ---- remotes ------------------------------------------------------------------------

bool RemoteWorkflow::addNewRemote(const QString &name, const QString &address)
{
    Git *git = newGit();
    const bool ok = git->addRemote(name, address);
    m_host->terminalOutFinish();
    git->deleteLater();
    // The push model reads the remotes again, so the new remote shows up in the push view.
    m_pushModel->getRemotesList(m_host->repositoryPath(), currentBranch());
    m_suggestFetch = true;
    return ok;
}

bool RemoteWorkflow::hasRemote(const QString &name) const
{
    const QString path = m_host->repositoryPath();
    if (path.isEmpty())
        return false;
    Git git(m_host->gitEnvironment(), QFile::encodeName(path));
    return git.remoteNames().contains(name.toUtf8());
}

bool RemoteWorkflow::removeRemote(const QString &name)
{
    Git *git = newGit();
    const bool ok = git->removeRemote(name);
    m_host->terminalOutFinish();
    git->deleteLater();
    m_pushModel->getRemotesList(m_host->repositoryPath(), currentBranch());
    // The suggestion is cleared only when no remote is left.
    if (!anyRemoteConfigured())
        setSuggestFetch(false);
    return ok;
}

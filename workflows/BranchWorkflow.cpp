/*
 * Coordinates branch work for the host's repository. It keeps the branch list models, the current
 * branch's name and state, and the branch view's log and diff, and it starts checkouts,
 * cherry-picks, tags and deletions. Background commands (checkout, cherry-pick, remote delete)
 * each get their own Git wrapped in an ActionBranchCommand and posted to the host's action queue;
 * the action's drop function releases that Git if it never starts. Two BranchAnalysis scans, one
 * for open and one for merged branches, report back through handlers that first check the analysis
 * is still the current one. Tagging and local deletion run synchronously on a stack Git and then
 * reload the repository.
 */
#include "workflows/BranchWorkflow.h"

#include "git/BranchAnalysis.h"
#include "models/BranchListModel.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/Ref.h"
#include "models/RepositoryModel.h"
#include "terminal/TerminalOutput.h"
#include "workflows/ActionBranchCommand.h"
#include "workflows/WorkflowHost.h"

#include <QFile>

namespace {

// What git said about a failed command: its output without the echoed command line.
QString gitMessage(const Git *git)
{
    // outputLog() starts with the echoed command line when there is one; only the text after its
    // first newline is git's own message. If the log holds nothing but that line, lastError() is
    // used instead.
    QString text = QString::fromUtf8(git->outputLog());
    if (text.startsWith(QLatin1String("git "))) {
        const int end = text.indexOf(QLatin1Char('\n'));
        text = end < 0 ? QString() : text.mid(end + 1);
    }
    text = text.trimmed();
    return text.isEmpty() ? QString::fromUtf8(git->lastError()) : text;
}

// Ref names go to the models and Git calls as UTF-8 bytes.
QList<QByteArray> toBytes(const QStringList &list)
{
    QList<QByteArray> bytes;
    for (const QString &item : list)
        bytes.append(item.toUtf8());
    return bytes;
}

} // namespace

BranchWorkflow::BranchWorkflow(WorkflowHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    GitEnvironment *environment = host->gitEnvironment();
    RefsProvider *refs = host->refsProvider();
    // The four list models share the host's refs provider and git environment but are filled
    // differently: all branches, open branches, stable branches and version tags.
    m_branchModel = new BranchListModel(refs, environment, this);
    m_openBranchesModel = new BranchListModel(refs, environment, this);
    m_stableBranchesModel = new BranchListModel(refs, environment, this);
    m_versionTagsModel = new BranchListModel(refs, environment, this);
    m_currentBranchLogModel = new LogModel(refs, environment, this);
    m_currentBranchLogModel->setManualFetchCount(100);
    m_currentBranchDiffModel = new DiffModel(this);
}

BranchWorkflow::~BranchWorkflow()
{
    // Join the analyses before the models and libgit2 go away.
    m_openAnalysis.reset();
    m_mergedAnalysis.reset();
}

QByteArray BranchWorkflow::path() const
{
    // The repository path in the local file-name encoding, the form Git and the models are given.
    return QFile::encodeName(m_host->repositoryPath());
}

// ---- the current branch -----------------------------------------------------------------

void BranchWorkflow::checkBranchChanged()
{
    QString name;
    bool onBranch = false;
    // With no repository open, the name becomes empty and haveBranch false.
    if (!m_host->repositoryPath().isEmpty()) {
        Git git(m_host->gitEnvironment(), path());
        name = QString::fromUtf8(git.headBranch());
        // On a detached HEAD there is no branch name, so the commit id HEAD points at is used as
        // the name.
        if (name.isEmpty())
            name = QString::fromUtf8(git.ref2Oid("HEAD"));
        // An unborn branch is still a branch: HEAD is not detached.
        onBranch = git.isHeadOnBranch();
    }
    m_haveBranch = onBranch;
    if (name != m_branchName) {
        m_branchName = name;
        emit branchNameChanged();
    }
    // haveBranchChanged is emitted on every call, even when the value is unchanged;
    // branchNameChanged is emitted only on a real change.
    emit haveBranchChanged();
}

void BranchWorkflow::checkIsMergeBranchChanged()
{
    bool stable = false;
    // The branch counts as a merge branch only when Git calls the current branch stable; an empty
    // path or name leaves it false.
    if (!m_host->repositoryPath().isEmpty() && !m_branchName.isEmpty()) {
        Git git(m_host->gitEnvironment(), path());
        stable = git.isStableBranch(m_branchName.toUtf8());
    }
    if (stable != m_isMergeBranch) {
        m_isMergeBranch = stable;
        emit isMergeBranchChanged();
    }
}

void BranchWorkflow::setBranchNames(const QStringList &local, const QStringList &remote, const QStringList &tags)
{
    const QByteArray repository = path();
    // Local and remote names form one list, which feeds both the full branch model and the stable
    // filter below.
    const QList<QByteArray> all = toBytes(local + remote);
    m_branchModel->setRepositoryPath(repository);
    m_branchModel->setSortMode(BranchListModel::SortDate);
    m_branchModel->setBranchNames(all);

    QList<QByteArray> stable;
    {
        // A single Git answers every stable check, scoped so it is released as soon as the filter
        // is done.
        Git git(m_host->gitEnvironment(), repository);
        for (const QByteArray &name : all) {
            if (git.isStableBranch(name))
                stable.append(name);
        }
    }
    m_stableBranchesModel->setRepositoryPath(repository);
    m_stableBranchesModel->setSortMode(BranchListModel::SortName);
    m_stableBranchesModel->setBranchNames(stable);
    emit stableBranchesModelChanged();

    m_versionTagsModel->setRepositoryPath(repository);
    m_versionTagsModel->setSortMode(BranchListModel::SortDate);
    // Tags go into their own model, newest first by the date sort, like the full branch list.
    m_versionTagsModel->setBranchNames(toBytes(tags));

    // The branch view follows the current branch once it has been opened; before that no
    // load pays for its log.
    if (m_branchViewOpened && m_useCurrentBranch && m_branchViewRevisionRange.isEmpty())
        reloadBranchView();
}

// ---- switching, branching, tagging ------------------------------------------------------

QString BranchWorkflow::indexToBranch(const QVariant &index) const
{
    bool ok = false;
    // Accepts only a QVariant holding an integer row inside the branch model; anything else is
    // logged and yields an empty name, which callers treat as nothing to do.
    const int row = index.isValid() ? index.toInt(&ok) : -1;
    if (!ok || row < 0 || row >= m_branchModel->rowCount()) {
        qCritical("AppState::indexToBranch() got no index, can not proceed.");
        return QString();
    }
    return m_branchModel->data(m_branchModel->index(row), BranchListModel::NameRole).toString();
}

bool BranchWorkflow::refuseSecondCheckout(const char *log)
{
    // m_checkout is set by startCheckout() and cleared when the checkout finishes; a request made
    // meanwhile gets a message box and a log line.
    if (!m_checkout)
        return false;
    m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Cannot checkout while one is still running"));
    qCritical("%s", log);
    return true;
}

void BranchWorkflow::onStartBranch()
{
    m_host->clearStatusLineError();
    m_host->showView(WorkflowHost::ViewBranch);
    // Marks the view opened, so later branch list updates keep it following the current branch; an
    // explicit revision range keeps its own log instead of being reloaded.
    m_branchViewOpened = true;
    if (m_branchViewRevisionRange.isEmpty())
        reloadBranchView();
}

void BranchWorkflow::onStartSwitchBranch(const QVariant &index)
{
    if (refuseSecondCheckout("AppState::onStartSwitchBranch(): another checkout is still running"))
        return;
    const QString name = indexToBranch(index);
    if (name.isEmpty())
        return;
    qDebug("Start switch Branch: %s", qUtf8Printable(name));
    // Choosing the branch that is already checked out starts nothing.
    if (name != m_branchName)
        startCheckout(name, QString());
}

void BranchWorkflow::onStartSwitchBranchName(const QString &branchName)
{
    if (refuseSecondCheckout("AppState::onStartSwitchBranchName(): another checkout is still running"))
        return;
    // Unlike the index form, this passes the current branch through too.
    startCheckout(branchName, QString());
}

void BranchWorkflow::onStartBranchFrom(const QString &start, const QString &newBranch)
{
    if (refuseSecondCheckout("AppState::onStartBranchFrom(): another checkout is still running"))
        return;
    // The new branch's name goes first; the start point becomes the revision the branch is created
    // on.
    startCheckout(newBranch, start);
}

void BranchWorkflow::startCheckout(const QString &name, const QString &startPoint)
{
    // An empty name returns before m_checkout is set, so it blocks nothing.
    if (name.isEmpty())
        return;
    Git *git = new Git(m_host->gitEnvironment(), path(), this);
    // Set before the action is queued, so a second checkout is refused even while this one still
    // waits in the queue.
    m_checkout = git;

    QStringList options;
    QString revision = name;
    if (startPoint.isEmpty()) {
        // Example: 'origin/feature' with no local 'feature' is checked out with -t, making a
        // tracking local branch; with a local 'feature' it checks out 'feature' instead.
        // 'origin/team/x' splits at the first slash into 'team/x'.
        if (git->isRemoteBranch(name.toUtf8())) {
            // origin/x becomes the local branch x that tracks it; when x exists already,
            // switching to it is what the user wants (git would refuse to create it).
            const int slash = name.indexOf(QLatin1Char('/'));
            const QString local = slash > 0 ? name.mid(slash + 1) : QString();
            if (!local.isEmpty() && git->isLocalBranch(("refs/heads/" + local).toUtf8()))
                revision = local;
            else
                options << QStringLiteral("-t");
        }
    } else {
        // With a start point, the options become -b and the name, and the start point is the
        // revision checked out, so the branch is created there.
        options << QStringLiteral("-b") << name;
        revision = startPoint;
    }

    // The start function needs the action pointer for its waiting screen, so it is set after
    // construction, once the Git's signals are wired.
    auto *action = new ActionBranchCommand(
        nullptr,
        [guard = QPointer<Git>(git)] {
            // The checkout never started: let go of its Git, and so of the running mark.
            if (guard)
                guard->deleteLater();
        },
        this);
    WorkflowHost *host = m_host;
    // Git output is forwarded to the host's terminal output as it arrives.
    connect(git, &Git::output, this, [host](const QString &text) { host->terminalOut(text); });
    // The action ends first, so a reload from the completion is not dropped with the
    // queue behind a failed action.
    connect(git, &Git::finishedCheckout, action, &ActionBranchCommand::onFinished);
    // On success the repository is reloaded, and its completion sets the status line unless an
    // error is latched there; on failure git's message is shown. Either way the checkout mark is
    // cleared and the Git deleted later.
    connect(git, &Git::finishedCheckout, this, [this, git](bool ok) {
        m_host->terminalOutFinish();
        if (ok) {
            m_host->reloadRepository(
                [this] {
                    if (!m_host->statusLineErrorLatched())
                        m_host->setStatusLine(QStringLiteral("Finished checkout of branch '%1'").arg(m_branchName));
                },
                true);
        } else {
            m_host->messageBox(QString::fromUtf8(git->lastError()), gitMessage(git));
        }
        m_checkout = nullptr;
        git->deleteLater();
    });
    const QStringList checkoutOptions = options;
    // Runs when the queue reaches this action: the waiting screen is tied to the action, then the
    // checkout starts with the revision and options chosen above.
    action->setStartFunction([this, host, action, git, revision, checkoutOptions] {
        host->showWaitingScreen(action, QStringLiteral("Checking out..."));
        git->startCheckout(revision, QString(), checkoutOptions);
    });
    // Queued rather than started, so it runs after any action ahead of it.
    m_host->postActiveAction(action);
}

void BranchWorkflow::onStartVersionFrom(const QString &start, const QString &newVersion)
{
    qDebug("Creating tag: %s on commit %s", qUtf8Printable(newVersion), qUtf8Printable(start));
    // Tagging runs synchronously on a stack Git; its output connection lasts only as long as that
    // object.
    Git git(m_host->gitEnvironment(), path());
    WorkflowHost *host = m_host;
    connect(&git, &Git::output, this, [host](const QString &text) { host->terminalOut(text); });
    // On success the reload follows the finished terminal output; on failure the message box is
    // shown first.
    if (git.createTag(start, newVersion)) {
        m_host->terminalOutFinish();
        m_host->reloadRepository();
    } else {
        m_host->messageBox(QStringLiteral("Failed to create tag '%1'!").arg(newVersion),
                           QString::fromUtf8(git.lastError()));
        m_host->terminalOutFinish();
    }
}

// ---- cherry-pick ---------------------------------------------------------------------------

void BranchWorkflow::onStartCherryPick(const QString &commit)
{
    Git git(m_host->gitEnvironment(), path());
    // Shared by every confirmation below: the pick starts only on a yes.
    auto pick = [this, commit](bool yes) {
        if (yes)
            startCherryPick(commit);
    };
    const QString title = QStringLiteral("Sure?");
    // The checks run in order, and the first that matches asks for confirmation; when none
    // matches, the pick starts at once.
    if (git.haveConflict()) {
        m_host->questionBox(title,
                            QStringLiteral("You have unresolved conflicts, are you sure you want to cherry pick? You "
                                           "usually should resolve those first"),
                            pick);
        return;
    }
    const int state = git.operationState();
    // States from OperationApplyMailbox upward ask first, naming the operation with
    // operationStateText().
    if (state >= Git::OperationApplyMailbox) {
        m_host->questionBox(title,
                            QStringLiteral("You are currently %1, are you sure you want to cherry pick? You usually "
                                           "should finish that operation first.")
                                .arg(Git::operationStateText(state)),
                            pick);
        return;
    }
    // A detached HEAD during a rebase is expected, so it is not questioned.
    const bool rebasing = Git::isRebasing(state);
    const bool detached = !m_haveBranch;
    // Branch-based workflows also question picks onto a stable branch; other workflows question
    // only detached picks.
    switch (git.workFlow()) {
    case Git::WorkflowFeatureBranch:
    case Git::WorkflowGitFlow:
        if (!detached) {
            if (git.isStableBranch(m_branchName.toUtf8())) {
                m_host->questionBox(title,
                                    QStringLiteral("Are you sure you want to cherry pick onto a stable branch? Usually "
                                                   "you should create a branch first."),
                                    pick);
                return;
            }
        } else if (!rebasing) {
            m_host->questionBox(title,
                                QStringLiteral("Are you sure you want to cherry pick onto a detached commit? Usually "
                                               "you should create a branch first"),
                                pick);
            return;
        }
        break;
    default:
        if (detached && !rebasing) {
            m_host->questionBox(title,
                                QStringLiteral("You are in a detached checkout, are you sure you want to cherry pick?"),
                                pick);
            return;
        }
        break;
    }
    startCherryPick(commit);
}

void BranchWorkflow::startCherryPick(const QString &commit)
{
    // Same pattern as the checkout: its own Git, an action that drops it if it never starts, and a
    // finish handler that deletes it.
    Git *git = new Git(m_host->gitEnvironment(), path(), this);
    auto *action = new ActionBranchCommand(
        nullptr, [guard = QPointer<Git>(git)] { if (guard) guard->deleteLater(); }, this);
    WorkflowHost *host = m_host;
    connect(git, &Git::output, this, [host](const QString &text) { host->terminalOut(text); });
    // The action ends first, so a reload from the completion is not dropped with the
    // queue behind a failed action.
    connect(git, &Git::finishedCommand, action, &ActionBranchCommand::onFinished);
    // The repository reloads after every pick, failed or not, since a failed cherry-pick may leave
    // conflicts in the work tree.
    connect(git, &Git::finishedCommand, this, [this, git, commit](bool ok) {
        m_host->terminalOutFinish();
        if (!m_host->statusLineErrorLatched())
            m_host->setStatusLine(QStringLiteral("Ready."));
        if (!ok)
            m_host->messageBox(QStringLiteral("Failed to cherry pick %1").arg(commit), gitMessage(git));
        git->deleteLater();
        m_host->reloadRepository();
    });
    action->setStartFunction([host, action, git, commit] {
        qDebug("Cherry picking commit %s", qUtf8Printable(commit));
        if (!host->statusLineErrorLatched())
            host->setStatusLine(QStringLiteral("Cherry picking..."));
        host->showWaitingScreen(action, QStringLiteral("Cherry picking ..."));
        // Runs git cherry-pick with the given commit.
        git->startCommand({QStringLiteral("cherry-pick"), commit});
    });
    m_host->postActiveAction(action);
}

// ---- deleting -------------------------------------------------------------------------------

void BranchWorkflow::deleteBranch(const QString &branchName, const QVariant &typeVar)
{
    bool ok = false;
    // The type arrives as a QVariant from the view; anything that is not an integer is logged and
    // ignored.
    const int type = typeVar.toInt(&ok);
    if (!ok) {
        qCritical("AppState::deleteBranch(): can not get branch type for '%s'", qUtf8Printable(branchName));
        return;
    }
    if (type == Ref::LocalBranch) {
        // A local branch is deleted synchronously, so the reload right after sees the result.
        deleteLocalBranch(branchName);
        m_host->reloadRepository();
    } else if (type == Ref::RemoteBranch) {
        // This deletes the branch on the server for everybody: ask, naming both.
        const int slash = branchName.indexOf(QLatin1Char('/'));
        // Splits at the first slash: 'origin/feature/x' asks about branch 'feature/x' on 'origin'.
        // With no slash, both parts are the whole name, and startDeleteRemoteBranch() then refuses
        // it.
        const QString remote = branchName.left(slash);
        const QString branch = branchName.mid(slash + 1);
        m_host->questionBox(QStringLiteral("Delete remote branch?"),
                            QStringLiteral("Do you really want to delete the branch '%1' on the remote '%2'? "
                                           "This deletes it on the server for everybody.")
                                .arg(branch, remote),
                            [this, branchName](bool yes) {
                                if (!yes)
                                    return;
                                // The reload runs only when a delete action was queued.
                                if (startDeleteRemoteBranch(branchName.toUtf8()))
                                    m_host->reloadRepository();
                            });
    } else {
        qCritical("AppState::deleteBranch(): can not delete '%s' type: %i", qUtf8Printable(branchName), type);
    }
}

void BranchWorkflow::deleteLocalBranch(const QString &name)
{
    // The checked-out branch is refused with a log line only, no message box.
    if (name == m_branchName) {
        qCritical("AppState::deleteBranch(): can not delete currently checked out branch");
        return;
    }
    Git git(m_host->gitEnvironment(), path());
    WorkflowHost *host = m_host;
    connect(&git, &Git::output, this, [host](const QString &text) { host->terminalOut(text); });
    if (!git.deleteBranch(name, true))
        m_host->messageBox(QStringLiteral("Failed to delete branch"), QString::fromUtf8(git.lastError()));
    m_host->terminalOutFinish();
}

UserAction *BranchWorkflow::startDeleteRemoteBranch(const QByteArray &remoteBranch)
{
    // Needs both parts: 'origin/x' gives remote 'origin' and branch 'x'; '/x', 'origin/' or a name
    // without a slash return null and queue nothing.
    const int slash = remoteBranch.indexOf('/');
    const QByteArray remote = slash > 0 ? remoteBranch.left(slash) : QByteArray();
    const QByteArray branch = slash > 0 ? remoteBranch.mid(slash + 1) : QByteArray();
    if (remote.isEmpty() || branch.isEmpty()) {
        qCritical("AppState::startDeleteRemoteBranch(): Could not split: %s skipping", remoteBranch.constData());
        return nullptr;
    }
    Git *git = new Git(m_host->gitEnvironment(), path(), this);
    auto *action = new ActionBranchCommand(
        nullptr, [guard = QPointer<Git>(git)] { if (guard) guard->deleteLater(); }, this);
    WorkflowHost *host = m_host;
    connect(git, &Git::output, this, [host](const QString &text) { host->terminalOut(text); });
    // This handler neither reloads nor sets the status line, so here it is connected before the
    // action's own.
    connect(git, &Git::finishedCommand, this, [this, git, remoteBranch](bool ok) {
        m_host->terminalOutFinish();
        if (!ok) {
            m_host->messageBox(QStringLiteral("Failed to delete remote branch '%1'").arg(QString::fromUtf8(remoteBranch)),
                               gitMessage(git));
        }
        git->deleteLater();
    });
    connect(git, &Git::finishedCommand, action, &ActionBranchCommand::onFinished);
    // Pushing ':branch' deletes that branch on the remote, as in git push origin :x.
    const QStringList arguments{QStringLiteral("push"), QString::fromUtf8(remote),
                                QStringLiteral(":") + QString::fromUtf8(branch)};
    action->setStartFunction([git, arguments] { git->startCommand(arguments); });
    m_host->postActiveAction(action);
    // Returned so a caller can attach a waiting screen to the last delete it queued.
    return action;
}

// ---- merged branches ------------------------------------------------------------------------

void BranchWorkflow::handleMergedLocalBranches()
{
    // Both merged scans compare against the current branch; they differ only in the set of
    // remotes, where empty means local.
    startMergedScan(m_branchName.toUtf8(), {});
}

void BranchWorkflow::handleMergedRemoteBranches(const QSet<QByteArray> &remotes)
{
    startMergedScan(m_branchName.toUtf8(), remotes);
}

void BranchWorkflow::startMergedScan(const QByteArray &ref, const QSet<QByteArray> &remotes)
{
    // Only one merged scan runs at a time, and with no current branch nothing starts.
    if (m_mergedAnalysis || ref.isEmpty())
        return;
    m_mergedAnalysis.reset(new BranchAnalysis(m_host->gitEnvironment(), path()));
    BranchAnalysis *analysis = m_mergedAnalysis.get();
    analysis->setMerged(QByteArray(), ref, remotes);
    m_host->showWaitingScreen(analysis, QStringLiteral("Scanning for merged branches ..."));
    const bool remote = !remotes.isEmpty();
    // Results from an analysis that was replaced or reset are dropped. The current one is reset
    // before the user is asked, so a new scan can start meanwhile.
    connect(analysis, &BranchAnalysis::mergedBranchesFound, this, [this, analysis, remote](QList<QByteArray> found) {
        if (m_mergedAnalysis.get() != analysis)
            return;
        m_mergedAnalysis.reset();
        // No merged branches means no signal and no question.
        if (found.isEmpty())
            return;
        emit newMergedBranches(found);
        askDeleteMerged(found, remote);
    });
    analysis->start();
}

void BranchWorkflow::askDeleteMerged(const QList<QByteArray> &branches, bool remote)
{
    QStringList names;
    for (const QByteArray &name : branches)
        names.append(QString::fromUtf8(name));
    // Example: local branches a and b give "The following branches have been merged:" followed by
    // "a, b" and the question.
    const QString question =
        (remote ? QStringLiteral("The following remote branches have been merged:\n\n%1\n\nDo you want to delete them?")
                : QStringLiteral("The following branches have been merged:\n\n%1\n\nDo you want to delete them?"))
            .arg(names.join(QStringLiteral(", ")));
    m_host->questionBoxGuide(QStringLiteral("Delete merged branches?"), question, true, false,
                             [this, branches, remote](bool yes) {
                                 if (!yes)
                                     return;
                                 // Each remote branch becomes its own queued push; a name that
                                 // cannot be split is skipped, and the waiting screen follows the
                                 // last one queued.
                                 if (remote) {
                                     UserAction *last = nullptr;
                                     for (const QByteArray &name : branches) {
                                         if (UserAction *action = startDeleteRemoteBranch(name))
                                             last = action;
                                     }
                                     if (last)
                                         m_host->showWaitingScreen(last, QStringLiteral("Deleting branches..."));
                                     m_host->reloadRepository();
                                     return;
                                 }
                                 // Local deletions run one after another on one Git; a failure
                                 // does not stop the rest, and all failures are reported in one
                                 // box.
                                 Git git(m_host->gitEnvironment(), path());
                                 WorkflowHost *host = m_host;
                                 connect(&git, &Git::output, this,
                                         [host](const QString &text) { host->terminalOut(text); });
                                 QStringList failed;
                                 for (const QByteArray &name : branches) {
                                     if (!git.deleteBranch(QString::fromUtf8(name), false))
                                         failed.append(QString::fromUtf8(name));
                                 }
                                 m_host->terminalOutFinish();
                                 if (!failed.isEmpty()) {
                                     m_host->messageBox(QStringLiteral("Error"),
                                                        QStringLiteral("Failed to delete branches: ")
                                                            + failed.join(QStringLiteral(", ")));
                                 }
                                 m_host->reloadRepository();
                             });
}

// ---- open branches --------------------------------------------------------------------------

BranchListModel *BranchWorkflow::openBranchesModel()
{
    // Reading the model starts the open-branch analysis on demand: only while a result is wanted,
    // none is running and a repository is open.
    if (m_openBranchesWanted && !m_openAnalysis && !m_host->repositoryPath().isEmpty())
        startOpenBranches();
    return m_openBranchesModel;
}

void BranchWorkflow::cancelOpenBranches()
{
    // A running analysis reads the repository as it was: stop it and wait for its thread,
    // which holds libgit2 handles of a repository that may be going away.
    m_openAnalysis.reset();
    // Marks the result as wanted again, so the next read of the model starts a fresh analysis.
    m_openBranchesWanted = true;
    emit openBranchesReadyChanged();
    emit openBranchesModelChanged();
}

void BranchWorkflow::startOpenBranches()
{
    // The timer spaces out progress reports while branches arrive.
    m_openProgress.start();
    m_openProgressReported = false;
    // Cleared, so rows from an earlier repository or scan are not shown while this one runs.
    m_openBranchesModel->clear();
    m_openBranchesModel->setRepositoryPath(path());
    m_openAnalysis.reset(new BranchAnalysis(m_host->gitEnvironment(), path()));
    BranchAnalysis *analysis = m_openAnalysis.get();
    // Each branch found is passed on only while this analysis is still the current one.
    connect(analysis, &BranchAnalysis::newOpenBranch, this, [this, analysis](const QByteArray &branch) {
        if (m_openAnalysis.get() == analysis)
            onNewOpenBranch(branch);
    });
    connect(analysis, &BranchAnalysis::openBranchesFound, this, [this, analysis](QList<Git::OpenBranch> branches) {
        if (m_openAnalysis.get() != analysis)
            return;
        // Reset before the model is filled, so a later read may start another scan.
        m_openAnalysis.reset();
        onNewOpenBranches(branches);
    });
    analysis->start();
}

void BranchWorkflow::onNewOpenBranch(const QByteArray &)
{
    // The first second of a scan reports nothing; after that there is at most one status update
    // and model-changed signal per second.
    if (m_openProgress.elapsed() <= 1000)
        return;
    if (!m_host->statusLineErrorLatched())
        m_host->setStatusLine(QStringLiteral("Loading open branches..."));
    m_openProgressReported = true;
    emit openBranchesModelChanged();
    m_openProgress.restart();
}

void BranchWorkflow::onNewOpenBranches(const QList<Git::OpenBranch> &branches)
{
    m_openBranchesModel->setRepositoryPath(path());
    m_openBranchesModel->setBranches(branches);
    // The result is fresh, so reads of the model stop starting analyses until cancelOpenBranches()
    // asks again.
    m_openBranchesWanted = false;
    emit newOpenBranches(branches);
    emit openBranchesReadyChanged();
    emit openBranchesModelChanged();
    // The finished message appears only if progress was shown, so quick scans leave the status
    // line alone.
    if (m_openProgressReported)
        m_host->setStatusLineTimeout(QStringLiteral("Finished loading open branches."), false, 3000);
}

// ---- the branch view ------------------------------------------------------------------------

QStringList BranchWorkflow::stableBasesOf(Git &git, const QByteArray &branch)
{
    // A commit id (a detached HEAD) is no branch: it forked nowhere.
    if (!git.isLocalBranch(branch) && !git.isRemoteBranch(branch))
        return {};
    // Every branch Git calls stable, except this branch by its full ref name, becomes an upstream;
    // Git then gives the branch's bases on those upstreams.
    const QByteArray fullName = git.refResolveDWIM(branch);
    QStringList upstreams;
    git.branches(
        &upstreams,
        [&git, &fullName](const QString &name) {
            return name.toUtf8() != fullName && git.isStableBranch(Git::shortBranchName(name.toUtf8()));
        },
        Git::BranchAll);
    QStringList bases;
    git.basesForUpstreams(toBytes(upstreams), branch, &bases);
    return bases;
}

QStringList BranchWorkflow::revisionRangeForBranch(const QString &branch)
{
    // Example: for 'feature' whose only stable base is 'main', the range is 'feature' and '^main',
    // which shows only the feature's own commits. A stable branch or an empty name gives just the
    // branch.
    QStringList range{branch};
    if (branch.isEmpty() || m_host->repositoryPath().isEmpty())
        return range;
    Git git(m_host->gitEnvironment(), path());
    if (git.isStableBranch(branch.toUtf8()))
        return range;
    for (const QString &base : stableBasesOf(git, branch.toUtf8())) {
        const QString item = QLatin1Char('^') + base;
        // A base is excluded only once, even when several upstreams yield it.
        if (!range.contains(item))
            range.append(item);
    }
    return range;
}

QStringList BranchWorkflow::splitRange(const QString &text)
{
    QStringList items;
    QString item;
    bool inItem = false;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has no character to escape, so it is kept as a plain
        // character.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            item.append(text.at(++i));
            inItem = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // An empty pair of quotes still yields an empty item, because inItem is set.
            inItem = true;
        } else if (c.isSpace() && !quoted) {
            if (inItem)
                items.append(item);
            item.clear();
            inItem = false;
        } else {
            item.append(c);
            inItem = true;
        }
    }
    if (inItem)
        items.append(item);
    return items;
}

QString BranchWorkflow::joinRange(const QStringList &items)
{
    QStringList escaped;
    for (QString item : items) {
        // Backslashes are escaped first; doing it later would double the backslashes added for
        // quotes and spaces.
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        item.replace(QLatin1Char('"'), QLatin1String("\\\""));
        item.replace(QLatin1Char(' '), QLatin1String("\\ "));
        escaped.append(item);
    }
    return escaped.join(QLatin1Char(' '));
}

QString BranchWorkflow::getRevisionRangeForBranch(const QVariant &index)
{
    // An index that names no branch gives an empty text.
    const QString branch = indexToBranch(index);
    if (branch.isEmpty())
        return QString();
    return joinRange(revisionRangeForBranch(branch));
}

void BranchWorkflow::selectBranchView(const QVariant &index)
{
    bool ok = false;
    const int row = index.isValid() ? index.toInt(&ok) : -1;
    // The row is checked here, so an invalid one clears the selection without the log that
    // indexToBranch() writes.
    m_branchViewSelected = ok && row >= 0 && row < m_branchModel->rowCount() ? indexToBranch(index) : QString();
    // The diff is rebuilt for the new selection, or for the current branch when nothing is
    // selected.
    startPopulateDiffModel(m_currentBranchDiffModel);
    emit branchViewSelectedChanged();
}

void BranchWorkflow::setBranchViewRevisionRange(const QString &revRange)
{
    // Setting the same range again does nothing, so it neither reloads the log nor clears the
    // selection.
    if (revRange == m_branchViewRevisionRange)
        return;
    if (!m_branchViewSelected.isEmpty()) {
        m_branchViewSelected.clear();
        emit branchViewSelectedChanged();
    }
    m_branchViewRevisionRange = revRange;
    emit branchViewRevisionRangeChanged();
    // A typed range stops following the current branch, and the log reads its items as separate
    // revisions. An empty range returns to following and reloads.
    if (!revRange.isEmpty()) {
        m_useCurrentBranch = false;
        if (!m_host->repositoryPath().isEmpty())
            m_currentBranchLogModel->startReadRepository(path(), toBytes(splitRange(revRange)));
        startPopulateDiffModel(m_currentBranchDiffModel);
    } else {
        m_useCurrentBranch = true;
        reloadBranchView();
    }
}

void BranchWorkflow::reloadBranchView()
{
    // Nothing loads without an open repository and a current branch name.
    if (m_host->repositoryPath().isEmpty() || m_branchName.isEmpty())
        return;
    const QStringList range = revisionRangeForBranch(m_branchName);
    const QString text = joinRange(range);
    // The joined text is published as the default range only when it changes.
    if (text != m_branchViewRevisionRangeDefault) {
        m_branchViewRevisionRangeDefault = text;
        emit branchViewRevisionRangeDefaultChanged();
    }
    m_currentBranchLogModel->startReadRepository(path(), toBytes(range));
    startPopulateDiffModel(m_currentBranchDiffModel);
}

void BranchWorkflow::startPopulateDiffModel(DiffModel *model)
{
    m_currentBranchBase.clear();
    QString branch;
    Git git(m_host->gitEnvironment(), path());
    // Picks what to diff: a selected non-stable branch first, otherwise the current branch while
    // the view follows it.
    if (!m_branchViewSelected.isEmpty() && !git.isStableBranch(m_branchViewSelected.toUtf8()))
        branch = m_branchViewSelected;
    else if (m_useCurrentBranch)
        branch = m_branchName;
    // With no branch, the base is cleared; the model keeps its previous reading code and is not
    // restarted.
    if (branch.isEmpty() || m_host->repositoryPath().isEmpty()) {
        qCritical("AppState::startPopulateDiffModel(): no branch for diff");
        emit currentBranchBaseChanged();
        return;
    }
    const QStringList bases = stableBasesOf(git, branch.toUtf8());
    // Only a single stable base gives a diff, base against tip. Zero or several bases install code
    // that reports done at once without reading anything.
    if (bases.size() == 1) {
        m_currentBranchBase = bases.first();
        emit currentBranchBaseChanged();
        GitEnvironment *environment = m_host->gitEnvironment();
        const QString repository = m_host->repositoryPath();
        const QByteArray base = bases.first().toUtf8();
        const QByteArray tip = branch.toUtf8();
        // The path and both names are captured by value, so the code can run later, after the
        // workflow's fields have changed.
        model->setDiffReadingCode([environment, repository, base, tip](DiffModel *target, DiffModel::Done done) {
            startLazyReadDiff(environment, repository, base, tip, target, done);
        });
    } else {
        model->setDiffReadingCode([](DiffModel *, DiffModel::Done done) { done(true); });
        emit currentBranchBaseChanged();
    }
    model->startReadingDiff();
}

void BranchWorkflow::terminalInsert(const QString &text)
{
    RepositoryModel *repositories = m_host->repositoryModel();
    // Text goes to the terminal the repository model exposes; without one it is only logged.
    QObject *terminal = repositories ? repositories->terminal() : nullptr;
    if (!terminal) {
        qCritical("AppState::terminalInsert(): no terminal to insert into");
        return;
    }
    TerminalOutput(terminal).insert(text);
}

// AppState: the repository lifecycle (start-up decision, loads, selection, add, create,
// clone, remove), the commit form around amending, and the remembered choices.
#include "app/AppState.h"

#include "app/ActionAddOpenRepository.h"
#include "app/ActionCloneRepository.h"
#include "app/ActionLoadRepository.h"
#include "app/ActionNewRepository.h"
#include "workflows/CommitWorkflow.h"
#include "app/Settings.h"
#include "app/WaitingScreen.h"
#include "git/Git.h"
#include "git/GitExecutor.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RecursiveFileWatcher.h"
#include "models/RefsProvider.h"
#include "models/RepositoryModel.h"
#include "workflows/RemoteWorkflow.h"

#include <QFile>

void AppState::initRepositories()
{
    m_refsProvider = new RefsProvider(this, this);
    m_stagingDiffModel = new DiffModel(this);
    m_workDirDiffModel = new DiffModel(this);
    m_fileWatcher = new RecursiveFileWatcher(this);
    // The watcher reports a change half a second or more after it was made: what an operation
    // of ours wrote comes after the load that followed it, which has read it already.
    connect(m_fileWatcher, &RecursiveFileWatcher::changed, this, [this](qint64 newest) {
        m_newestTreeChange = qMax(m_newestTreeChange, newest);
        if (workingTreeChangedSinceLoad() && !m_repositoryHasChanged)
            setRepositoryHasChanged(true);
    });
    // Staging a file, discarding a change: the lists are read again after it, not the whole
    // repository, and what the operation wrote is no news.
    connect(GitOperations::instance(), &GitOperations::ended, this, [this] {
        if (!m_repositoryHasChanged)
            m_readFrom = qMax(m_readFrom, RecursiveFileWatcher::now());
    });
}

void AppState::setModels(DiffModel *diffModel, LogModel *logModel, RepositoryModel *repositoryModel)
{
    m_diffModel = diffModel;
    m_logModel = logModel;
    m_repositoryModel = repositoryModel;
    // The working-tree view shows a file open or closed as the overview does.
    if (m_diffModel)
        m_workDirDiffModel->setOpenStateProvider(m_diffModel->openStateProvider());
    if (m_repositoryModel) {
        // The watcher follows the selection, whoever changes it.
        connect(m_repositoryModel, &RepositoryModel::selectionChanged, this, &AppState::watchSelectedRepository);
    }
    m_commitWorkflow->setCommitBranchCheckBoxUserChoiceMark(Settings::branchCheckBoxUserChoice());
    m_lastFolder = Settings::lastFolder();
    m_choicesRead = true;
    m_remoteWorkflow->attachModels();
}

void AppState::watchSelectedRepository()
{
    const QString path = loadedRepositoryAvailable() ? m_repositoryModel->currentPath() : QString();
    if (path == m_watchedPath)
        return;
    if (!m_watchedPath.isEmpty())
        m_fileWatcher->removePath(m_watchedPath);
    m_watchedPath = path;
    if (!path.isEmpty())
        m_fileWatcher->addPath(path);
}

void AppState::saveRememberedChoices()
{
    if (!m_choicesRead)
        return;
    Settings::setBranchCheckBoxUserChoice(m_commitWorkflow->commitBranchCheckBoxUserChoice());
    Settings::setLastFolder(m_lastFolder);
}

// ---- the repository model's view of the selection -----------------------------------

AppState::Selection AppState::repositorySelection() const
{
    if (!m_repositoryModel || m_repositoryModel->rootCount() == 0)
        return Selection::EmptyModel;
    const Repository *repository = m_repositoryModel->repository();
    if (!repository)
        return Selection::NothingLoaded;
    return repository->available() ? Selection::Available : Selection::Unavailable;
}

// ---- plain values -------------------------------------------------------------------

void AppState::setLastFolder(const QString &folder)
{
    if (m_lastFolder == folder)
        return;
    m_lastFolder = folder;
    emit lastFolderChanged();
}

void AppState::setNote(const QString &note)
{
    m_note = note;
    emit noteChanged();
}

void AppState::setWorkflow(int workflow)
{
    m_workflow = workflow;
    emit workflowChanged();
}

void AppState::markLoadReading()
{
    m_readFrom = RecursiveFileWatcher::now();
}

void AppState::setRepositoryHasChanged(bool changed)
{
    m_repositoryHasChanged = changed;
    emit repositoryHasChangedChanged();
}

// ---- start-up and loading -----------------------------------------------------------

void AppState::startStartUp()
{
    if (m_repositoryModel && m_repositoryModel->repository())
        m_repositoryModel->repository()->refreshAvailable(); // its folder may be gone

    if (m_repositoryModel && m_repositoryModel->hasSelection() && loadedRepositoryAvailable()) {
        watchSelectedRepository();
        startLoadRepository();
        postActiveAction([this]() {
            setMainState(MainStateOverview);
            return int(UserAction::ResultSuccess);
        });
    } else {
        resetMainState();
    }
    qDebug("startStartUp()");
}

ActionLoadRepository *AppState::queuedLoad() const
{
    for (UserAction *action : m_queue) {
        if (auto *load = qobject_cast<ActionLoadRepository *>(action))
            return load;
    }
    if (auto *load = qobject_cast<ActionLoadRepository *>(m_activeAction)) {
        if (!load->started())
            return load;
    }
    return nullptr;
}

void AppState::startLoadRepository()
{
    startLoadRepository(nullptr, nullptr, false);
}

void AppState::startLoadRepository(Void_FuncT finishAction, void *data, bool reset)
{
    // A load that has not started yet reads the state as it will be: the request joins it.
    // A running one may already have read the old state, so the request waits behind it.
    if (ActionLoadRepository *waiting = queuedLoad()) {
        waiting->merge({finishAction, data}, reset);
        return;
    }
    postActiveAction(new ActionLoadRepository(this, {finishAction, data}, reset, this));
    qDebug("startLoadRepository()");
}

void AppState::reloadRepository(std::function<void()> finished, bool reset)
{
    ActionLoadRepository::Finish finish;
    finish.callback = std::move(finished);
    if (ActionLoadRepository *waiting = queuedLoad()) {
        waiting->merge(std::move(finish), reset);
        return;
    }
    postActiveAction(new ActionLoadRepository(this, std::move(finish), reset, this));
}

QString AppState::repositoryPath() const
{
    return m_repositoryModel && m_repositoryModel->hasSelection() ? m_repositoryModel->currentPath() : QString();
}

void AppState::showView(View view)
{
    setMainState(MainStates(view));
}

QObject *AppState::waitingScreen(QObject *parent, int delayMs, const QString &text)
{
    return new WaitingScreen(this, parent, delayMs, text);
}

// ---- selection ----------------------------------------------------------------------

void AppState::onRepositoryItemSelected(QVariant index)
{
    clearStatusLineError();
    const QPersistentModelIndex target(index.toModelIndex());
    postActiveAction([this, target]() {
        if (!m_repositoryModel)
            return int(UserAction::ResultFailed);
        m_repositoryModel->setSelection(QModelIndex(target));
        if (Repository *selected = m_repositoryModel->repository())
            selected->refreshAvailable(); // the folder may have gone since the last scan
        watchSelectedRepository();
        const Repository *repository = m_repositoryModel->repository();
        if (repository && repository->available()) {
            setChooserState(ChooserStateNone);
            m_commitWorkflow->resetForm();
            startLoadRepository(nullptr, nullptr, true);
            postActiveAction([this]() {
                setMainState(MainStateOverview);
                return int(UserAction::ResultSuccess);
            });
        } else {
            if (repository && !m_repositoryModel->isSubmodule(QModelIndex(target))) {
                const QString refusal = RepositoryModel::ownerRefusal(repository->path());
                if (!refusal.isEmpty()) {
                    messageBox(QStringLiteral("Cannot open! '%1' at path '%2': %3")
                                   .arg(repository->name(), repository->path(), refusal));
                } else {
                    messageBox(QStringLiteral("Cannot open! '%1' has no git database at path '%2'")
                                   .arg(repository->name(), repository->path()));
                }
            }
            resetMainState();
            if (blockingCount() <= 0)
                refreshEnabling();
        }
        return int(UserAction::ResultSuccess);
    });
}

// ---- add, create, clone, remove ------------------------------------------------------

void AppState::startAddLocalRepository()
{
    auto *action = new ActionAddOpenRepository(this, QString(), this);
    // Ahead of the queue's own handler, which cuts the action's connections to us.
    connect(action, &UserAction::finished, this, &AppState::determinedActionFinished);
    startActiveAction(action);
    determinedActionStarted();
    if (!action->startOpenRepository()) {
        // Without a dialog nothing would ever end the action.
        action->onRejected();
    }
    qDebug("startAddLocalRepository()");
}

void AppState::startCreateNewRepository()
{
    QObject *view = getQMLObject(QStringLiteral("newRepositoryView"));
    if (!view) {
        qCritical("AppState::startCreateNewRepository(): failed to get newRepositoryView");
        return;
    }
    auto *action = new ActionNewRepository(this, this);
    // Ahead of the queue's own handler, which cuts the action's connections to us.
    connect(action, &UserAction::finished, this, &AppState::determinedActionFinished);
    startActiveAction(action);
    determinedActionStarted();
    connect(view, SIGNAL(newRepository(QString)), action, SLOT(onNewRepository(QString)));
    connect(view, SIGNAL(cancel()), action, SLOT(onCancel()));
    setMainState(MainStateNewRepositoryView);
    qDebug("startCreateNewRepository()");
}

void AppState::startCloneFromServer()
{
    QObject *view = getQMLObject(QStringLiteral("cloneRepositoryView"));
    if (!view) {
        qCritical("AppState::startCloneFromServer(): failed to get cloneRepositoryView");
        return;
    }
    auto *action = new ActionCloneRepository(this, this);
    // Ahead of the queue's own handler, which cuts the action's connections to us.
    connect(action, &UserAction::finished, this, &AppState::determinedActionFinished);
    startActiveAction(action);
    determinedActionStarted();
    connect(view, SIGNAL(cloneRepository(QString, QString)), action, SLOT(onCloneRepository(QString, QString)));
    connect(view, SIGNAL(cancel()), action, SLOT(onCancel()));
    setMainState(MainStateCloneRepositoryView);
    qDebug("startCloneFromServer()");
}

void AppState::startRemoveLocalRepository()
{
    qDebug("startRemoveLocalRepository");
    const Repository *repository = m_repositoryModel ? m_repositoryModel->repository() : nullptr;
    if (!repository) {
        messageBox(QStringLiteral("Can not remove nothing. Please open a repository to remove first."));
        return;
    }
    const QString name = m_repositoryModel->selectionName();
    if (m_repositoryModel->removeProject(m_repositoryModel->selection())) {
        setStatusLine(QStringLiteral("Removed '%1'").arg(name));
        resetMainState();
    } else {
        messageBox(QStringLiteral("Failed to remove '%1': %2").arg(name, m_repositoryModel->errorString()));
    }
}

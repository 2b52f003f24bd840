/*
 * Creates a new repository in a folder the user names. The folder is added to the repository list,
 * made on disk if needed and set up with git init. On success an add-open action for the folder
 * and a workflow-chooser hint are queued; they run after this action ends with ResultSuccess. On
 * failure the list entry is removed unless it existed before, and the guide view returns. Both
 * paths end with finished().
 */
#include "app/ActionNewRepository.h"

#include "app/ActionAddOpenRepository.h"
#include "app/AppState.h"
#include "git/Git.h"
#include "models/RepositoryModel.h"

#include <QDir>
#include <QFile>

ActionNewRepository::ActionNewRepository(AppState *state, QObject *parent)
    : UserAction(parent)
    , m_state(state)
{
}

void ActionNewRepository::abort()
{
    qDebug("ActionNewRepository::abort()");
    emit finished();
}

void ActionNewRepository::onCancel()
{
    m_result = ResultCancelled;
    m_state->setMainState(AppState::MainStateGuideView);
    emit finished();
}

void ActionNewRepository::onNewRepository(QString pathUrl)
{
    // Only the first request is handled; a call after the action has ended is ignored.
    if (m_result != ResultRunning)
        return;
    m_state->setLastFolder(m_state->chopPathComponent(pathUrl));
    RepositoryModel *model = m_state->repositoryModel();
    // Checked before adding: on failure only an entry that this call created is removed, and one
    // listed before stays.
    const bool known = model && model->findNode(RepositoryModel::normalizedUrl(pathUrl.toUtf8()));
    RepositoryModel::Node *node = model ? model->addDirectoryNew(pathUrl.toUtf8()) : nullptr;
    if (!node) {
        m_state->setMainState(AppState::MainStateGuideView);
        m_result = ResultFailed;
        m_state->messageBox(QStringLiteral("Failed to add directory!"));
        emit finished();
        return;
    }
    const QString path = m_state->localPathFromUrl(pathUrl);
    // git init works in an existing folder; the view may name one still to be made.
    QDir().mkpath(path);
    Git git(m_state, QFile::encodeName(path));
    // init() runs to completion before this method goes on, and the connection ends with the Git
    // object on the stack.
    connect(&git, &Git::output, m_state, &AppState::terminalOut);
    if (git.init()) {
        m_state->postActiveAction(new ActionAddOpenRepository(m_state, pathUrl, m_state));
        AppState *state = m_state;
        m_state->postActiveAction([state]() {
            emit state->hintWorkflowChooser();
            return int(ResultSuccess);
        });
        m_result = ResultSuccess;
    } else {
        // No repository came of it: the list must not keep an entry for it.
        if (!known)
            model->removeProject(model->indexOf(node));
        m_state->setMainState(AppState::MainStateGuideView);
        m_result = ResultFailed;
        m_state->messageBox(QStringLiteral("Failed to create a repository in '%1': %2")
                                .arg(path, QString::fromUtf8(git.lastError())));
    }
    // Called on both paths so the terminal sink is flushed and released.
    m_state->terminalOutFinish();
    emit finished();
}

/*
 * Clones a remote repository into a chosen folder. onCloneRepository() shows a waiting screen,
 * sets the busy flag and starts the clone; cloneFinished() closes the screen, reports the outcome
 * and emits finished(). On success it queues an add-open action for the new folder and a lambda
 * that marks the repository fetched and updates the status line. A handler connected to finished()
 * clears the busy flag however the action ends.
 */
#include "app/ActionCloneRepository.h"

#include "app/ActionAddOpenRepository.h"
#include "app/AppState.h"
#include "app/WaitingScreen.h"
#include "git/Git.h"

#include <QFile>
#include <QUrl>

ActionCloneRepository::ActionCloneRepository(AppState *state, QObject *parent)
    : UserAction(parent)
    , m_state(state)
{
    connect(this, &UserAction::finished, this, [this] {
        if (!m_busy)
            return;
        m_busy = false;
        emit busyChanged();
    });
}

void ActionCloneRepository::abort()
{
    qDebug("ActionCloneRepository::abort()");
    emit finished();
}

void ActionCloneRepository::onCancel()
{
    m_result = ResultCancelled;
    m_state->setMainState(AppState::MainStateGuideView);
    emit finished();
}

void ActionCloneRepository::onCloneRepository(QString pathUrl, QString remoteAddress)
{
    // A second request while a clone runs is refused: the running clone is left alone and no
    // finished() is emitted for the refusal.
    if (m_busy) {
        qCritical("ActionCloneRepository::onCloneRepository(): error busy");
        m_result = ResultFailed;
        return;
    }
    m_pathUrl = pathUrl;
    m_remoteAddress = remoteAddress;
    m_state->setLastFolder(pathUrl);
    // Only the log line and the Git object use the local path; the URL is kept for building the
    // new folder's URL later.
    const QString target = m_state->localPathFromUrl(pathUrl);
    // The address may carry a user name, password or token.
    qDebug("Clone from '%s' to '%s'", qUtf8Printable(Git::hideCredentials(remoteAddress)), qUtf8Printable(target));
    m_waiting = new WaitingScreen(m_state, this, 500, QStringLiteral("Cloning, please wait ..."));
    m_busy = true;
    emit busyChanged();
    // The Git object is parented to this action and tracked by a QPointer, so it goes away with
    // the action.
    m_git = new Git(m_state, QFile::encodeName(target), this);
    connect(m_git, &Git::output, m_state, &AppState::terminalOut);
    connect(m_git, &Git::finishedClone, this, &ActionCloneRepository::cloneFinished);
    m_git->startClone(remoteAddress);
}

void ActionCloneRepository::cloneFinished(bool ok)
{
    if (m_waiting)
        emit m_waiting->close();
    m_state->terminalOutFinish();
    if (ok) {
        // The new folder is the target folder plus the name that Git::cloneDirectoryName derives
        // from the remote address.
        const QString name = QString::fromUtf8(Git::cloneDirectoryName(m_remoteAddress.toUtf8()));
        // A folder name may hold '#', '?' or '%': only a URL built from the path keeps them.
        const QString url = QUrl::fromLocalFile(m_state->localPathFromUrl(m_pathUrl) + QLatin1Char('/') + name).toString();
        // Both follow-ups are queued behind this still active action. They start only if it ends
        // with ResultSuccess, which is set below before finished() is emitted.
        m_state->postActiveAction(new ActionAddOpenRepository(m_state, url, m_state));
        AppState *state = m_state;
        // The credentials are stripped before capture, so the queued lambda never holds them.
        const QString remote = Git::hideCredentials(m_remoteAddress);
        m_state->postActiveAction([state, remote]() {
            // What was cloned is what the remote has now: no fetch is due yet.
            state->repositoryFetchedNow();
            state->setStatusLine(QStringLiteral("Finished cloning '%1'").arg(remote));
            return int(ResultSuccess);
        });
        m_state->resetMainState();
        m_result = ResultSuccess;
    } else {
        // On failure the guide view comes back directly instead of a reset from the selection.
        m_state->setMainState(AppState::MainStateGuideView);
        m_state->messageBox(QStringLiteral("Failed to clone '%1'").arg(Git::hideCredentials(m_remoteAddress)));
        m_result = ResultFailed;
    }
    emit finished();
}

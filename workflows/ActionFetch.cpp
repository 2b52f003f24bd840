#include "workflows/ActionFetch.h"

#include "git/Git.h"

ActionFetch::ActionFetch(Git *git, QObject *parent)
    : UserActionDeferrable(parent)
    , m_git(git)
{
    connect(git, &Git::finishedFetch, this, &ActionFetch::onFinished);
}

void ActionFetch::start()
{
    m_started = true;
    if (!m_git) {
        onFinished(false);
        return;
    }
    // Cancelled while it waited in the queue: it ends the way a running fetch is cancelled,
    // without reaching any remote.
    if (m_abortWhenStarted)
        m_git->skipFetch();
    else
        m_git->startFetch();
}

void ActionFetch::abort()
{
    if (!m_started)
        m_abortWhenStarted = true;
    else if (m_git)
        m_git->abortFetch();
}

void ActionFetch::onFinished(bool ok)
{
    m_result = ok ? ResultSuccess : (m_git && m_git->fetchAborted() ? ResultCancelled : ResultFailed);
    emit finished();
}

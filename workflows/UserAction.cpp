/*
 * Base actions for the queue: a deferrable action runs a stored function, and an action that wraps
 * a `Git` object turns its finish flag into a result.
 */
#include "workflows/UserAction.h"

UserAction::UserAction(QObject *parent)
    : QObject(parent)
{
}

int UserAction::result()
{
    return m_result;
}

bool UserAction::isBusy()
{
    return true;
}

UserActionDeferrableLambda::UserActionDeferrableLambda(std::function<int()> function, QObject *parent)
    : UserActionDeferrable(parent)
    , m_function(std::move(function))
{
}

void UserActionDeferrableLambda::start()
{
    // An empty function yields `ResultFailed`. `finished` is emitted synchronously, before `start`
    // returns.
    m_result = m_function ? m_function() : ResultFailed;
    emit finished();
}

ActionGit::ActionGit(Git *git, QObject *parent)
    : UserAction(parent)
    , m_git(git)
{
}

Git *ActionGit::git() const
{
    return m_git;
}

void ActionGit::onFinished(bool ok)
{
    m_result = ok ? ResultSuccess : ResultFailed;
    emit finished();
}

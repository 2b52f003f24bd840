/*
 * Wraps one deferred git command as a queued user action. start() marks it started and runs the
 * stored start function; onFinished() records success or failure and emits finished.
 */
#include "workflows/ActionBranchCommand.h"

ActionBranchCommand::ActionBranchCommand(std::function<void()> start, std::function<void()> dropped,
                                         QObject *parent)
    : UserActionDeferrable(parent)
    , m_start(std::move(start))
    , m_dropped(std::move(dropped))
{
}

ActionBranchCommand::~ActionBranchCommand()
{
    if (!m_started && m_dropped)
        m_dropped();
}

void ActionBranchCommand::start()
{
    m_started = true;
    if (m_start)
        m_start();
}

void ActionBranchCommand::onFinished(bool ok)
{
    m_result = ok ? ResultSuccess : ResultFailed;
    emit finished();
}

#pragma once

#include "workflows/UserAction.h"

#include <functional>

// One git command of a workflow (a branch operation, a commit) waiting in the action queue:
// start() runs the function that starts the command; onFinished() reports its end.
// `dropped` runs when the action is destroyed without ever having started (a failed
// action before it emptied the queue), so its owner can let go of the command's Git.
class ActionBranchCommand : public UserActionDeferrable
{
    Q_OBJECT
public:
    ActionBranchCommand(std::function<void()> start, std::function<void()> dropped, QObject *parent = nullptr);
    ~ActionBranchCommand() override;

    void setStartFunction(std::function<void()> start) { m_start = std::move(start); }
    bool started() const { return m_started; }

public slots:
    void abort() override {}
    void start() override;
    void onFinished(bool ok);

private:
    std::function<void()> m_start;
    std::function<void()> m_dropped;
    bool m_started = false;
};

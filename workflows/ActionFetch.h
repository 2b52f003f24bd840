#pragma once

#include "workflows/UserAction.h"

#include <QPointer>

#include "git/Git.h"

// A fetch of all remotes that can wait in the queue. Aborting it stops git; the fetch then
// reports itself cancelled, not failed.
class ActionFetch : public UserActionDeferrable
{
    Q_OBJECT
public:
    explicit ActionFetch(Git *git, QObject *parent = nullptr);
    Git *git() const { return m_git; }
    bool started() const { return m_started; }

public slots:
    void abort() override;
    void start() override;
    void onFinished(bool ok);

private:
    QPointer<Git> m_git;
    bool m_started = false;
    bool m_abortWhenStarted = false;
};

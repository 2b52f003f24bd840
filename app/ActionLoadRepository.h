#pragma once

#include "app/AppState.h"
#include "workflows/UserAction.h"
#include "git/ReadRefs.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>

class LogModel;

class Git;
class GitExecutor;

// (Re)reads the selected repository into the models: diffs, references, branches, log.
class ActionLoadRepository : public UserActionDeferrable
{
    Q_OBJECT
public:
    struct Finish
    {
        AppState::Void_FuncT function = nullptr;
        void *data = nullptr;
        std::function<void()> callback;
    };

    ActionLoadRepository(AppState *state, Finish finish, bool reset, QObject *parent = nullptr);
    ~ActionLoadRepository() override;

    // A request folded into this load while it waits: its finish runs too, and a reset
    // asked by either happens.
    void merge(Finish finish, bool reset);
    bool started() const { return m_started; }

public slots:
    void abort() override;
    void start() override;
    void startReadingRefs();
    // startReadingRefs() after `turns` turns of the event loop.
    void startReadingRefsAfter(int turns);
    void refsReadingFinished();
    void logReadingFinished();

private:
    void startReadingDiffs(const QString &path);
    void refsAndConflictsRead();
    void finishRecord();
    void fail();

    AppState *m_state;
    QList<Finish> m_finishes;
    bool m_reset;
    bool m_started = false;
    QList<ReadRefs::Ref> m_refs;
    QPointer<ReadRefs> m_reader;
    QPointer<GitExecutor> m_executor;
    // The log whose end this load waits for: AppState may be half gone when the action is deleted.
    QPointer<LogModel> m_log;
    // The references and the files in conflict are listed side by side; the load goes on
    // when both are known.
    bool m_refsRead = false;
    bool m_conflictsListed = false;
    QSet<QByteArray> m_conflicts;
    Git *m_git = nullptr;
    AppState::StateInfo *m_stateInfo = nullptr;
    QString m_path;
};

#pragma once

#include <QObject>

#include <functional>

class Git;

// Everything the user starts that takes time. At most one is active; the rest wait
// in AppState's queue in arrival order.
class UserAction : public QObject
{
    Q_OBJECT
public:
    enum Result { ResultRunning = 0, ResultSuccess = 1, ResultCancelled = 2, ResultFailed = 3 };

    explicit UserAction(QObject *parent = nullptr);

public slots:
    virtual void abort() = 0;
    virtual int result();
    virtual bool isBusy();

signals:
    void finished();
    void busyChanged();

protected:
    int m_result = ResultRunning;
};

// An action that can wait in the queue until its turn comes.
class UserActionDeferrable : public UserAction
{
    Q_OBJECT
public:
    using UserAction::UserAction;

public slots:
    virtual void start() = 0;
};

// Runs one stored function when its turn comes; the function's return value is the result.
class UserActionDeferrableLambda : public UserActionDeferrable
{
    Q_OBJECT
public:
    UserActionDeferrableLambda(std::function<int()> function, QObject *parent = nullptr);

public slots:
    void abort() override {}
    void start() override;

private:
    std::function<int()> m_function;
};

// Stands for one running git command of a Git object.
class ActionGit : public UserAction
{
    Q_OBJECT
public:
    explicit ActionGit(Git *git, QObject *parent = nullptr);
    Git *git() const;

public slots:
    void abort() override {}
    void onFinished(bool ok);

private:
    Git *m_git = nullptr;
};

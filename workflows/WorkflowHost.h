#pragma once

#include <QString>

#include <functional>

class DiffModel;
class GitEnvironment;
class LogModel;
class QObject;
class RefsProvider;
class RepositoryModel;
class UserAction;
class UserActionDeferrable;

// What a workflow may use of the application: the action queue, messages and questions,
// the status line, the view shown, the command log and the models. AppState implements
// it; a workflow never reaches AppState's members directly.
class WorkflowHost
{
public:
    // The views a workflow can show. The values are those of AppState::MainStates.
    enum View {
        ViewOverview = 1,
        ViewUpdate = 3,
        ViewCommit = 4,
        ViewPush = 5,
        ViewMerge = 6,
        ViewBranch = 7,
    };

    virtual ~WorkflowHost() = default;

    // The environment every git child of a workflow gets (ask-pass hooks, LANG).
    virtual GitEnvironment *gitEnvironment() = 0;
    // Folder of the loaded repository; empty when none is selected.
    virtual QString repositoryPath() const = 0;

    // The action queue: at most one action runs, the rest wait in arrival order.
    virtual void startActiveAction(UserAction *action) = 0;
    virtual void postActiveAction(UserActionDeferrable *action) = 0;
    virtual void postActiveAction(std::function<int()> function) = 0;
    virtual bool hasActiveAction() const = 0;
    // Queues a reload of the repository; `finished` runs when that load has finished well.
    virtual void reloadRepository(std::function<void()> finished = nullptr, bool reset = false) = 0;

    // Boxes, shown one at a time in the order asked. A question returns at once; its answer
    // function runs once, with the answer to that question.
    virtual void messageBox(const QString &title, const QString &message) = 0;
    virtual void questionBox(const QString &title, const QString &question, std::function<void(bool)> answer) = 0;
    virtual void questionBoxGuide(const QString &title, const QString &question, bool guideYes, bool guideNo,
                                  std::function<void(bool)> answer) = 0;
    virtual void questionBox(const QString &title, const QString &question, std::function<void(QString)> answer,
                             bool password) = 0;
    // The same questions for an `owner` that may go away first: then the question is withdrawn
    // unanswered (closed when shown, dropped while it waits for its turn).
    virtual void questionBoxFor(QObject *owner, const QString &title, const QString &question,
                                std::function<void(bool)> answer) = 0;
    virtual void questionBoxFor(QObject *owner, const QString &title, const QString &question,
                                std::function<void(QString)> answer, bool password) = 0;

    // The status line; an error stays latched until the next user operation.
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setStatusLineTimeout(const QString &text, bool error = false, int timeout = 3000) = 0;
    virtual bool statusLineErrorLatched() const = 0;
    virtual void clearStatusLineError() = 0;

    // The view in the action area.
    virtual void showView(View view) = 0;
    virtual void resetMainState() = 0;
    // The waiting view over the action area, titled `text`, while a long operation runs.
    virtual void setWaitingView(bool open, const QString &text = QString()) = 0;
    // Shows the waiting view while `owner` (an action) lives longer than half a second.
    virtual void showWaitingScreen(QObject *owner, const QString &text) = 0;

    // The command log in the terminal pane.
    virtual void terminalOut(const QString &text) = 0;
    virtual void terminalOutFinish() = 0;

    // Process-wide models and the QML objects the native side talks to by name.
    virtual DiffModel *diffModel() const = 0;
    virtual DiffModel *stagingDiffModel() const = 0;
    virtual DiffModel *workDirDiffModel() const = 0;
    virtual LogModel *logModel() const = 0;
    virtual RepositoryModel *repositoryModel() const = 0;
    virtual RefsProvider *refsProvider() const = 0;
    virtual QObject *getQMLObject(const QString &name) = 0;

    // Operations that block the chooser, the head line and the action buttons while they run.
    virtual void determinedActionStarted() = 0;
    virtual void determinedActionFinished() = 0;
    // The waiting view, shown when the operation still runs after `delayMs`; deleting the
    // returned object (a child of `parent`) closes it. It emits open() when it shows.
    virtual QObject *waitingScreen(QObject *parent, int delayMs, const QString &text) = 0;
    // The commit form.
    virtual QString commitTitle() const = 0;
    virtual QString commitBody() const = 0;
    virtual void setCommitTitle(const QString &title) = 0;
    virtual void setCommitBody(const QString &body) = 0;
};

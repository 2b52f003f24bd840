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

    // Boxes. A question returns at once; its answer function runs once, with the answer.
    virtual void messageBox(const QString &title, const QString &message) = 0;
    virtual void questionBox(const QString &title, const QString &question, std::function<void(bool)> answer) = 0;
    virtual void questionBoxGuide(const QString &title, const QString &question, bool guideYes, bool guideNo,
                                  std::function<void(bool)> answer) = 0;
    virtual void questionBox(const QString &title, const QString &question, std::function<void(QString)> answer,
                             bool password) = 0;

    // The status line; an error stays latched until the next user operation.
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setStatusLineTimeout(const QString &text, bool error = false, int timeout = 3000) = 0;
    virtual bool statusLineErrorLatched() const = 0;
    virtual void clearStatusLineError() = 0;
    // Shows the waiting view with `text` when `owner` still exists after half a second;
    // it closes when `owner` is destroyed.
    virtual void showWaitingScreen(QObject *owner, const QString &text) = 0;

    // The view in the action area.
    virtual void showView(View view) = 0;
    virtual void resetMainState() = 0;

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
};

/*
 * Answers each host call here with nothing: getters give nullptr, an empty QString or false, and
 * actions, dialogs, status lines and posted work are dropped. A derived test host overrides only
 * the members its workflow reaches, so the rest needs no UI, git or model.
 */
#pragma once

#include "workflows/WorkflowHost.h"

#include <QObject>

// A host that does nothing and answers empty: tests and benchmarks derive from it and
// override what their workflow uses.
class FakeWorkflowHost : public WorkflowHost
{
public:
    GitEnvironment *gitEnvironment() override { return nullptr; }
    QString repositoryPath() const override { return QString(); }
    // The action is not started, so nothing it would do happens unless a derived host overrides
    // this.
    void startActiveAction(UserAction *) override {}
    void postActiveAction(UserActionDeferrable *) override {}
    // The function is never called, so its int result is never seen; override to run posted work.
    void postActiveAction(std::function<int()>) override {}
    bool hasActiveAction() const override { return false; }
    // The callback is dropped, so a workflow that goes on only after the reload stops here.
    void reloadRepository(std::function<void()>, bool) override {}
    void messageBox(const QString &, const QString &) override {}
    // No answer is given to this or the other question boxes below: the callback is dropped, so a
    // workflow waiting for a reply does not continue.
    void questionBox(const QString &, const QString &, std::function<void(bool)>) override {}
    void questionBoxGuide(const QString &, const QString &, bool, bool, std::function<void(bool)>) override {}
    void questionBox(const QString &, const QString &, std::function<void(QString)>, bool) override {}
    void questionBoxFor(QObject *, const QString &, const QString &, std::function<void(bool)>) override {}
    void questionBoxFor(QObject *, const QString &, const QString &, std::function<void(QString)>, bool) override {}
    void setStatusLine(const QString &) override {}
    void setStatusLineTimeout(const QString &, bool, int) override {}
    void clearStatusLineError() override {}
    bool statusLineErrorLatched() const override { return false; }
    void showView(View) override {}
    void resetMainState() override {}
    void setWaitingView(bool, const QString &) override {}
    void showWaitingScreen(QObject *, const QString &) override {}
    void terminalOut(const QString &) override {}
    void terminalOutFinish() override {}
    // Every model is null, so a workflow that uses one needs an override that returns a real
    // model.
    DiffModel *diffModel() const override { return nullptr; }
    DiffModel *stagingDiffModel() const override { return nullptr; }
    DiffModel *workDirDiffModel() const override { return nullptr; }
    LogModel *logModel() const override { return nullptr; }
    RepositoryModel *repositoryModel() const override { return nullptr; }
    RefsProvider *refsProvider() const override { return nullptr; }
    QObject *getQMLObject(const QString &) override { return nullptr; }
    void determinedActionStarted() override {}
    void determinedActionFinished() override {}
    QObject *waitingScreen(QObject *, int, const QString &) override { return nullptr; }
    // The setters below keep nothing, so these stay empty even after setCommitTitle or
    // setCommitBody.
    QString commitTitle() const override { return QString(); }
    QString commitBody() const override { return QString(); }
    void setCommitTitle(const QString &) override {}
    void setCommitBody(const QString &) override {}
};

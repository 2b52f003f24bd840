#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class ActionBranchCommand;
class Git;
class WorkflowHost;

// Committing: the commit form (title, body, branch box, amend), the checks and the safety
// questions that depend on the repository's workflow type and state, the optional new
// branch, the commit itself and what follows it; the author identity and the workflow type.
class CommitWorkflow : public QObject
{
    Q_OBJECT
public:
    // `selectAll` checks every file of the working-tree model (the stage-all operation).
    CommitWorkflow(WorkflowHost *host, QObject *parent = nullptr);

    void setSelectAll(std::function<void()> selectAll) { m_selectAll = std::move(selectAll); }

    // ---- the form ----
    QString commitTitle() const { return m_title; }
    void setCommitTitle(const QString &title);
    QString commitBody() const { return m_body; }
    void setCommitBody(const QString &body);
    QString commitBranch() const { return m_branch; }
    void setCommitBranch(const QString &branch);
    bool commitBranchCheckBoxStatus() const { return m_branchChecked; }
    void setCommitBranchCheckBoxStatus(bool checked);
    // The user ticked or unticked the branch box: the automatic default leaves it alone.
    void setCommitBranchCheckboxUserChoice(bool enabled);
    bool commitBranchCheckBoxUserChoice() const { return m_branchUserChoice; }
    void setCommitBranchCheckBoxUserChoiceMark(bool mark) { m_branchUserChoice = mark; }
    // Empties the form after a commit or when another repository is opened.
    void resetForm();

    bool amendCommit() const { return m_amend; }
    bool appliedAmendState() const { return m_appliedAmend; }
    // Asks first when the last commit is a merge or already on a stable remote branch.
    void setAmendCommit(bool enable);
    // The remembered amend flag at start-up: the form saved when amending began stays stored.
    void restoreAmendCommit(bool amend);
    // The form and the models now match `amendCommit` (a load read them for it).
    void markAmendStateApplied() { m_appliedAmend = m_amend; }
    void applyAmendState();

    // ---- committing ----
    void onPressedCommit(const QString &title, const QString &body);
    bool handleCommitWorkflow(Git &git, const std::function<void()> &commit);
    void executeCommit(const QString &title, const QString &body);
    // A commit waits for its turn or runs.
    bool committing() const { return !m_commitAction.isNull(); }
    void handleAfterCommit();
    void updateCommitBranchCheckBox(int workflow, bool reset);
    // Runs `done` once, after the next completed read of the working-tree model.
    void afterDiffModelRead(std::function<void(bool)> done);

    // The message git gets: comment lines dropped, trailing white space removed, one final
    // line feed.
    static QByteArray cleanMessage(const QString &title, const QString &body);
    // Whether HEAD is contained in a stable branch of a remote. Stops at the first commit of
    // HEAD that no stable remote branch contains.
    bool headIsOnStableRemote(Git &git);

    // ---- identity and workflow ----
    bool userConfigured();
    // Reads the identity shown by the settings popup.
    void loadSettingsConfig();
    // Writes what differs from what was read, to the level it was read from.
    void configureUser(const QString &name, const QString &email);
    QString authorName() const { return m_authorName; }
    QString authorEmail() const { return m_authorEmail; }
    bool writeWorkflow(int type);

signals:
    void commitTitleChanged();
    void commitBodyChanged();
    void commitBranchChanged();
    void commitBranchCheckBoxStatusChanged();
    void amendCommitChanged();
    void authorNameChanged();
    void authorEmailChanged();

private:
    void saveForm();
    void restoreForm();
    void loadAmendedMessage();
    // Puts HEAD back where it was before a branch was created for a commit that then failed.
    void undoBranchCreation(Git &git, const QByteArray &previousHead, bool previousWasBranch, const QString &branch);
    // The steps of a commit once its action runs: the new branch if any, then git commit.
    void startCommit(ActionBranchCommand *action, const QString &path, const QByteArray &message,
                     const QString &branch, bool amend);
    void finishCommit(ActionBranchCommand *action, Git *git, bool ok, const QString &branch,
                      const QByteArray &previousHead, bool previousWasBranch);

    WorkflowHost *m_host;
    std::function<void()> m_selectAll;
    QString m_title;
    QString m_body;
    QString m_branch;
    bool m_branchChecked = false;
    bool m_branchUserChoice = false;
    bool m_amend = false;
    bool m_appliedAmend = false;
    QPointer<QObject> m_afterReadHook;
    QPointer<ActionBranchCommand> m_commitAction;
    // The form's title and body when the running commit was pressed.
    QPair<QString, QString> m_committedForm;
    QString m_authorName;
    QString m_authorEmail;
};

#pragma once

#include "git/Git.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class BranchAnalysis;
class BranchListModel;
class DiffModel;
class LogModel;
class UserAction;
class WorkflowHost;

// Branches and commits: the current branch, switching, branching and tagging from a
// commit, cherry-picking with its questions, deleting local and remote branches, the
// clean-up of merged branches, the open-branch list and the branch view.
class BranchWorkflow : public QObject
{
    Q_OBJECT
public:
    explicit BranchWorkflow(WorkflowHost *host, QObject *parent = nullptr);
    ~BranchWorkflow() override;

    QString branchName() const { return m_branchName; }
    bool haveBranch() const { return m_haveBranch; }
    bool isMergeBranch() const { return m_isMergeBranch; }
    BranchListModel *branchModel() const { return m_branchModel; }
    BranchListModel *versionTagsModel() const { return m_versionTagsModel; }
    BranchListModel *stableBranchesModel() const { return m_stableBranchesModel; }
    // Reading it starts loading the open branches when they are wanted.
    BranchListModel *openBranchesModel();
    bool openBranchesReady() const { return !m_openBranchesWanted; }
    bool openBranchesLoading() const { return m_openAnalysis != nullptr; }
    LogModel *currentBranchLogModel() const { return m_currentBranchLogModel; }
    DiffModel *currentBranchDiffModel() const { return m_currentBranchDiffModel; }
    QString currentBranchBase() const { return m_currentBranchBase; }
    QString branchViewSelected() const { return m_branchViewSelected; }
    QString branchViewRevisionRange() const { return m_branchViewRevisionRange; }
    QString branchViewRevisionRangeDefault() const { return m_branchViewRevisionRangeDefault; }
    bool checkoutRunning() const { return m_checkout != nullptr; }

    // The branch lists of a load: local and remote branch names and the tags.
    void setBranchNames(const QStringList &local, const QStringList &remote, const QStringList &tags);

    void onStartBranch();
    void onStartSwitchBranch(const QVariant &index);
    void onStartSwitchBranchName(const QString &branchName);
    void onStartBranchFrom(const QString &start, const QString &newBranch);
    void onStartVersionFrom(const QString &start, const QString &newVersion);
    void onStartCherryPick(const QString &commit);
    void deleteBranch(const QString &branchName, const QVariant &typeVar);
    UserAction *startDeleteRemoteBranch(const QByteArray &remoteBranch);
    void handleMergedLocalBranches();
    void handleMergedRemoteBranches(const QSet<QByteArray> &remotes);
    void checkBranchChanged();
    void checkIsMergeBranchChanged();
    QString indexToBranch(const QVariant &index) const;
    void selectBranchView(const QVariant &index);
    void setBranchViewRevisionRange(const QString &revRange);
    QString getRevisionRangeForBranch(const QVariant &index);
    void startPopulateDiffModel(DiffModel *model);
    void terminalInsert(const QString &text);
    // Marks the open-branch list stale: a running analysis is stopped and joined.
    void cancelOpenBranches();

    // The range that shows a branch's own commits: the branch, then "^base" for each of
    // its fork points from the stable branches (none for a stable branch).
    QStringList revisionRangeForBranch(const QString &branch);
    // Splits a range the way the input field is read: blanks separate, double quotes and
    // backslashes protect. joinRange() writes the text that splits back into `items`.
    static QStringList splitRange(const QString &text);
    static QString joinRange(const QStringList &items);

signals:
    void branchNameChanged();
    void haveBranchChanged();
    void isMergeBranchChanged();
    void openBranchesModelChanged();
    void openBranchesReadyChanged();
    void stableBranchesModelChanged();
    void currentBranchBaseChanged();
    void branchViewSelectedChanged();
    void branchViewRevisionRangeChanged();
    void branchViewRevisionRangeDefaultChanged();
    void newOpenBranches(QList<Git::OpenBranch> branches);
    void newMergedBranches(QList<QByteArray> branches);

private:
    QByteArray path() const;
    void startCheckout(const QString &name, const QString &startPoint);
    void startCherryPick(const QString &commit);
    void deleteLocalBranch(const QString &name);
    bool refuseSecondCheckout(const char *log);
    void startOpenBranches();
    void onNewOpenBranch(const QByteArray &branch);
    void onNewOpenBranches(const QList<Git::OpenBranch> &branches);
    void startMergedScan(const QByteArray &ref, const QSet<QByteArray> &remotes);
    void askDeleteMerged(const QList<QByteArray> &branches, bool remote);
    QStringList stableBasesOf(Git &git, const QByteArray &branch);
    void reloadBranchView();

    WorkflowHost *m_host;
    QString m_branchName;
    bool m_haveBranch = false;
    bool m_isMergeBranch = false;

    BranchListModel *m_branchModel;
    BranchListModel *m_openBranchesModel;
    BranchListModel *m_stableBranchesModel;
    BranchListModel *m_versionTagsModel;
    LogModel *m_currentBranchLogModel;
    DiffModel *m_currentBranchDiffModel;

    // The running switch or branch creation; while it exists no other starts.
    QPointer<Git> m_checkout;

    bool m_openBranchesWanted = false;
    std::unique_ptr<BranchAnalysis> m_openAnalysis;
    QElapsedTimer m_openProgress;
    bool m_openProgressReported = false;
    std::unique_ptr<BranchAnalysis> m_mergedAnalysis;

    QString m_branchViewSelected;
    QString m_branchViewRevisionRange;
    QString m_branchViewRevisionRangeDefault;
    QString m_currentBranchBase;
    bool m_useCurrentBranch = true;
    bool m_branchViewOpened = false;
};

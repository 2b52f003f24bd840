#pragma once

#include "git/ReadRefs.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <functional>

#include "git/Git.h"
#include "workflows/ActionFetch.h"
#include "workflows/WorkflowHost.h"

class PushModel;

// Exchanging commits with remotes and moving work aside: update (fast-forward only), fetch
// by hand and on a timer, merge with its follow-up questions, the checks before a push,
// the stash, submodules and the list of remotes.
class RemoteWorkflow : public QObject
{
    Q_OBJECT
public:
    explicit RemoteWorkflow(WorkflowHost *host, QObject *parent = nullptr);
    ~RemoteWorkflow() override;

    // Connects to the process-wide models once they exist.
    void attachModels();
    PushModel *pushModel() const { return m_pushModel; }

    bool suggestFetch() const { return m_suggestFetch; }
    bool automaticFetch() const { return m_automaticFetch; }
    bool pushMakesSense() const { return m_pushMakesSense; }
    bool fetching() const { return m_fetchAction != nullptr; }
    bool merging() const { return m_merging; }
    bool hasStash() const;
    bool haveThingsTodo() const;
    // Branches not yet merged into HEAD ({name, isRemote}) and the stable branches, for the
    // merge view.
    QVariantList mergeableBranches() const { return m_mergeableBranches; }
    QStringList stableBranchNames() const { return m_stableBranchNames; }

    // How long after the last fetch a new one is suggested (and, when automatic, started).
    void setSuggestFetchInterval(int milliseconds);
    int suggestFetchInterval() const { return m_suggestTimer.interval(); }

    // A running or queued fetch; `finish(aborted, ok)` runs when it ends.
    Git *startFetchWith(std::function<void(bool aborted, bool ok)> finish);
    Git *startFetch();
    void cancelFetch();
    ActionFetch *fetchAction() const { return m_fetchAction; }

    void onStartUpdate();
    void onPressedUpdate();
    void onUpdateFinished(bool ok);
    void configureAutomaticFetch(bool automaticFetch);
    void onStartMerge();
    void onPressedMerge(const QString &branchName, bool isRemote);
    void onFinishMerge(bool ok);
    void abortMerge();
    void onPressedPush(bool answered = false, bool force = false);
    void onStartPush(bool cleanup = true);
    void saveStash();
    void popStash();
    void clearStash();
    void startInitSubmodule(const QString &path);
    void startUpdateAllSubmodules();
    // Updates the submodules at `paths` (all for none), with `git` or a new Git object.
    void updateSubmodules(const QStringList &paths, std::function<void(bool)> done, Git *git = nullptr);
    bool addNewRemote(const QString &name, const QString &address);
    bool removeRemote(const QString &name);
    // Read from the configuration, not from the push view's list: that list is read again
    // after every change and knows nothing meanwhile.
    bool hasRemote(const QString &name) const;
    void readIfPushMakesSense();
    void checkMergingChanged();
    void loadMergeMessage();

    // A load of the repository begins: re-read what this workflow shows.
    void repositoryLoadStarted();
    // The merge view shows or hides: its branch lists are read while it shows.
    void setMergeViewShown(bool shown);
    // Another repository was selected (or none).
    void selectionChanged(bool valid);
    // The selected repository has just been fetched (a fetch, a clone): no fetch is due until
    // the interval has passed again.
    void fetchedNow();
    bool anyRemoteConfigured();

signals:
    void suggestFetchChanged();
    void automaticFetchChanged();
    void pushMakesSenseChanged();
    void fetchingChanged();
    void mergingChanged();
    void hasStashChanged();
    void haveThingsTodoChanged();
    void mergeableBranchesChanged();
    void stableBranchNamesChanged();
    // The current branch took the remote's commits: branches merged into it may go.
    void branchUpdated();
    // A stable branch reached `remotes`: remote branches merged into it may go.
    void stableBranchPushed(QSet<QByteArray> remotes);

private:
    enum class Stash { Save, Pop, Clear };
    void runStash(Stash kind);
    void showViewFetching(WorkflowHost::View view);
    Git *newGit();
    QByteArray currentBranch() const;
    void setSuggestFetch(bool value);
    void setPushMakesSense(bool value);
    void suggestFetchTimeout();
    void defaultFetchFinish(bool aborted, bool ok, bool quiet);
    void readBranchLists();
    void readRefs(QList<ReadRefs::Ref> *refs, const QStringList &arguments, std::function<void()> then);
    void branchListsRead();
    // One check before a push: the commit the remote branch is known to be at, and whether
    // pushing there needs force.
    struct ForceCheck
    {
        QByteArray remote;
        QByteArray knownRemoteId;
        bool needsForce = false;
    };
    QList<ForceCheck> checkPushTargets(const QByteArray &branch);
    void startPush(bool force, const QList<ForceCheck> &leases);

    WorkflowHost *m_host;
    PushModel *m_pushModel = nullptr;
    QTimer m_suggestTimer;

    QPointer<Git> m_update;
    QObject *m_updateScreen = nullptr;
    QPointer<Git> m_merge;
    QPointer<ActionFetch> m_fetchAction;
    QString m_mergeBranch;
    bool m_mergeIsRemote = false;
    QString m_upstream;

    bool m_suggestFetch = false;
    bool m_automaticFetch = false;
    bool m_roundAfterReading = false;
    bool m_pushMakesSense = false;
    bool m_merging = false;
    int m_workflowType = 0;
    bool m_onStableBranch = false;

    QList<ReadRefs::Ref> m_refs;
    QList<ReadRefs::Ref> m_unmergedRefs;
    QPointer<QObject> m_refsExecutor;
    QVariantList m_mergeableBranches;
    QStringList m_stableBranchNames;
    bool m_mergeViewShown = false;
    bool m_branchListsStale = true;
};

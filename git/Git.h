#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class GitEnvironment;
class GitExecutor;
class PlainGitReader;
struct git_reference;

// One repository, bound to one path for the object's whole life. Queries go through
// libgit2 and answer empty or false instead of failing; commands run the git program and
// report a success flag or a finished...(bool) signal, leaving the reason in lastError().
// Everything the user should see of a command (its command line and output) is emitted
// through output().
class Git : public QObject
{
    Q_OBJECT
public:
    enum WorkflowType { WorkflowNone = 0, WorkflowFeatureBranch = 1, WorkflowGitFlow = 2, WorkflowDoviraVaz = 3 };
    Q_ENUM(WorkflowType)

    // What operationState() answers.
    enum OperationState {
        OperationNone = 0,
        OperationRebase = 1,
        OperationApplyMailbox = 2,
        OperationApplyMailboxOrRebase = 3,
        OperationBisect = 4,
        OperationMerge = 5,
        OperationCherryPick = 6,
        OperationRevert = 7,
    };

    // One user-defined external tool ("guitool.<name>.<key>").
    struct GuiTool
    {
        QString name;
        QString icon;
        QString cmd;
        QString filter;
        bool needsFile = false;
    };

    // ---- Branch analysis (GitBranches.cpp) ----
    // Which branches libgit2's branch iterator lists; any other value counts as remote.
    enum BranchType { BranchLocal = 1, BranchRemote = 2, BranchAll = 3 };

    // One branch as the analyses see it. Lists of it cross from a worker thread to the GUI
    // thread by value.
    struct OpenBranch
    {
        QByteArray name;     // short name (feature/x, origin/feature/x)
        QByteArray fullName; // refs/heads/feature/x
        QByteArray base;     // the commit compared against (HEAD for open branches)
        QByteArray id;       // the tip
        QList<QByteArray> mergeBases;
        bool mergeBasesKnown = false;
        bool isRemote = false;
    };
    // Branches by tip commit id, each list in branch-iterator order.
    using BranchMap = QMap<QByteArray, QList<OpenBranch>>;

    // For QML: no repository, no extra environment.
    explicit Git(QObject *parent = nullptr);
    Git(GitEnvironment *environment, const QByteArray &path, QObject *parent = nullptr);
    ~Git() override;

    const QByteArray &path() const { return m_path; }
    const QByteArray &lastError() const { return m_lastError; }
    // Every text emitted through output(), as UTF-8.
    const QByteArray &outputLog() const { return m_outputLog; }

    // ---- Repository queries (libgit2) ----
    bool libGitInitIfNeeded();
    bool repositoryExists();
    // A repository is at exactly the path, but git refuses to work in it: another user owns
    // it and it is not among the folders trusted with "safe.directory".
    bool repositoryOwnedByAnotherUser();

    QByteArray refResolveDWIM(const QByteArray &name);

    // The full name of a reference that may be gone by now: empty, and nothing logged, when it is.

    QByteArray existingFullName(const QByteArray &name);
    // As refResolveDWIM, for the branch analyses, which abort on a name that does not resolve.
    QByteArray dwimFullName(const QByteArray &name);
    QByteArray ref2Oid(const QByteArray &name, bool abbreviate = false);
    QByteArray resolveTag(const QByteArray &tagObjectId);
    bool readCommitMessage(const QByteArray &fullRefName, QByteArray *message);
    QDateTime commitDateTime(const QByteArray &fullRefName);
    bool commitIsMerge(const QByteArray &fullRefName);
    // The newest commit time among the branches (local and remote); invalid without any.
    QDateTime repositoryDateTime();
    // The same for a repository opened by the caller.
    static QDateTime latestBranchTime(struct git_repository *repository);
    bool isFastForward(const QByteArray &newerRef, const QByteArray &olderRef);
    bool isFastForwardSHA1(const QByteArray &newerId, const QByteArray &olderId, bool equalIsFastForward);
    bool pointsToSameCommit(const QByteArray &refA, const QByteArray &refB);
    bool headIsValid();
    bool isLocalBranch(const QByteArray &name);
    bool isRemoteBranch(const QByteArray &name);
    bool isHeadOnBranch();
    // The branch HEAD names, as `git symbolic-ref --short HEAD` prints it ("heads/x" when a tag
    // or a reference below refs/ has the same name), also for an unborn branch; empty when
    // HEAD is detached. Read through libgit2: no git child is started.
    QByteArray headBranch();
    bool haveStash();
    int fileInHead(const QByteArray &relativePath);

    QSet<QByteArray> remoteNames();
    bool localRemoteBranch(const QByteArray &remoteName, const QByteArray &remoteRefName, QByteArray *out);
    bool trackingBranch(const QByteArray &branchName, QByteArray *remote, QByteArray *merge);
    QByteArray remoteTrackingBranch(const QByteArray &branchName);

    bool getConfig(const QByteArray &key, QByteArray *value);
    bool getConfigBool(const QByteArray &key, bool *out);
    bool userNameAndEmail(QByteArray *name, QByteArray *email);
    bool userConfigured();
    // The effective value of a configuration key (the default configuration when the path
    // is empty) and whether it comes from the repository's own file rather than the
    // user's or the system's. False when the key is not set.
    bool configEntry(const QByteArray &key, QByteArray *value, bool *repositoryLevel);
    WorkflowType workFlow();
    bool isStableBranch(const QByteArray &branchName);

    // Stable-branch matching: `comparison(pattern, name)` first on the name itself, then on
    // the remote-tracking names the pattern maps to through each remote's fetch refspec.
    using BranchComparison = std::function<bool(const QByteArray &, const QByteArray &)>;
    bool matchBranch(const QByteArray &pattern, const QByteArray &branchName, const QSet<QByteArray> &remotes,
                     const BranchComparison &comparison);
    static bool matchBranchNameDirect(const QByteArray &name, const QByteArray &branchName,
                                      const QSet<QByteArray> &remotes);
    static bool matchBranchNamePattern(const QByteArray &pattern, const QByteArray &branchName);

    int operationState();
    static QString operationStateText(int state);
    static bool isRebasing(int state);
    bool mergeInProgress();
    QByteArray readMergeMessage();
    bool haveConflict();
    int filenamesWithConflict(QSet<QByteArray> *paths);
    bool pathHasConflict(const QByteArray &path);
    bool isBinary(const QByteArray &relativePath);
    bool haveConflictMarker(const QByteArray &relativePath);
    static bool unquote(const QByteArray &in, QByteArray *out);

    bool buildBranchMap(BranchMap *map, const QByteArray &excludeId, BranchType type);
    // Full names of one branch per tip commit that `filter` accepts (it sees full names).
    void branches(QStringList *out, std::function<bool(const QString &)> filter = nullptr, BranchType type = BranchAll);
    // Branches whose tip HEAD does not contain; newOpenBranch() reports each as it is found.
    void openBranches(QList<OpenBranch> *result);
    void ensureMergeBasesForOpenBranch(OpenBranch &branch);
    // True when every commit of `ref` is on a stable remote-tracking branch.
    bool commitIsOnStableRemote(const QByteArray &ref);
    // Branches fully contained in `ref` (or in from..ref) that may be deleted; with `remotes`
    // the remote-tracking branches of those remotes, else the local ones.
    void mergedBranches(const QByteArray &from, const QByteArray &ref, QList<QByteArray> *result,
                        QSet<QByteArray> remotes);
    // The commits of `ref` that none of `upstreams` contains.
    void buildCommitSet(const QList<QByteArray> &upstreams, const QByteArray &ref, QSet<QByteArray> *set);
    // The parents outside that set: where the branch's own commits start.
    void basesForUpstreams(const QList<QByteArray> &upstreams, const QByteArray &ref, QStringList *bases);
    // refs/heads/x -> x, refs/remotes/origin/x -> origin/x; anything else unchanged.
    static QByteArray shortBranchName(const QByteArray &fullName);
    // Ends a running analysis as soon as it can, its revision walk included, so that its
    // thread can be joined at once (quit, another repository). Thread-safe.
    void abortAnalysis();

    // ---- Commands (the git program) ----
    static QByteArray cloneDirectoryName(const QByteArray &remoteAddress);
    // A command line or URL with any user:password or token part replaced by "***".
    static QString hideCredentials(const QString &text);

    void startClone(const QString &url);
    void startInitSubmodule(const QString &path);
    void startUpdateSubmodules(const QStringList &paths);
    void startCheckout(const QString &ref, const QString &path = QString(), const QStringList &options = {});
    void startFetch();
    void abortFetch();
    // Finishes a fetch that was cancelled before it started as an aborted one, running nothing.
    void skipFetch();
    bool fetchAborted() const { return m_fetchAborted; }
    void startUpdate(const QString &remote, const QString &mergeRef);
    void startMerge(const QString &ref);
    void abortMerge();
    void startCommand(const QStringList &arguments);

    void stash(std::function<void(bool)> done);
    void stashPop(std::function<void(bool)> done);
    void stashClear(std::function<void(bool)> done);

    bool init();
    bool add(const QStringList &paths);
    bool add(const QString &path);
    bool apply(const QByteArray &patch, bool cached, bool reverse);
    bool reset(const QStringList &paths, const QString &commit = QString());
    bool reset(const QString &path, const QString &commit = QString());
    bool clean(const QStringList &paths);
    QByteArray headCommit();
    QByteArray currentBranch(bool full = false);
    bool addRemote(const QString &name, const QString &url);
    bool removeRemote(const QString &name);
    bool createTag(const QString &commit, const QString &name);
    bool createBranch(const QString &name);
    bool deleteBranch(const QString &name, bool force);
    bool setConfig(const QString &key, const QString &value, const QString &file = QString());
    bool unsetConfig(const QString &key, const QString &file = QString());
    bool setConfigBool(const QString &key, bool value);
    // Writes the key into the repository's own configuration file.
    bool setRepositoryConfig(const QString &key, const QString &value);
    bool setUserNameAndEmail(const QString &name, const QString &email);
    bool unsetUserNameAndEmail();
    bool writeWorkflow(int type);
    bool commit(const QByteArray &message, QByteArray *output, bool amend = false);
    // The same commit in the background (a hook may take minutes): finishedCommit() reports
    // its end; on failure lastError() holds what git and its hooks printed.
    void startCommit(const QByteArray &message, bool amend = false);
    void guiTools(QMap<QString, GuiTool> *tools);

signals:
    void finishedClone(bool ok);
    void finishedInitSubmodule(bool ok);
    void finishedUpdateSubmodules(bool ok);
    void finishedCheckout(bool ok);
    void finishedFetch(bool ok);
    void finishedUpdate(bool ok);
    void finishedMerge(bool ok);
    void finishedCommand(bool ok);
    void finishedCommit(bool ok);
    void newOpenBranch(QByteArray branches);
    void output(QString output);

public slots:
    // Thread-safe: they only set a flag the analysis reads between branches.
    void cancelOpenBranch();
    void cancelMergedBranch();

private slots:
    void onFinishedClone(int errorCode);
    void onFinishedInitSubmodule(int errorCode);
    void onFinishedUpdateSubmodules(int errorCode);
    void onFinishedCheckout(int errorCode);
    void onFinishedFetch(int errorCode);
    void onFinishedUpdate(int errorCode);
    void onFinishedMerge(int errorCode);
    void onFinishedCommit(int errorCode);

private:
    struct Private;
    QByteArray fullNameOf(const QByteArray &name, const QByteArray &failure);
    bool referenceIs(const QByteArray &name, int (*test)(const git_reference *));
    // A running background command of one kind.
    struct Background
    {
        PlainGitReader *reader = nullptr;
        GitExecutor *executor = nullptr;
        QString subject; // what the failure message names (URL, reference, paths)
    };

    // Runs git to its end; false when it did not start (`started`) or did not succeed.
    bool runBlocking(const QStringList &arguments, const QByteArray &input, PlainGitReader *reader, bool *started);
    QByteArray execute(const char *name, const QStringList &arguments, bool log, bool *ok,
                       const QByteArray &input = QByteArray());
    // Starts git for one kind of background command. When git does not start, the last
    // error and the critical log are set and the command finishes as failed at once.
    void startBackground(Background &slot, const QStringList &arguments, const QString &subject,
                         const QString &echoLine, void (Git::*onFinished)(int), void (Git::*finished)(bool),
                         const char *startError, const QString &critical);
    void completeBackground(Background &slot, bool ok, void (Git::*finished)(bool));
    void finishBackground(Background &slot);
    QByteArray backgroundError(const Background &slot) const;
    void runCommand(const QStringList &arguments, std::function<void(bool)> done);
    void relayOutput(PlainGitReader *reader);
    void echo(const QString &commandLine);
    void onOutput(const QString &text);

    std::unique_ptr<Private> d;
    GitEnvironment *m_environment;
    QByteArray m_path;
    QByteArray m_lastError;
    QByteArray m_outputLog;

    Background m_clone;
    Background m_initSubmodule;
    Background m_updateSubmodules;
    Background m_checkout;
    Background m_fetch;
    Background m_update;
    Background m_merge;
    Background m_commit;
    bool m_fetchAborted = false;

    std::atomic<bool> m_cancelOpenBranch{false};
    std::atomic<bool> m_cancelMergedBranch{false};
    std::atomic<bool> m_abortAnalysis{false};
};

Q_DECLARE_METATYPE(Git::GuiTool)
Q_DECLARE_METATYPE(Git::OpenBranch)
Q_DECLARE_METATYPE(QList<Git::OpenBranch>)

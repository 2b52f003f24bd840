#pragma once

#include "git/ReadStatus.h"
#include "models/FileDiffInterface.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

class GitEnvironment;
class OpenStateProvider;
class ReadDiff;

// The changed files of one diff with their rendered diffs. The owner installs a reading code;
// the model runs it the first time a view asks for its content.
class DiffModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int maxChanges READ maxChanges NOTIFY maxChangesChanged)
    Q_PROPERTY(bool hasDiff READ hasDiff NOTIFY hasDiffChanged)
    Q_PROPERTY(bool hasPartly READ hasPartly NOTIFY hasPartlyChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(FileDiffInterface::CheckedFlag allChecked READ allChecked NOTIFY allCheckedChanged)
    Q_PROPERTY(bool hasSubmoduleChanges READ hasSubmoduleChanges NOTIFY hasSubmoduleChangesChanged)
public:
    enum DiffModelRoles {
        DiffModelRoleChecked = Qt::UserRole + 1,
        DiffModelRoleOpen,
        DiffModelRoleInsertions,
        DiffModelRoleDeletions,
        DiffModelRolePath,
        DiffModelRoleDiff,
        DiffModelRoleConflict,
        DiffModelRoleType,
        DiffModelRoleIsNew,
    };
    Q_ENUM(DiffModelRoles)

    enum ItemType { FileItem = 0, SubmoduleItem = 1 };
    Q_ENUM(ItemType)

    using Done = std::function<void(bool ok)>;
    using ReadingCode = std::function<void(DiffModel *model, Done done)>;
    // Called once per status entry after the diff is read; answers whether it handled the entry.
    using StatusFilter = std::function<bool(DiffModel *model, const ReadStatus::Entry &entry)>;

    explicit DiffModel(QObject *parent = nullptr);
    ~DiffModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int maxChanges();
    bool hasDiff();
    bool hasPartly();
    bool completed() const { return m_completed; }
    bool busy() const { return m_started && !m_completed; }
    // Whether the installed code has run (or runs): a list nobody has asked for yet has not.
    bool readStarted() const { return m_started; }
    FileDiffInterface::CheckedFlag allChecked();
    bool hasSubmoduleChanges() const;

    Q_INVOKABLE void setRoleData(int index, DiffModel::DiffModelRoles role, const QVariant &data);
    Q_INVOKABLE QVariant roleData(int index, DiffModel::DiffModelRoles role) const;
    Q_INVOKABLE void setRoleAll(DiffModel::DiffModelRoles role, const QVariant &data);
    Q_INVOKABLE void setDiffCheckerAll(FileDiffInterface::CheckedFlag checked);
    Q_INVOKABLE void startReadingDiff();

    void setDiffChecker(const QByteArray &filename, FileDiffInterface::CheckedFlag flag);
    bool isSubmodule(const QByteArray &path) const;
    void setOpenStateProvider(OpenStateProvider *provider);
    OpenStateProvider *openStateProvider() const;
    void setDiffReadingCode(const ReadingCode &code);
    void insertDiff(const QSharedPointer<FileDiffInterface> &diff);
    void updateDiff(const QSharedPointer<FileDiffInterface> &diff);
    void removeDiff(const QByteArray &filename);
    void forgetOpenState();
    void setConflicts(const QSet<QByteArray> &conflicts) { m_conflicts = conflicts; }
    // Marks the rows of these files as in conflict and the others as not.
    void applyConflicts(const QSet<QByteArray> &conflicts);

    QList<QByteArray> submodulePaths() const;
    QList<QByteArray> filePaths() const;
    QList<QByteArray> allPaths() const;
    bool hasChecked() const;
    QSharedPointer<FileDiffInterface> diffAt(int row) const { return m_diffs.value(row); }

    // The status filters the owner installs: untracked files become new-file rows; the second
    // also takes the check marks from the staged and unstaged status.
    static StatusFilter untrackedFilter(const QString &repositoryPath);
    static StatusFilter untrackedAndCheckFilter(const QString &repositoryPath);

signals:
    void maxChangesChanged();
    void hasDiffChanged();
    void hasPartlyChanged();
    void completedChanged();
    void busyChanged();
    void allCheckedChanged();
    void hasSubmoduleChangesChanged();
    void readingDiffFinished();

public slots:
    void newDiff(ReadDiff *reader, QList<int> indices);

private:
    struct Values
    {
        int maxChanges;
        bool hasDiff;
        FileDiffInterface::CheckedFlag allChecked;
        bool hasPartly;
    };
    Values values();
    void emitChangedValues(const Values &before);
    void reset();
    FileDiffInterface::CheckedFlag checkedState();
    void ensureCounters();
    void count(FileDiffInterface::CheckedFlag flag, int delta);
    void prepareRow(const QSharedPointer<FileDiffInterface> &diff);
    void recomputeMaxChanges();
    void setChecked(int row, FileDiffInterface::CheckedFlag flag);
    void setOpen(int row, bool open);
    bool rowOpen(int row) const;
    int findRow(const QByteArray &filename) const;
    // Row holding exactly `filename` by sorted position, -1 when none.
    int findSorted(const QByteArray &filename) const;
    int insertPosition(const QByteArray &filename) const;

    QHash<int, QByteArray> m_roleNames;
    QList<QSharedPointer<FileDiffInterface>> m_diffs;
    QHash<QByteArray, bool> m_rememberedOpen;
    QPointer<OpenStateProvider> m_provider;
    int m_maxChanges = 0;
    int m_checkedCount = -1;
    int m_uncheckedCount = -1;
    int m_partlyCount = -1;
    QSet<QByteArray> m_conflicts;
    void installPendingCode();

    ReadingCode m_code;
    // A code set while a read was in flight; installed when that read ends.
    ReadingCode m_pendingCode;
    bool m_hasPendingCode = false;
    // Counts installed codes, so the completion of a replaced code is ignored.
    int m_generation = 0;
    bool m_started = false;
    bool m_readFinished = false;
    bool m_completed = false;
    bool m_readRequested = false;
};

// One `git status` for the models of one read of a repository: the first model that asks
// starts it, each that asks before it ends gets its entries; one that asks later gets a
// status of its own. A default-constructed one is no sharing: every model then runs a
// status of its own.
class SharedStatus
{
public:
    // `entries` is null when git could not be started.
    using Result = std::function<void(const QList<ReadStatus::Entry> *entries)>;

    SharedStatus() = default;
    SharedStatus(GitEnvironment *environment, const QString &repositoryPath);
    bool isShared() const { return !d.isNull(); }
    void request(QObject *context, const Result &result) const;

private:
    struct State;
    using Waiters = QList<QPair<QPointer<QObject>, Result>>;
    // Hands `entries` to each waiter whose context still exists, one per turn of the event loop.
    static void deliverInTurns(Waiters waiters, const QSharedPointer<const QList<ReadStatus::Entry>> &entries);
    QSharedPointer<State> d;
};

// Installs the reading code that fills `model` from `git diff` with `arguments` in the
// repository at `repositoryPath`, then (with a filter) hands it git's status entry by entry,
// from `status` when that is shared.
void setDiffReadingCode(DiffModel *model, GitEnvironment *environment, const QString &repositoryPath,
                        const QStringList &arguments, bool forgetOpenState,
                        const DiffModel::StatusFilter &statusFilter = DiffModel::StatusFilter(),
                        const SharedStatus &status = SharedStatus());

// The files in conflict among status entries.
QSet<QByteArray> unmergedPaths(const QList<ReadStatus::Entry> &entries);

// Lists the files in conflict (git's unmerged index entries); `onFinished` runs in `context`.
void startListConflicts(GitEnvironment *environment, const QString &repositoryPath, QObject *context,
                        const std::function<void(const QSet<QByteArray> &)> &onFinished);

// Re-reads the diff of one path into `model`: its row is replaced, inserted or removed.
void diffUpdateOne(GitEnvironment *environment, const QString &repositoryPath, DiffModel *model,
                   const QByteArray &path, const QStringList &arguments, const DiffModel::Done &done);

// Re-reads git's status for `paths` and hands every entry to `filter`.
void statusUpdateOne(GitEnvironment *environment, const QString &repositoryPath, DiffModel *model,
                     const QStringList &paths, const DiffModel::StatusFilter &filter, const DiffModel::Done &done);

// Reads the diff of the range from..to into `model`; `done` is called when git ends (with false
// when it cannot be started).
void startLazyReadDiff(GitEnvironment *environment, const QString &repositoryPath, const QByteArray &from,
                       const QByteArray &to, DiffModel *model, const DiffModel::Done &done);

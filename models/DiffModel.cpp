/*
 * Holds one row per changed file, each a shared FileDiffInterface, and fills it from git processes
 * in the background. A reading callback is installed with setDiffReadingCode and runs only when a
 * view first asks for a property. A generation counter makes completions from replaced code do
 * nothing. Rows come in appended through newDiff, or inserted, replaced or removed one at a time
 * in filename order. Checked counts are cached and rebuilt on demand. Open state lives in an
 * OpenStateProvider when one is set, else in the rows, remembered across resets. The free
 * functions build the git passes: status listings (one SharedStatus shared by several models),
 * unmerged-file listings, full and single-file diffs, and commit-range diffs.
 */
#include "models/DiffModel.h"

#include "git/Git.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"
#include "git/ReadStatus.h"
#include "models/FileDiffUnknown.h"
#include "models/OpenStateProvider.h"
#include "models/ReadDiff.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <utility>


namespace {

// The lines a row adds and removes, for scaling the bars. An untracked file is not read for
// it: it counts once a view has shown it.
int changesOf(const FileDiffInterface *diff)
{
    const auto *unknown = qobject_cast<const FileDiffUnknown *>(diff);
    if (unknown && !unknown->measured())
        return 0;
    return diff->insertions() + diff->deletions();
}

} // namespace

using CheckedFlag = FileDiffInterface::CheckedFlag;

DiffModel::DiffModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // These are the names QML delegates use for the roles, returned as is by roleNames().
    m_roleNames = {
        {DiffModelRoleChecked, "checked"},       {DiffModelRoleOpen, "open"},
        {DiffModelRoleInsertions, "insertions"}, {DiffModelRoleDeletions, "deletions"},
        {DiffModelRolePath, "path"},             {DiffModelRoleDiff, "diff"},
        {DiffModelRoleConflict, "conflict"},     {DiffModelRoleType, "type"},
        {DiffModelRoleIsNew, "isNew"},
    };
}

DiffModel::~DiffModel() = default;

int DiffModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : m_diffs.size();
}

QHash<int, QByteArray> DiffModel::roleNames() const
{
    return m_roleNames;
}

QVariant DiffModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_diffs.size())
        return QVariant();
    const FileDiffInterface *diff = m_diffs.at(index.row()).data();
    switch (role) {
    case DiffModelRoleChecked: return int(diff->checked());
    // This goes through rowOpen so that, with a provider set, the provider's state per filename
    // overrides the row's own flag.
    case DiffModelRoleOpen: return rowOpen(index.row());
    case DiffModelRoleInsertions: return diff->insertions();
    case DiffModelRoleDeletions: return diff->deletions();
    case DiffModelRolePath: return diff->filename();
    case DiffModelRoleDiff: return diff->html();
    case DiffModelRoleConflict: return diff->conflict();
    case DiffModelRoleType: return int(diff->isSubmodule() ? SubmoduleItem : FileItem);
    // This is true exactly for untracked files, which are FileDiffUnknown rows.
    case DiffModelRoleIsNew: return qobject_cast<const FileDiffUnknown *>(diff) != nullptr;
    default: return QVariant();
    }
}

bool DiffModel::rowOpen(int row) const
{
    const FileDiffInterface *diff = m_diffs.at(row).data();
    // With a provider, the open state is keyed by filename, so it survives the row object being
    // replaced or re-read.
    return m_provider ? m_provider->isOpen(diff->filename()) : diff->open();
}

int DiffModel::maxChanges()
{
    // Each of these property getters first calls startReadingDiff, so the first view that reads
    // any of them starts the reading code. The value returned is what has arrived so far: 0 right
    // after a reset.
    startReadingDiff();
    return m_maxChanges;
}

bool DiffModel::hasDiff()
{
    startReadingDiff();
    return !m_diffs.isEmpty();
}

bool DiffModel::hasPartly()
{
    startReadingDiff();
    ensureCounters();
    return m_partlyCount > 0;
}

CheckedFlag DiffModel::allChecked()
{
    startReadingDiff();
    return checkedState();
}

// Example: 3 checked and 0 others gives CHECKED. 0 checked, 0 partly and 4 unchecked gives
// UNCHECKED. 1 checked and 1 unchecked gives PARTLY. An empty model counts all zeros and so
// reports UNCHECKED.
CheckedFlag DiffModel::checkedState()
{
    ensureCounters();
    if (m_checkedCount == 0 && m_partlyCount == 0)
        return FileDiffInterface::UNCHECKED;
    if (m_partlyCount != 0 || m_uncheckedCount != 0)
        return FileDiffInterface::PARTLY;
    return FileDiffInterface::CHECKED;
}

bool DiffModel::hasSubmoduleChanges() const
{
    return std::any_of(m_diffs.begin(), m_diffs.end(), [](const auto &d) { return d->isSubmodule(); });
}

void DiffModel::ensureCounters()
{
    // A value of -1 in any counter means invalid: reset() sets it so the counts are rebuilt lazily
    // from the rows.
    if (m_checkedCount >= 0 && m_uncheckedCount >= 0 && m_partlyCount >= 0)
        return;
    // The counters must be zeroed before the loop, because count() does nothing while
    // m_checkedCount is negative.
    m_checkedCount = m_uncheckedCount = m_partlyCount = 0;
    for (const auto &diff : qAsConst(m_diffs))
        count(diff->checked(), 1);
}

void DiffModel::count(CheckedFlag flag, int delta)
{
    // While the counters are invalid, incremental updates are dropped, and ensureCounters later
    // recounts everything. Only m_checkedCount is tested, because reset() invalidates all three
    // together.
    if (m_checkedCount < 0)
        return;
    switch (flag) {
    case FileDiffInterface::CHECKED: m_checkedCount += delta; break;
    case FileDiffInterface::UNCHECKED: m_uncheckedCount += delta; break;
    case FileDiffInterface::PARTLY: m_partlyCount += delta; break;
    }
}

DiffModel::Values DiffModel::values()
{
    // Not through the property getters: those would start a read.
    const CheckedFlag checked = checkedState();
    // checkedState() has already rebuilt the counters, so m_partlyCount is valid here.
    return Values{m_maxChanges, !m_diffs.isEmpty(), checked, m_partlyCount > 0};
}

void DiffModel::emitChangedValues(const Values &before)
{
    // Comparing against the snapshot taken before a change means only the properties that really
    // changed are notified.
    const Values after = values();
    if (after.maxChanges != before.maxChanges)
        emit maxChangesChanged();
    if (after.hasDiff != before.hasDiff)
        emit hasDiffChanged();
    if (after.allChecked != before.allChecked)
        emit allCheckedChanged();
    if (after.hasPartly != before.hasPartly)
        emit hasPartlyChanged();
}

// There are three cases that defer the read. Code waiting to be installed means the request is
// recorded and installPendingCode starts it. A read already started means nothing more to do. No
// code yet means the request is remembered for when code arrives.
void DiffModel::startReadingDiff()
{
    if (m_hasPendingCode) {
        m_readRequested = true;
        return;
    }
    if (m_started)
        return;
    if (!m_code) {
        m_readRequested = true;
        return;
    }
    m_started = true;
    emit busyChanged();
    // The generation and the QPointer let a completion arriving after the code was replaced, or
    // after the model was destroyed, be ignored.
    const int generation = m_generation;
    QPointer<DiffModel> self(this);
    // The done callback ignores its success flag: a failed read also counts as completed and
    // finished.
    m_code(this, [self, generation](bool) {
        if (!self || self->m_generation != generation || self->m_readFinished)
            return;
        self->m_completed = true;
        emit self->completedChanged();
        self->m_readFinished = true;
        emit self->readingDiffFinished();
        emit self->busyChanged();
        // This is checked again because slots run by the signals above may have destroyed the
        // model or installed new code.
        if (self && self->m_hasPendingCode)
            self->installPendingCode();
    });
}

void DiffModel::applyConflicts(const QSet<QByteArray> &conflicts)
{
    // The set is kept so that rows arriving later get their flag in prepareRow. Existing rows are
    // only touched, and signalled, where their flag differs.
    m_conflicts = conflicts;
    for (int row = 0; row < m_diffs.size(); ++row) {
        FileDiffInterface *diff = m_diffs.at(row).data();
        const bool conflict = conflicts.contains(diff->filename());
        if (diff->conflict() == conflict)
            continue;
        diff->setConflict(conflict);
        emit dataChanged(index(row), index(row), {DiffModelRoleConflict});
    }
}

OpenStateProvider *DiffModel::openStateProvider() const
{
    return m_provider;
}

void DiffModel::setDiffReadingCode(const ReadingCode &code)
{
    m_pendingCode = code;
    m_hasPendingCode = true;
    // A read in flight ends first, so its rows never mix with the next code's; the new code
    // then takes over from that read's completion. Nothing waits here: the caller returns
    // to the event loop at once.
    if (m_started && !m_readFinished)
        return;
    installPendingCode();
}

void DiffModel::installPendingCode()
{
    m_hasPendingCode = false;
    const bool wasCompleted = m_completed;
    // The reading state is cleared, so the new code runs from scratch when next requested.
    m_started = m_readFinished = m_completed = false;
    m_code = std::exchange(m_pendingCode, ReadingCode());
    // Raising the generation makes any callback still due from the previous code return early.
    ++m_generation;
    emit busyChanged();
    reset();
    // completedChanged is emitted only when the flag really went from true to false.
    if (wasCompleted)
        emit completedChanged();
    // A read asked for while the code was pending is started now with the new code.
    if (m_readRequested) {
        m_readRequested = false;
        startReadingDiff();
    }
}

void DiffModel::reset()
{
    // Without a provider, the open flags are saved by filename before the rows go, so prepareRow
    // can reopen the same files when they are read again.
    if (!m_provider) {
        for (const auto &diff : qAsConst(m_diffs))
            m_rememberedOpen.insert(diff->filename(), diff->open());
    }
    beginResetModel();
    m_diffs.clear();
    m_maxChanges = 0;
    // All counters become invalid (-1), so checkedState recounts on next use.
    m_checkedCount = m_uncheckedCount = m_partlyCount = -1;
    endResetModel();
    emit hasSubmoduleChangesChanged();
    emit hasDiffChanged();
    emit maxChangesChanged();
    emit allCheckedChanged();
    emit hasPartlyChanged();
}

void DiffModel::prepareRow(const QSharedPointer<FileDiffInterface> &diff)
{
    // This runs before a row becomes visible, so views never see it without its conflict or
    // remembered open state.
    if (m_conflicts.contains(diff->filename()))
        diff->setConflict(true);
    if (!m_provider) {
        auto it = m_rememberedOpen.constFind(diff->filename());
        if (it != m_rememberedOpen.constEnd())
            diff->setOpen(it.value());
    }
}

void DiffModel::newDiff(ReadDiff *reader, QList<int> indices)
{
    // The indices point into the reader's full list. Indices out of range are dropped, and nothing
    // happens if none remain.
    if (!reader || indices.isEmpty())
        return;
    const Values before = values();
    const QList<QSharedPointer<FileDiffInterface>> all = reader->diffs();
    QList<QSharedPointer<FileDiffInterface>> incoming;
    for (int index : qAsConst(indices)) {
        if (index >= 0 && index < all.size())
            incoming.append(all.at(index));
    }
    if (incoming.isEmpty())
        return;
    bool submodule = false;
    // New rows are appended in the reader's order. Example: with 3 rows and 2 incoming, rows 3 to
    // 4 are announced.
    beginInsertRows(QModelIndex(), m_diffs.size(), m_diffs.size() + incoming.size() - 1);
    for (const auto &diff : qAsConst(incoming)) {
        prepareRow(diff);
        m_diffs.append(diff);
        count(diff->checked(), 1);
        m_maxChanges = qMax(m_maxChanges, changesOf(diff.data()));
        submodule = submodule || diff->isSubmodule();
    }
    endInsertRows();
    if (submodule)
        emit hasSubmoduleChangesChanged();
    emitChangedValues(before);
}

int DiffModel::insertPosition(const QByteArray &filename) const
{
    // upper_bound places a name after any equal names. Example: for rows "a", "c", the name "b"
    // gives 1 and "c" gives 2. The rows must be sorted by QByteArray order.
    auto it = std::upper_bound(m_diffs.begin(), m_diffs.end(), filename,
                               [](const QByteArray &name, const auto &diff) { return name < diff->filename(); });
    return int(it - m_diffs.begin());
}

int DiffModel::findSorted(const QByteArray &filename) const
{
    // This is the last row not greater than the name. Example: for rows "a", "c", "c" gives 2 - 1
    // = 1, which matches, while "b" gives 0, row "a", which does not, so the result is -1.
    const int row = insertPosition(filename) - 1;
    return row >= 0 && m_diffs.at(row)->filename() == filename ? row : -1;
}

int DiffModel::findRow(const QByteArray &filename) const
{
    // The search is linear, so it works whatever order the rows are in.
    for (int row = 0; row < m_diffs.size(); ++row) {
        if (m_diffs.at(row)->filename() == filename)
            return row;
    }
    return -1;
}

void DiffModel::insertDiff(const QSharedPointer<FileDiffInterface> &diff)
{
    const Values before = values();
    // Inserting at the sorted position keeps the filename order that findSorted relies on.
    const int row = insertPosition(diff->filename());
    beginInsertRows(QModelIndex(), row, row);
    prepareRow(diff);
    m_diffs.insert(row, diff);
    count(diff->checked(), 1);
    m_maxChanges = qMax(m_maxChanges, changesOf(diff.data()));
    endInsertRows();
    if (diff->isSubmodule())
        emit hasSubmoduleChangesChanged();
    emitChangedValues(before);
}

void DiffModel::updateDiff(const QSharedPointer<FileDiffInterface> &diff)
{
    // A file not yet listed is inserted in sorted position instead.
    const int row = findRow(diff->filename());
    if (row < 0) {
        insertDiff(diff);
        return;
    }
    const Values before = values();
    const QSharedPointer<FileDiffInterface> old = m_diffs.at(row);
    // The user's open and checked state carry over to the new object. prepareRow then applies the
    // remembered open flag and the conflict on top.
    diff->setOpen(old->open());
    diff->setChecked(old->checked());
    prepareRow(diff);
    // The old row's flag leaves the counters before the new row's flag is added, so the totals
    // stay one per row.
    count(old->checked(), -1);
    m_diffs[row] = diff;
    count(diff->checked(), 1);
    // A full recompute is needed because the replaced row may have held the maximum.
    recomputeMaxChanges();
    if (diff->isSubmodule())
        emit hasSubmoduleChangesChanged();
    emit dataChanged(index(row), index(row));
    emitChangedValues(before);
}

void DiffModel::removeDiff(const QByteArray &filename)
{
    const int row = findRow(filename);
    if (row < 0)
        return;
    const Values before = values();
    beginRemoveRows(QModelIndex(), row, row);
    const QSharedPointer<FileDiffInterface> old = m_diffs.takeAt(row);
    count(old->checked(), -1);
    // Removing a row may lower the maximum, which only a full scan can find.
    recomputeMaxChanges();
    endRemoveRows();
    if (old->isSubmodule())
        emit hasSubmoduleChangesChanged();
    emitChangedValues(before);
}

void DiffModel::recomputeMaxChanges()
{
    m_maxChanges = 0;
    for (const auto &diff : qAsConst(m_diffs))
        m_maxChanges = qMax(m_maxChanges, changesOf(diff.data()));
}

void DiffModel::setChecked(int row, CheckedFlag flag)
{
    FileDiffInterface *diff = m_diffs.at(row).data();
    const CheckedFlag old = diff->checked();
    if (old == flag)
        return;
    diff->setChecked(flag);
    count(old, -1);
    count(flag, 1);
    emit dataChanged(index(row), index(row), {DiffModelRoleChecked});
    // allCheckedChanged is emitted on every real change. hasPartly can only change when PARTLY is
    // the old or new value.
    emit allCheckedChanged();
    if (old == FileDiffInterface::PARTLY || flag == FileDiffInterface::PARTLY)
        emit hasPartlyChanged();
}

void DiffModel::setOpen(int row, bool open)
{
    FileDiffInterface *diff = m_diffs.at(row).data();
    // With a provider, only the provider is written. Its openChanged signal, connected in
    // setOpenStateProvider, then notifies the view.
    if (m_provider)
        m_provider->setOpen(diff->filename(), open);
    else
        diff->setOpen(open);
}

void DiffModel::setDiffChecker(const QByteArray &filename, CheckedFlag flag)
{
    // This uses binary search, so it relies on the rows being in filename order. Unknown names are
    // logged and ignored.
    const int row = findSorted(filename);
    if (row < 0) {
        qCritical("DiffModel::setDiffChecker(): failed to find file: '%s' and set it to %i", filename.constData(),
                  int(flag));
        return;
    }
    setChecked(row, flag);
}

bool DiffModel::isSubmodule(const QByteArray &path) const
{
    const int row = findSorted(path);
    if (row < 0) {
        qCritical("DiffModel::isSubmodule(): failed to find submodule path: '%s'", path.constData());
        return false;
    }
    return m_diffs.at(row)->isSubmodule();
}

void DiffModel::setRoleData(int row, DiffModelRoles role, const QVariant &data)
{
    if (row < 0 || row >= m_diffs.size()) {
        qCritical("DiffModel::setRoleData(): Failed to set index %i with role %i (myDiffs.size(): %i)", row,
                  int(role), int(m_diffs.size()));
        return;
    }
    switch (role) {
    case DiffModelRoleOpen:
        setOpen(row, data.toBool());
        break;
    case DiffModelRoleConflict:
        m_diffs.at(row)->setConflict(data.toBool());
        break;
    case DiffModelRoleChecked:
        setChecked(row, static_cast<CheckedFlag>(data.toInt()));
        // This returns early because setChecked emits its own dataChanged and property signals.
        // The other roles fall through to the emit below.
        return;
    default:
        qCritical("DiffModel::setRoleData(): role %i not handled", int(role));
        return;
    }
    emit dataChanged(index(row), index(row), {role});
}

QVariant DiffModel::roleData(int row, DiffModelRoles role) const
{
    if (row < 0 || row >= m_diffs.size()) {
        qCritical("DiffModel::roleData(): Failed to set index %i with role %i (myDiffs.size(): %i)", row, int(role),
                  int(m_diffs.size()));
        return QVariant();
    }
    switch (role) {
    case DiffModelRoleChecked: return int(m_diffs.at(row)->checked());
    case DiffModelRoleOpen: return rowOpen(row);
    default:
        qCritical("DiffModel::roleData(): role %i not handled", int(role));
        return QVariant();
    }
}

void DiffModel::setRoleAll(DiffModelRoles role, const QVariant &data)
{
    if (role != DiffModelRoleOpen) {
        qCritical("DiffModel::setRoleAll(): role %i not handled", int(role));
        return;
    }
    // Every row is set first, then a single dataChanged covers the whole range.
    for (int row = 0; row < m_diffs.size(); ++row)
        setOpen(row, data.toBool());
    if (!m_diffs.isEmpty())
        emit dataChanged(index(0), index(m_diffs.size() - 1), {DiffModelRoleOpen});
}

void DiffModel::setDiffCheckerAll(CheckedFlag checked)
{
    for (const auto &diff : qAsConst(m_diffs))
        diff->setChecked(checked);
    // Every row now has the same flag, so the counters are set directly. Example: 5 rows set to
    // CHECKED give 5, 0 and 0.
    m_checkedCount = checked == FileDiffInterface::CHECKED ? m_diffs.size() : 0;
    m_uncheckedCount = checked == FileDiffInterface::UNCHECKED ? m_diffs.size() : 0;
    m_partlyCount = checked == FileDiffInterface::PARTLY ? m_diffs.size() : 0;
    if (!m_diffs.isEmpty())
        emit dataChanged(index(0), index(m_diffs.size() - 1), {DiffModelRoleChecked});
    emit allCheckedChanged();
    emit hasPartlyChanged();
}

void DiffModel::setOpenStateProvider(OpenStateProvider *provider)
{
    // Only connections from the old provider to this model are dropped.
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (!provider)
        return;
    // Using this as the context ends these connections when the model is destroyed.
    connect(provider, &OpenStateProvider::openChanged, this, [this](const QByteArray &filename) {
        const int row = findRow(filename);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {DiffModelRoleOpen});
    });
    connect(provider, &OpenStateProvider::openReset, this, [this] {
        for (int row = 0; row < m_diffs.size(); ++row) {
            // Only rows whose provider state now differs from their own flag are signalled.
            if (m_provider->isOpen(m_diffs.at(row)->filename()) != m_diffs.at(row)->open())
                emit dataChanged(index(row), index(row), {DiffModelRoleOpen});
        }
    });
}

void DiffModel::forgetOpenState()
{
    // This clears whichever store holds the open state, so files come back closed.
    if (m_provider)
        m_provider->reset();
    else
        m_rememberedOpen.clear();
}

// These path lists follow row order.
QList<QByteArray> DiffModel::submodulePaths() const
{
    QList<QByteArray> paths;
    for (const auto &diff : m_diffs) {
        if (diff->isSubmodule())
            paths.append(diff->filename());
    }
    return paths;
}

QList<QByteArray> DiffModel::filePaths() const
{
    QList<QByteArray> paths;
    for (const auto &diff : m_diffs) {
        if (!diff->isSubmodule())
            paths.append(diff->filename());
    }
    return paths;
}

QList<QByteArray> DiffModel::allPaths() const
{
    QList<QByteArray> paths;
    for (const auto &diff : m_diffs)
        paths.append(diff->filename());
    return paths;
}

bool DiffModel::hasChecked() const
{
    // PARTLY counts as checked here.
    return std::any_of(m_diffs.begin(), m_diffs.end(),
                       [](const auto &d) { return d->checked() != FileDiffInterface::UNCHECKED; });
}

DiffModel::StatusFilter DiffModel::untrackedFilter(const QString &repositoryPath)
{
    // The root always ends in a slash before being handed to FileDiffUnknown together with the
    // relative path.
    const QString root = repositoryPath.endsWith(QLatin1Char('/')) ? repositoryPath : repositoryPath + QLatin1Char('/');
    return [root](DiffModel *model, const ReadStatus::Entry &entry) {
        // Only entries untracked on both sides are taken. A true return tells callers the entry
        // has been handled.
        if (entry.indexStatus != ReadStatus::FileStatusUntracked || entry.workTreeStatus != ReadStatus::FileStatusUntracked)
            return false;
        model->insertDiff(ReadDiff::share(new FileDiffUnknown(root, entry.path)));
        return true;
    };
}

// This maps each status entry's index and work-tree sides to a checked flag. Example: an entry
// unmodified in the index gives UNCHECKED, unmodified in the work tree gives CHECKED, and modified
// on both gives PARTLY. Combinations not listed leave the row as it is, and paths not in the model
// are logged by setDiffChecker.
DiffModel::StatusFilter DiffModel::untrackedAndCheckFilter(const QString &repositoryPath)
{
    const StatusFilter untracked = untrackedFilter(repositoryPath);
    return [untracked](DiffModel *model, const ReadStatus::Entry &entry) {
        if (untracked(model, entry))
            return true;
        const ReadStatus::FileStatus x = entry.indexStatus;
        const ReadStatus::FileStatus y = entry.workTreeStatus;
        if (x == ReadStatus::FileStatusUnmodified)
            model->setDiffChecker(entry.path, FileDiffInterface::UNCHECKED);
        else if (y == ReadStatus::FileStatusUnmodified)
            model->setDiffChecker(entry.path, FileDiffInterface::CHECKED);
        else if (x == ReadStatus::FileStatusModified && y == ReadStatus::FileStatusModified)
            model->setDiffChecker(entry.path, FileDiffInterface::PARTLY);
        else if (x == ReadStatus::FileStatusAdded
                 && (y == ReadStatus::FileStatusModified || y == ReadStatus::FileStatusDeleted))
            model->setDiffChecker(entry.path, FileDiffInterface::PARTLY);
        else if (x == ReadStatus::FileStatusAdded && y == ReadStatus::FileStatusAdded)
            model->setDiffChecker(entry.path, FileDiffInterface::UNCHECKED);
        else if (x == ReadStatus::FileStatusUnmerged && y == ReadStatus::FileStatusUnmerged)
            model->setDiffChecker(entry.path, FileDiffInterface::UNCHECKED);
        return true;
    };
}

namespace {

// One status listing; `onFinished` gets the reader (null when git did not start) and owns
// nothing: reader and executor are released afterwards.
void runStatus(GitEnvironment *environment, const QString &repositoryPath, const QStringList &paths, QObject *context,
               const std::function<void(ReadStatus *)> &onFinished)
{
    // The reader belongs to the context and the executor to the reader, so deleting the reader
    // later releases both. If the context is destroyed first, the callback never runs.
    auto *reader = new ReadStatus(context);
    auto *executor = new GitExecutor(environment, ReadStatus::arguments(paths), reader, reader);
    executor->setBackground(true);
    QObject::connect(reader, qOverload<>(&ReadStatus::finished), context, [reader, onFinished] {
        onFinished(reader);
        reader->deleteLater();
    });
    // When git cannot start, the callback runs at once with null.
    if (!executor->start(repositoryPath)) {
        reader->deleteLater();
        onFinished(nullptr);
    }
}

} // namespace

QSet<QByteArray> unmergedPaths(const QList<ReadStatus::Entry> &entries)
{
    QSet<QByteArray> paths;
    for (const ReadStatus::Entry &entry : entries) {
        // ReadStatus::isUnmerged decides which entries count as unmerged.
        if (ReadStatus::isUnmerged(entry))
            paths.insert(entry.path);
    }
    return paths;
}

namespace {

// Whether the index differs from HEAD for any entry: anything but unchanged, untracked or
// ignored on the staged side (a type change or a conflict included).
bool anyStaged(const QList<ReadStatus::Entry> &entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const ReadStatus::Entry &entry) {
        return entry.indexStatus != ReadStatus::FileStatusUnmodified
            && entry.indexStatus != ReadStatus::FileStatusUntracked && entry.indexStatus != ReadStatus::FileStatusIgnored;
    });
}

} // namespace

void startListConflicts(GitEnvironment *environment, const QString &repositoryPath, QObject *context,
                        const std::function<void(const QSet<QByteArray> &)> &onFinished)
{
    // git reads its index natively and fast; opening it through libgit2 costs a big
    // repository's GUI thread a third of a second.
    auto *reader = new PlainGitReader(context);
    auto *executor = new GitExecutor(environment,
                                     {QStringLiteral("ls-files"), QStringLiteral("--unmerged"), QStringLiteral("-z")},
                                     reader, reader);
    executor->setBackground(true);
    QObject::connect(reader, qOverload<int>(&PlainGitReader::finished), context, [reader, onFinished](int) {
        QSet<QByteArray> paths;
        // The output of ls-files --unmerged -z is one NUL-ended record per stage, "<mode> <object>
        // <stage>\t<path>". The text after the tab is the path, and the set folds a path's up to
        // three stages into one entry. The empty piece after the final NUL has no tab and is
        // skipped.
        for (const QByteArray &record : reader->standardOutput().split('\0')) {
            const int tab = record.indexOf('\t');
            if (tab > 0)
                paths.insert(record.mid(tab + 1));
        }
        reader->deleteLater();
        onFinished(paths);
    });
    if (!executor->start(repositoryPath)) {
        reader->deleteLater();
        // When git cannot start, the callback runs at once with an empty set.
        onFinished(QSet<QByteArray>());
    }
}

// This state is shared by every copy of a SharedStatus through d, so all the models given copies
// share one run and one waiting list.
struct SharedStatus::State
{
    GitEnvironment *environment = nullptr;
    QString repositoryPath;
    bool started = false;
    bool ended = false;
    Waiters waiting;
};

SharedStatus::SharedStatus(GitEnvironment *environment, const QString &repositoryPath)
    : d(QSharedPointer<State>::create())
{
    d->environment = environment;
    d->repositoryPath = repositoryPath;
}

void SharedStatus::deliverInTurns(Waiters waiters, const QSharedPointer<const QList<ReadStatus::Entry>> &entries)
{
    if (waiters.isEmpty())
        return;
    // Posted from the turn before: events posted while the posted ones are handled wait for
    // the next turn, so timers, input and painting come in between. A waiter gone meanwhile
    // is skipped, the chain goes on.
    QTimer::singleShot(0, QCoreApplication::instance(), [waiters, entries]() mutable {
        // first is a QPointer to the asking context. It is null when the context has been
        // destroyed.
        const auto waiter = waiters.takeFirst();
        if (waiter.first)
            waiter.second(entries.data());
        deliverInTurns(std::move(waiters), entries);
    });
}

void SharedStatus::request(QObject *context, const Result &result) const
{
    // After the shared run has ended, each request gets a fresh status run of its own, tied to its
    // context.
    if (d->ended) {
        // A list read later (a view opened after the load) gets the tree as it is then, so
        // its untracked files agree with the diff it reads at the same time.
        runStatus(d->environment, d->repositoryPath, QStringList(), context, [result](ReadStatus *status) {
            const QList<ReadStatus::Entry> entries = status ? status->entries() : QList<ReadStatus::Entry>();
            result(status ? &entries : nullptr);
        });
        return;
    }
    d->waiting.append({QPointer<QObject>(context), result});
    if (d->started)
        return;
    d->started = true;
    // The status goes on whichever of the asking models goes first; the state stays until
    // git ends, and the reader is released by itself afterwards.
    const QSharedPointer<State> state = d;
    // The application object is the context, so the run is not cancelled when the first asking
    // model is destroyed.
    runStatus(d->environment, d->repositoryPath, QStringList(), QCoreApplication::instance(), [state](ReadStatus *status) {
        state->ended = true;
        using Entries = QList<ReadStatus::Entry>;
        // When git could not start, entries is null and every waiter receives nullptr.
        const auto entries = status ? QSharedPointer<const Entries>::create(status->entries()) : nullptr;
        // Each waiter in a turn of its own, in the order they asked: together they fill
        // several models and go on with the load, more than one turn of the GUI should hold.
        deliverInTurns(std::exchange(state->waiting, {}), entries);
    });
}

void setDiffReadingCode(DiffModel *model, GitEnvironment *environment, const QString &repositoryPath,
                        const QStringList &arguments, bool forgetOpenState, const DiffModel::StatusFilter &statusFilter,
                        const SharedStatus &sharedStatus)
{
    model->setDiffReadingCode([=](DiffModel *target, DiffModel::Done done) {
        // Status and diff both walk the whole working tree: run them side by side, and hand
        // the status to the filter once every diff row is in.
        struct Pass
        {
            bool diffDone = false;
            bool statusDone = false;
            bool conflictsDone = false;
            bool ok = true;
            QList<ReadStatus::Entry> entries;
        };
        // This shared state is held by every callback of the pass. finishIfDone calls done only
        // once the diff, the status and the conflicts have all finished.
        auto pass = QSharedPointer<Pass>::create();
        QPointer<DiffModel> guard(target);
        auto finishIfDone = [pass, guard, statusFilter, done] {
            if (!pass->diffDone || !pass->statusDone || !pass->conflictsDone)
                return;
            // The filter runs only after all diff rows are in, so a filter inserting untracked
            // rows or setting checked flags finds the diffed files present.
            if (guard && statusFilter) {
                // The status names the conflicts too: no listing of the index of its own.
                guard->applyConflicts(unmergedPaths(pass->entries));
                for (const ReadStatus::Entry &entry : qAsConst(pass->entries))
                    statusFilter(guard, entry);
            }
            done(pass->ok);
        };

        auto startDiff = [=] {
            auto *reader = new ReadDiff(target);
            auto *executor = new GitExecutor(environment, ReadDiff::arguments(arguments), reader, reader);
            executor->setBackground(true);
            QObject::connect(reader, &ReadDiff::newDiffReady, target, &DiffModel::newDiff);
            QObject::connect(reader, qOverload<>(&ReadDiff::finished), target, [reader, pass, finishIfDone] {
                reader->deleteLater();
                pass->diffDone = true;
                finishIfDone();
            });
            if (!executor->start(repositoryPath)) {
                qCritical("diff reading diff failed: Unable to start git");
                reader->deleteLater();
                return false;
            }
            return true;
        };
        // The index against HEAD: the status says whether anything is staged at all, and
        // when nothing is, git need not compare the whole index with HEAD's tree.
        const bool stagedList = arguments == QStringList{QStringLiteral("--cached")};
        // For the staged list with a shared status, the status comes first. It supplies the
        // conflicts, and the diff is skipped when nothing is staged.
        if (!statusFilter && sharedStatus.isShared() && stagedList) {
            pass->statusDone = true;
            sharedStatus.request(target, [pass, guard, finishIfDone, startDiff, done](const QList<ReadStatus::Entry> *entries) {
                if (guard)
                    guard->applyConflicts(entries ? unmergedPaths(*entries) : QSet<QByteArray>());
                pass->conflictsDone = true;
                if (entries && !anyStaged(*entries)) {
                    pass->diffDone = true;
                    finishIfDone();
                } else if (!guard || !startDiff()) {
                    done(false);
                }
            });
            return;
        }
        if (!startDiff()) {
            done(false);
            return;
        }
        // Here the shared status is used only for its conflicts, while the diff runs alongside.
        if (!statusFilter && sharedStatus.isShared()) {
            // The status read for the other lists names the conflicts too.
            pass->statusDone = true;
            sharedStatus.request(target, [pass, guard, finishIfDone](const QList<ReadStatus::Entry> *entries) {
                if (guard)
                    guard->applyConflicts(entries ? unmergedPaths(*entries) : QSet<QByteArray>());
                pass->conflictsDone = true;
                finishIfDone();
            });
            return;
        }
        // With no filter and no shared status, conflicts come from a separate ls-files run, and no
        // status is needed.
        if (!statusFilter) {
            startListConflicts(environment, repositoryPath, target,
                               [pass, guard, finishIfDone](const QSet<QByteArray> &conflicts) {
                                   if (guard)
                                       guard->applyConflicts(conflicts);
                                   pass->conflictsDone = true;
                                   finishIfDone();
                               });
            pass->statusDone = true;
            return;
        }
        // With a filter, the conflicts are taken from the status entries in finishIfDone, so there
        // is no separate step to wait for.
        pass->conflictsDone = true;
        auto statusRead = [pass, finishIfDone](const QList<ReadStatus::Entry> *entries) {
            if (entries) {
                pass->entries = *entries;
            } else {
                qCritical("diff reading status failed: Unable to start git");
                pass->ok = false;
            }
            pass->statusDone = true;
            finishIfDone();
        };
        if (sharedStatus.isShared()) {
            sharedStatus.request(target, statusRead);
            return;
        }
        runStatus(environment, repositoryPath, QStringList(), target, [statusRead](ReadStatus *status) {
            const QList<ReadStatus::Entry> entries = status ? status->entries() : QList<ReadStatus::Entry>();
            statusRead(status ? &entries : nullptr);
        });
    });
    // This runs at install time, before any read, so the new rows do not reopen files from the
    // previous state.
    if (forgetOpenState)
        model->forgetOpenState();
}

void diffUpdateOne(GitEnvironment *environment, const QString &repositoryPath, DiffModel *model,
                   const QByteArray &path, const QStringList &arguments, const DiffModel::Done &done)
{
    // The conflict list is refreshed alongside the diff, independently of it. done does not wait
    // for it.
    startListConflicts(environment, repositoryPath, model,
                       [model](const QSet<QByteArray> &conflicts) { model->applyConflicts(conflicts); });
    auto *reader = new ReadDiff(model);
    QStringList args = arguments;
    // The name of one file, never a pattern: a file may be called "*.txt".
    args << QStringLiteral("--") << QStringLiteral(":(literal)") + QString::fromUtf8(path);
    auto *executor = new GitExecutor(environment, ReadDiff::arguments(args), reader, reader);
    executor->setBackground(true);
    // seen records whether git reported the file at all. If it did not, the file no longer differs
    // and its row is removed.
    auto seen = QSharedPointer<bool>::create(false);
    QObject::connect(reader, &ReadDiff::newDiffReady, model, [model, seen](ReadDiff *r, QList<int> indices) {
        const auto all = r->diffs();
        for (int i : qAsConst(indices)) {
            *seen = true;
            // updateDiff keeps the existing row's open and checked state, or inserts the file in
            // sorted position when it is new.
            model->updateDiff(all.at(i));
        }
    });
    QObject::connect(reader, qOverload<>(&ReadDiff::finished), model, [model, reader, seen, path, done] {
        if (!*seen)
            model->removeDiff(path);
        reader->deleteLater();
        // done reports success once the diff run ends, whether the row was updated or removed.
        if (done)
            done(true);
    });
    if (!executor->start(repositoryPath)) {
        qCritical("diffUpdateOne(): diff reading diff failed: Unable to start git: %s %s",
                  qUtf8Printable(arguments.join(QLatin1Char(' '))), path.constData());
        reader->deleteLater();
        if (done)
            done(false);
    }
}

void statusUpdateOne(GitEnvironment *environment, const QString &repositoryPath, DiffModel *model,
                     const QStringList &paths, const DiffModel::StatusFilter &filter, const DiffModel::Done &done)
{
    // Only the given paths are listed, and each entry goes through the filter. done receives false
    // only when git could not start.
    runStatus(environment, repositoryPath, paths, model, [model, filter, done](ReadStatus *status) {
        if (!status)
            qCritical("statusUpdateOne(): reading status failed: Unable to start git");
        else if (filter) {
            for (const ReadStatus::Entry &entry : status->entries())
                filter(model, entry);
        }
        if (done)
            done(status != nullptr);
    });
}

void startLazyReadDiff(GitEnvironment *environment, const QString &repositoryPath, const QByteArray &from,
                       const QByteArray &to, DiffModel *model, const DiffModel::Done &done)
{
    // Example: from "a1" and to "b2" give the range "a1..b2", which is the changes reachable from
    // the second end but not the first.
    const QString range = QStringLiteral("%1..%2").arg(QString::fromUtf8(from), QString::fromUtf8(to));
    auto *reader = new ReadDiff(model);
    // The ends come from branch analyses; whatever they hold, git must take them as revisions.
    const QStringList args{QStringLiteral("--end-of-options"), range, QStringLiteral("--")};
    auto *executor = new GitExecutor(environment, ReadDiff::arguments(args), reader, reader);
    executor->setBackground(true);
    // Rows arrive through newDiff, appended in the reader's order.
    QObject::connect(reader, &ReadDiff::newDiffReady, model, &DiffModel::newDiff);
    QObject::connect(reader, qOverload<>(&ReadDiff::finished), model, [reader, done] {
        reader->deleteLater();
        if (done)
            done(true);
    });
    if (!executor->start(repositoryPath)) {
        qCritical("startLazyReadDiff(): Failed to start read diff '%s' for %s", qUtf8Printable(range),
                  qUtf8Printable(repositoryPath));
        reader->deleteLater();
        if (done)
            done(false);
    }
}

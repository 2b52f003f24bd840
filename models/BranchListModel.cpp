/*
 * Lists branches for QML with one BranchView row each, using ref data read through Git at load
 * time. A log model and a total diff model are made only when a row is first opened.
 * setBranchNames and setBranches replace all rows, and sortRows then orders them by m_sortMode.
 * setRoleData is how QML opens a row or its diff. At most one row is open at a time, held in
 * m_openRow, and while one is open every other row reports collapsed.
 */
#include "models/BranchListModel.h"

#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/QMLSharedObject.h"

#include <QFile>

#include <algorithm>

namespace {

QVariant holder(QMLSharedObject::Kind kind, const QSharedPointer<QObject> &object)
{
    // QML takes the wrapper (JavaScript ownership); the row keeps its own reference.
    return QVariant::fromValue(new QMLSharedObject(kind, object));
}

} // namespace

BranchListModel::BranchListModel(RefsProvider *refs, GitEnvironment *environment, QObject *parent)
    : QAbstractListModel(parent)
    , m_refs(refs)
    , m_environment(environment)
{
    m_roleNames = {
        {Qt::DisplayRole, "display"},   {NameRole, "name"},
        {LogModelRole, "logModel"},     {OpenRole, "open"},
        {NamesRole, "names"},           {IsRemoteRole, "isRemote"},
        {DiffModelRole, "totalDiffModel"}, {DiffOpenRole, "totalDiffOpen"},
        {DateRole, "date"},             {CommitIdShortRole, "commitIdShort"},
        {CollapsedRole, "collapsed"},
    };
}

BranchListModel::~BranchListModel() = default;

int BranchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> BranchListModel::roleNames() const
{
    return m_roleNames;
}

QVariant BranchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const BranchView &view = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(view.branch.name);
    case NameRole:
        return view.branch.name;
    case LogModelRole:
        return holder(QMLSharedObject::KindLogModel, view.logModel);
    case OpenRole:
        // With no row open, both OpenRole and CollapsedRole are false for every row.
        return m_openRow >= 0 && m_openRow == index.row();
    case NamesRole: {
        QStringList names;
        for (const QByteArray &name : view.names)
            names.append(QString::fromUtf8(name));
        return names;
    }
    case IsRemoteRole:
        return view.branch.isRemote;
    case DiffModelRole:
        return holder(QMLSharedObject::KindDiffModel, view.totalDiffModel);
    case DiffOpenRole:
        return view.totalDiffOpen;
    case DateRole:
        return view.date.toString(Qt::TextDate);
    case CommitIdShortRole:
        // The first 8 bytes of the id; empty when the id is empty.
        return QString::fromUtf8(view.branch.id.left(8));
    case CollapsedRole:
        return m_openRow >= 0 && m_openRow != index.row();
    default:
        return QVariant();
    }
}

void BranchListModel::setRoleData(int row, Roles role, const QVariant &data)
{
    if (row < 0 || row >= m_rows.size())
        return;
    switch (role) {
    case OpenRole:
        // False on any row closes whichever row is open, since m_openRow becomes -1;
        // ensureLogModel returns at once when the row already has its model.
        m_openRow = data.toBool() ? row : -1;
        ensureLogModel(row);
        // Every row is signalled, because opening one row changes CollapsedRole on all the others.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(m_rows.size() - 1), {OpenRole, CollapsedRole});
        break;
    case DiffOpenRole:
        m_rows[row].totalDiffOpen = data.toBool();
        ensureTotalDiffModel(row);
        emit dataChanged(index(row), index(row), {DiffOpenRole});
        break;
    default:
        qCritical("BranchListModel::setRoleData(): role not implemented");
        break;
    }
}

int BranchListModel::rowOf(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    for (int i = 0; i < m_rows.size(); ++i) {
        // A row is found by its display name or by any name grouped into it; the first match wins.
        if (m_rows.at(i).branch.name == wanted || m_rows.at(i).names.contains(wanted))
            return i;
    }
    return -1;
}

QList<QByteArray> BranchListModel::names() const
{
    QList<QByteArray> names;
    for (const BranchView &view : m_rows)
        names.append(view.branch.name);
    return names;
}

void BranchListModel::setBranchNames(const QList<QByteArray> &names)
{
    beginResetModel();
    Git git(m_environment, m_path);
    m_rows.clear();
    m_openRow = -1;
    for (const QByteArray &name : names) {
        // Listed before a branch was deleted (a clean-up during the load): left out.
        const QByteArray fullName = git.existingFullName(name);
        if (fullName.isEmpty())
            continue;
        BranchView view;
        view.branch.name = name;
        view.branch.fullName = fullName;
        view.branch.id = git.ref2Oid(fullName);
        view.branch.isRemote = fullName.startsWith("refs/remotes/");
        view.date = git.commitDateTime(fullName);
        m_rows.append(view);
    }
    sortRows();
    endResetModel();
}

void BranchListModel::setBranches(const QList<Git::OpenBranch> &branches)
{
    beginResetModel();
    Git git(m_environment, m_path);
    m_rows.clear();
    m_openRow = -1;
    // Grouping by id in a QMap puts branches at the same commit into one row and lays the rows out
    // in id order before sortRows runs.
    QMap<QByteArray, QList<Git::OpenBranch>> groups;
    for (const Git::OpenBranch &branch : branches)
        groups[branch.id].append(branch);
    for (const QList<Git::OpenBranch> &group : qAsConst(groups)) {
        BranchView view;
        view.branch = group.first();
        // A group led by a remote branch is shown as its first local branch, if it has one;
        // origin/main followed by main at the same id gives a row for main.
        if (view.branch.isRemote) {
            for (const Git::OpenBranch &branch : group) {
                if (!branch.isRemote) {
                    view.branch = branch;
                    break;
                }
            }
        }
        // Every name in the group is kept, including the shown one, so rowOf finds the row by any
        // of them.
        for (const Git::OpenBranch &branch : group)
            view.names.append(branch.name);
        view.date = git.commitDateTime(view.branch.fullName);
        m_rows.append(view);
    }
    sortRows();
    endResetModel();
}

void BranchListModel::setSortMode(int mode)
{
    beginResetModel();
    m_sortMode = mode;
    sortRows();
    endResetModel();
}

void BranchListModel::sortRows()
{
    if (m_sortMode == SortDate) {
        // Newest first. Stable sorts keep the earlier order among equal keys, and SortNone leaves
        // the rows in the order they were added.
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const BranchView &a, const BranchView &b) { return a.date > b.date; });
    } else if (m_sortMode == SortName) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const BranchView &a, const BranchView &b) { return a.branch.name < b.branch.name; });
    }
}

void BranchListModel::clear()
{
    beginResetModel();
    // The sort mode also goes back to SortNone, so rows loaded after a clear keep their given
    // order.
    m_path.clear();
    m_rows.clear();
    m_sortMode = SortNone;
    m_openRow = -1;
    endResetModel();
}

void BranchListModel::ensureMergeBases(int row)
{
    Git::OpenBranch &branch = m_rows[row].branch;
    if (branch.mergeBasesKnown)
        return;
    Git git(m_environment, m_path);
    git.ensureMergeBasesForOpenBranch(branch);
}

void BranchListModel::ensureLogModel(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).logModel)
        return;
    ensureMergeBases(row);
    BranchView &view = m_rows[row];
    // With deleteLater as the deleter, the model is deleted through the event loop when the last
    // QSharedPointer to it goes away.
    QSharedPointer<LogModel> log(new LogModel(m_refs, m_environment), &QObject::deleteLater);
    view.logModel = log;
    const QByteArray name = view.branch.name;
    // The lambda keeps the name rather than the row number, because a reset or re-sort moves rows;
    // rowOf finds the current row, and an update that arrives after the branch has left the list
    // is ignored.
    connect(log.data(), &LogModel::update, this, [this, name] {
        const int at = rowOf(QString::fromUtf8(name));
        if (at >= 0)
            emit dataChanged(index(at), index(at), {LogModelRole});
    });
    // The log starts at the id, or at the name when no id was read, and excludes each merge base
    // with ^. With bases b1 and b2, git logs id ^b1 ^b2: the commits reachable from the branch but
    // from neither base.
    QList<QByteArray> revisions{view.branch.id.isEmpty() ? view.branch.name : view.branch.id};
    for (const QByteArray &base : qAsConst(view.branch.mergeBases))
        revisions.append('^' + base);
    log->startReadRepository(m_path, revisions);
}

void BranchListModel::ensureTotalDiffModel(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).totalDiffModel)
        return;
    ensureMergeBases(row);
    BranchView &view = m_rows[row];
    QSharedPointer<DiffModel> diff(new DiffModel(), &QObject::deleteLater);
    view.totalDiffModel = diff;
    // The diff is read only when there is exactly one merge base; with none or several, the model
    // stays empty. The result passed to the callback is not used.
    if (view.branch.mergeBases.size() == 1) {
        startLazyReadDiff(m_environment, QFile::decodeName(m_path), view.branch.mergeBases.first(), view.branch.id,
                          diff.data(), [](bool) {});
    }
}

#include "models/PushModel.h"

#include "git/GitExecutor.h"
#include "git/ReadConfig.h"

PushModel::PushModel(GitEnvironment *environment, QObject *parent)
    : QAbstractItemModel(parent)
    , m_environment(environment)
{
}

PushModel::~PushModel() = default;

void PushModel::getRemotesList(const QString &path, const QByteArray &branch)
{
    if (m_executor)
        return;
    if (!m_remotes.isEmpty())
        clear();
    m_branch = branch;
    m_reader = new ReadConfig(this);
    m_executor = new GitExecutor(m_environment, ReadConfig::arguments(), m_reader, this);
    connect(m_reader, &ReadConfig::newRemote, this, &PushModel::addRemote);
    connect(m_reader, &ReadConfig::newBranchRemote, this, &PushModel::addDefaultRemote);
    connect(m_reader, qOverload<>(&ReadConfig::finished), this, &PushModel::updateRemotesListFinished);
    emit readingChanged();
    if (!m_executor->start(path)) {
        qCritical("Error: PushModel::getRemotesList(), failed to start git to retrieve remote list.");
        endRead();
    }
}

void PushModel::clear()
{
    beginResetModel();
    m_branch.clear();
    m_branchRemotes.clear();
    m_remotes.clear();
    endResetModel();
    updateMultipleSelected();
    emit atLeastOneRemoteChanged();
}

void PushModel::addRemote(QByteArray name, QByteArray url)
{
    beginInsertRows(QModelIndex(), m_remotes.size(), m_remotes.size());
    m_remotes.append(Remote{name, url, false});
    endInsertRows();
    emit atLeastOneRemoteChanged();
}

void PushModel::addDefaultRemote(QByteArray branch, QByteArray remote)
{
    m_branchRemotes.insert(branch, remote);
}

void PushModel::updateRemotesListFinished()
{
    const auto found = m_branchRemotes.constFind(m_branch);
    if (found != m_branchRemotes.constEnd()) {
        for (int row = 0; row < m_remotes.size(); ++row) {
            if (m_remotes[row].name != found.value())
                continue;
            m_remotes[row].selected = true;
            const QModelIndex changed = index(row, 0);
            emit dataChanged(changed, changed, {PushModelRoleSelected});
            break;
        }
    }
    updateMultipleSelected();
    endRead();
}

void PushModel::endRead()
{
    if (m_reader)
        m_reader->deleteLater();
    if (m_executor)
        m_executor->deleteLater();
    m_reader = nullptr;
    m_executor = nullptr;
    emit readingChanged();
    emit remotesListFinished();
}

void PushModel::updateMultipleSelected()
{
    int selected = 0;
    for (const Remote &remote : qAsConst(m_remotes))
        selected += remote.selected ? 1 : 0;
    const bool multiple = selected > 1;
    if (multiple == m_multipleRemotesSelected)
        return;
    m_multipleRemotesSelected = multiple;
    emit multipleRemotesSelectedChanged();
}

void PushModel::setProperty(int index, QString role, QVariant value)
{
    if (role != QLatin1String("selected") || index < 0 || index >= m_remotes.size()) {
        qCritical("Error PushModel::setProperty(): got called on index %i with unimplemented role '%s'", index,
                  qUtf8Printable(role));
        return;
    }
    m_remotes[index].selected = value.toBool();
    updateMultipleSelected();
    const QModelIndex changed = this->index(index, 0);
    emit dataChanged(changed, changed, {PushModelRoleSelected});
}

bool PushModel::hasRemote(QByteArray remoteName) const
{
    for (const Remote &remote : m_remotes) {
        if (remote.name == remoteName)
            return true;
    }
    return false;
}

void PushModel::selectedRemotes(QList<Remote> *out) const
{
    for (const Remote &remote : m_remotes) {
        if (remote.selected)
            out->append(remote);
    }
}

QModelIndex PushModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_remotes.size())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex PushModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int PushModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_remotes.size();
}

int PushModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant PushModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_remotes.size())
        return QVariant();
    const Remote &remote = m_remotes.at(index.row());
    switch (role) {
    case PushModelRoleName: return QString::fromUtf8(remote.name);
    case PushModelRoleURL: return QString::fromUtf8(remote.url);
    case PushModelRoleSelected: return remote.selected;
    default: return QVariant();
    }
}

QVariant PushModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("remote");
    return QVariant();
}

Qt::ItemFlags PushModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}

QHash<int, QByteArray> PushModel::roleNames() const
{
    return {{PushModelRoleSelected, "selected"}, {PushModelRoleName, "name"}, {PushModelRoleURL, "url"}};
}

void PushModel::setSetUpstream(bool value)
{
    if (m_setUpstream == value)
        return;
    m_setUpstream = value;
    emit optionsChanged();
}

void PushModel::setIncludeTags(bool value)
{
    if (m_includeTags == value)
        return;
    m_includeTags = value;
    emit optionsChanged();
}

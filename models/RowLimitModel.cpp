#include "models/RowLimitModel.h"

#include <QTimer>

#include <algorithm>

RowLimitModel::RowLimitModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void RowLimitModel::setSource(QAbstractItemModel *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        // A source that starts over takes its rows from the view at once: a row number kept
        // past it would name another file.
        connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { showRows(0); });
        connect(m_source, &QAbstractItemModel::modelReset, this, &RowLimitModel::resync);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &RowLimitModel::resync);
        connect(m_source, &QAbstractItemModel::rowsMoved, this, &RowLimitModel::resync);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this, &RowLimitModel::sourceRowsAboutToBeInserted);
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &RowLimitModel::sourceRowsInserted);
        connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &RowLimitModel::sourceRowsAboutToBeRemoved);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &RowLimitModel::sourceRowsRemoved);
        connect(m_source, &QAbstractItemModel::dataChanged, this, &RowLimitModel::forwardDataChanged);
        connect(m_source, &QObject::destroyed, this, [this] { showRows(0); });
    }
    resync();
    emit sourceChanged();
}

void RowLimitModel::setLimit(int limit)
{
    limit = std::max(0, limit);
    if (m_limit == limit)
        return;
    m_limit = limit;
    // The rows shown stay (and keep the keyboard): more are added, or the last ones go.
    if (m_shown > m_limit) {
        beginRemoveRows(QModelIndex(), m_limit, m_shown - 1);
        m_shown = m_limit;
        endRemoveRows();
    }
    fillUp();
    emit countChanged();
    emit limitChanged();
}

void RowLimitModel::setFrozen(bool frozen)
{
    if (m_frozen == frozen)
        return;
    m_frozen = frozen;
    resync();
    emit frozenChanged();
}

void RowLimitModel::setRowsPerTurn(int rows)
{
    rows = std::max(0, rows);
    if (m_rowsPerTurn == rows)
        return;
    m_rowsPerTurn = rows;
    emit rowsPerTurnChanged();
}

int RowLimitModel::sourceCount() const
{
    return m_source && !m_frozen ? m_source->rowCount() : 0;
}

int RowLimitModel::wanted() const
{
    return std::min(m_limit, sourceCount());
}

void RowLimitModel::resync()
{
    const int rows = wanted();
    showRows(m_rowsPerTurn > 0 ? std::min(rows, m_rowsPerTurn) : rows);
    fillUp();
}

void RowLimitModel::showRows(int rows)
{
    if (rows != 0 || m_shown != 0) {
        beginResetModel();
        m_shown = rows;
        endResetModel();
    }
    emit countChanged();
}

// The view is told of a change of the source while the source still has its old rows (its
// "about to" signal), and the change ends when the source's has: row n here is row n of the
// source at every moment a view may look.
void RowLimitModel::sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last)
{
    m_pendingInsert = 0;
    if (parent.isValid() || m_frozen || first >= m_shown)
        return;
    const int count = last - first + 1;
    // The shown rows pushed past the limit go first, then the new ones come.
    const int drop = std::min(std::max(0, m_shown + count - m_limit), m_shown - first);
    if (drop > 0) {
        beginRemoveRows(QModelIndex(), m_shown - drop, m_shown - 1);
        m_shown -= drop;
        endRemoveRows();
    }
    m_pendingInsert = std::min(count, m_limit - m_shown);
    if (m_pendingInsert > 0)
        beginInsertRows(QModelIndex(), first, first + m_pendingInsert - 1);
}

void RowLimitModel::sourceRowsInserted(const QModelIndex &parent, int, int)
{
    if (parent.isValid())
        return;
    if (m_pendingInsert > 0) {
        m_shown += m_pendingInsert;
        m_pendingInsert = 0;
        endInsertRows();
    }
    // While frozen nothing is shown and sourceCount stays 0: no one need hear of it.
    if (m_frozen)
        return;
    fillUp();
    emit countChanged();
}

void RowLimitModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    m_pendingRemove = 0;
    if (parent.isValid() || m_frozen || first >= m_shown)
        return;
    m_pendingRemove = std::min(last, m_shown - 1) - first + 1;
    beginRemoveRows(QModelIndex(), first, first + m_pendingRemove - 1);
}

void RowLimitModel::sourceRowsRemoved(const QModelIndex &parent, int, int)
{
    if (parent.isValid())
        return;
    if (m_pendingRemove > 0) {
        m_shown -= m_pendingRemove;
        m_pendingRemove = 0;
        endRemoveRows();
    }
    // While frozen nothing is shown and sourceCount stays 0: no one need hear of it.
    if (m_frozen)
        return;
    fillUp();
    emit countChanged();
}

void RowLimitModel::fillUp()
{
    const int rows = wanted();
    if (rows <= m_shown || m_fillPosted)
        return;
    if (m_rowsPerTurn > 0 && rows - m_shown > m_rowsPerTurn) {
        // More than a turn's share: a share per turn from the next turn on (a reset has
        // shown this turn's share already).
        m_fillPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_fillPosted = false;
            showMore(std::min(wanted(), m_shown + m_rowsPerTurn));
            fillUp();
        });
        return;
    }
    showMore(rows);
}

void RowLimitModel::showMore(int rows)
{
    if (rows <= m_shown)
        return;
    beginInsertRows(QModelIndex(), m_shown, rows - 1);
    m_shown = rows;
    endInsertRows();
    emit countChanged();
}

void RowLimitModel::forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                       const QVector<int> &roles)
{
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), m_shown - 1);
    if (first < 0 || first > last)
        return;
    emit dataChanged(index(first, 0), index(last, 0), roles);
}

int RowLimitModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant RowLimitModel::data(const QModelIndex &index, int role) const
{
    if (!m_source || !index.isValid() || index.row() >= m_shown || index.row() >= m_source->rowCount())
        return QVariant();
    return m_source->data(m_source->index(index.row(), 0), role);
}

QHash<int, QByteArray> RowLimitModel::roleNames() const
{
    return m_source ? m_source->roleNames() : QAbstractListModel::roleNames();
}

/*
 * Keeps a commit's Refs in order but exposes only the first collapsedRows as rows until expanded.
 * Each change is turned into the row signals the view needs, plus canExpand and expanded
 * notifications.
 */
#include "models/RefList.h"

RefList::RefList(QObject *parent)
    : QAbstractListModel(parent)
{
}

int RefList::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_expanded ? m_refs.size() : qMin(m_refs.size(), collapsedRows);
}

QVariant RefList::data(const QModelIndex &index, int role) const
{
    // Hidden rows fail the rowCount() check, so they yield an empty QVariant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return QVariant();
    return QVariant::fromValue(m_refs.at(index.row()));
}

void RefList::clear()
{
    beginResetModel();
    const bool hadMore = m_refs.size() > collapsedRows;
    const bool wasExpanded = m_expanded;
    m_refs.clear();
    m_expanded = false;
    endResetModel();
    if (hadMore)
        emit canExpandChanged();
    if (wasExpanded)
        emit expandedChanged();
}

void RefList::prepend(const Ref &ref)
{
    add(ref, true);
}

void RefList::append(const Ref &ref)
{
    add(ref, false);
}

void RefList::add(const Ref &ref, bool front)
{
    const int row = front ? 0 : m_refs.size();
    const int before = rowCount();
    // When collapsed with both visible rows filled, no row is inserted. For example, prepending to
    // two visible refs still leaves two rows, so only their contents are reported as changed.
    const bool grows = m_expanded || before < collapsedRows;
    if (grows)
        beginInsertRows(QModelIndex(), qMin(row, before), qMin(row, before));
    if (front)
        m_refs.prepend(ref);
    else
        m_refs.append(ref);
    if (grows)
        endInsertRows();
    else if (front)
        emit dataChanged(index(0), index(before - 1)); // the visible rows moved down by one
    if (m_refs.size() > collapsedRows)
        emit canExpandChanged();
}

void RefList::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    const int hidden = m_refs.size() - collapsedRows;
    if (hidden > 0) {
        // The rows past collapsedRows appear or vanish; with five refs, expanding inserts rows 2
        // to 4.
        if (expanded)
            beginInsertRows(QModelIndex(), collapsedRows, m_refs.size() - 1);
        else
            beginRemoveRows(QModelIndex(), collapsedRows, m_refs.size() - 1);
    }
    m_expanded = expanded;
    if (hidden > 0) {
        if (expanded)
            endInsertRows();
        else
            endRemoveRows();
    }
    emit expandedChanged();
    emit canExpandChanged();
}

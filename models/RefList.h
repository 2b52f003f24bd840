/*
 * A list model of the Ref values for one commit's labels, giving each Ref under the display role.
 * While collapsed it shows at most collapsedRows rows, and canExpand is true only while collapsed
 * with more refs than that.
 */
#pragma once

#include "models/Ref.h"

#include <QAbstractListModel>
#include <QVector>

// The labels of one commit. Shows two until expanded.
class RefList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool canExpand READ canExpand NOTIFY canExpandChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
public:
    explicit RefList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void clear();
    void prepend(const Ref &ref);
    void append(const Ref &ref);
    int size() const { return m_refs.size(); }
    // Unlike rowCount(), this gives every Ref, hidden ones included.
    const QVector<Ref> &refs() const { return m_refs; }

    bool canExpand() const { return m_refs.size() > collapsedRows && !m_expanded; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

signals:
    void canExpandChanged();
    void expandedChanged();

private:
    static constexpr int collapsedRows = 2;
    void add(const Ref &ref, bool front);

    QVector<Ref> m_refs;
    bool m_expanded = false;
};

#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <algorithm>

// The first `limit` rows of a list model, for a view that makes an item for every row it
// shows (a Repeater): a list of thousands of changed files would make thousands of items on
// the GUI thread. While the source is `frozen` (it is being read) no row is shown and none
// of its inserts reaches the view; once it is read, the rows are shown in one step. Row n
// here is row n of the source, so a view acts on the source with the same numbers.
class RowLimitModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
    // Rows added in one turn of the event loop when many come at once (0: all at once): a
    // view's items are made a few per turn, so painting and input go on in between.
    Q_PROPERTY(int rowsPerTurn READ rowsPerTurn WRITE setRowsPerTurn NOTIFY rowsPerTurnChanged)
    // Rows shown, and rows the source has (0 while frozen).
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int sourceCount READ sourceCount NOTIFY countChanged)
    // Rows of the source past the limit: what a page more would show. Unlike sourceCount -
    // count it is 0 while the rows within the limit are still being made.
    Q_PROPERTY(int beyondLimit READ beyondLimit NOTIFY countChanged)

public:
    explicit RowLimitModel(QObject *parent = nullptr);

    QAbstractItemModel *source() const { return m_source; }
    void setSource(QAbstractItemModel *source);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    bool frozen() const { return m_frozen; }
    void setFrozen(bool frozen);
    int rowsPerTurn() const { return m_rowsPerTurn; }
    void setRowsPerTurn(int rows);
    int sourceCount() const;
    int beyondLimit() const { return std::max(0, sourceCount() - m_limit); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void limitChanged();
    void frozenChanged();
    void rowsPerTurnChanged();
    void countChanged();

private:
    int wanted() const;
    // Shows the source's first rows now, in one reset.
    void resync();
    void showRows(int rows);
    // Rows of the source that come and go while it is not frozen (a file read again): the
    // view is told of the shown rows that change only.
    void sourceRowsAboutToBeInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    // Shows more of the source's rows when the limit allows, rowsPerTurn of them now and the
    // rest in later turns.
    void fillUp();
    // Shows the source's rows up to `rows`, below those shown.
    void showMore(int rows);
    void forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);

    QPointer<QAbstractItemModel> m_source;
    int m_limit = 100;
    bool m_frozen = false;
    int m_shown = 0;
    int m_rowsPerTurn = 0;
    bool m_fillPosted = false;
    // Rows of a change the source has announced and not yet made.
    int m_pendingInsert = 0;
    int m_pendingRemove = 0;
};

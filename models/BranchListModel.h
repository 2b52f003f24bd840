/*
 * Declares a Qt list model whose rows are BranchView records held in m_rows and shown to views
 * through the Roles enum, with setRoleData as the way views write back. Each row holds the ref
 * names that point at it, a Git::OpenBranch, shared pointers to a LogModel and a DiffModel, a
 * total-diff open flag and a date. The sort mode is kept as a plain int of SortMode values.
 */
#pragma once

#include "git/Git.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QVariant>

class DiffModel;
class GitEnvironment;
class LogModel;
class RefsProvider;

// A list of branches, one row per branch (or per tip commit), each able to read its own
// commits and its total diff against the point where it forked.
class BranchListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Each role after NameRole is one more than the one before it. Q_ENUM lets QML pass these
    // values as the role argument of setRoleData.
    enum Roles {
        NameRole = Qt::UserRole + 1, // 257
        LogModelRole,
        OpenRole,
        NamesRole,
        IsRemoteRole,
        DiffModelRole,
        DiffOpenRole,
        DateRole,
        CommitIdShortRole,
        CollapsedRole,
    };
    Q_ENUM(Roles)

    enum SortMode { SortNone = 0, SortDate = 1, SortName = 2 };

    struct BranchView
    {
        QList<QByteArray> names;
        Git::OpenBranch branch;
        QSharedPointer<LogModel> logModel;
        QSharedPointer<DiffModel> totalDiffModel;
        bool totalDiffOpen = false;
        QDateTime date;
    };

    BranchListModel(RefsProvider *refs, GitEnvironment *environment, QObject *parent = nullptr);
    ~BranchListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setRoleData(int row, BranchListModel::Roles role, const QVariant &data);
    // The row of a branch name, -1 when none (for the views).
    Q_INVOKABLE int rowOf(const QString &name) const;

    // This only stores the path. No signal is emitted and the rows are not touched.
    void setRepositoryPath(const QByteArray &path) { m_path = path; }
    QByteArray repositoryPath() const { return m_path; }
    void setBranchNames(const QList<QByteArray> &names);
    void setBranches(const QList<Git::OpenBranch> &branches);
    void setSortMode(int mode);
    int sortMode() const { return m_sortMode; }
    void clear();
    void ensureLogModel(int row);
    void ensureTotalDiffModel(int row);

    // row() and name() use QList::at, so the row must be in [0, rowCount()). Nothing here checks
    // the bounds.
    const BranchView &row(int row) const { return m_rows.at(row); }
    QByteArray name(int row) const { return m_rows.at(row).branch.name; }
    QList<QByteArray> names() const;

private:
    void sortRows();
    void ensureMergeBases(int row);

    RefsProvider *m_refs;
    GitEnvironment *m_environment;
    QHash<int, QByteArray> m_roleNames;
    QByteArray m_path;
    QList<BranchView> m_rows;
    // This holds a SortMode value as an int and starts with no ordering.
    int m_sortMode = SortNone;
    int m_openRow = -1;
};

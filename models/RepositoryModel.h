#pragma once

#include "models/Repository.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QLoggingCategory>
#include <QString>

#include <functional>

// "tarnholt.scanning": availability checks and status scans.
Q_DECLARE_LOGGING_CATEGORY(lcScanning)

class GitEnvironment;
class ProjectIconChangeHandler;
class QSettings;

// The chooser's tree: the repositories the user added, each with its submodules as
// children, the current selection and the per-node terminals.
class RepositoryModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QModelIndex selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(QString selectionName READ selectionName NOTIFY selectionNameChanged)
    Q_PROPERTY(Repository *repository READ repository NOTIFY currentRepositoryChanged)
    Q_PROPERTY(int rootCount READ rootCount NOTIFY rootCountChanged)
    Q_PROPERTY(int visibleChildrenCount READ visibleChildrenCount NOTIFY visibleChildrenCountChanged)
    Q_PROPERTY(QObject *terminal READ terminal WRITE setTerminal NOTIFY terminalChanged)
    Q_PROPERTY(SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(int todoCount READ todoCount NOTIFY todoCountChanged)
public:
    enum SortOrder { SortDate = 0, SortAlpha = 1 };
    Q_ENUM(SortOrder)

    enum Roles { RoleName = Qt::UserRole + 1, RoleSuperProject };

    struct Node
    {
        Node(GitEnvironment *environment, const QByteArray &localUrl)
            : repository(environment, localUrl) {}
        ~Node() { qDeleteAll(children); }
        Node(const Node &) = delete;
        Node &operator=(const Node &) = delete;

        Node *parent = nullptr;
        QList<Node *> children; // owned
        Repository repository;
        bool expanded = false;
        QObject *terminal = nullptr; // not owned
    };

    RepositoryModel(GitEnvironment *environment, QObject *parent = nullptr);
    ~RepositoryModel() override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QModelIndex selection() const { return m_selection; }
    void setSelection(const QModelIndex &index);
    void setSelection(const QString &localUrl);
    bool hasSelection() const { return m_selection.isValid(); }
    QString selectionName() const;
    Repository *repository() const;
    int rootCount() const { return m_roots.size(); }
    int visibleChildrenCount() const;
    QObject *terminal() const;
    void setTerminal(QObject *terminal);
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    int todoCount() const;

    Q_INVOKABLE bool isSubmodule(const QModelIndex &index) const;
    Q_INVOKABLE QString getRemoteBranch(const QString &branch) const;

    static bool isGitRepositoryAvailable(const QByteArray &localUrl);
    // When git refuses the repository in the folder because another user owns it: why, with
    // the command that makes git trust it. Empty for every other folder.
    static QString ownerRefusal(const QString &path);
    // The short name of the branch HEAD is on; empty when HEAD is detached or unborn.
    static QByteArray headBranchName(const QString &path);
    // The form a folder URL is kept in: a file URL without a trailing slash.
    static QByteArray normalizedUrl(const QByteArray &url);

    bool removeProject(const QModelIndex &index);
    // Lists the node's submodules (with git, and only when its index holds any) into the
    // tree, recursively; records the node's availability on the way.
    bool loadSubmodules(Node *node);
    Node *addChild(const QByteArray &localUrl, Node *parent);
    QString currentPath() const;
    Node *selectedNode() const;
    Node *nodeAt(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    const QList<Node *> &roots() const { return m_roots; }
    Node *findNode(const QByteArray &localUrl) const;
    // Tells the views that a node's data changed (its icon).
    void nodeChanged(Node *node);

    // The status-icon queue that scans this model's nodes; not owned.
    void setIconChangeHandler(ProjectIconChangeHandler *handler) { m_iconHandler = handler; }
    ProjectIconChangeHandler *iconChangeHandler() const { return m_iconHandler; }

    // Remembered list: sort order, projects (queued for a scan), loaded repository.
    void readSettings(QSettings &settings);
    // The same without opening any repository: the projects in their remembered order (the
    // order of the last run), the sort order and the loaded repository. What needs the
    // repositories themselves (their submodules, the ordering, the scan queue) waits for
    // restoreNext().
    void readRememberedList(QSettings &settings);
    // One step of what readRememberedList() left for later: one project's submodules per
    // call, and with the last call the ordering and the scan queue. False when nothing is
    // left (then it does nothing).
    bool restoreNext();
    void writeSettings(QSettings &settings) const;
    // Only the "projects" array, rewritten whole.
    void writeProjects(QSettings &settings) const;
    // When on, every addition or removal of a project rewrites "projects" in the default
    // settings store at once, so a crash does not lose the list changes of a run.
    void setWriteThrough(bool on);

    // Expanded state of the tree view "repositoryView" (its QML functions expand and isExpanded).
    void restoreExpandedState(QObject *view);
    void saveExpandedState(QObject *view);

public slots:
    Node *addDirectoryNew(const QByteArray &url);
    Node *addDirectory(const QByteArray &url);
    void setExpanded(const QModelIndex &index, bool expanded);
    QString errorString() const { return m_errorString; }

signals:
    void currentRepositoryChanged(Repository *repository);
    void selectionChanged(QModelIndex index);
    void selectionNameChanged(QString name);
    void hasSelectionChanged(bool hasSelection);
    void rootCountChanged(int count);
    void visibleChildrenCountChanged(int count);
    void terminalChanged(QObject *terminal);
    void sortOrderChanged();
    void todoCountChanged();

private:
    struct SortKey
    {
        bool computed = false;
        bool opens = false;
        QDateTime time;
    };
    using KeyCache = QHash<const Node *, SortKey>;

    // What the list needs of one repository, from a single opening of it.
    struct Facts
    {
        bool opens = false;
        bool mayHoldSubmodules = true;
        QDateTime activity; // only when asked for
    };
    static Facts readFacts(const QByteArray &localUrl, bool withActivity);
    bool loadSubmodules(Node *node, const Facts &facts);

    bool lessThan(const Node *a, const Node *b, KeyCache &cache) const;
    const SortKey &sortKey(const Node *node, KeyCache &cache) const;
    void sortChildren(QList<Node *> &nodes, KeyCache &cache);
    // Puts the roots in the sort order, as a move of rows that keeps the views' state.
    // `cache` may hold keys already read.
    void sortRoots(KeyCache cache = KeyCache());
    QList<Node *> &siblings(Node *parent) { return parent ? parent->children : m_roots; }
    bool isAttached(const Node *node) const;
    void insertSorted(Node *node);
    Node *createNode(const QByteArray &localUrl);
    void emitSelectionSignals();
    void forEachNode(const std::function<void(Node *)> &visit) const;

    GitEnvironment *m_environment;
    QList<Node *> m_roots;
    SortOrder m_sortOrder = SortAlpha;
    QHash<int, QByteArray> m_roleNames;
    QPersistentModelIndex m_selection;
    QString m_errorString;
    ProjectIconChangeHandler *m_iconHandler = nullptr;
    QMetaObject::Connection m_writeThrough;
    // Projects of readRememberedList() whose submodules are not listed yet.
    QList<QByteArray> m_unrestored;
    bool m_restoring = false;
    // Sort keys read while restoring, for the ordering at its end.
    KeyCache m_restoredKeys;
};

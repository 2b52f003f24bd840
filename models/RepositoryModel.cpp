/*
 * Holds the repository chooser as a one-column tree model in which each top-level project is a
 * Node holding its Repository, with its submodules as child nodes. Projects enter through
 * addDirectory(), which checks the folder, lists submodules with git and inserts the finished node
 * at its sorted place, or through readSettings(), which lays out the remembered list at once and
 * then has restoreNext() read each project before a final re-sort hands the roots to the icon
 * handler. Order is alphabetical or by latest activity, with sort keys cached so each repository
 * opens once per sort. The selection is a persistent index, found again by URL after a reset.
 */
#include "models/RepositoryModel.h"

#include "git/Git.h"
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/ReadSubmoduleList.h"
#include "models/IconChangeExec.h"
#include "models/ProjectIconChangeHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>

#include <git2.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScanning, "tarnholt.scanning")

namespace {
// Empty for a URL that is not a file URL, which the callers treat as no repository.
QString localPath(const QByteArray &localUrl)
{
    return QUrl(QString::fromUtf8(localUrl)).toLocalFile();
}

const char *kSortOrderKey = "RepositoryModelSortOrder";
const char *kProjectsKey = "projects";
const char *kLoadedKey = "loadedURL";
}

RepositoryModel::RepositoryModel(GitEnvironment *environment, QObject *parent)
    : QAbstractItemModel(parent)
    , m_environment(environment)
{
    m_roleNames.insert(RoleName, "name");
    m_roleNames.insert(RoleSuperProject, "superProject");
}

RepositoryModel::~RepositoryModel()
{
    // Removing node by node would start the next queued scan each time, with an
    // environment that may already be gone at shut-down.
    if (m_iconHandler)
        m_iconHandler->stopAll();
    qDeleteAll(m_roots);
}

// ---- tree ---------------------------------------------------------------------------

RepositoryModel::Node *RepositoryModel::nodeAt(const QModelIndex &index) const
{
    // Every index carries its Node as the internal pointer; an invalid index stands for the
    // invisible root.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex RepositoryModel::indexOf(const Node *node) const
{
    if (!node)
        return QModelIndex();
    // The row is the node's place among its parent's children, or in m_roots for a top-level node;
    // a node in neither list gives an invalid index.
    const QList<Node *> &list = node->parent ? node->parent->children : m_roots;
    const int row = list.indexOf(const_cast<Node *>(node));
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, const_cast<Node *>(node));
}

QModelIndex RepositoryModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists, and a row past the end of the list gives an invalid index.
    if (column != 0 || row < 0)
        return QModelIndex();
    const QList<Node *> &list = parent.isValid() ? nodeAt(parent)->children : m_roots;
    if (row >= list.size())
        return QModelIndex();
    return createIndex(row, 0, list.at(row));
}

QModelIndex RepositoryModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeAt(child);
    // A top-level node has a null parent, which indexOf() turns into the invalid root index.
    return node ? indexOf(node->parent) : QModelIndex();
}

int RepositoryModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.column() > 0)
        return 0;
    return parent.isValid() ? nodeAt(parent)->children.size() : m_roots.size();
}

int RepositoryModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant RepositoryModel::data(const QModelIndex &index, int role) const
{
    Node *node = nodeAt(index);
    if (!node)
        return QVariant();
    switch (role) {
    case RoleName:
        // The Repository object itself is handed out, not a string, so delegates bind to its
        // properties; it stays owned by its node (see createNode()).
        return QVariant::fromValue(&node->repository);
    case RoleSuperProject: {
        // The top-level project's name, the same for a project and every submodule below it.
        const Node *top = node;
        while (top->parent)
            top = top->parent;
        return top->repository.name();
    }
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> RepositoryModel::roleNames() const
{
    return m_roleNames;
}

void RepositoryModel::forEachNode(const std::function<void(Node *)> &visit) const
{
    // Depth first, children after their parent.
    std::function<void(Node *)> walk = [&](Node *node) {
        visit(node);
        for (Node *child : qAsConst(node->children))
            walk(child);
    };
    for (Node *root : m_roots)
        walk(root);
}

RepositoryModel::Node *RepositoryModel::findNode(const QByteArray &localUrl) const
{
    Node *found = nullptr;
    forEachNode([&](Node *node) {
        // The first match in depth-first order wins; the walk still visits the remaining nodes.
        if (!found && node->repository.localURL() == localUrl)
            found = node;
    });
    return found;
}

bool RepositoryModel::isAttached(const Node *node) const
{
    // True only when the node's top ancestor is in m_roots; a subtree still being built in
    // addDirectoryNew() is not.
    while (node && node->parent)
        node = node->parent;
    return node && m_roots.contains(const_cast<Node *>(node));
}

RepositoryModel::Node *RepositoryModel::createNode(const QByteArray &localUrl)
{
    auto *node = new Node(m_environment, localUrl);
    // The repository lives inside its node: QML that receives it must never own it.
    QQmlEngine::setObjectOwnership(&node->repository, QQmlEngine::CppOwnership);
    connect(&node->repository, &Repository::statusIconChanged, this, &RepositoryModel::todoCountChanged);
    return node;
}

void RepositoryModel::nodeChanged(Node *node)
{
    const QModelIndex index = indexOf(node);
    // A node outside the tree has no index and causes no signal.
    if (index.isValid())
        emit dataChanged(index, index);
}

// ---- availability -------------------------------------------------------------------

bool RepositoryModel::isGitRepositoryAvailable(const QByteArray &localUrl)
{
    if (localUrl.isEmpty())
        return false;
    const QString path = QDir::toNativeSeparators(localPath(localUrl));
    const QString gitEntry = path + QDir::separator() + QStringLiteral(".git");
    // An empty path would turn gitEntry into a bare root-level ".git", so it is refused before the
    // existence check.
    if (path.isEmpty() || !QFileInfo::exists(gitEntry)) {
        qCDebug(lcScanning, "RepositoryModel::isGitRepositoryAvailable(%s): failed to find gitfile",
                localUrl.constData());
        return false;
    }
    // The .git entry alone is not enough; Git on an empty environment checks the database itself.
    Git git(EmptyEnvironment::instance(), QFile::encodeName(path));
    if (!git.repositoryExists()) {
        qCDebug(lcScanning, "RepositoryModel::isGitRepositoryAvailable(%s): failed to verify git database",
                localUrl.constData());
        return false;
    }
    return true;
}

QString RepositoryModel::ownerRefusal(const QString &path)
{
    Git git(EmptyEnvironment::instance(), QFile::encodeName(path));
    // Empty when no other user owns the repository, so addDirectory() falls back to its generic
    // message.
    if (!git.repositoryOwnedByAnotherUser())
        return QString();
    // Quoted for a POSIX shell, whatever the path holds.
    QString quoted = path;
    // Each quote becomes '\'' (close, escaped quote, reopen): /tmp/it's becomes '/tmp/it'\''s' in
    // the command.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("It belongs to another user, and git works in another user's repository only once "
                          "it is trusted, with this command:\n\ngit config --global --add safe.directory '%1'")
        .arg(quoted);
}

QByteArray RepositoryModel::headBranchName(const QString &path)
{
    git_repository *repository = nullptr;
    // Empty when the folder does not open, HEAD cannot be read, or HEAD is not a branch.
    if (git_repository_open(&repository, QFile::encodeName(path).constData()) < 0)
        return QByteArray();
    QByteArray name;
    git_reference *head = nullptr;
    if (git_repository_head(&head, repository) == 0) {
        if (git_reference_is_branch(head))
            name = git_reference_shorthand(head);
        git_reference_free(head);
    }
    git_repository_free(repository);
    return name;
}

QByteArray RepositoryModel::normalizedUrl(const QByteArray &url)
{
    const QUrl parsed(QString::fromUtf8(url));
    // Only file URLs are rewritten; others come back unchanged.
    if (!parsed.isLocalFile())
        return url;
    const QString path = QDir::cleanPath(parsed.toLocalFile());
    return QUrl::fromLocalFile(path).toString().toUtf8();
}

// ---- ordering -----------------------------------------------------------------------

const RepositoryModel::SortKey &RepositoryModel::sortKey(const Node *node, KeyCache &cache) const
{
    // The first lookup default-constructs the key; computed marks it filled so later comparisons
    // reuse it.
    SortKey &key = cache[node];
    if (!key.computed) {
        key.computed = true;
        Git git(EmptyEnvironment::instance(), QFile::encodeName(node->repository.path()));
        // The availability as last checked: opening the repository below says the rest.
        key.opens = node->repository.available() && git.libGitInitIfNeeded();
        if (key.opens)
            key.time = git.repositoryDateTime();
    }
    return key;
}

bool RepositoryModel::lessThan(const Node *a, const Node *b, KeyCache &cache) const
{
    // QString's operator< compares code units, so "Zeta" sorts before "alpha".
    if (m_sortOrder == SortAlpha)
        return a->repository.name() < b->repository.name();
    // Each repository is opened once per sort, not once per comparison.
    const SortKey ka = sortKey(a, cache);
    const SortKey &kb = sortKey(b, cache);
    // Date order: repositories that open come first; among them a valid time beats none and newer
    // beats older, so a project active yesterday precedes one active last year, and both precede
    // one that fails to open. Two that don't open compare equal.
    if (ka.opens != kb.opens)
        return ka.opens;
    if (!ka.opens)
        return false;
    if (ka.time.isValid() != kb.time.isValid())
        return ka.time.isValid();
    return ka.time.isValid() && ka.time > kb.time;
}

void RepositoryModel::sortChildren(QList<Node *> &nodes, KeyCache &cache)
{
    // stable_sort keeps equal nodes in their previous order; every level below is sorted with the
    // same cache.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const Node *a, const Node *b) { return lessThan(a, b, cache); });
    for (Node *node : qAsConst(nodes))
        sortChildren(node->children, cache);
}

void RepositoryModel::setSortOrder(SortOrder order)
{
    const QByteArray selected = hasSelection() ? selectedNode()->repository.localURL() : QByteArray();
    m_sortOrder = order;
    beginResetModel();
    // A full reset, unlike sortRoots(): every level is re-sorted, and the views lose their row
    // state.
    KeyCache cache;
    sortChildren(m_roots, cache);
    endResetModel();
    // The reset invalidated the selection; find it again by its URL.
    m_selection = QPersistentModelIndex();
    if (!selected.isEmpty()) {
        if (Node *node = findNode(selected))
            m_selection = indexOf(node);
    }
    emit sortOrderChanged();
}

void RepositoryModel::sortRoots(KeyCache cache)
{
    // Only the top level is re-sorted, with the cache handed in; nothing is emitted when the order
    // is unchanged.
    QList<Node *> sorted = m_roots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Node *a, const Node *b) { return lessThan(a, b, cache); });
    if (sorted == m_roots)
        return;
    // A move, not a reset: the views keep their rows' state (expanded, current) and the
    // selection follows its node.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index, the selection's and the views', is taken from its node to that node's
    // new row in the same column; one whose node cannot be found becomes invalid.
    const QModelIndexList before = persistentIndexList();
    QList<const Node *> nodes;
    for (const QModelIndex &index : before)
        nodes.append(nodeAt(index));
    m_roots = sorted;
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        const QModelIndex moved = indexOf(nodes.at(i));
        after.append(moved.isValid() ? moved.sibling(moved.row(), before.at(i).column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- adding -------------------------------------------------------------------------

RepositoryModel::Node *RepositoryModel::addChild(const QByteArray &localUrl, Node *parent)
{
    // A sibling with the same URL is returned instead of a duplicate, so a submodule listed twice
    // is added once.
    for (Node *sibling : qAsConst(siblings(parent))) {
        if (sibling->repository.localURL() == localUrl)
            return sibling;
    }
    Node *node = createNode(localUrl);
    node->parent = parent;
    insertSorted(node);
    return node;
}

void RepositoryModel::insertSorted(Node *node)
{
    QList<Node *> &list = siblings(node->parent);
    KeyCache cache;
    int position = 0;
    // Stops at the first sibling the new node sorts before, so it goes after its equals:
    // alphabetically, "c" among "a", "c", "c" goes to position 3.
    while (position < list.size() && !lessThan(node, list.at(position), cache))
        ++position;
    // Only a tree reachable from m_roots is announced to the views; children added under a
    // detached node go in silently and appear with it.
    const bool attached = node->parent ? isAttached(node->parent) : true;
    if (attached)
        beginInsertRows(indexOf(node->parent), position, position);
    list.insert(position, node);
    if (attached)
        endInsertRows();
    // Only top-level inserts change the root count, which also drives the write-through save.
    if (!node->parent)
        emit rootCountChanged(m_roots.size());
}

// False only when the index is readable and holds no submodule entry: then there is no
// need to start git for the listing (most repositories; start-up restores many).
static bool indexMayHoldSubmodules(git_repository *repository)
{
    git_index *index = nullptr;
    // An unreadable index counts as maybe holding submodules, so git is asked anyway.
    if (git_repository_index(&index, repository) != 0)
        return true;
    bool found = false;
    const size_t count = git_index_entrycount(index);
    for (size_t i = 0; i < count && !found; ++i) {
        const git_index_entry *entry = git_index_get_byindex(index, i);
        // Type bits (mask 0170000) equal to 0160000 mark a gitlink, the index entry git records
        // for a submodule.
        found = entry && (entry->mode & 0170000) == 0160000;
    }
    git_index_free(index);
    return found;
}

RepositoryModel::Facts RepositoryModel::readFacts(const QByteArray &localUrl, bool withActivity)
{
    Facts facts;
    const QString path = localPath(localUrl);
    if (path.isEmpty() || !QFileInfo::exists(path + QStringLiteral("/.git"))) {
        qCDebug(lcScanning, "RepositoryModel::readFacts(%s): failed to find gitfile", localUrl.constData());
        return facts;
    }
    git_repository *repository = nullptr;
    // NO_SEARCH keeps a folder without its own database from opening an enclosing repository. On
    // this and the earlier failure, facts keeps its defaults.
    if (git_repository_open_ext(&repository, QFile::encodeName(path).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr)
        != 0) {
        qCDebug(lcScanning, "RepositoryModel::readFacts(%s): failed to verify git database", localUrl.constData());
        return facts;
    }
    facts.opens = true;
    facts.mayHoldSubmodules = indexMayHoldSubmodules(repository);
    // Branch activity is read only when the date order will need it.
    if (withActivity)
        facts.activity = Git::latestBranchTime(repository);
    git_repository_free(repository);
    return facts;
}

bool RepositoryModel::loadSubmodules(Node *node)
{
    if (!node)
        return true;
    // Reads the facts afresh; restoreNext() instead passes facts it has already read.
    const Facts facts = readFacts(node->repository.localURL(), false);
    return loadSubmodules(node, facts);
}

bool RepositoryModel::loadSubmodules(Node *node, const Facts &facts)
{
    // Availability is recorded even when no listing follows; a folder that does not open, or an
    // index with no gitlink, ends here as success.
    node->repository.setAvailable(facts.opens);
    if (!facts.opens || !facts.mayHoldSubmodules)
        return true;
    const QString path = node->repository.path();
    ReadSubmoduleList reader;
    GitExecutor executor(m_environment, ReadSubmoduleList::arguments(), &reader);
    if (!executor.start(path)) {
        qCritical("RepositoryModel,loadSubmodules(): failed to start submodule list process");
        return false;
    }
    int exitCode = -1;
    // The listing runs synchronously: this call blocks until git exits.
    executor.waitForFinished(&exitCode);
    if (exitCode != 0) {
        qCritical("RepositoryModel,loadSubmodules(): submodule listing failed (code %i): %s", exitCode,
                  reader.error().constData());
        return false;
    }
    const QDir base(path);
    QList<Node *> added;
    for (const QString &submodule : reader.submodulePaths()) {
        // Submodule paths are relative to the repository folder; they become clean file URLs, the
        // form addChild() and findNode() compare.
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(submodule));
        added.append(addChild(QUrl::fromLocalFile(absolute).toString().toUtf8(), node));
    }
    bool ok = true;
    for (Node *child : qAsConst(added))
        ok = loadSubmodules(child) && ok;
    return ok;
}

RepositoryModel::Node *RepositoryModel::addDirectory(const QByteArray &url)
{
    const QByteArray normalized = normalizedUrl(url);
    if (!isGitRepositoryAvailable(normalized)) {
        // The error string tells why no node came back: an ownership refusal when git reports one,
        // else the generic message.
        m_errorString = ownerRefusal(localPath(normalized));
        if (m_errorString.isEmpty())
            m_errorString = QStringLiteral("No git repository found here.");
        return nullptr;
    }
    return addDirectoryNew(normalized);
}

RepositoryModel::Node *RepositoryModel::addDirectoryNew(const QByteArray &url)
{
    // Normalized here too, so a caller that skips addDirectory() still matches the stored URLs; a
    // project already present is returned, not added twice.
    const QByteArray normalized = normalizedUrl(url);
    for (Node *root : qAsConst(m_roots)) {
        if (root->repository.localURL() == normalized)
            return root;
    }
    // Submodules are listed before the node enters the tree, so the views see it whole.
    Node *node = createNode(normalized);
    if (!loadSubmodules(node)) {
        // The node never entered the tree, so freeing it needs no row removal.
        delete node;
        m_errorString = QStringLiteral("Fatal error, please check logs for details.");
        return nullptr;
    }
    insertSorted(node);
    return node;
}

// ---- selection ----------------------------------------------------------------------

RepositoryModel::Node *RepositoryModel::selectedNode() const
{
    return m_selection.isValid() ? nodeAt(m_selection) : nullptr;
}

void RepositoryModel::emitSelectionSignals()
{
    // Each of the five signals fires on every selection change, all derived from the one selected
    // node.
    Node *node = selectedNode();
    emit selectionChanged(m_selection);
    emit hasSelectionChanged(node != nullptr);
    emit selectionNameChanged(selectionName());
    emit terminalChanged(node ? node->terminal : nullptr);
    emit currentRepositoryChanged(node ? &node->repository : nullptr);
}

void RepositoryModel::setSelection(const QModelIndex &index)
{
    // Setting the current selection again emits nothing.
    if (QModelIndex(m_selection) == index && m_selection.isValid() == index.isValid())
        return;
    m_selection = index.isValid() ? QPersistentModelIndex(index) : QPersistentModelIndex();
    emitSelectionSignals();
}

void RepositoryModel::setSelection(const QString &localUrl)
{
    // The URL is matched exactly, so it must be in its stored, normalized form.
    Node *node = findNode(localUrl.toUtf8());
    if (!node) {
        qCritical("RepositoryModel::setSelection('%s'): Selection not found!", qUtf8Printable(localUrl));
        return;
    }
    setSelection(indexOf(node));
}

QString RepositoryModel::selectionName() const
{
    const Node *node = selectedNode();
    if (!node)
        return QString();
    QString name = node->repository.name();
    // Names run from the top project down: project "app" with submodule "lib" gives "app//lib",
    // with backslashes on Windows.
    const QString separator = QDir::toNativeSeparators(QStringLiteral("//"));
    for (const Node *ancestor = node->parent; ancestor; ancestor = ancestor->parent)
        name = ancestor->repository.name() + separator + name;
    return name;
}

Repository *RepositoryModel::repository() const
{
    Node *node = selectedNode();
    return node ? &node->repository : nullptr;
}

QString RepositoryModel::currentPath() const
{
    Node *node = selectedNode();
    return node ? node->repository.path() : QString();
}

QObject *RepositoryModel::terminal() const
{
    Node *node = selectedNode();
    return node ? node->terminal : nullptr;
}

void RepositoryModel::setTerminal(QObject *terminal)
{
    Node *node = selectedNode();
    if (!node) {
        qCritical("RepositoryModel::setTerminal(): can not set terminal on non-existent repository");
        return;
    }
    // The terminal belongs to the selected node, so a selection change also switches the terminal
    // (see emitSelectionSignals()).
    node->terminal = terminal;
    emit terminalChanged(terminal);
}

bool RepositoryModel::isSubmodule(const QModelIndex &index) const
{
    const Node *node = nodeAt(index);
    return node && node->parent;
}

QString RepositoryModel::getRemoteBranch(const QString &branch) const
{
    const Node *node = selectedNode();
    if (!node || branch.isEmpty())
        return QString();
    Git git(m_environment, QFile::encodeName(node->repository.path()));
    const QByteArray upstream = git.remoteTrackingBranch(branch.toUtf8());
    // A tracking branch whose name no longer resolves to an object id counts as none; empty means
    // no usable upstream.
    if (upstream.isEmpty() || git.ref2Oid(upstream).isEmpty())
        return QString();
    return QString::fromUtf8(upstream);
}

// ---- expansion ----------------------------------------------------------------------

int RepositoryModel::visibleChildrenCount() const
{
    // Counts shown rows below the roots: a child counts when all its ancestors are expanded. A
    // root expanded with two children, one of them expanded with three, gives 5.
    int count = 0;
    std::function<void(const Node *)> walk = [&](const Node *node) {
        if (!node->expanded)
            return;
        for (const Node *child : node->children) {
            ++count;
            walk(child);
        }
    };
    for (const Node *root : m_roots)
        walk(root);
    return count;
}

void RepositoryModel::setExpanded(const QModelIndex &index, bool expanded)
{
    Node *node = nodeAt(index);
    if (!node || node->expanded == expanded)
        return;
    // Only the model's flag changes; restoreExpandedState() replays it and saveExpandedState()
    // reads the view's own state back.
    node->expanded = expanded;
    emit visibleChildrenCountChanged(visibleChildrenCount());
}

void RepositoryModel::restoreExpandedState(QObject *view)
{
    if (!view)
        return;
    // Every node, parents first, so the view can expand a child whose parent it just opened.
    bool any = false;
    forEachNode([&](Node *node) {
        if (!node->expanded)
            return;
        // Calls the view's expand() by name; a view without it simply isn't expanded.
        QMetaObject::invokeMethod(view, "expand", Q_ARG(QVariant, QVariant::fromValue(indexOf(node))));
        any = true;
    });
    if (any)
        emit visibleChildrenCountChanged(visibleChildrenCount());
}

void RepositoryModel::saveExpandedState(QObject *view)
{
    if (!view)
        return;
    forEachNode([&](Node *node) {
        QVariant answer;
        // A view lacking isExpanded(), or answering other than a bool, leaves the node's flag as
        // it was.
        if (!QMetaObject::invokeMethod(view, "isExpanded", Q_RETURN_ARG(QVariant, answer),
                                       Q_ARG(QVariant, QVariant::fromValue(indexOf(node)))))
            return;
        if (answer.userType() == QMetaType::Bool)
            node->expanded = answer.toBool();
    });
}

// ---- counting -----------------------------------------------------------------------

int RepositoryModel::todoCount() const
{
    const QString check = Repository::iconGlyph(Repository::IconCheck);
    int count = 0;
    forEachNode([&](Node *node) {
        // A repository not read yet is not counted until it is.
        if (node->repository.storedIcon() != check && node->repository.availabilityKnown()
            && node->repository.available())
            ++count;
    });
    return count;
}

// ---- removing -----------------------------------------------------------------------

bool RepositoryModel::removeProject(const QModelIndex &index)
{
    Node *node = nodeAt(index);
    // Only top-level projects can be removed; their submodules go with them.
    if (node && node->parent) {
        m_errorString = tr("You can only remove superprojects");
        return false;
    }
    // An invalid index, or a node not among the roots, is logged and refused.
    const int row = node ? m_roots.indexOf(node) : -1;
    if (row < 0) {
        qCritical("RepositoryModel::removeProject(): failed to remove '%s' with index: %i",
                  node ? node->repository.localURL().constData() : "", index.row());
        return false;
    }
    // A selection anywhere inside the removed subtree goes away first.
    for (const Node *selected = selectedNode(); selected; selected = selected->parent) {
        if (selected == node) {
            setSelection(QModelIndex());
            break;
        }
    }
    // Queued or running scans hold the nodes: drop them before the nodes are freed.
    if (m_iconHandler)
        m_iconHandler->removeNode(node);
    // Sort keys collected during restoring are keyed by node, so the entry goes before the node is
    // freed.
    m_restoredKeys.remove(node);
    // Read before removal: only an expanded project with children changes the visible count.
    const bool wasExpanded = node->expanded && !node->children.isEmpty();
    beginRemoveRows(QModelIndex(), row, row);
    m_roots.removeAt(row);
    endRemoveRows();
    if (wasExpanded)
        emit visibleChildrenCountChanged(visibleChildrenCount());
    emit rootCountChanged(m_roots.size());
    // Freed only after endRemoveRows(), so the views never reach a freed node during removal.
    delete node;
    emit todoCountChanged();
    return true;
}

// ---- settings -----------------------------------------------------------------------

void RepositoryModel::readSettings(QSettings &settings)
{
    readRememberedList(settings);
    // restoreNext() returns true while projects remain, so every project is read before this
    // returns.
    while (restoreNext()) {
    }
}

void RepositoryModel::readRememberedList(QSettings &settings)
{
    const QString order = settings.value(QLatin1String(kSortOrderKey)).toString();
    // Only "Alpha" selects alphabetical order; a missing key or any other value means date order.
    if (order == QLatin1String("Alpha"))
        m_sortOrder = SortAlpha;
    else
        m_sortOrder = SortDate;

    const int count = settings.beginReadArray(QLatin1String(kProjectsKey));
    QList<QPair<QByteArray, bool>> projects;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QByteArray url = settings.value(QStringLiteral("localURL")).toByteArray();
        // Entries without a URL are skipped.
        if (!url.isEmpty())
            projects.append({url, settings.value(QStringLiteral("expanded")).toBool()});
    }
    settings.endArray();

    beginResetModel();
    // Duplicate URLs are skipped. Nodes go in stored order without touching the disk; their
    // submodules and real order come from restoreNext().
    for (const auto &project : qAsConst(projects)) {
        bool duplicate = false;
        for (Node *root : qAsConst(m_roots))
            duplicate = duplicate || root->repository.localURL() == project.first;
        if (duplicate)
            continue;
        Node *node = createNode(project.first);
        node->expanded = project.second;
        m_roots.append(node);
        // m_unrestored is the queue restoreNext() works through, front first.
        m_unrestored.append(project.first);
    }
    endResetModel();
    m_restoring = true;
    emit rootCountChanged(m_roots.size());
    emit visibleChildrenCountChanged(visibleChildrenCount());

    const QVariant loaded = settings.value(QLatin1String(kLoadedKey));
    // The selection is restored by URL at once, before any project is read; an unknown URL is only
    // logged.
    if (loaded.canConvert<QString>() && !loaded.toString().isEmpty())
        setSelection(loaded.toString());
}

bool RepositoryModel::restoreNext()
{
    if (!m_restoring)
        return false;
    // A project removed in the meantime is skipped.
    while (!m_unrestored.isEmpty()) {
        // takeFirst() consumes the queue; a URL that now names a submodule is passed over too.
        if (Node *node = findNode(m_unrestored.takeFirst())) {
            if (!node->parent) {
                // One opening of the repository answers its availability, whether git must
                // list submodules, and its place in the date order.
                const Facts facts = readFacts(node->repository.localURL(), m_sortOrder == SortDate);
                // The prefilled key lands in the cache the final sortRoots() receives, so that
                // sort opens nothing again.
                SortKey &key = m_restoredKeys[node];
                key.computed = true;
                key.opens = facts.opens;
                key.time = facts.activity;
                loadSubmodules(node, facts);
                // One project per call; the next call continues with the next URL.
                return true;
            }
        }
    }
    // With the queue empty, restoring ends, the roots are re-sorted with the collected keys and
    // each is handed to the icon handler.
    m_restoring = false;
    KeyCache keys;
    keys.swap(m_restoredKeys);
    sortRoots(keys);
    if (m_iconHandler) {
        for (Node *root : qAsConst(m_roots))
            m_iconHandler->addIconChangeExec(root, this);
    }
    return false;
}

void RepositoryModel::writeProjects(QSettings &settings) const
{
    // The old array goes first, so a shorter list leaves no stale entries behind.
    settings.remove(QLatin1String(kProjectsKey));
    settings.beginWriteArray(QLatin1String(kProjectsKey), m_roots.size());
    for (int i = 0; i < m_roots.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("localURL"), m_roots.at(i)->repository.localURL());
        settings.setValue(QStringLiteral("expanded"), m_roots.at(i)->expanded);
    }
    settings.endArray();
}

void RepositoryModel::setWriteThrough(bool on)
{
    // Disconnecting first keeps repeated calls from connecting twice; while on, each root count
    // change rewrites the project list to the default QSettings.
    disconnect(m_writeThrough);
    if (!on)
        return;
    m_writeThrough = connect(this, &RepositoryModel::rootCountChanged, this, [this] {
        QSettings settings;
        writeProjects(settings);
    });
}

void RepositoryModel::writeSettings(QSettings &settings) const
{
    const Node *node = selectedNode();
    // With no selection an empty string is stored, which readRememberedList() does not restore.
    settings.setValue(QLatin1String(kLoadedKey),
                      node ? QString::fromUtf8(node->repository.localURL()) : QString());
    writeProjects(settings);
    settings.setValue(QLatin1String(kSortOrderKey),
                      m_sortOrder == SortAlpha ? QStringLiteral("Alpha") : QStringLiteral("ActivityTime"));
}

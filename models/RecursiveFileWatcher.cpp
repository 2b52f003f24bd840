#include "models/RecursiveFileWatcher.h"

#include <KDirWatch>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// The folders below `path` (itself first), without git's own folders, breadth first. Stops
// and answers false once more than `limit` folders were found.
static bool listFolders(const QString &path, int limit, QStringList *folders)
{
    folders->clear();
    folders->append(path);
    for (int next = 0; next < folders->size(); ++next) {
        const QDir dir(folders->at(next));
        const QStringList children = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QString &child : children) {
            if (child == QLatin1String(".git"))
                continue;
            folders->append(dir.filePath(child));
            if (folders->size() > limit)
                return false;
        }
    }
    return true;
}

// The folders of git's own that hold the state the views show: git's folder (its HEAD, its
// index, an operation under way) and the tree of references. None where ".git" is a file (a submodule, a
// worktree).
static QStringList gitStateFolders(const QString &path)
{
    const QString git = QDir(path).filePath(QStringLiteral(".git"));
    if (!QFileInfo(git).isDir())
        return {};
    QStringList refs;
    if (QFileInfo(git + QStringLiteral("/refs")).isDir())
        listFolders(git + QStringLiteral("/refs"), 256, &refs);
    return QStringList{git} + refs;
}

class RecursiveFileWatcherPrivate : public QObject
{
public:
    explicit RecursiveFileWatcherPrivate(RecursiveFileWatcher *owner)
        : q(owner)
        , m_alive(std::make_shared<bool>(true))
    {
        m_fold.setSingleShot(true);
        m_fold.setInterval(RecursiveFileWatcher::FoldMilliseconds);
        connect(&m_fold, &QTimer::timeout, this, &RecursiveFileWatcherPrivate::flush);
    }

    ~RecursiveFileWatcherPrivate() override
    {
        *m_alive = false;
        if (m_holder) {
            // The watches go with their thread's end.
            m_thread.quit();
            m_thread.wait();
        }
    }

    // The kernel watches live on a thread of their own: setting one up reads its folder and
    // every file in it, tens of milliseconds for a large folder. Their events reach this
    // object, on the GUI thread, queued.
    void attach()
    {
        if (m_holder)
            return;
        m_holder = new QObject;
        m_holder->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_holder, &QObject::deleteLater);
        m_thread.start();
        QObject *holder = m_holder;
        QMetaObject::invokeMethod(
            holder,
            [this, holder] {
                // Made on that thread, it keeps its per-thread state and notifiers there.
                m_watcher = new KDirWatch(holder);
                connect(m_watcher, &KDirWatch::dirty, this, &RecursiveFileWatcherPrivate::onDirty);
                connect(m_watcher, &KDirWatch::deleted, this, &RecursiveFileWatcherPrivate::onEvent);
                connect(m_watcher, &KDirWatch::created, this, &RecursiveFileWatcherPrivate::onCreated);
            },
            Qt::QueuedConnection);
    }

    // Runs on the watches' thread, after everything posted before.
    void onWatchThread(const std::function<void(KDirWatch *)> &work)
    {
        ++m_onThread;
        QMetaObject::invokeMethod(
            m_holder,
            [this, work] {
                work(m_watcher);
                --m_onThread;
            },
            Qt::QueuedConnection);
    }

    // Each folder gets a watch of its own, a few per turn of the event loop: the tree is
    // never walked on the GUI thread, and git's folders are left out.
    void watchFolders(const QString &root, const QStringList &folders)
    {
        m_queue[root] += folders;
        if (!m_adding) {
            m_adding = true;
            QTimer::singleShot(0, this, &RecursiveFileWatcherPrivate::addSome);
        }
    }

    void addSome()
    {
        // Handing a folder to the watches' thread is cheap; a tree of many thousands of
        // folders still goes over in parts, a few milliseconds per turn at most.
        QElapsedTimer spent;
        spent.start();
        int added = 0;
        auto more = [&] { return added < kFoldersPerTurn && spent.elapsed() < kMillisecondsPerTurn; };
        while (!m_queue.isEmpty() && more()) {
            auto it = m_queue.begin();
            while (!it.value().isEmpty() && more()) {
                watchFolder(it.key(), it.value().takeFirst());
                ++added;
            }
            if (it.value().isEmpty())
                m_queue.erase(it);
        }
        m_adding = !m_queue.isEmpty();
        if (m_adding)
            QTimer::singleShot(0, this, &RecursiveFileWatcherPrivate::addSome);
    }

    void watchFolder(const QString &root, const QString &folder)
    {
        if (!m_roots.contains(root) || m_watched.contains(folder))
            return;
        m_watched.insert(folder, root);
        onWatchThread([this, folder](KDirWatch *watch) {
            watch->addDir(folder, KDirWatch::WatchFiles);
            // From now on a change in the folder is seen.
            QMetaObject::invokeMethod(
                this,
                [this, folder] {
                    if (m_watched.contains(folder))
                        m_ready.insert(folder);
                },
                Qt::QueuedConnection);
        });
    }

    void forget(const QString &root)
    {
        m_queue.remove(root);
        for (auto it = m_watched.begin(); it != m_watched.end();) {
            if (it.value() == root) {
                const QString folder = it.key();
                onWatchThread([folder](KDirWatch *watch) { watch->removeDir(folder); });
                m_ready.remove(it.key());
                it = m_watched.erase(it);
            } else {
                ++it;
            }
        }
    }

    QString rootOf(const QString &fullPath) const
    {
        for (auto it = m_roots.cbegin(); it != m_roots.cend(); ++it) {
            if (fullPath.startsWith(it.key()) || fullPath + QLatin1Char('/') == it.key())
                return it.key();
        }
        return QString();
    }

    // A folder that came into being below a root gets its watches, subfolders included.
    void watchNewFolder(const QString &path)
    {
        const QString root = rootOf(path);
        if (root.isEmpty() || m_watched.contains(path)
            || RecursiveFileWatcher::relativeReportPath(root, path + QStringLiteral("/x")).isNull())
            return;
        QStringList folders;
        listFolders(path, RecursiveFileWatcher::MaxPathsPerWindow, &folders);
        for (const QString &folder : qAsConst(folders))
            watchFolder(root, folder);
    }

    void onDirty(const QString &path)
    {
        onEvent(path);
        // Something was made or removed in a watched folder: it may be a new subfolder.
        const auto watched = m_watched.constFind(path);
        if (watched != m_watched.cend()) {
            const QString root = watched.value();
            const QDir dir(path);
            for (const QString &child : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
                const QString full = dir.filePath(child);
                // Git's objects and logs get no watches (git's folder is watched for its state).
                if (!m_watched.contains(full) && !RecursiveFileWatcher::relativeReportPath(root, full + QStringLiteral("/x")).isNull())
                    onCreated(full);
            }
        }
    }

    void onCreated(const QString &path)
    {
        onEvent(path);
        // A file written in the same instant as its new folder can be missed by the
        // kernel watch that is only being set up: look into the new folder once.
        if (QFileInfo(path).isDir()) {
            watchNewFolder(path);
            QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            int seen = 0;
            while (it.hasNext() && seen++ < RecursiveFileWatcher::MaxPathsPerWindow)
                onEvent(it.next());
        }
    }

    void onEvent(const QString &fullPath)
    {
        for (auto it = m_roots.cbegin(); it != m_roots.cend(); ++it) {
            if (!fullPath.startsWith(it.key()))
                continue;
            const QString relative = RecursiveFileWatcher::relativeReportPath(it.key(), fullPath);
            if (!relative.isNull()) {
                m_newest = qMax(m_newest, RecursiveFileWatcher::changeTime(fullPath));
                if (m_pending.size() < RecursiveFileWatcher::MaxPathsPerWindow)
                    m_pending.insert(relative);
            }
            if (!m_fold.isActive())
                m_fold.start();
            return;
        }
    }

    void flush()
    {
        const qint64 newest = std::exchange(m_newest, -1);
        if (newest >= 0)
            emit q->changed(newest);
        const QSet<QString> pending = std::exchange(m_pending, {});
        QStringList sorted(pending.cbegin(), pending.cend());
        sorted.sort();
        for (const QString &path : sorted)
            emit q->pathChanged(path);
    }

    // Folders set up in one turn of the event loop.
    static constexpr int kFoldersPerTurn = 256;
    static constexpr int kMillisecondsPerTurn = 2;
    // Trees up to this many folders are listed at once; larger ones on a worker thread.
    static constexpr int kListedAtOnce = 64;

    RecursiveFileWatcher *q;
    QThread m_thread;
    QObject *m_holder = nullptr; // lives on m_thread
    KDirWatch *m_watcher = nullptr; // made and used on m_thread only
    // Watches handed to m_thread and not set up yet.
    std::atomic<int> m_onThread{0};
    QMap<QString, bool> m_roots;
    QHash<QString, QString> m_watched;     // folder -> its root
    QSet<QString> m_ready;                 // folders whose kernel watch is set up
    QMap<QString, QStringList> m_queue;    // root -> folders still to watch
    bool m_adding = false;
    // Trees being listed on a worker thread.
    int m_listing = 0;
    QSet<QString> m_pending;
    // The newest change time of the window's events, -1 without any.
    qint64 m_newest = -1;
    QTimer m_fold;
    // Cleared when the watcher goes, so that a walk ending later delivers nothing.
    std::shared_ptr<bool> m_alive;
};

namespace {
int g_watchLimitOverride = 0;
bool g_watchLimitLogged = false;

int kernelWatchLimit()
{
    if (g_watchLimitOverride > 0)
        return g_watchLimitOverride;
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    bool ok = false;
    int value = 0;
    if (limit.open(QIODevice::ReadOnly))
        value = limit.readAll().trimmed().toInt(&ok);
    return ok && value > 0 ? value : 8192;
}

}

qint64 RecursiveFileWatcher::now()
{
    // A file system stamps a change with the time it was made or, with a coarse clock, with
    // the start of that clock tick: never later. What was written before now() is older.
    struct timespec time = {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

qint64 RecursiveFileWatcher::changeTime(const QString &fullPath)
{
    QByteArray path = QFile::encodeName(fullPath);
    while (!path.isEmpty()) {
        struct stat info = {};
        if (::lstat(path.constData(), &info) == 0)
            return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
        const int slash = path.lastIndexOf('/');
        if (slash <= 0)
            break;
        path.truncate(slash);
    }
    return now();
}

void RecursiveFileWatcher::setWatchLimitForTesting(int limit)
{
    g_watchLimitOverride = limit;
    g_watchLimitLogged = false;
}

RecursiveFileWatcher::RecursiveFileWatcher(QObject *parent)
    : QObject(parent)
    , d(new RecursiveFileWatcherPrivate(this))
{
}

RecursiveFileWatcher::~RecursiveFileWatcher()
{
    delete d;
}

static QString asRoot(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

static void logTooManyFolders(const QString &path)
{
    if (g_watchLimitLogged)
        return;
    g_watchLimitLogged = true;
    qWarning("RecursiveFileWatcher::addPath(%s): more folders than kernel watches available, "
             "changes made outside Lorvane are not shown until the next refresh",
             qUtf8Printable(path));
}

void RecursiveFileWatcher::addPath(const QString &path)
{
    const QString root = asRoot(path);
    if (d->m_roots.contains(root))
        return;
    // Past the kernel's watch limit the fallback is polling every file of the tree: rather
    // go without live updates than load the machine. Half the limit is left to other
    // programs (editors, build tools) that watch too.
    const int budget = kernelWatchLimit() / 2;
    QStringList folders;
    const bool listed = listFolders(path, qMin(budget, int(RecursiveFileWatcherPrivate::kListedAtOnce)), &folders);
    if (!listed && folders.size() > budget) {
        logTooManyFolders(path);
        return;
    }
    d->attach();
    d->m_roots.insert(root, true);
    d->watchFolders(root, gitStateFolders(path));
    if (listed) {
        d->watchFolders(root, folders);
        d->addSome();
        return;
    }
    // A large tree is listed on a worker thread; its watches come a few at a time.
    const std::shared_ptr<bool> alive = d->m_alive;
    RecursiveFileWatcherPrivate *priv = d;
    ++d->m_listing;
    QThreadPool::globalInstance()->start([alive, priv, path, root, budget] {
        QStringList all;
        const bool complete = listFolders(path, budget, &all);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, priv, path, root, complete, all] {
                if (!*alive)
                    return;
                --priv->m_listing;
                if (!priv->m_roots.contains(root))
                    return;
                if (!complete) {
                    priv->m_roots.remove(root);
                    logTooManyFolders(path);
                    return;
                }
                priv->watchFolders(root, all);
            },
            Qt::QueuedConnection);
    });
}

bool RecursiveFileWatcher::settingUp() const
{
    return d->m_listing > 0 || d->m_adding || d->m_onThread > 0;
}

bool RecursiveFileWatcher::watches(const QString &folder) const
{
    return d->m_ready.contains(folder);
}

void RecursiveFileWatcher::removePath(const QString &path)
{
    if (!d->m_holder)
        return;
    const QString root = asRoot(path);
    if (!d->m_roots.contains(root)) {
        qCritical("RecursiveFileWatcher::removePath(%s) watch not found", qUtf8Printable(path));
        return;
    }
    d->m_roots.remove(root);
    d->forget(root);
}

QString RecursiveFileWatcher::relativeReportPath(const QString &root, const QString &fullPath)
{
    if (fullPath.endsWith(QLatin1String("/index.lock")) || !fullPath.startsWith(root))
        return QString();
    const QString relative = fullPath.mid(root.size());
    if (relative.startsWith(QLatin1String(".git/"))) {
        if (relative.endsWith(QLatin1String(".lock")))
            return QString();
        // What git keeps of the branch, the index, the references and an operation under way
        // changes what the views show (a commit made in a terminal); objects, logs, the
        // configuration (the program writes its own settings there) and the rest of its
        // bookkeeping are noise.
        static const QStringList state = {
            QStringLiteral("HEAD"),         QStringLiteral("index"),        QStringLiteral("packed-refs"),
            QStringLiteral("MERGE_HEAD"),   QStringLiteral("CHERRY_PICK_HEAD"), QStringLiteral("REVERT_HEAD"),
            QStringLiteral("rebase-merge"), QStringLiteral("rebase-apply"), QStringLiteral("refs"),
        };
        const QString inGit = relative.mid(5);
        if (state.contains(inGit) || inGit.startsWith(QLatin1String("refs/")))
            return relative;
        return QString();
    }
    // The git folder itself, and everything of nested repositories, is not reported.
    if (relative.isEmpty() || relative.endsWith(QLatin1String(".git"))
        || relative.startsWith(QLatin1String("/.git/")) || relative.contains(QLatin1String("/.git/")))
        return QString();
    return relative;
}

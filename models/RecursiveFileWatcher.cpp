#include "models/RecursiveFileWatcher.h"

#include <KDirWatch>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTimer>

class RecursiveFileWatcherPrivate : public QObject
{
public:
    explicit RecursiveFileWatcherPrivate(RecursiveFileWatcher *owner)
        : q(owner)
    {
        m_fold.setSingleShot(true);
        m_fold.setInterval(RecursiveFileWatcher::FoldMilliseconds);
        connect(&m_fold, &QTimer::timeout, this, &RecursiveFileWatcherPrivate::flush);
    }

    void attach()
    {
        if (m_watcher)
            return;
        m_watcher = new KDirWatch(this);
        connect(m_watcher, &KDirWatch::dirty, this, &RecursiveFileWatcherPrivate::onEvent);
        connect(m_watcher, &KDirWatch::deleted, this, &RecursiveFileWatcherPrivate::onEvent);
        connect(m_watcher, &KDirWatch::created, this, &RecursiveFileWatcherPrivate::onCreated);
    }

    void onCreated(const QString &path)
    {
        onEvent(path);
        // A file written in the same instant as its new folder can be missed by the
        // kernel watch that is only being set up: look into the new folder once.
        if (QFileInfo(path).isDir()) {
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
            if (!relative.isNull() && m_pending.size() < RecursiveFileWatcher::MaxPathsPerWindow)
                m_pending.insert(relative);
            if (!m_fold.isActive())
                m_fold.start();
            return;
        }
    }

    void flush()
    {
        const QSet<QString> pending = std::exchange(m_pending, {});
        QStringList sorted(pending.cbegin(), pending.cend());
        sorted.sort();
        for (const QString &path : sorted)
            emit q->pathChanged(path);
    }

    RecursiveFileWatcher *q;
    KDirWatch *m_watcher = nullptr;
    QMap<QString, bool> m_roots;
    QSet<QString> m_pending;
    QTimer m_fold;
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

// True when the tree has fewer folders than half the kernel's watch limit: the rest is
// left to other programs (editors, build tools) that watch too.
bool fitsKernelWatches(const QString &path)
{
    const int budget = kernelWatchLimit() / 2;
    int folders = 1;
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (++folders > budget)
            return false;
    }
    return true;
}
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

void RecursiveFileWatcher::addPath(const QString &path)
{
    // Past the kernel's watch limit the fallback is polling every file of the tree:
    // rather go without live updates than load the machine.
    if (!fitsKernelWatches(path)) {
        if (!g_watchLimitLogged) {
            g_watchLimitLogged = true;
            qWarning("RecursiveFileWatcher::addPath(%s): more folders than kernel watches available, "
                     "changes made outside Lorvane are not shown until the next refresh",
                     qUtf8Printable(path));
        }
        return;
    }
    d->attach();
    const QString root = asRoot(path);
    d->m_roots.insert(root, true);
    d->m_watcher->addDir(path, KDirWatch::WatchSubDirs | KDirWatch::WatchFiles);
}

void RecursiveFileWatcher::removePath(const QString &path)
{
    if (!d->m_watcher)
        return;
    const QString root = asRoot(path);
    if (!d->m_roots.contains(root)) {
        qCritical("RecursiveFileWatcher::removePath(%s) watch not found", qUtf8Printable(path));
        return;
    }
    d->m_roots.remove(root);
    d->m_watcher->removeDir(path);
}

QString RecursiveFileWatcher::relativeReportPath(const QString &root, const QString &fullPath)
{
    if (fullPath.endsWith(QLatin1String("/index.lock")) || fullPath == QLatin1String("index.lock"))
        return QString();
    if (!fullPath.startsWith(root))
        return QString();
    const QString relative = fullPath.mid(root.size());
    // Git's own bookkeeping, also that of nested repositories, is noise.
    if (relative.isEmpty() || relative.endsWith(QLatin1String(".git")) || relative.startsWith(QLatin1String(".git/"))
        || relative.startsWith(QLatin1String("/.git/")) || relative.contains(QLatin1String("/.git/")))
        return QString();
    return relative;
}

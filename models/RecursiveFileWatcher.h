#pragma once

#include <QObject>
#include <QString>

class RecursiveFileWatcherPrivate;

// Reports changes below watched folder trees, as paths relative to their root. Of git's own
// folder only the state the views show is reported (HEAD, the index, the references, an
// operation under way); its other bookkeeping and "index.lock" files are filtered out. Bursts are folded: a build writing thousands of files yields a bounded
// number of reports.
class RecursiveFileWatcher : public QObject
{
    Q_OBJECT
public:
    explicit RecursiveFileWatcher(QObject *parent = nullptr);
    ~RecursiveFileWatcher() override;

    // Returns at once: a large tree is listed on a worker thread, and every folder gets its
    // watch on the watches' own thread.
    void addPath(const QString &path);
    void removePath(const QString &path);
    // Whether the folder's watch is set up: changes in it are seen from now on.
    bool watches(const QString &folder) const;
    // Whether folders of an added tree are still being listed or getting their watches.
    // Changes are reported on the GUI thread.
    bool settingUp() const;

    // How long events are collected before they are reported, and how many distinct
    // paths one report window may carry at most.
    static constexpr int FoldMilliseconds = 150;
    static constexpr int MaxPathsPerWindow = 64;

    // The relative path of `fullPath` below `root`, or a null string when the event
    // is to be ignored (outside the root, git's bookkeeping, a lock file of git's).
    static QString relativeReportPath(const QString &root, const QString &fullPath);

    // The clock the file system stamps changes with, in nanoseconds since the epoch: a change
    // made before now() has an older status-change time. (Where the stamps are coarse, one made
    // within a clock tick after it may have one too.)
    static qint64 now();
    // When `fullPath` last changed: its status-change time or, for a path that is gone, that
    // of the nearest folder above it that exists (removing an entry changes its folder);
    // now() when there is none.
    static qint64 changeTime(const QString &fullPath);

    // The number of kernel watches a user may hold; tests lower it. 0 restores the
    // system's value.
    static void setWatchLimitForTesting(int limit);

signals:
    // Once per report window, before its paths: when the newest of its changes was made
    // (changeTime()), so that a receiver can tell changes it has already read from later ones.
    void changed(qint64 newest);
    void pathChanged(QString path);

private:
    RecursiveFileWatcherPrivate *d;
    friend class RecursiveFileWatcherPrivate;
};

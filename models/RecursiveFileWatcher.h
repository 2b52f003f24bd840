#pragma once

#include <QObject>
#include <QString>

class RecursiveFileWatcherPrivate;

// Reports changes below watched folder trees, as paths relative to their root. Git's
// own bookkeeping (".git", "index.lock") is filtered out, and bursts are folded: a build
// writing thousands of files yields a bounded number of reports.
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
    // is to be ignored (outside the root, inside ".git", an "index.lock").
    static QString relativeReportPath(const QString &root, const QString &fullPath);

    // The number of kernel watches a user may hold; tests lower it. 0 restores the
    // system's value.
    static void setWatchLimitForTesting(int limit);

signals:
    void pathChanged(QString path);

private:
    RecursiveFileWatcherPrivate *d;
    friend class RecursiveFileWatcherPrivate;
};

#pragma once

#include "models/DiffModel.h"
#include "models/RepositoryModel.h"

#include <QList>
#include <QObject>

class IconChangeExec;

// The queue of status scans: runs them one at a time, in the order they were added.
class ProjectIconChangeHandler : public QObject
{
    Q_OBJECT
public:
    explicit ProjectIconChangeHandler(QObject *parent = nullptr);
    ~ProjectIconChangeHandler() override;

    // Queues a scan for the node and one for each of its descendants.
    void addIconChangeExec(RepositoryModel::Node *node, RepositoryModel *model);
    // Runs the first scan not yet done from `position` on; idle when none is left.
    void start(int position = 0);
    // Scans the node again: its scan is marked not done (or added) and the queue restarted.
    // With a shared status (a load's), the scan takes its entries from there.
    void refresh(RepositoryModel::Node *node, RepositoryModel *model, const SharedStatus &status = SharedStatus());
    // Drops every scan of the node and its descendants, stopping a running one.
    void removeNode(RepositoryModel::Node *node);
    // Drops every queued and running scan and starts none: for shutting down, when the
    // environment the scans run with is about to go.
    void stopAll();

    bool hasNode(const RepositoryModel::Node *node) const;
    bool isRunning(const RepositoryModel::Node *node) const;
    bool isIdle() const { return m_running < 0; }
    int scanCount() const { return m_entries.size(); }

public slots:
    void iconFinished();

private:
    struct Entry
    {
        IconChangeExec *scan;
        bool done;
    };
    int indexOf(const RepositoryModel::Node *node) const;
    void retire(IconChangeExec *scan);

    QList<Entry> m_entries;
    int m_running = -1;
};

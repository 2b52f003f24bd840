/*
 * Runs IconChangeExec scans one at a time in list order. start picks the first entry not yet done
 * from a given position and connects only that scan's finished signal; iconFinished marks it done,
 * disconnects it and moves on. m_running holds the running entry's index, or -1 when idle, and
 * removals shift it so it keeps pointing at the same entry. Scans that are dropped or replaced are
 * abandoned and handed to retire, which deletes them later instead of at once.
 */
#include "models/ProjectIconChangeHandler.h"

#include "models/IconChangeExec.h"

ProjectIconChangeHandler::ProjectIconChangeHandler(QObject *parent)
    : QObject(parent)
{
}

ProjectIconChangeHandler::~ProjectIconChangeHandler()
{
    // Each scan is disconnected before it is abandoned, so no finished signal from it can reach
    // iconFinished while the handler is being destroyed.
    for (const Entry &entry : qAsConst(m_entries)) {
        entry.scan->disconnect(this);
        entry.scan->abandon();
        delete entry.scan;
    }
}

void ProjectIconChangeHandler::addIconChangeExec(RepositoryModel::Node *node, RepositoryModel *model)
{
    if (!node)
        return;
    // Entries are added in pre-order, a node before its descendants, and each starts as not done.
    m_entries.append({new IconChangeExec(node, model), false});
    for (RepositoryModel::Node *child : qAsConst(node->children))
        addIconChangeExec(child, model);
}

void ProjectIconChangeHandler::start(int position)
{
    // A negative position is clamped to 0. Done entries are skipped, so start(0) resumes at the
    // earliest scan still pending.
    for (int i = qMax(position, 0); i < m_entries.size(); ++i) {
        if (m_entries.at(i).done)
            continue;
        m_running = i;
        IconChangeExec *scan = m_entries.at(i).scan;
        connect(scan, &IconChangeExec::finished, this, &ProjectIconChangeHandler::iconFinished);
        scan->start();
        return;
    }
    // No pending entry was found, so the handler becomes idle.
    m_running = -1;
}

void ProjectIconChangeHandler::iconFinished()
{
    // A finish that arrives while nothing is running is ignored.
    if (m_running < 0 || m_running >= m_entries.size())
        return;
    Entry &entry = m_entries[m_running];
    entry.done = true;
    entry.scan->disconnect(this);
    // For example, when entry 1 finishes among entries 0 to 3, the search goes on from 2 and skips
    // any entry already done.
    start(m_running + 1);
}

void ProjectIconChangeHandler::retire(IconChangeExec *scan)
{
    // Ours until the deferred delete, so nothing is left behind when we go first.
    scan->setParent(this);
    scan->deleteLater();
}

int ProjectIconChangeHandler::indexOf(const RepositoryModel::Node *node) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).scan->node() == node)
            return i;
    }
    return -1;
}

bool ProjectIconChangeHandler::hasNode(const RepositoryModel::Node *node) const
{
    // A null node never matches.
    return node && indexOf(node) >= 0;
}

bool ProjectIconChangeHandler::isRunning(const RepositoryModel::Node *node) const
{
    return m_running >= 0 && m_running < m_entries.size() && m_entries.at(m_running).scan->node() == node;
}

void ProjectIconChangeHandler::refresh(RepositoryModel::Node *node, RepositoryModel *model, const SharedStatus &status)
{
    if (!node)
        return;
    const int index = indexOf(node);
    // There are three cases. A node not yet queued is appended. A finished scan that is not
    // running is replaced by a new one. A queued scan that has not run yet only gets the new
    // status. A running scan is left as it is.
    if (index < 0) {
        m_entries.append({new IconChangeExec(node, model), false});
        m_entries.last().scan->setStatus(status);
    } else if (index != m_running && m_entries.at(index).done) {
        // A fresh scan object: the old one may still be releasing its process.
        retire(m_entries[index].scan);
        m_entries[index] = {new IconChangeExec(node, model), false};
        m_entries[index].scan->setStatus(status);
    } else if (index != m_running) {
        m_entries[index].scan->setStatus(status);
    }
    // Only an idle handler is restarted, from 0, so an earlier entry that was just reset runs
    // first.
    if (isIdle())
        start(0);
}

void ProjectIconChangeHandler::stopAll()
{
    for (const Entry &entry : qAsConst(m_entries)) {
        entry.scan->disconnect(this);
        entry.scan->abandon();
        retire(entry.scan);
    }
    m_entries.clear();
    // With the list empty and m_running at -1, isIdle is true and nothing starts again until new
    // scans are added.
    m_running = -1;
}

void ProjectIconChangeHandler::removeNode(RepositoryModel::Node *node)
{
    if (!node)
        return;
    // Breadth-first: the list grows while it is walked, and the index loop reaches each child
    // appended.
    QList<const RepositoryModel::Node *> subtree{node};
    for (int i = 0; i < subtree.size(); ++i) {
        for (const RepositoryModel::Node *child : subtree.at(i)->children)
            subtree.append(child);
    }
    bool runningRemoved = false;
    int resumeAt = m_running;
    // The loop walks backwards, so removeAt does not shift entries that have not been visited yet.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        IconChangeExec *scan = m_entries.at(i).scan;
        if (!subtree.contains(scan->node()))
            continue;
        scan->disconnect(this);
        scan->abandon();
        retire(scan);
        m_entries.removeAt(i);
        if (i == m_running)
            runningRemoved = true;
        // For example, with entry 5 running and entries 1 and 2 removed, resumeAt becomes 3, the
        // same scan at its new index.
        if (i < resumeAt)
            --resumeAt;
    }
    // If the running scan was removed, resumeAt is now the index of the first surviving entry
    // after it. For example, with entry 2 running and entries 0, 2 and 3 removed, resumeAt is 1,
    // which holds the old entry 4.
    if (runningRemoved) {
        m_running = -1;
        start(resumeAt);
    } else if (m_running >= 0) {
        m_running = resumeAt;
    }
}

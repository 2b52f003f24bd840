#pragma once

#include "models/DiffModel.h"
#include "models/RepositoryModel.h"

#include <QObject>
#include <QPointer>

class GitExecutor;
class ReadStatus;

// One status scan of one node: runs the status listing and sets the node's icon.
class IconChangeExec : public QObject
{
    Q_OBJECT
public:
    // Marks the node as queued ("spinner").
    IconChangeExec(RepositoryModel::Node *node, RepositoryModel *model, QObject *parent = nullptr);
    ~IconChangeExec() override;

    RepositoryModel::Node *node() const { return m_node; }
    // The scan takes its entries from this status (a load's) instead of running one.
    void setStatus(const SharedStatus &status) { m_status = status; }
    void start();
    // Stops a running scan without touching its node again (the node is about to go away).
    void abandon();

signals:
    void finished();

public slots:
    void done();

private:
    void finish();
    void releaseProcess();
    void setIcon(bool changes);

    RepositoryModel::Node *m_node;
    QPointer<RepositoryModel> m_model;
    QPointer<GitExecutor> m_executor;
    QPointer<ReadStatus> m_reader;
    SharedStatus m_status;
};

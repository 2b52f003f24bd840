#pragma once

#include "git/Git.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>

class GitEnvironment;

// Runs one open-branch or merged-branch analysis on a thread of its own, with a Git object
// made in that thread. Results reach the owner's thread through queued signals. Deleting
// it aborts the analysis and joins the thread, so no libgit2 handle outlives it.
class BranchAnalysis : public QThread
{
    Q_OBJECT
public:
    enum Kind { OpenBranches, MergedBranches };

    BranchAnalysis(GitEnvironment *environment, const QByteArray &path, QObject *parent = nullptr);
    ~BranchAnalysis() override;

    // The local branches (no `remotes`) or the remote-tracking branches of `remotes` that
    // `ref` (or from..ref) contains. Call before start().
    void setMerged(const QByteArray &from, const QByteArray &ref, const QSet<QByteArray> &remotes);
    Kind kind() const { return m_kind; }

public slots:
    // Stops collecting branches; what was collected is still reported.
    void cancel();
    // Stops as soon as possible, walks included.
    void abort();

signals:
    void newOpenBranch(QByteArray branch);
    void openBranchesFound(QList<Git::OpenBranch> branches);
    void mergedBranchesFound(QList<QByteArray> branches);

protected:
    void run() override;

private:
    GitEnvironment *m_environment;
    QByteArray m_path;
    Kind m_kind = OpenBranches;
    QByteArray m_from;
    QByteArray m_ref;
    QSet<QByteArray> m_remotes;

    // Guards m_git against its deletion at the end of run().
    QMutex m_mutex;
    Git *m_git = nullptr;
    bool m_cancelled = false;
    bool m_aborted = false;
};

/*
 * Runs one branch analysis in run() on the worker thread, with a Git object created there. That
 * object is published through m_git under m_mutex, so cancel() and abort() from another thread
 * reach it only while it lives. Results are emitted only if no abort came. The destructor aborts
 * and waits, so run() never outlives the object.
 */
#include "git/BranchAnalysis.h"

#include <QMutexLocker>

BranchAnalysis::BranchAnalysis(GitEnvironment *environment, const QByteArray &path, QObject *parent)
    : QThread(parent)
    , m_environment(environment)
    , m_path(path)
{
    // Registered so that the result lists can travel through queued connections to the owner's
    // thread.
    qRegisterMetaType<QList<Git::OpenBranch>>("QList<Git::OpenBranch>");
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
}

BranchAnalysis::~BranchAnalysis()
{
    abort();
    wait();
}

void BranchAnalysis::setMerged(const QByteArray &from, const QByteArray &ref, const QSet<QByteArray> &remotes)
{
    m_kind = MergedBranches;
    m_from = from;
    m_ref = ref;
    m_remotes = remotes;
}

void BranchAnalysis::cancel()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    if (m_git) {
        m_git->cancelOpenBranch();
        m_git->cancelMergedBranch();
    }
}

void BranchAnalysis::abort()
{
    QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    m_aborted = true;
    if (m_git)
        m_git->abortAnalysis();
}

void BranchAnalysis::run()
{
    Git git(m_environment, m_path);
    {
        QMutexLocker lock(&m_mutex);
        // An abort that arrived before the thread started skips the analysis entirely, and m_git
        // is never set.
        if (m_aborted)
            return;
        m_git = &git;
    }
    if (m_kind == OpenBranches) {
        // Direct connection: each branch found is re-emitted at once from the worker thread.
        connect(&git, &Git::newOpenBranch, this, &BranchAnalysis::newOpenBranch, Qt::DirectConnection);
        QList<Git::OpenBranch> result;
        git.openBranches(&result);
        QMutexLocker lock(&m_mutex);
        // Cleared under the lock before `git` goes out of scope, so a concurrent cancel() or
        // abort() never touches a destroyed object.
        m_git = nullptr;
        if (!m_aborted)
            emit openBranchesFound(result);
    } else {
        QList<QByteArray> result;
        git.mergedBranches(m_from, m_ref, &result, m_remotes);
        QMutexLocker lock(&m_mutex);
        m_git = nullptr;
        if (!m_aborted)
            emit mergedBranchesFound(result);
    }
}

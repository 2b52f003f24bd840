/*
 * Sets one repository node's status icon from a status scan. The constructor shows a spinner, and
 * start either waits on a status handed in through setStatus or runs its own ReadStatus under a
 * background GitExecutor. Both paths end in setIcon, which picks the exclamation triangle for
 * listed changes or for a HEAD apart from its upstream, and a check otherwise. Each finished scan
 * goes through finish, which tells the model, drops the process objects and emits finished.
 * abandon instead forgets the node first, so nothing done later touches it.
 */
#include "models/IconChangeExec.h"

#include "git/Git.h"
#include "git/GitEnvironment.h"
#include "git/GitExecutor.h"
#include "git/ReadStatus.h"

#include <QFile>

#include <git2.h>

namespace {
// True when the branch HEAD is on and its upstream point to different commits. The upstream
// is read from the configuration: libgit2's own upstream lookup goes through a remote lookup
// that leaks memory on every call, and icons are scanned again and again.
bool headDiffersFromUpstream(const QString &path)
{
    // Without a branch name there is no upstream to compare, so no difference is reported.
    const QByteArray branch = RepositoryModel::headBranchName(path);
    if (branch.isEmpty())
        return false;
    Git git(EmptyEnvironment::instance(), QFile::encodeName(path));
    QByteArray remote;
    QByteArray merge;
    QByteArray tracking;
    if (!git.getConfig("branch." + branch + ".remote", &remote) || !git.getConfig("branch." + branch + ".merge", &merge))
        return false;
    // A remote of "." means the branch tracks a local branch, so the merge ref is itself the ref
    // to compare; otherwise it is mapped to the matching remote-tracking ref.
    if (remote == ".")
        tracking = merge;
    else if (!git.localRemoteBranch(remote, merge, &tracking))
        return false;

    git_repository *repository = nullptr;
    if (git_repository_open(&repository, QFile::encodeName(path).constData()) < 0)
        return false;
    git_oid head;
    git_oid upstream;
    // An upstream that was never fetched has no commit to differ from.
    const bool differs = git_reference_name_to_id(&head, repository, ("refs/heads/" + branch).constData()) == 0
                         && git_reference_name_to_id(&upstream, repository, tracking.constData()) == 0
                         && !git_oid_equal(&head, &upstream);
    git_repository_free(repository);
    return differs;
}
}

IconChangeExec::IconChangeExec(RepositoryModel::Node *node, RepositoryModel *model, QObject *parent)
    : QObject(parent)
    , m_node(node)
    , m_model(model)
{
    if (m_node)
        m_node->repository.setStatusIcon(Repository::IconSpinner);
}

// Disconnecting the reader means a finished signal from it can no longer reach done once
// destruction has begun.
IconChangeExec::~IconChangeExec()
{
    // Children (executor and reader) go with us; a running git is stopped by its process.
    if (m_reader)
        m_reader->disconnect(this);
}

void IconChangeExec::start()
{
    if (!m_node) {
        finish();
        return;
    }
    const QString path = m_node->repository.path();
    qCDebug(lcScanning, "starting scanning: %s", qUtf8Printable(path));
    // A second start while git runs is refused with a log line and emits no finished signal.
    if (m_executor) {
        qCritical("IconChangeExec::start(): executor already active for '%s'", qUtf8Printable(path));
        return;
    }
    // Availability is checked again on every scan; an unavailable repository ends the scan with an
    // undefined icon.
    m_node->repository.refreshAvailable();
    if (!m_node->repository.available()) {
        m_node->repository.setStatusIcon(Repository::IconUndefined);
        finish();
        return;
    }
    // The callback may come after this object is gone, hence the QPointer. A null entry list means
    // the shared status failed, which ends the scan with an undefined icon.
    if (m_status.isShared()) {
        const QPointer<IconChangeExec> self(this);
        m_status.request(this, [self](const QList<ReadStatus::Entry> *entries) {
            if (!self || !self->m_node)
                return;
            if (entries) {
                self->setIcon(!entries->isEmpty());
            } else {
                self->m_node->repository.setStatusIcon(Repository::IconUndefined);
                self->finish();
            }
        });
        return;
    }
    m_reader = new ReadStatus(this);
    m_executor = new GitExecutor(m_node->repository.environment(), ReadStatus::arguments(), m_reader, this);
    m_executor->setBackground(true);
    connect(m_reader, qOverload<>(&ReadStatus::finished), this, &IconChangeExec::done);
    if (!m_executor->start(path)) {
        qCDebug(lcScanning, "error scanning: %s", qUtf8Printable(path));
        m_node->repository.setStatusIcon(Repository::IconUndefined);
        finish();
    }
}

void IconChangeExec::done()
{
    if (m_node)
        setIcon(m_reader && !m_reader->entries().isEmpty());
}

// A clean working tree alone does not earn the check: a branch whose commit differs from its
// upstream's also gets the triangle.
void IconChangeExec::setIcon(bool changes)
{
    const QString path = m_node->repository.path();
    Repository::Icon icon = changes ? Repository::IconExclamationTriangle : Repository::IconCheck;
    if (!changes && headDiffersFromUpstream(path))
        icon = Repository::IconExclamationTriangle;
    m_node->repository.setStatusIcon(icon);
    qCDebug(lcScanning, "finished scanning: %s", qUtf8Printable(path));
    finish();
}

void IconChangeExec::releaseProcess()
{
    // The reader and executor are still inside their own signal: delete them later.
    if (m_reader) {
        m_reader->disconnect(this);
        m_reader->deleteLater();
    }
    if (m_executor)
        m_executor->deleteLater();
    m_reader = nullptr;
    m_executor = nullptr;
}

void IconChangeExec::finish()
{
    // The model is told about the node before finished is emitted, so listeners of finished see it
    // updated.
    if (m_node && m_model)
        m_model->nodeChanged(m_node);
    releaseProcess();
    emit finished();
}

void IconChangeExec::abandon()
{
    // The node is cleared before git is stopped so that done and the shared-status callback find
    // no node; no model notification and no finished signal follow.
    m_node = nullptr;
    if (m_executor)
        m_executor->terminate();
    releaseProcess();
}

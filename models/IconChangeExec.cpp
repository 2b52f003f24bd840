#include "models/IconChangeExec.h"

#include "git/GitExecutor.h"
#include "git/ReadStatus.h"

#include <QFile>

#include <git2.h>

namespace {
// True when the branch HEAD is on and its upstream point to different commits.
bool headDiffersFromUpstream(const QString &path)
{
    git_repository *repository = nullptr;
    if (git_repository_open(&repository, QFile::encodeName(path).constData()) < 0)
        return false;
    bool differs = false;
    git_reference *head = nullptr;
    if (git_repository_head(&head, repository) == 0) {
        git_reference *upstream = nullptr;
        if (git_reference_is_branch(head) && git_branch_upstream(&upstream, head) == 0) {
            git_reference *resolvedHead = nullptr;
            git_reference *resolvedUpstream = nullptr;
            if (git_reference_resolve(&resolvedHead, head) == 0
                && git_reference_resolve(&resolvedUpstream, upstream) == 0) {
                differs = !git_oid_equal(git_reference_target(resolvedHead), git_reference_target(resolvedUpstream));
            }
            git_reference_free(resolvedHead);
            git_reference_free(resolvedUpstream);
            git_reference_free(upstream);
        }
        git_reference_free(head);
    }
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
    if (m_executor) {
        qCritical("IconChangeExec::start(): executor already active for '%s'", qUtf8Printable(path));
        return;
    }
    if (!m_node->repository.available()) {
        m_node->repository.setStatusIcon(Repository::IconUndefined);
        finish();
        return;
    }
    m_reader = new ReadStatus(this);
    m_executor = new GitExecutor(m_node->repository.environment(), ReadStatus::arguments(), m_reader, this);
    connect(m_reader, qOverload<>(&ReadStatus::finished), this, &IconChangeExec::done);
    if (!m_executor->start(path)) {
        qCDebug(lcScanning, "error scanning: %s", qUtf8Printable(path));
        m_node->repository.setStatusIcon(Repository::IconUndefined);
        finish();
    }
}

void IconChangeExec::done()
{
    if (!m_node)
        return;
    const QString path = m_node->repository.path();
    Repository::Icon icon = Repository::IconCheck;
    if (m_reader && !m_reader->entries().isEmpty())
        icon = Repository::IconExclamationTriangle;
    if (headDiffersFromUpstream(path))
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
    if (m_node && m_model)
        m_model->nodeChanged(m_node);
    releaseProcess();
    emit finished();
}

void IconChangeExec::abandon()
{
    m_node = nullptr;
    if (m_executor)
        m_executor->terminate();
    releaseProcess();
}

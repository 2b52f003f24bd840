/*
 * Loads the selected repository into the models in stages. start() runs the workflow checks and
 * starts the diff and status reading; a few event-loop turns later a background git for-each-ref
 * follows. The status callback and refsReadingFinished() each set their own flag and call
 * refsAndConflictsRead(), which proceeds only once both flags are set. It fills the branch lists,
 * runs every merged finish, sets the workflow and starts the log read, and logReadingFinished()
 * then ends the action. Each later stage checks m_result, so an abort or a failure stops whatever
 * would follow.
 */
#include "app/ActionLoadRepository.h"

#include "git/Git.h"
#include "git/GitExecutor.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RefsProvider.h"
#include "models/RepositoryModel.h"
#include "workflows/CommitWorkflow.h"
#include "workflows/StagingWorkflow.h"

#include <QFile>
#include <QTimer>

ActionLoadRepository::ActionLoadRepository(AppState *state, Finish finish, bool reset, QObject *parent)
    : UserActionDeferrable(parent)
    , m_state(state)
    , m_reset(reset)
{
    // The first finish is stored even when empty; finishRecord() calls only the parts that are
    // set.
    m_finishes.append(finish);
}

ActionLoadRepository::~ActionLoadRepository()
{
    // m_log is a QPointer, so a log model already deleted is skipped here.
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
}

void ActionLoadRepository::merge(Finish finish, bool reset)
{
    // Empty finishes from merged requests are not stored.
    if (finish.function || finish.callback)
        m_finishes.append(std::move(finish));
    // A reset is sticky: once any merged request asks for one, the load emits the reset signal.
    m_reset = m_reset || reset;
}

void ActionLoadRepository::abort()
{
    m_result = ResultCancelled;
    // Aborting also clears the repository selection.
    if (m_state->repositoryModel())
        m_state->repositoryModel()->setSelection(QModelIndex());
    emit finished();
}

void ActionLoadRepository::fail()
{
    m_result = ResultFailed;
    emit finished();
}

void ActionLoadRepository::start()
{
    m_started = true;
    emit m_state->startLoadRepositoryStarted();
    RepositoryModel *model = m_state->repositoryModel();
    if (!model || !model->hasSelection()) {
        qCritical("ActionLoadRepository::start(): no repository selected");
        fail();
        return;
    }
    // The path is captured once and every later stage reads m_path, so a selection change during
    // the load does not switch which repository is read.
    m_path = model->currentPath();
    // Branch, merge and push-state checks of the workflows run here, before the reads.
    m_state->checkBranchChanged();
    m_state->checkIsMergeBranchChanged();
    m_state->refillTools(m_path);

    // From here on only later switches of amending save or restore the commit form.
    m_state->commitWorkflow()->markAmendStateApplied();
    m_state->markLoadReading();
    startReadingDiffs(m_path);
    m_stateInfo = m_state->topMainState();
    // The references' git children start after those of the three lists, which start one
    // per turn: starting a child holds the GUI thread until it runs. A posted call posted
    // again runs a turn later.
    startReadingRefsAfter(3);
}

void ActionLoadRepository::startReadingRefsAfter(int turns)
{
    // Each turn posts a fresh zero-delay timer. With turns = 3 the calls go 3, 2, 1, and the refs
    // start on the third timer callback. An abort or a failure in between stops the chain.
    QTimer::singleShot(0, this, [this, turns] {
        if (m_result != ResultRunning)
            return;
        if (turns > 1)
            startReadingRefsAfter(turns - 1);
        else
            startReadingRefs();
    });
}

void ActionLoadRepository::startReadingDiffs(const QString &path)
{
    const SharedStatus status = StagingWorkflow::readDiffModels(m_state, m_state, path, m_state->amendCommit());
    // The chooser's icon of this repository comes from the same status.
    RepositoryModel *model = m_state->repositoryModel();
    // start(), the only caller, has already checked that the model exists.
    if (ProjectIconChangeHandler *icons = model->iconChangeHandler())
        icons->refresh(model->selectedNode(), model, status);
    // Asked now, while the lists' status runs: the conflicts come from it, no listing of their own.
    m_conflictsListed = false;
    // A null entries pointer gives an empty conflict set. The flag is set either way, so the load
    // is never left waiting on it.
    status.request(this, [this](const QList<ReadStatus::Entry> *entries) {
        m_conflicts = entries ? unmergedPaths(*entries) : QSet<QByteArray>();
        m_conflictsListed = true;
        refsAndConflictsRead();
    });
}

void ActionLoadRepository::startReadingRefs()
{
    // Cleared before each read so a repeated call does not add to old references.
    m_refs.clear();
    m_refsRead = false;
    m_reader = new ReadRefs(&m_refs, this);
    m_executor = new GitExecutor(m_state, ReadRefs::arguments(), m_reader, this);
    m_executor->setBackground(true);
    connect(m_reader, qOverload<>(&ReadRefs::finished), this, &ActionLoadRepository::refsReadingFinished);
    // If git cannot be started the load fails at once; m_refsRead stays false, so
    // refsAndConflictsRead() never proceeds.
    if (!m_executor->start(m_path)) {
        qCritical("ActionLoadRepository::startReadingRefs(): failed to start git for-each-ref");
        fail();
        return;
    }
}

void ActionLoadRepository::finishRecord()
{
    // A change made while the load read stays marked.
    m_state->setRepositoryHasChanged(m_state->workingTreeChangedSinceLoad());
    if (m_reset)
        emit m_state->startLoadRepositoryReset();
    emit m_state->startLoadRepositoryFinished();
    bool called = false;
    // Every merged finish runs in the order it was added; a finish that has both a function and a
    // callback runs both.
    for (const Finish &finish : qAsConst(m_finishes)) {
        if (finish.function) {
            finish.function(finish.data);
            called = true;
        }
        if (finish.callback) {
            finish.callback();
            called = true;
        }
    }
    // The default status text shows only when no finish ran and no error is latched, so a finish's
    // own message or an error stays visible.
    if (!called && !m_state->statusLineErrorLatched()) {
        const RepositoryModel *model = m_state->repositoryModel();
        m_state->setStatusLine(QStringLiteral("Finished scanning '") + (model ? model->selectionName() : QString())
                               + QLatin1Char('\''));
    }
    m_finishes.clear();
}

void ActionLoadRepository::refsReadingFinished()
{
    if (m_result != ResultRunning)
        return; // aborted meanwhile
    // deleteLater() and not delete: this slot runs from the reader's own signal. The reader also
    // stays readable for the error check below.
    if (m_reader)
        m_reader->deleteLater();
    if (m_executor)
        m_executor->deleteLater();
    if (m_reader && !m_reader->error().isEmpty())
        qWarning("ActionLoadRepository::refsReadingFinished(): %s", m_reader->error().constData());
    m_refsRead = true;
    refsAndConflictsRead();
}

void ActionLoadRepository::refsAndConflictsRead()
{
    if (!m_refsRead || !m_conflictsListed || m_result != ResultRunning)
        return;

    QStringList local;
    QStringList remote;
    QStringList tags;
    for (const ReadRefs::Ref &ref : qAsConst(m_refs)) {
        if (ref.type == ReadRefs::RefLocalBranch) {
            local.append(QString::fromUtf8(ref.name));
        } else if (ref.type == ReadRefs::RefRemoteBranch) {
            // Remote names take the form remote/branch: 'origin/main' is kept and 'origin/HEAD' is
            // dropped. Names with no slash, or with one in front, are skipped.
            const int slash = ref.name.indexOf('/');
            if (slash > 0 && ref.name.mid(slash + 1) != "HEAD")
                remote.append(QString::fromUtf8(ref.name));
        } else if (ref.fullName.startsWith("refs/tags/")) {
            // 'refs/tags/' is 10 characters long, so 'refs/tags/v1.0' yields 'v1.0'.
            tags.append(QString::fromUtf8(ref.fullName.mid(10)));
        }
    }
    if (RefsProvider *refs = m_state->refsProvider()) {
        refs->setRepositoryPath(QFile::encodeName(m_path));
        refs->load(m_refs);
    }
    m_state->setBranchNames(local, remote, tags);

    // The finishes run after the branch names are set and before the log read starts.
    finishRecord();

    // One Git object is made per action, parented to it.
    if (!m_git)
        m_git = new Git(m_state, QFile::encodeName(m_path), this);
    m_state->setNote(!m_conflicts.isEmpty() ? QStringLiteral("Conflicts! Please edit and commit the conflicting files:")
                                            : QString());

    emit m_state->cancelOpenBranch();
    emit m_state->openBranchesReadyChanged();

    m_state->setWorkflow(int(m_git->workFlow()));

    LogModel *log = m_state->logModel();
    // Without a log model the load still ends normally.
    if (!log) {
        logReadingFinished();
        return;
    }
    m_log = log;
    connect(log, &LogModel::finished, this, &ActionLoadRepository::logReadingFinished);
    const QByteArray branch = RepositoryModel::headBranchName(m_path);
    const QString upstream = m_state->repositoryModel()->getRemoteBranch(QString::fromUtf8(branch));
    // A branch with no upstream has nothing to read a log against: the log is cleared and the load
    // ends at once.
    if (upstream.isEmpty()) {
        log->clearNoRemote();
        logReadingFinished();
        return;
    }
    log->startReadRepository(QFile::encodeName(m_path), upstream.toUtf8());
}

void ActionLoadRepository::logReadingFinished()
{
    if (LogModel *log = m_state->logModel()) {
        // The disconnect comes before the result check, so a load that has already ended still
        // stops listening to the log.
        disconnect(log, nullptr, this, nullptr);
        if (!log->lastError().isEmpty())
            m_state->messageBox(QString::fromUtf8(log->lastError()));
    }
    // A load already ended by an abort or a failure has emitted finished() and does not emit it
    // again.
    if (m_result != ResultRunning)
        return;
    emit m_state->hasStashChanged();
    m_result = ResultSuccess;
    emit finished();
}

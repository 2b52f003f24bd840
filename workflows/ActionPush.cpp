/*
 * Runs git push as a queued user action against one or more targets, one process at a time.
 * start() builds the target list from the explicit remote or from the model's selected remotes,
 * gets a waiting screen and calls pushNext(). pushNext() creates a reader and an executor for the
 * first remaining target, with the command line built by arguments(). finishedOne() then either
 * moves on to the next target or ends the action. m_result goes from ResultRunning to success,
 * failure or cancellation, and every ending path emits finished.
 */
#include "workflows/ActionPush.h"

#include "git/Git.h"
#include "git/GitExecutor.h"
#include "git/PlainGitReader.h"
#include "workflows/WorkflowHost.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPushing, "tarnholt.pushing")

ActionPush::ActionPush(WorkflowHost *host, PushModel *model, const QByteArray &branch, QObject *parent)
    : UserActionDeferrable(parent)
    , m_host(host)
    , m_model(model)
    , m_localBranch(branch)
    , m_remoteBranch(branch)
{
}

ActionPush::ActionPush(WorkflowHost *host, const QString &remote, const QByteArray &refspec, QObject *parent)
    : UserActionDeferrable(parent)
    , m_host(host)
    , m_explicitRemote(remote)
    , m_explicitRefspec(refspec)
{
}

ActionPush::~ActionPush() = default;

void ActionPush::start()
{
    // Marks the action running, so finishedOne() can tell an abort (already set to
    // ResultCancelled) from a normal end.
    m_result = ResultRunning;
    m_targets.clear();
    // An explicit remote becomes the single target; otherwise the model appends the remotes the
    // user selected.
    if (!m_explicitRemote.isEmpty())
        m_targets.append(PushModel::Remote{m_explicitRemote.toUtf8(), QByteArray(), true});
    else if (m_model)
        m_model->selectedRemotes(&m_targets);
    if (m_targets.isEmpty()) {
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Can not push! You need to select a remote to push to..."));
        m_result = ResultFailed;
        emit finished();
        return;
    }
    // With several targets --set-upstream is dropped, since a branch can track only one upstream.
    if (m_targets.size() > 1)
        m_setUpstream = false;
    // Once the screen reports open(), openWaitingScreen() sets m_screenShown, and later targets
    // then update the status line directly from pushNext().
    m_waitingScreen = m_host->waitingScreen(this, 500, QStringLiteral("Pushing..."));
    connect(m_waitingScreen, SIGNAL(open()), this, SLOT(openWaitingScreen()));
    pushNext();
}

QStringList ActionPush::arguments() const
{
    // Example: pushing branch main to origin with default flags gives push --follow-tags
    // --progress --set-upstream origin main:main.
    QStringList arguments{QStringLiteral("push")};
    if (m_followTags)
        arguments << QStringLiteral("--follow-tags");
    // Only the first remaining target is used; finishedOne() removes each target that succeeded,
    // so every call describes the next push.
    const QByteArray remote = m_targets.isEmpty() ? QByteArray() : m_targets.first().name;
    if (m_force) {
        // Never a plain --force: the server refuses when the branch moved since it was checked.
        const QString ref = QStringLiteral("refs/heads/") + QString::fromUtf8(m_remoteBranch);
        // A lease recorded for this remote pins the expected remote commit (refs/heads/x:<id>);
        // without one, git compares against its own remote-tracking ref.
        const auto lease = m_leases.constFind(remote);
        arguments << (lease == m_leases.constEnd()
                          ? QStringLiteral("--force-with-lease=%1").arg(ref)
                          : QStringLiteral("--force-with-lease=%1:%2").arg(ref, QString::fromUtf8(lease.value())));
    }
    // An explicit refspec such as ':name' skips --progress, --set-upstream and the local:remote
    // pair.
    if (!m_explicitRefspec.isEmpty()) {
        arguments << QString::fromUtf8(remote) << QString::fromUtf8(m_explicitRefspec);
        return arguments;
    }
    arguments << QStringLiteral("--progress");
    if (m_setUpstream)
        arguments << QStringLiteral("--set-upstream");
    arguments << QString::fromUtf8(remote)
              << QStringLiteral("%1:%2").arg(QString::fromUtf8(m_localBranch), QString::fromUtf8(m_remoteBranch));
    return arguments;
}

QString ActionPush::describe(const char *pattern) const
{
    // %1 is the local branch, %2 the remote branch and %3 the remote now being pushed, so "Pushing
    // '%1' to '%3/%2'" becomes "Pushing 'main' to 'origin/main'".
    return QString::fromUtf8(pattern).arg(QString::fromUtf8(m_localBranch), QString::fromUtf8(m_remoteBranch),
                                         QString::fromUtf8(m_remote));
}

void ActionPush::pushNext()
{
    // Each target gets its own reader and executor, owned by this action; finishedOne() schedules
    // both for deletion before the next pair is made.
    m_reader = new PlainGitReader(this);
    // m_remote names the current target for describe() and the log messages; arguments() reads the
    // target list itself.
    m_remote = m_targets.first().name;
    const QStringList arguments = this->arguments();
    m_executor = new GitExecutor(m_host->gitEnvironment(), arguments, m_reader, this);
    connect(m_reader, QOverload<int>::of(&PlainGitReader::finished), this, &ActionPush::finishedOne);
    connect(m_reader, &PlainGitReader::newAllOutput, this,
            [this](const QByteArray &text) { emit output(Git::hideCredentials(QString::fromUtf8(text))); });
    // The screen already opened during an earlier target, so the status line is updated for this
    // one at once.
    if (m_screenShown)
        openWaitingScreen();
    emit output(Git::hideCredentials(QStringLiteral("git ") + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n')));
    // If git cannot be started, the action ends as failed with only a log line and no message box.
    if (!m_executor->start(m_host->repositoryPath())) {
        qCritical("ActionPush::start(): failed to start git push");
        m_result = ResultFailed;
        m_waitingScreen = nullptr;
        emit finished();
    }
}

void ActionPush::openWaitingScreen()
{
    m_screenShown = true;
    m_host->setStatusLine(describe("Pushing '%1' to '%3/%2'"));
}

void ActionPush::abort()
{
    // Set before git is stopped, so the exit that follows is reported as cancelled whatever its
    // code.
    m_result = ResultCancelled;
    if (m_executor)
        m_executor->stop();
}

void ActionPush::finishedOne(int exitCode)
{
    // Output is copied out before deleteLater(), which keeps the reader alive until control
    // returns to the event loop.
    const QByteArray error = m_reader ? m_reader->standardError() : QByteArray();
    const QString allOutput = m_reader ? Git::hideCredentials(QString::fromUtf8(m_reader->allOutput())) : QString();
    if (m_reader)
        m_reader->deleteLater();
    if (m_executor)
        m_executor->deleteLater();
    // The waiting screen survives only a success with more targets to go; on abort, failure or the
    // last target it is deleted before any message box shows.
    if (m_result != ResultRunning || exitCode != 0 || m_targets.size() <= 1) {
        // The last word goes to the result, not to the waiting view closing after it.
        delete m_waitingScreen;
    }
    if (m_result == ResultCancelled) {
        qCDebug(lcPushing, "ActionPush::finished(%i): Aborted pushing '%s' to %s@%s: %s", exitCode,
                m_localBranch.constData(), m_remoteBranch.constData(), m_remote.constData(), error.constData());
        m_host->messageBox(describe("Aborted pushing '%1' to '%3/%2' !"), allOutput);
        emit finished();
        return;
    }
    // A failure ends the action here; the targets after the failed one are never pushed.
    if (exitCode != 0) {
        m_result = ResultFailed;
        qInfo("ActionPush::finished(%i): Error pushing '%s' to %s@%s: %s", exitCode, m_localBranch.constData(),
              m_remoteBranch.constData(), m_remote.constData(),
              qUtf8Printable(Git::hideCredentials(QString::fromUtf8(error))));
        m_host->messageBox(describe("Failed to push '%1' to '%3/%2' !"), allOutput);
        emit finished();
        return;
    }
    qCDebug(lcPushing, "ActionPush::finished():\n%s", qUtf8Printable(Git::hideCredentials(QString::fromUtf8(error))));
    // Example: with targets origin and backup, the first success removes origin and pushNext()
    // pushes to backup; the second empties the list and reaches ResultSuccess.
    m_targets.removeFirst();
    if (!m_targets.isEmpty()) {
        pushNext();
        return;
    }
    m_host->setStatusLine(describe("Finished pushing '%1' to '%3/%2'"));
    m_result = ResultSuccess;
    emit finished();
}

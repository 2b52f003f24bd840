/*
 * Stages, unstages and discards files and line ranges in the host's repository, then refreshes the
 * host's three diff lists: working (base against the working tree), work-dir (the working tree
 * against the index) and staging (the index against base). Single-file actions run git add or
 * reset at once and re-read only that path in each list already read; whole-tree actions re-read
 * or rebuild the lists. Discarding runs as a host action behind a waiting screen, chaining reset
 * and clean, checkout and submodule update through Git's signals. Line ranges are mapped from view
 * characters to bytes, cut into a partial patch and given to git apply.
 */
#include "workflows/StagingWorkflow.h"

#include "git/Git.h"
#include "models/DiffModel.h"
#include "models/FileDiff.h"
#include "models/ReadDiff.h"
#include "workflows/UserAction.h"
#include "workflows/WorkflowHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QPointer>
#include <QSharedPointer>

// The amending state is read through this function on every use, so a change in the host between
// calls is followed.
StagingWorkflow::StagingWorkflow(WorkflowHost *host, std::function<bool()> amending, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_amending(std::move(amending))
{
}

// Without a valid HEAD, as in a repository with no commit yet, the lists compare against the empty
// tree. While amending, the base is the parent of the commit being amended.
QString StagingWorkflow::baseRevision(GitEnvironment *environment, const QString &repositoryPath, bool amending)
{
    Git git(environment, QFile::encodeName(repositoryPath));
    if (!git.headIsValid())
        return QStringLiteral("4b825dc642cb6eb9a060e54bf8d69288fbee4904"); // git's empty tree
    return amending ? QStringLiteral("HEAD^") : QStringLiteral("HEAD");
}

QString StagingWorkflow::literal(const QByteArray &path)
{
    // A file named "*.txt" or ":x" must not be taken as a pattern or pathspec magic.
    return QStringLiteral(":(literal)") + QString::fromUtf8(path);
}

// Each output chunk goes to the host terminal. Callers keep Git on the stack, so the connection
// ends with their call.
void StagingWorkflow::connectOutput(Git &git)
{
    connect(&git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
}

// ---- single files -----------------------------------------------------------------

void StagingWorkflow::onClickedDiffCheckerModel(DiffModel *model, const QVariant &index)
{
    bool ok = false;
    const int row = index.toInt(&ok);
    if (!ok || !model) {
        m_host->messageBox(QStringLiteral("Error"), tr("Selecting file failed."));
        qCritical("AppState::onClickedDiffCheckerModel(): Error, can not get index");
        return;
    }
    const QVariant checked = model->roleData(row, DiffModel::DiffModelRoleChecked);
    // A toggle: a checked row is unstaged, and a row in any other check state is staged.
    handleStageUnstage(model, index, checked.toInt() != FileDiffInterface::CHECKED);
}

void StagingWorkflow::handleStageUnstage(DiffModel *model, const QVariant &index, bool stage)
{
    bool ok = false;
    const int row = index.toInt(&ok);
    if (!ok || !model) {
        m_host->messageBox(QStringLiteral("Error"), tr("Selecting file failed."));
        qCritical("AppState::onClickedDiffChecker(): Error, can not get index");
        return;
    }
    // diffAt is only called with a row inside the model.
    if (row < 0 || row >= model->rowCount()) {
        m_host->messageBox(QStringLiteral("Error"), tr("Selecting file outside diff failed."));
        qCritical("AppState::onClickedDiffChecker(): Error, trying to access index %i but we only have %i diffs", row,
                  model->rowCount());
        return;
    }
    const QByteArray path = model->diffAt(row)->filename();
    const QString repository = m_host->repositoryPath();
    Git git(m_host->gitEnvironment(), QFile::encodeName(repository));
    if (stage) {
        // Both tests must hold: a conflicted path whose markers are gone is staged without a
        // question. The callback captures row and path by value, so it does not depend on the
        // model still holding that row when the answer comes.
        if (git.pathHasConflict(path) && git.haveConflictMarker(path)) {
            m_host->questionBox(
                QStringLiteral("Sure?"),
                QStringLiteral("The file '%1' seems to have unresolved conflict markers.\nAre you sure you want to add it?")
                    .arg(QString::fromUtf8(path)),
                [this, row, path](bool yes) {
                    if (yes)
                        stageFile(row, path);
                });
        } else {
            stageFile(row, path);
        }
        return;
    }
    // Unstaging from the staging list while amending resets the path to HEAD^, the amended
    // commit's parent, which is that list's base. In every other case an empty revision is passed
    // to Git::reset.
    const QString revision = model == m_host->stagingDiffModel() && m_amending() ? QStringLiteral("HEAD^") : QString();
    connectOutput(git);
    const bool reset = git.reset(literal(path), revision);
    m_host->terminalOutFinish();
    if (reset) {
        // Only this path is re-read, not the whole lists.
        diffsUpdateFile(path);
    } else {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Deselecting '%1' failed: ").arg(QString::fromUtf8(path))
                                                        + QString::fromUtf8(git.lastError()));
        qInfo("AppState::onClickedDiffChecker(%i) failed to reset '%s'", row, path.constData());
    }
}

// index is used only in the log message.
void StagingWorkflow::stageFile(int index, const QByteArray &path)
{
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    connectOutput(git);
    const bool added = git.add(literal(path));
    m_host->terminalOutFinish();
    if (added) {
        diffsUpdateFile(path);
    } else {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Selecting '%1' failed: ").arg(QString::fromUtf8(path))
                                                        + QString::fromUtf8(git.lastError()));
        qInfo("AppState::onClickedDiffChecker(%i) failed to add '%s'", index, path.constData());
    }
}

// Re-reads one path in every list whose read has already started. Each re-read is counted in
// m_updates until its diff, and where there is one its status, pass has finished.
void StagingWorkflow::diffsUpdateFile(const QByteArray &path)
{
    const QString repository = m_host->repositoryPath();
    if (repository.isEmpty())
        return;
    GitEnvironment *environment = m_host->gitEnvironment();
    const QString base = baseRevision(environment, repository, m_amending());
    struct Target
    {
        DiffModel *model;
        QStringList arguments;
        DiffModel::StatusFilter filter;
    };
    // Amending gives "--cached HEAD^", so the staged list compares the index with the amended
    // commit's parent. Otherwise it is "--cached" alone.
    QStringList cached{QStringLiteral("--cached")};
    if (m_amending())
        cached << base;
    // The work-dir list compares the working tree with the index, as its full read does.
    const QList<Target> targets{
        {m_host->diffModel(), {base}, DiffModel::untrackedAndCheckFilter(repository)},
        {m_host->workDirDiffModel(), {}, DiffModel::untrackedFilter(repository)},
        {m_host->stagingDiffModel(), cached, DiffModel::StatusFilter()},
    };
    for (const Target &target : targets) {
        // A list not read yet reads the file as it is when its view asks for it; a row put
        // in now would come twice.
        if (!target.model || !target.model->readStarted())
            continue;
        DiffModel *model = target.model;
        const DiffModel::StatusFilter filter = target.filter;
        ++m_updates;
        // The callbacks may run after this object is gone. self becomes null then, and the counter
        // and the host are left untouched.
        const QPointer<StagingWorkflow> self(this);
        auto finished = [self](bool) {
            if (self)
                --self->m_updates;
        };
        // The status pass for the same literal path follows only a successful diff, a target
        // filter that tests true and an unchanged repository. Every other outcome ends the chain
        // through finished.
        diffUpdateOne(environment, repository, model, path, target.arguments,
                      [self, environment, repository, model, path, filter, finished](bool ok) {
                          // Another repository may have been opened meanwhile: its rows are not this file's.
                          if (ok && filter && self && self->m_host->repositoryPath() == repository)
                              statusUpdateOne(environment, repository, model, {literal(path)}, filter, finished);
                          else
                              finished(ok);
                      });
    }
}

void StagingWorkflow::rereadDiffModels()
{
    // Without an open repository nothing is read.
    if (!m_host->repositoryPath().isEmpty())
        readDiffModels(m_host, m_host->gitEnvironment(), m_host->repositoryPath(), m_amending());
}

// Drops deleted lists from the front until it finds a live one, starts it, and posts itself to the
// next event loop turn if lists remain. The timer belongs to the application object, so later
// starts do not depend on the workflow. An empty queue returns at once.
void StagingWorkflow::startOnePerTurn(const QSharedPointer<QList<QPointer<DiffModel>>> &models)
{
    while (!models->isEmpty()) {
        const QPointer<DiffModel> model = models->takeFirst();
        if (!model)
            continue;
        model->startReadingDiff();
        if (!models->isEmpty())
            QTimer::singleShot(0, QCoreApplication::instance(), [models] { startOnePerTurn(models); });
        return;
    }
}

SharedStatus StagingWorkflow::readDiffModels(WorkflowHost *host, GitEnvironment *environment,
                                             const QString &repository, bool amending)
{
    const QString base = baseRevision(environment, repository, amending);
    QStringList cached{QStringLiteral("--cached")};
    if (amending)
        cached << base;
    // Starting a git child holds the GUI thread until it runs: the lists start one per turn of
    // the event loop (each posts the next), so that no turn waits for all of them.
    auto queue = QSharedPointer<QList<QPointer<DiffModel>>>::create();
    // This only appends, so every list has its reading code before startOnePerTurn starts the
    // first one.
    auto startInTurn = [queue](DiffModel *model) { queue->append(model); };
    // Both lists take the untracked files from one walk of the working tree.
    const SharedStatus status(environment, repository);
    if (DiffModel *model = host->diffModel()) {
        setDiffReadingCode(model, environment, repository, {base}, false, DiffModel::untrackedAndCheckFilter(repository),
                           status);
        startInTurn(model);
    }
    // The working tree against the index, as its single-file re-reads and the ranges staged from it.
    // Read when its view first asks: a load that nobody looks at it for costs no walk of the tree.
    if (DiffModel *model = host->workDirDiffModel())
        setDiffReadingCode(model, environment, repository, {}, false, DiffModel::untrackedFilter(repository), status);
    if (DiffModel *model = host->stagingDiffModel()) {
        setDiffReadingCode(model, environment, repository, cached, false, DiffModel::StatusFilter(), status);
        // The work-dir list is left out of the queue; only working and staging start here.
        startInTurn(model);
    }
    startOnePerTurn(queue);
    // The returned status is the one shared by the lists configured above.
    return status;
}

void StagingWorkflow::rereadAfterStageAll()
{
    const QString repository = m_host->repositoryPath();
    DiffModel *working = m_host->diffModel();
    DiffModel *workDir = m_host->workDirDiffModel();
    DiffModel *staged = m_host->stagingDiffModel();
    // A submodule with changes of its own stays changed after staging: read everything.
    if (repository.isEmpty() || !working || !workDir || !staged || working->hasSubmoduleChanges()) {
        rereadDiffModels();
        return;
    }
    // After "git add ." the staged list is read anew and the other two are built without git. The
    // work-dir list finishes at once with no rows, since the tree now matches the index. The
    // working list copies the staged rows, because with the same base both compare that base with
    // the same content.
    QStringList cached{QStringLiteral("--cached")};
    if (m_amending())
        cached << QStringLiteral("HEAD^");
    setDiffReadingCode(staged, m_host->gitEnvironment(), repository, cached, false);
    workDir->setDiffReadingCode([](DiffModel *, DiffModel::Done done) { done(true); });
    const QPointer<DiffModel> source(staged);
    // The working list's read waits for the staged list. When the staged list is finished or
    // deleted, the copy runs at once; otherwise a helper object parented to the target carries a
    // one-time connection to readingDiffFinished and is deleted after use.
    working->setDiffReadingCode([source](DiffModel *target, DiffModel::Done done) {
        auto copy = [source, target, done] {
            // git add has resolved every conflict, so the copy shows none.
            target->setConflicts({});
            if (source) {
                for (int row = 0; row < source->rowCount(); ++row) {
                    const QSharedPointer<FileDiffInterface> diff = source->diffAt(row);
                    // A row of its own: the two lists keep their own check and open marks.
                    target->insertDiff(ReadDiff::share(new FileDiff(diff->header() + diff->diff())));
                }
            }
            // Every row is marked checked because every file is now staged.
            target->setDiffCheckerAll(FileDiffInterface::CHECKED);
            done(true);
        };
        if (!source || source->completed()) {
            copy();
            return;
        }
        auto *once = new QObject(target);
        QObject::connect(source, &DiffModel::readingDiffFinished, once, [once, copy] {
            once->deleteLater();
            copy();
        });
        source->startReadingDiff();
    });
    // Staged is started first; the working list's code waits for it anyway.
    staged->startReadingDiff();
    workDir->startReadingDiff();
    working->startReadingDiff();
}

// ---- all files --------------------------------------------------------------------

void StagingWorkflow::addAllFiles(DiffModel *model)
{
    const QString repository = m_host->repositoryPath();
    Git git(m_host->gitEnvironment(), QFile::encodeName(repository));
    QStringList marked;
    if (DiffModel *working = m_host->diffModel()) {
        QSet<QByteArray> conflicts;
        // Only paths that are in the working list, conflicted in the index and still contain
        // markers are named in the question.
        git.filenamesWithConflict(&conflicts);
        for (const QByteArray &path : working->allPaths()) {
            if (conflicts.contains(path) && git.haveConflictMarker(path))
                marked << QString::fromUtf8(path);
        }
    }
    if (marked.isEmpty()) {
        stageAllFiles(git, model);
        return;
    }
    m_host->questionBox(QStringLiteral("Sure?"),
                        QStringLiteral("The files %1 seem to have unresolved conflict markers.\nAre you sure you want "
                                       "to add them?")
                            .arg(marked.join(QStringLiteral("', '"))),
                        [this, model, repository](bool yes) {
                            if (!yes)
                                return;
                            // The Git of the outer call is gone by the time the answer arrives, so
                            // a new one is made for the captured repository.
                            Git fresh(m_host->gitEnvironment(), QFile::encodeName(repository));
                            stageAllFiles(fresh, model);
                        });
}

// The model argument is unused. stagedAll is emitted before the lists are rebuilt.
bool StagingWorkflow::stageAllFiles(Git &git, DiffModel *)
{
    connectOutput(git);
    const bool added = git.add(QStringLiteral("."));
    m_host->terminalOutFinish();
    if (!added) {
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Selecting '%1' failed: ").arg(QStringLiteral(".")) + QString::fromUtf8(git.lastError()));
        qInfo("AppState::addAllFiles() failed to add '%s'", ".");
        return false;
    }
    emit stagedAll();
    // Every file may have changed its place: one read, not one per file.
    rereadAfterStageAll();
    return true;
}

void StagingWorkflow::resetAllFiles(DiffModel *model)
{
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    unstageAllFiles(git, model);
}

bool StagingWorkflow::unstageAllFiles(Git &git, DiffModel *)
{
    connectOutput(git);
    // A full re-read follows, since any file may move out of the staging list and new files become
    // untracked again.
    const bool reset = git.reset(QStringLiteral("."));
    m_host->terminalOutFinish();
    if (!reset) {
        m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Deselecting '%1' failed: ").arg(QStringLiteral("."))
                                                        + QString::fromUtf8(git.lastError()));
        qInfo("AppState::resetAllFiles() failed to reset '%s'", ".");
        return false;
    }
    rereadDiffModels();
    return true;
}

// ---- discarding -------------------------------------------------------------------

QList<QStringList> StagingWorkflow::batches(const QStringList &paths, int maxBytes)
{
    QList<QStringList> result;
    QStringList current;
    int bytes = 0;
    for (const QString &path : paths) {
        // The argument itself, its terminating zero and its pointer in the argument vector.
        const int size = path.toUtf8().size() + 1 + int(sizeof(char *));
        // Every path is counted as its UTF-8 bytes plus one plus a pointer size; "a.txt" on a
        // 64-bit system is 5 + 1 + 8 = 14. A path larger than maxBytes still gets a batch of its
        // own, because a batch is only closed when it is not empty. Empty input gives no batches.
        if (!current.isEmpty() && bytes + size > maxBytes) {
            result << current;
            current.clear();
            bytes = 0;
        }
        current << path;
        bytes += size;
    }
    if (!current.isEmpty())
        result << current;
    return result;
}

void StagingWorkflow::discardChangesSafe(const QString &path, bool fromIndex)
{
    const QString repository = m_host->repositoryPath();
    if (repository.isEmpty())
        return;
    Git git(m_host->gitEnvironment(), QFile::encodeName(repository));
    DiffModel *working = m_host->diffModel();
    QStringList untracked;
    QStringList submodules;
    QString question;
    // For "." every file of the working list that fileInHead reports as 0 is treated as untracked,
    // and every submodule is collected.
    if (path == QLatin1String(".")) {
        if (working) {
            for (const QByteArray &file : working->filePaths()) {
                if (git.fileInHead(file) == 0)
                    untracked << QString::fromUtf8(file);
            }
            for (const QByteArray &submodule : working->submodulePaths())
                submodules << QString::fromUtf8(submodule);
        }
        question = QStringLiteral("Do you want to discard/delete all local changes/untracked files?");
    } else {
        const QByteArray bytes = path.toUtf8();
        const bool isUntracked = git.fileInHead(bytes) == 0;
        if (isUntracked)
            untracked << path;
        if (working && working->isSubmodule(bytes))
            submodules << path;
        // A submodule question takes precedence over deletion, and deletion over discarding
        // changes.
        if (!submodules.isEmpty())
            question = QStringLiteral("Do you want to revert submodule '%1'?").arg(path);
        else if (isUntracked)
            question = QStringLiteral("Do you want to delete '%1'?").arg(path);
        else
            question = QStringLiteral("Do you want to discard all local changes to '%1'?").arg(path);
    }
    // The lists are captured by value, so the choice made here is what discard acts on.
    m_host->questionBox(QStringLiteral("Sure?"), question, [=](bool yes) {
        if (yes)
            discard(path, fromIndex, untracked, submodules);
    });
}

void StagingWorkflow::discard(const QString &path, bool fromIndex, const QStringList &untracked,
                              const QStringList &submodules)
{
    const QString repository = m_host->repositoryPath();
    // The Git object lives on the heap for the asynchronous steps and is released by finish
    // through deleteLater.
    auto *git = new Git(m_host->gitEnvironment(), QFile::encodeName(repository), this);
    auto *action = new ActionGit(git, this);
    m_host->startActiveAction(action);
    const QString progress = QStringLiteral("Discarding changes...");
    m_host->setStatusLine(progress);
    m_host->showWaitingScreen(action, progress);
    connect(git, &Git::output, this, [this](const QString &text) { m_host->terminalOut(text); });
    connect(action, &UserAction::finished, this, [this] { m_host->setStatusLine(QStringLiteral("Ready.")); });
    // Every path ends here: the action reports its result and the repository is reloaded whether
    // the discard worked or not.
    auto finish = [this, git, action](bool ok) {
        action->onFinished(ok);
        git->deleteLater();
        m_host->reloadRepository();
    };
    auto revertSubmodules = [this, git, finish](const QStringList &paths) {
        connect(git, &Git::finishedUpdateSubmodules, this, [finish](bool ok) { finish(ok); });
        git->startUpdateSubmodules(paths);
    };

    if (!untracked.isEmpty()) {
        QStringList literals;
        literals.reserve(untracked.size());
        for (const QString &file : untracked)
            literals << literal(file.toUtf8());
        // Batches keep every command line far below the system's limit. A failed batch
        // stops here: what is not removed yet stays as it was.
        for (const QStringList &batch : batches(literals)) {
            // The reset comes first, so that files added to the index but absent from HEAD become
            // untracked and clean can remove them.
            const bool reset = git->reset(batch);
            m_host->terminalOutFinish();
            const bool cleaned = reset && git->clean(batch);
            if (reset)
                m_host->terminalOutFinish();
            if (!cleaned) {
                qCritical(reset ? "AppState::checkoutFileSafe(): failed to clean untracked files"
                                : "AppState::checkoutFileSafe(): failed to reset index");
                m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to remove untracked files"));
                finish(false);
                return;
            }
        }
        // A single untracked path that is not a submodule needs nothing more; for "." the checkout
        // still follows.
        if (path != QLatin1String(".") && submodules.isEmpty()) {
            finish(true);
            return;
        }
    }
    if (path != QLatin1String(".") && !submodules.isEmpty()) {
        revertSubmodules(submodules);
        return;
    }
    // checkoutFileSafe: back to the index, or to the branch's state.
    const QString ref = fromIndex ? QString() : QString::fromUtf8(git->currentBranch());
    // fromIndex gives an empty revision, so the checkout is from the index. Otherwise the current
    // branch name is used, for example "main", or "HEAD" when currentBranch gives an empty name.
    const QString revision = fromIndex || !ref.isEmpty() ? ref : QStringLiteral("HEAD");
    connect(git, &Git::finishedCheckout, this, [=](bool ok) {
        if (!ok)
            m_host->messageBox(QStringLiteral("Error"), QStringLiteral("Failed to checkout '%1': %2")
                                                            .arg(path, QString::fromUtf8(git->lastError())));
        m_host->terminalOutFinish();
        // For "." the submodules are reverted only after a successful checkout.
        if (ok && path == QLatin1String(".") && !submodules.isEmpty())
            revertSubmodules(submodules);
        else
            finish(ok);
    });
    // "." goes through unchanged so it covers the whole tree; a single path is made literal.
    git->startCheckout(revision, path == QLatin1String(".") ? path : literal(path.toUtf8()));
}

// ---- line ranges ------------------------------------------------------------------

int StagingWorkflow::bytePosition(const QByteArray &text, int position)
{
    // Counted as QString::fromUtf8 decodes: a valid sequence is one unit (two above
    // U+FFFF), every byte of an invalid one is a replacement character of its own.
    const auto *p = reinterpret_cast<const unsigned char *>(text.constData());
    // Walks until position UTF-16 units have passed and returns the byte offset. For "é!" (bytes
    // C3 A9 21) and position 1 it returns 2. A character above U+FFFF counts as two units, so a
    // position between its two halves ends after its whole four bytes. Past the end, the size is
    // returned.
    const int size = text.size();
    int units = 0;
    int i = 0;
    while (i < size && units < position) {
        const unsigned char c = p[i];
        int length = 1;
        int width = 1;
        if (c >= 0x80) {
            int need = 0;
            unsigned int code = 0;
            unsigned int min = 0;
            if (c >= 0xc2 && c <= 0xdf) {
                need = 1; code = c & 0x1f; min = 0x80;
            } else if (c >= 0xe0 && c <= 0xef) {
                need = 2; code = c & 0x0f; min = 0x800;
            } else if (c >= 0xf0 && c <= 0xf4) {
                need = 3; code = c & 0x07; min = 0x10000;
            }
            bool valid = need > 0;
            for (int k = 1; valid && k <= need; ++k) {
                if (i + k >= size || (p[i + k] & 0xc0) != 0x80)
                    valid = false;
                else
                    code = (code << 6) | (p[i + k] & 0x3f);
            }
            // Overlong forms, values above U+10FFFF and surrogates are invalid. The lead byte then
            // counts alone, and each continuation byte that follows counts as one unit of its own
            // on later passes.
            if (valid && (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)))
                valid = false;
            if (valid) {
                length = need + 1;
                width = code > 0xffff ? 2 : 1;
            }
        }
        i += length;
        units += width;
    }
    return i;
}

QByteArray StagingWorkflow::buildPartialPatch(const QByteArray &body, int selectionStart, int selectionEnd, bool revert)
{
    const int size = body.size();
    // The selection is widened to whole lines: from is the start of the line holding
    // selectionStart, and to is the newline ending the line holding selectionEnd.
    selectionStart = qBound(0, selectionStart, size);
    selectionEnd = qBound(0, selectionEnd, size);
    const int lastFeed = selectionStart > 0 ? body.lastIndexOf('\n', selectionStart - 1) : -1;
    const int from = lastFeed + 1;
    int to = body.indexOf('\n', selectionEnd);
    if (to < 0)
        to = size;
    if (from >= to)
        return QByteArray();
    // Applying forward drops unselected '+' lines and keeps unselected '-' lines as context;
    // reverting does the opposite.
    const char kept = revert ? '+' : '-';

    QByteArray result;
    int pos = from;
    // Each pass rebuilds one whole hunk, from the one holding from up to the one that starts
    // before to. pos then moves to the next hunk header.
    while (pos < to) {
        // The hunk holding pos: after the last "\n@@" before it, else the first after it.
        int hunk;
        const int before = pos > 0 ? body.lastIndexOf("\n@@", pos - 1) : -1;
        if (before >= 0)
            hunk = before + 1;
        else if (body.startsWith("@@"))
            hunk = 0;
        else {
            const int after = body.indexOf("\n@@", pos);
            if (after < 0)
                return QByteArray();
            hunk = after + 1;
        }
        int headerEnd = body.indexOf('\n', hunk);
        if (headerEnd < 0)
            headerEnd = size;
        const QByteArray header = body.mid(hunk, headerEnd - hunk);
        const int comma = header.indexOf(',');
        // "@@ -12,5 +12,6 @@" gives "12", and "@@ -3 +3 @@" gives "3" through the blank. Both
        // sides of the rebuilt header reuse this old start.
        QByteArray start = comma < 0 ? header : header.left(comma);
        start = start.mid(start.indexOf('-') + 1);
        const int blank = start.indexOf(' ');
        if (blank >= 0)
            start.truncate(blank);
        bool ok = false;
        start.toInt(&ok);
        if (!ok)
            return QByteArray();

        QByteArray rebuilt;
        QByteArray pending;
        int oldCount = 0;
        int newCount = 0;
        int line = headerEnd + 1;
        while (line < size && !body.mid(line, 2).startsWith("@@")) {
            int end = body.indexOf('\n', line);
            const int next = end < 0 ? size : end + 1;
            const QByteArray text = body.mid(line, next - line);
            const bool inside = line >= from && line < to;
            const char sign = text.isEmpty() ? ' ' : text.at(0);
            // Unselected removals kept as context wait in pending until a selected '-' or any
            // other line. For "-a\n+b\n c\n" with only "+b" selected, the result is "@@ -1,2 +1,3
            // @@\n+b\n a\n c\n".
            if (inside && sign == '-') {
                rebuilt += pending;
                pending.clear();
                rebuilt += text;
                ++oldCount;
            } else if (inside && sign == '+') {
                rebuilt += text;
                ++newCount;
            } else if (!inside && sign == kept) {
                const QByteArray context = ' ' + text.mid(1);
                ++oldCount;
                ++newCount;
                if (kept == '-')
                    pending += context;
                else
                    rebuilt += context;
            } else if (!inside && (sign == '+' || sign == '-')) {
                rebuilt += pending;
                pending.clear();
            } else {
                rebuilt += pending;
                pending.clear();
                rebuilt += text;
                if (!text.startsWith("\\ ")) {
                    ++oldCount;
                    ++newCount;
                }
            }
            line = next;
        }
        rebuilt += pending;
        // A hunk ending without a newline gets one, so the next header starts on its own line.
        if (!rebuilt.isEmpty() && !rebuilt.endsWith('\n'))
            rebuilt += '\n';
        result += "@@ -" + start + ',' + QByteArray::number(oldCount) + " +" + start + ','
                  + QByteArray::number(newCount) + " @@\n" + rebuilt;
        pos = line;
    }
    return result;
}

void StagingWorkflow::applyRange(DiffModel *model, int index, int selectionStart, int selectionEnd, bool revert,
                                 bool cache)
{
    if (!model || index < 0 || index >= model->rowCount())
        return;
    const QSharedPointer<FileDiffInterface> diff = model->diffAt(index);
    // Conflicted files are refused before any patch is built.
    if (diff->conflict()) {
        m_host->messageBox(QStringLiteral("Error"),
                           QStringLiteral("Can not apply from file with conflict. Please resolve first."));
        return;
    }
    // The view counts characters of the decoded text; the patch is cut from the bytes.
    const QByteArray body = diff->diff();
    const QByteArray patch = diff->header()
                             + buildPartialPatch(body, bytePosition(body, selectionStart),
                                                 bytePosition(body, selectionEnd), revert);
    Git git(m_host->gitEnvironment(), QFile::encodeName(m_host->repositoryPath()));
    connectOutput(git);
    // The patch is the file's header plus the rebuilt hunks. Whether it applies or not, the file
    // is re-read in the lists afterwards.
    if (!git.apply(patch, cache, revert)) {
        m_host->messageBox(QStringLiteral("Failed to apply the selection"), QString::fromUtf8(git.lastError()));
        qDebug("AppState::applyRange(): Failed to apply: \n%s", patch.constData());
    }
    m_host->terminalOutFinish();
    diffsUpdateFile(diff->filename());
}

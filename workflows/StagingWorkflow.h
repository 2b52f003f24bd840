#pragma once

#include "models/DiffModel.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <functional>

class DiffModel;
class Git;
class GitEnvironment;
class WorkflowHost;

// What will be committed and what is in the working tree: staging and unstaging files and
// line ranges, discarding changes, and keeping the three diff models true afterwards.
class StagingWorkflow : public QObject
{
    Q_OBJECT
public:
    // `amending` tells whether the last commit is being amended (unstaging then resets
    // against its parent).
    StagingWorkflow(WorkflowHost *host, std::function<bool()> amending, QObject *parent = nullptr);

    void onClickedDiffCheckerModel(DiffModel *model, const QVariant &index);
    void handleStageUnstage(DiffModel *model, const QVariant &index, bool stage);
    void addAllFiles(DiffModel *model);
    void resetAllFiles(DiffModel *model);
    void discardChangesSafe(const QString &path, bool fromIndex);
    void applyRange(DiffModel *model, int index, int selectionStart, int selectionEnd, bool revert, bool cache);
    void diffsUpdateFile(const QByteArray &path);
    // Reads the three models afresh, each with one git diff (and one status listing).
    void rereadDiffModels();
    // Installs the reading codes of the three models of `host` for the repository and starts
    // those of the overview's lists; the working-tree list reads when its view asks. Answers
    // the status they share, which names the conflicts too.
    static SharedStatus readDiffModels(WorkflowHost *host, GitEnvironment *environment,
                                       const QString &repositoryPath, bool amending);
    // Starts the first model's read now and each next one a turn of the event loop later.
    static void startOnePerTurn(const QSharedPointer<QList<QPointer<DiffModel>>> &models);
    // After everything was staged: the staged diff is the whole change, the working tree
    // equals the index. One git diff fills all three models.
    void rereadAfterStageAll();
    // Single-file re-reads still running.
    bool updating() const { return m_updates > 0; }

    // The hunks of `body` that apply only the lines of [selectionStart, selectionEnd),
    // widened to whole lines; the positions are byte offsets into `body`.
    static QByteArray buildPartialPatch(const QByteArray &body, int selectionStart, int selectionEnd, bool revert);
    // Byte offset into UTF-8 `text` of a position counted in UTF-16 units of the decoded
    // text, as a text view counts it.
    static int bytePosition(const QByteArray &text, int position);
    // Paths cut into lists whose command lines stay well below the system's limit.
    static QList<QStringList> batches(const QStringList &paths, int maxBytes = 64 * 1024);
    // What the working-tree models compare with: HEAD (its parent while amending), or the
    // empty tree while the branch has no commit yet.
    static QString baseRevision(GitEnvironment *environment, const QString &repositoryPath, bool amending);
    // A path as git must take it: literally, never as a pattern.
    static QString literal(const QByteArray &path);

signals:
    // Everything is staged; the models' re-read follows.
    void stagedAll();

private:
    void stageFile(int index, const QByteArray &path);
    bool stageAllFiles(Git &git, DiffModel *model);
    bool unstageAllFiles(Git &git, DiffModel *model);
    void discard(const QString &path, bool fromIndex, const QStringList &untracked, const QStringList &submodules);
    void connectOutput(Git &git);

    WorkflowHost *m_host;
    std::function<bool()> m_amending;
    int m_updates = 0;
};

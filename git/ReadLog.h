#pragma once

#include "git/GitOutputReader.h"
#include "git/RecordSplitter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVector>

// Reads `git log --pretty=raw -z` into commit records, one page per run. Strict: a commit whose
// header does not parse is dropped and error() is set, so a view shows an error instead of a
// wrong history.
class ReadLog : public GitParsingReader
{
    Q_OBJECT
public:
    struct Commit
    {
        QByteArray id;
        QList<QByteArray> parents; // first parent first; empty for a root commit
        QByteArray author;         // "Name <address>", without time and zone
        QDateTime authorDate;      // keeps the offset the commit was made with
        QByteArray committer;
        QDateTime commitDate;
        QByteArray gpgsig;         // one line per signature line, each ended by "\n"
        QByteArray message;        // indentation removed, every line ended by "\n"
    };

    explicit ReadLog(QObject *parent = nullptr);

    // "log --pretty=raw -z --no-color [--max-count=N] [--skip=N] [--end-of-options] revisions... --".
    // Negative counts are left out. "--end-of-options" is added only when a revision begins
    // with "-", so that it cannot be taken for an option.
    static QStringList arguments(const QList<QByteArray> &revisions, int maxCount = -1, int skip = -1);

    int count() const;
    // Copies commit `index` into `out`; false, with `out` untouched, for an index out of range.
    bool commit(int index, Commit *out) const;

signals:
    void finished();

public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    bool parseCommit(const char *begin, const char *end);

    RecordSplitter m_pending;
    QVector<Commit> m_commits;
};

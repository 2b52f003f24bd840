#pragma once

#include "git/GitOutputReader.h"
#include "models/FileDiffInterface.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QSharedPointer>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcDiff)

// Cuts git's diff output into one section per file while it streams; a section becomes a
// FileDiff only when diffs() is asked for it.
class ReadDiff : public GitParsingReader
{
    Q_OBJECT
public:
    explicit ReadDiff(QObject *parent = nullptr);
    ~ReadDiff() override;

    // "diff" and its fixed options, followed by the caller's arguments (a range, "--cached", paths).
    static QStringList arguments(const QStringList &list);

    // Parses every pending section, then returns all file diffs; the indices of newDiffReady
    // are positions in this list.
    QList<QSharedPointer<FileDiffInterface>> diffs();
    qint64 totalBytes() const { return m_total; }

    // Shares a file diff so that the last holder releases it with a deferred delete.
    static QSharedPointer<FileDiffInterface> share(FileDiffInterface *diff);

signals:
    void newDiffReady(ReadDiff *reader, QList<int> indices);
    void finished();

public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    // Cuts complete sections off the buffer; with `atEnd` the rest is the last section.
    void cutSections(bool atEnd);

    QList<QSharedPointer<FileDiffInterface>> m_diffs;
    QList<QByteArray> m_pending;
    QByteArray m_buffer;
    // Where the search for the next section start resumes, so no byte is scanned twice.
    int m_scanFrom = 0;
    qint64 m_total = 0;
};

#pragma once

#include "git/GitOutputReader.h"
#include "git/RecordSplitter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reads `git status --porcelain -z -u`: the changed paths of the working tree and the index,
// each with its staged and unstaged status.
class ReadStatus : public GitParsingReader
{
    Q_OBJECT
public:
    enum FileStatus {
        FileStatusUnknown = 0,    // any other character
        FileStatusUnmodified = 1, // " "
        FileStatusModified = 2,   // "M"
        FileStatusAdded = 3,      // "A"
        FileStatusDeleted = 4,    // "D"
        FileStatusRenamed = 5,    // "R"
        FileStatusCopied = 6,     // "C"
        FileStatusUnmerged = 7,   // "U"
        FileStatusUntracked = 8,  // "?"
        FileStatusIgnored = 9,    // "!"
    };
    Q_ENUM(FileStatus)

    struct Entry
    {
        QByteArray path;         // relative to the working-tree root; the new name of a rename or copy
        QByteArray originalPath; // the source of a rename or copy, else empty
        FileStatus indexStatus = FileStatusUnknown;    // staged side (first character)
        FileStatus workTreeStatus = FileStatusUnknown; // unstaged side (second character)
    };

    explicit ReadStatus(QObject *parent = nullptr);

    // "status --porcelain -z -u", then "--" and the paths when any are given.
    static QStringList arguments(const QStringList &paths = QStringList());
    // Maps one porcelain status character.
    static FileStatus fileStatus(char c);

    QList<Entry> entries() const;
    // Whether the entry is a path in conflict: "DD", "AA" or either side "U".
    static bool isUnmerged(const Entry &entry);

signals:
    // Once, after git has ended and the last chunk is parsed.
    void finished();

public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    // Takes one NUL-terminated field; answers -1, or the offset in the field of the byte
    // where the space after the two status characters belongs but is missing.
    int parseField(const char *begin, const char *end);

    int m_state = 1; // 0 stopped after a failure, 1 expecting an entry, 4 expecting the source path
    QList<Entry> m_entries;
    Entry m_entry;
    RecordSplitter m_carryOver;
};

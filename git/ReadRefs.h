#pragma once

#include "git/GitOutputReader.h"
#include "git/RecordSplitter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

// Reads the branches and tags of `git for-each-ref` with their dates into a list owned by
// the caller.
class ReadRefs : public GitParsingReader
{
    Q_OBJECT
public:
    enum RefType {
        RefOther = 0,        // lightweight tags, refs/stash, notes, anything else
        RefLocalBranch = 1,  // refs/heads/
        RefRemoteBranch = 2, // refs/remotes/
        RefTag = 3,          // annotated tags in refs/tags/
    };

    struct Ref
    {
        int type = RefOther;  // a RefType
        QByteArray fullName;  // e.g. refs/heads/main
        QByteArray name;      // without refs/heads/, refs/remotes/ or refs/tags/; empty for RefOther
        QDateTime date;       // tagger date of an annotated tag, else committer date; invalid if none
        QByteArray id;        // as printed: for an annotated tag the id of the tag object
    };

    ReadRefs(QList<Ref> *refs, QObject *parent = nullptr);

    // "for-each-ref --format=%(objectname) %(taggerdate:iso8601)%(committerdate:iso8601) %(objecttype) %(refname)"
    static QStringList arguments();
    // Parses one date as printed by "%(...date:iso8601)": "2024-01-31 23:59:00 -0530".
    static QDateTime parseDate(const char *begin, const char *end);


signals:
    void finished();

public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    void parseLine(const char *begin, const char *end);

    RecordSplitter m_line;
    QList<Ref> *m_refs;
};

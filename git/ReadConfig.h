#pragma once

#include "git/GitOutputReader.h"
#include "git/RecordSplitter.h"

#include <QByteArray>
#include <QStringList>

// Reads `git config -z -l` and reports the configured remotes and the remote of each branch.
class ReadConfig : public GitParsingReader
{
    Q_OBJECT
public:
    explicit ReadConfig(QObject *parent = nullptr);

    // "config -z -l": every entry is the key, a newline, the value and a NUL byte.
    static QStringList arguments();


signals:
    void newRemote(QByteArray name, QByteArray url);
    void newBranchRemote(QByteArray branch, QByteArray remote);
    void finished();

public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    void parseEntry(const char *begin, const char *end);

    RecordSplitter m_entry;
};

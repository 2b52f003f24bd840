#pragma once

#include "git/GitOutputReader.h"
#include "git/RecordSplitter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// Reads `git ls-files -z --stage` and picks the submodules (gitlinks) out of the index.
class ReadSubmoduleList : public GitParsingReader
{
    Q_OBJECT
public:
    explicit ReadSubmoduleList(QObject *parent = nullptr);

    // "ls-files -z --stage"
    static QStringList arguments();
    // The paths of the records with mode 160000, in index order.
    QStringList submodulePaths() const;


public slots:
    void readOutput() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    QList<QByteArray> m_records;
    RecordSplitter m_carryOver;
};

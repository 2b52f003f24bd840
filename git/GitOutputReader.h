#pragma once

#include "git/GitExecutorInterface.h"

#include <QObject>
#include <QProcess>

// Base of every parser of git's output. The executor calls the slots; the reader pulls
// the pending bytes itself through its executor pointer. A chunk may end anywhere, in a
// line or in a multi-byte character, so readers carry incomplete records over.
class GitOutputReader : public QObject
{
    Q_OBJECT
public:
    explicit GitOutputReader(QObject *parent = nullptr);

    GitExecutorInterface *executor() const { return m_executor; }
    void setExecutor(GitExecutorInterface *executor) { m_executor = executor; }

public slots:
    virtual void readOutput() = 0;
    virtual void readError() = 0;
    virtual void finished(int exitCode, QProcess::ExitStatus exitStatus) = 0;

protected:
    GitExecutorInterface *m_executor = nullptr;
};

// A reader that parses standard output and keeps standard error as its error text, to
// which it may add its own parse errors.
class GitParsingReader : public GitOutputReader
{
    Q_OBJECT
public:
    using GitOutputReader::GitOutputReader;

    // git's standard error and any parse error; empty when all is well.
    QByteArray error() const { return m_error; }

public slots:
    void readError() override;

protected:
    QByteArray m_error;
};

#pragma once

#include "git/GitOutputReader.h"

#include <QByteArray>

// Collects git's raw output: each stream on its own and both interleaved in arrival order.
class PlainGitReader : public GitOutputReader
{
    Q_OBJECT
public:
    explicit PlainGitReader(QObject *parent = nullptr);

    const QByteArray &standardOutput() const { return m_standardOutput; }
    const QByteArray &standardError() const { return m_standardError; }
    const QByteArray &allOutput() const { return m_allOutput; }

signals:
    void finished(int exitCode);
    void newAllOutput(QByteArray string);

public slots:
    void readOutput() override;
    void readError() override;
    void finished(int exitCode, QProcess::ExitStatus exitStatus) override;

private:
    QByteArray m_standardOutput;
    QByteArray m_standardError;
    QByteArray m_allOutput;
};

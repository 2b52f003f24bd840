/*
 * Accumulates git's output as it arrives: each non-empty chunk goes to its stream's buffer and to
 * the combined buffer, and is also emitted through newAllOutput.
 */
#include "git/PlainGitReader.h"

PlainGitReader::PlainGitReader(QObject *parent)
    : GitOutputReader(parent)
{
}

void PlainGitReader::readOutput()
{
    if (!m_executor)
        return;
    const QByteArray chunk = m_executor->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    m_standardOutput += chunk;
    m_allOutput += chunk;
    emit newAllOutput(chunk);
}

void PlainGitReader::readError()
{
    if (!m_executor)
        return;
    const QByteArray chunk = m_executor->readAllStandardError();
    if (chunk.isEmpty())
        return;
    m_standardError += chunk;
    m_allOutput += chunk;
    emit newAllOutput(chunk);
}

void PlainGitReader::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A crashed process reports -1 instead of its exit code.
    emit finished(exitStatus == QProcess::CrashExit ? -1 : exitCode);
}

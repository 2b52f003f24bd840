/*
 * Base reader construction, and the parsing reader's standard error kept by appending each chunk.
 */
#include "git/GitOutputReader.h"

GitOutputReader::GitOutputReader(QObject *parent)
    : QObject(parent)
{
}

void GitParsingReader::readError()
{
    if (m_executor)
        m_error += m_executor->readAllStandardError();
}

/*
 * Holds the terminator; takePending returns the carried bytes and leaves none behind.
 */
#include "git/RecordSplitter.h"

#include <utility>

RecordSplitter::RecordSplitter(char terminator)
    : m_terminator(terminator)
{
}

QByteArray RecordSplitter::takePending()
{
    return std::exchange(m_pending, QByteArray());
}

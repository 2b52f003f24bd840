/*
 * Parses the NUL-separated entries of a config listing: m_entry, split on NUL bytes, hands each
 * complete entry from the executor to parseEntry, which emits remote URLs and branch remotes,
 * while finished only logs whatever was left unterminated.
 */
#include "git/ReadConfig.h"

#include <QtDebug>

#include <cstring>

namespace {

bool startsWith(const char *begin, const char *end, const char *prefix, size_t length)
{
    // The length check runs first so memcmp never reads past end.
    return size_t(end - begin) >= length && std::memcmp(begin, prefix, length) == 0;
}

bool endsWith(const char *begin, const char *end, const char *suffix, size_t length)
{
    return size_t(end - begin) >= length && std::memcmp(end - length, suffix, length) == 0;
}

// The subsection of "section.subsection.variable": everything between the first and the last
// dot, so that a remote or branch named "my.remote" or "release-1.2" is still found.
QByteArray subsection(const char *begin, const char *end, size_t sectionLength, size_t variableLength)
{
    const char *from = begin + sectionLength;
    const char *to = end - variableLength;
    // For the bare key "remote.url" (10 bytes), from is begin+7 and to is begin+6, so an empty
    // subsection is returned and the callers skip it.
    return from < to ? QByteArray(from, int(to - from)) : QByteArray();
}

} // namespace

ReadConfig::ReadConfig(QObject *parent)
    : GitParsingReader(parent)
    , m_entry('\0')
{
}

QStringList ReadConfig::arguments()
{
    return {QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("-l")};
}

void ReadConfig::readOutput()
{
    m_entry.feedFrom(m_executor, [this](const char *begin, const char *end) { parseEntry(begin, end); });
}

void ReadConfig::finished(int, QProcess::ExitStatus)
{
    // Bytes after the last NUL form an incomplete entry; its key and value parts are only logged,
    // never parsed.
    if (m_entry.hasPending()) {
        const QByteArray rest = m_entry.takePending();
        const int newline = rest.indexOf('\n');
        const QByteArray key = newline < 0 ? rest : rest.left(newline);
        const QByteArray value = newline < 0 ? QByteArray() : rest.mid(newline + 1);
        if (!key.isEmpty())
            qCritical("Error: ReadConfig::finished() with leftover bytes '%s' in current key", key.constData());
        if (!value.isEmpty())
            qCritical("Error: ReadConfig::finished() with leftover bytes '%s' in current value", value.constData());
    }
    // Emitted whether or not leftovers existed, and the exit code is ignored.
    emit finished();
}

void ReadConfig::parseEntry(const char *begin, const char *end)
{
    // "key\nvalue", or just "key" for a key set without a value (as in "[core] bare").
    const char *newline = static_cast<const char *>(std::memchr(begin, '\n', size_t(end - begin)));
    const char *keyEnd = newline ? newline : end;
    // Without a newline, value equals end, so an empty value is emitted.
    const char *value = newline ? newline + 1 : end;

    // Prefix and suffix include their dots, so "remote.origin.url" yields "origin" after stripping
    // 7 and 4 bytes.
    if (startsWith(begin, keyEnd, "remote.", 7) && endsWith(begin, keyEnd, ".url", 4)) {
        const QByteArray name = subsection(begin, keyEnd, 7, 4);
        if (!name.isEmpty())
            emit newRemote(name, QByteArray(value, int(end - value)));
    } else if (startsWith(begin, keyEnd, "branch.", 7) && endsWith(begin, keyEnd, ".remote", 7)) {
        // The same holds for "branch.main.remote", whose value is the remote's name.
        const QByteArray branch = subsection(begin, keyEnd, 7, 7);
        if (!branch.isEmpty())
            emit newBranchRemote(branch, QByteArray(value, int(end - value)));
    }
}

/*
 * Gathers the standard output of git diff and cuts it into per-file sections at lines that start
 * with "diff". Sections are kept as raw bytes until diffs() parses them into FileDiff objects.
 * Each readOutput() appends a chunk and cuts what is complete. finished() cuts the rest and then
 * emits finished(). newDiffReady carries the indices the new sections will have in the list that
 * diffs() returns.
 */
#include "models/ReadDiff.h"

#include "models/FileDiff.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcDiff, "tarnholt.diff")

namespace {

bool isSectionStart(const char *p, const char *end)
{
    return (end - p >= 4 && std::memcmp(p, "diff", 4) == 0) || (p < end && *p == '*');
}

} // namespace

ReadDiff::ReadDiff(QObject *parent)
    : GitParsingReader(parent)
{
}

ReadDiff::~ReadDiff() = default;

QStringList ReadDiff::arguments(const QStringList &list)
{
    // The parser needs git's plain format whatever the user configured: no external diff
    // driver, and the "a/" and "b/" prefixes (diff.noprefix and diff.mnemonicPrefix change them).
    QStringList args{QStringLiteral("diff"), QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"),
                     QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/")};
    args += list;
    return args;
}

QSharedPointer<FileDiffInterface> ReadDiff::share(FileDiffInterface *diff)
{
    // The deleter calls deleteLater, so the last release deletes the diff later from the event
    // loop rather than inside the releasing call.
    return QSharedPointer<FileDiffInterface>(diff, [](FileDiffInterface *d) { d->deleteLater(); });
}

QList<QSharedPointer<FileDiffInterface>> ReadDiff::diffs()
{
    for (const QByteArray &section : qAsConst(m_pending))
        m_diffs.append(share(new FileDiff(section)));
    m_pending.clear();
    return m_diffs;
}

void ReadDiff::readOutput()
{
    if (!m_executor)
        return;
    const QByteArray chunk = m_executor->readAllStandardOutput();
    m_total += chunk.size();
    m_buffer.append(chunk);
    cutSections(false);
}

void ReadDiff::finished(int, QProcess::ExitStatus)
{
    cutSections(true);
    qCInfo(lcDiff, "Diff read size: %lld", static_cast<long long>(m_total));
    emit finished();
}

void ReadDiff::cutSections(bool atEnd)
{
    QList<int> indices;
    const char *const data = m_buffer.constData();
    const char *const end = data + m_buffer.size();
    const char *start = data;
    auto take = [&](const char *cut) {
        // Text before the first section and git's notices for unmerged paths ("* ...") are dropped.
        if (cut - start >= 4 && std::memcmp(start, "diff", 4) == 0) {
            m_pending.append(QByteArray(start, int(cut - start)));
            // Pending sections follow m_diffs in order, so this is the index diffs() will give the
            // section. For example, with 3 parsed diffs, the second pending section gets index 4.
            indices.append(m_diffs.size() + m_pending.size() - 1);
        }
        start = cut;
    };

    const char *p = data + qMax(m_scanFrom, 0);
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) {
            p = end;
            break;
        }
        const char *next = nl + 1;
        // If the buffer ends in "\ndi", the scan stops at the newline, and the next call rescans
        // from there to see "\ndiff" once it is whole. A final newline with nothing after it waits
        // the same way.
        if (!atEnd && end - next < 4
            && (next == end || (*next != '*' && std::memcmp(next, "diff", size_t(end - next)) == 0))) {
            // Maybe the start of "diff" whose rest has not arrived yet: look again next time.
            p = nl;
            break;
        }
        if (isSectionStart(next, end))
            take(next);
        p = next;
    }
    if (atEnd && start < end)
        take(end);

    // Bytes before start are removed and m_scanFrom is rebased to match. For example, a 100-byte
    // buffer cut at 60 and scanned to 90 keeps 40 bytes and resumes at 30.
    const int consumed = int(start - data);
    const int scanned = int(p - data);
    if (consumed > 0)
        m_buffer.remove(0, consumed);
    m_scanFrom = scanned - consumed;
    if (atEnd) {
        m_buffer.clear();
        m_scanFrom = 0;
    }
    // At the end the signal fires even with no new index, so listeners learn that the reader is
    // done.
    if (!indices.isEmpty() || atEnd)
        emit newDiffReady(this, indices);
}

/*
 * Parses the NUL-separated output of git status --porcelain -z into Entry values. readOutput feeds
 * each chunk to a NUL RecordSplitter, and every complete field goes to parseField. The state
 * between fields is kept in m_state and m_entry: 1 waits for an "XY path" field, 4 waits for the
 * source path that follows a rename or copy, and 0 means a failure has stopped all parsing for
 * this run. finished reports output that ends inside an entry.
 */
#include "git/ReadStatus.h"

#include <QtDebug>

#include <array>
#include <functional>

namespace {

constexpr int kFirstStatusChar = 0x20; // space
// The table covers 0x20 (space) to 0x55 ('U'), so 'U' - 0x20 = 53 is the last index; any character
// in that range that is not listed stays FileStatusUnknown.
constexpr int kStatusTableSize = 54;   // space to "U"

constexpr std::array<ReadStatus::FileStatus, kStatusTableSize> makeStatusTable()
{
    std::array<ReadStatus::FileStatus, kStatusTableSize> table{};
    for (auto &status : table)
        status = ReadStatus::FileStatusUnknown;
    table[' ' - kFirstStatusChar] = ReadStatus::FileStatusUnmodified;
    table['M' - kFirstStatusChar] = ReadStatus::FileStatusModified;
    table['A' - kFirstStatusChar] = ReadStatus::FileStatusAdded;
    table['D' - kFirstStatusChar] = ReadStatus::FileStatusDeleted;
    table['R' - kFirstStatusChar] = ReadStatus::FileStatusRenamed;
    table['C' - kFirstStatusChar] = ReadStatus::FileStatusCopied;
    table['U' - kFirstStatusChar] = ReadStatus::FileStatusUnmerged;
    table['?' - kFirstStatusChar] = ReadStatus::FileStatusUntracked;
    table['!' - kFirstStatusChar] = ReadStatus::FileStatusIgnored;
    return table;
}

constexpr std::array<ReadStatus::FileStatus, kStatusTableSize> kStatusTable = makeStatusTable();

const QByteArray kParseFailure = QByteArrayLiteral("Failed to parse 'git status' output.\n");

} // namespace

ReadStatus::ReadStatus(QObject *parent)
    : GitParsingReader(parent)
    , m_carryOver('\0')
{
}

QStringList ReadStatus::arguments(const QStringList &paths)
{
    QStringList args{QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("-z"),
                     QStringLiteral("-u")};
    if (!paths.isEmpty())
        args << QStringLiteral("--") << paths;
    return args;
}

ReadStatus::FileStatus ReadStatus::fileStatus(char c)
{
    // Through unsigned char, a byte such as 0xC3 gives 195 - 32 = 163, and bytes below space give
    // a negative index; both fall outside the table and map to FileStatusUnknown.
    const int index = static_cast<unsigned char>(c) - kFirstStatusChar;
    return index >= 0 && index < kStatusTableSize ? kStatusTable[size_t(index)] : FileStatusUnknown;
}

QList<ReadStatus::Entry> ReadStatus::entries() const
{
    return m_entries;
}

void ReadStatus::readOutput()
{
    if (!m_executor)
        return;
    const QByteArray chunk = m_executor->readAllStandardOutput();
    // After a failure the output is still drained, but it is no longer parsed.
    if (m_state == 0)
        return;
    // A record completed by this chunk may start in the carried bytes, so carried + chunk is the
    // text in which the reported position is counted.
    const QByteArray carried = m_carryOver.pending(); // shared, for the failure report only
    const char *const chunkBegin = chunk.constData();
    const char *const chunkEnd = chunkBegin + chunk.size();
    m_carryOver.feed(chunk, [&](const char *begin, const char *end) {
        if (m_state == 0)
            return;
        const int bad = parseField(begin, end);
        if (bad < 0)
            return;
        const std::less_equal<const char *> le;
        // std::less_equal gives a total order over pointers, so this test is defined even when
        // begin points into the splitter's own buffer. A record that started in carried begins at
        // carried[0], so its position is just bad; a record inside the chunk is shifted by
        // carried.size().
        const bool inChunk = le(chunkBegin, begin) && le(begin, chunkEnd);
        const int position = (inChunk ? carried.size() + int(begin - chunkBegin) : 0) + bad;
        const char got = begin + bad < end ? begin[bad] : '\0';
        QByteArray parsed = carried + chunk;
        // NULs are written out as \0 so that the %s below prints past the first one.
        parsed.replace('\0', QByteArrayLiteral("\\0"));
        qCritical("ReadStatus::readOutput(): expected space ' ' got '%c' @%i. While parsing chunk:\n%s", got,
                  position, parsed.constData());
        m_error += kParseFailure;
        m_state = 0;
        m_entry = Entry();
    });
    // Drops a partial field so that finished() does not report the same failure a second time.
    if (m_state == 0)
        m_carryOver.takePending();
}

int ReadStatus::parseField(const char *begin, const char *end)
{
    const int size = int(end - begin);
    if (m_state == 4) {
        m_entry.originalPath = QByteArray(begin, size);
    } else {
        // "XY path"; a field too short for that has a NUL where the space belongs.
        if (size < 3 || begin[2] != ' ')
            return size < 2 ? size : 2;
        m_entry.indexStatus = fileStatus(begin[0]);
        m_entry.workTreeStatus = fileStatus(begin[1]);
        m_entry.path = QByteArray(begin + 3, size - 3);
        // A copy names its source just like a rename; reading only one path would take the
        // source for the next entry and lose everything after it.
        if (m_entry.indexStatus == FileStatusRenamed || m_entry.workTreeStatus == FileStatusRenamed
            || m_entry.indexStatus == FileStatusCopied || m_entry.workTreeStatus == FileStatusCopied) {
            // The entry waits in m_entry and is appended only once its source path arrives.
            m_state = 4;
            return -1;
        }
    }
    // Reached for a plain entry or for the source path read in state 4; either way the next field
    // starts a new entry.
    m_entries.append(std::move(m_entry));
    m_entry = Entry();
    m_state = 1;
    return -1;
}

void ReadStatus::finished(int, QProcess::ExitStatus)
{
    // State 4 here means a rename or copy arrived without its source path.
    if (m_state == 4 || m_carryOver.hasPending()) {
        qCritical("ReadStatus::finished(): with some file data open");
        // Cut-off output is a failure; the consumer must not take the list as complete.
        m_error += kParseFailure;
        m_carryOver.takePending();
        m_entry = Entry();
        m_state = 1;
    }
    emit finished();
}

bool ReadStatus::isUnmerged(const Entry &entry)
{
    const FileStatus x = entry.indexStatus;
    const FileStatus y = entry.workTreeStatus;
    return x == FileStatusUnmerged || y == FileStatusUnmerged || (x == FileStatusDeleted && y == FileStatusDeleted)
        || (x == FileStatusAdded && y == FileStatusAdded);
}

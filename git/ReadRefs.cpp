/*
 * Lists references from git for-each-ref and appends each one as a Ref to a list the caller owns.
 * readOutput hands standard output to a newline RecordSplitter, which calls parseLine once per
 * complete line. finished deals with a last line that has no newline and then emits finished().
 * Every malformed line adds kParseFailure to m_error and is skipped, so the list holds only the
 * lines that parsed, and the error text says the list is short.
 */
#include "git/ReadRefs.h"

#include <QtDebug>

#include <cstring>

namespace {

const QByteArray kParseFailure = QByteArrayLiteral("Failed to parse 'git for-each-ref' output.\n");

bool startsWith(const char *begin, const char *end, const char *prefix, size_t length)
{
    return size_t(end - begin) >= length && std::memcmp(begin, prefix, length) == 0;
}

bool equals(const char *begin, const char *end, const char *word, size_t length)
{
    return size_t(end - begin) == length && std::memcmp(begin, word, length) == 0;
}

const char *find(const char *begin, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(begin, c, size_t(end - begin)));
}

// Reads `count` decimal digits at `p`; -1 when any is not a digit.
int digits(const char *p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

} // namespace

ReadRefs::ReadRefs(QList<Ref> *refs, QObject *parent)
    : GitParsingReader(parent)
    , m_line('\n')
    , m_refs(refs)
{
}

QStringList ReadRefs::arguments()
{
    // The two dates are printed back to back with no space between them; parseLine accepts at most
    // one date, ended by the space before the type.
    return {QStringLiteral("for-each-ref"),
            QStringLiteral("--format=%(objectname) %(taggerdate:iso8601)%(committerdate:iso8601) "
                           "%(objecttype) %(refname)")};
}

QDateTime ReadRefs::parseDate(const char *begin, const char *end)
{
    // "YYYY-MM-DD HH:MM:SS +HHMM"
    static const char kShape[] = "dddd-dd-dd dd:dd:dd sdddd";
    // kShape holds 25 characters plus its NUL, so any other length is rejected before a byte is
    // read.
    if (end - begin != int(sizeof(kShape)) - 1)
        return QDateTime();
    for (int i = 0; kShape[i]; ++i) {
        const char c = begin[i];
        const bool ok = kShape[i] == 'd' ? (c >= '0' && c <= '9') : kShape[i] == 's' ? (c == '+' || c == '-') : c == kShape[i];
        if (!ok)
            return QDateTime();
    }
    // The shape check has already proven every digit position, so digits() cannot give -1 here;
    // QDate and QTime still reject values such as month 13 or hour 25.
    const QDate date(digits(begin, 4), digits(begin + 5, 2), digits(begin + 8, 2));
    const QTime time(digits(begin + 11, 2), digits(begin + 14, 2), digits(begin + 17, 2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // For "-0530" the offset is -(5 * 3600 + 30 * 60) = -19800 seconds.
    int offset = digits(begin + 21, 2) * 3600 + digits(begin + 23, 2) * 60;
    if (begin[20] == '-')
        offset = -offset;
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

void ReadRefs::readOutput()
{
    m_line.feedFrom(m_executor, [this](const char *begin, const char *end) { parseLine(begin, end); });
}

void ReadRefs::finished(int, QProcess::ExitStatus)
{
    if (m_line.hasPending()) {
        // git ends every line; a cut-off one may carry a cut-off name, so it is not listed.
        qCritical("ReadRefs::finished(): incomplete last line '%s'", m_line.pending().constData());
        m_error += kParseFailure;
        m_line.takePending();
    }
    emit finished();
}

void ReadRefs::parseLine(const char *begin, const char *end)
{
    // "<id> <date><type> <name>" where the date is "YYYY-MM-DD HH:MM:SS +HHMM " or empty:
    // an object without tagger and committer (a tag without tagger, a tree, a blob) has none.
    // Reading the line as a whole keeps such a reference from spoiling the lines after it.
    const char *idEnd = find(begin, end, ' ');
    const char *p = idEnd ? idEnd + 1 : end;
    const char *dateEnd = p;
    // An empty date leaves p on the space before the type, and dateEnd stays there. Otherwise the
    // date holds two spaces of its own and is ended by a third: the first two searches step past
    // their space, and the third stops on it. For "id 2024-01-31 23:59:00 -0530 commit
    // refs/heads/main", dateEnd lands on the space after "-0530".
    if (p != end && *p != ' ') {
        for (int spaces = 0; spaces < 3 && dateEnd; ++spaces) {
            dateEnd = find(dateEnd, end, ' ');
            if (dateEnd && spaces < 2)
                ++dateEnd;
        }
    }
    const char *typeBegin = dateEnd ? dateEnd + 1 : end;
    const char *typeEnd = typeBegin < end ? find(typeBegin, end, ' ') : nullptr;
    // Rejects a line with no id, a date with fewer than three spaces, no type, or an empty name
    // after the type.
    if (!idEnd || idEnd == begin || !dateEnd || !typeEnd || typeEnd == typeBegin || typeEnd + 1 >= end) {
        qCritical("ReadRefs::parseLine(): unexpected line '%s'", QByteArray(begin, int(end - begin)).constData());
        m_error += kParseFailure;
        return;
    }
    // With no list the lines are still checked, so m_error is set the same way.
    if (!m_refs)
        return;

    Ref ref;
    ref.id = QByteArray(begin, int(idEnd - begin));
    // An empty date range fails the length test in parseDate and gives an invalid date.
    ref.date = parseDate(p, dateEnd);
    const char *name = typeEnd + 1;
    ref.fullName = QByteArray(name, int(end - name));
    const bool isCommit = equals(typeBegin, typeEnd, "commit", 6);
    const bool isTag = equals(typeBegin, typeEnd, "tag", 3);
    // A lightweight tag points at a commit, so it fails the isTag test and becomes RefOther, which
    // keeps name empty.
    if (isCommit && startsWith(name, end, "refs/heads/", 11)) {
        ref.type = RefLocalBranch;
        ref.name = QByteArray(name + 11, int(end - name - 11));
    } else if (isCommit && startsWith(name, end, "refs/remotes/", 13)) {
        ref.type = RefRemoteBranch;
        ref.name = QByteArray(name + 13, int(end - name - 13));
    } else if (isTag && startsWith(name, end, "refs/tags/", 10)) {
        ref.type = RefTag;
        ref.name = QByteArray(name + 10, int(end - name - 10));
    } else {
        ref.type = RefOther;
    }
    m_refs->append(ref);
}

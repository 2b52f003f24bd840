#include "git/ReadLog.h"

#include <QtDebug>

#include <cstring>

namespace {

// What the previous header line was; decides what a continuation line (leading space) means.
enum LineState {
    StateNothing = 0,
    StateCommit = 1,
    StateTree = 2,
    StateParent = 3,
    StateAuthor = 4,
    StateCommitter = 5,
    StateSignature = 6,
    StateMessage = 8,
};

bool startsWith(const char *begin, const char *end, const char *prefix, size_t length)
{
    return size_t(end - begin) >= length && std::memcmp(begin, prefix, length) == 0;
}

struct HexTable
{
    bool digit[256] = {};
    constexpr HexTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            digit[c] = true;
        for (int c = 'a'; c <= 'f'; ++c)
            digit[c] = true;
    }
};
constexpr HexTable kHex;

// A full object id: 40 (SHA-1) or 64 (SHA-256) lower-case hexadecimal digits. Checked without
// branches per byte: three ids a commit make this the hottest loop of the reader.
bool isHexId(const char *begin, const char *end)
{
    const auto size = end - begin;
    if (size != 40 && size != 64)
        return false;
    bool ok = true;
    for (const char *p = begin; p != end; ++p)
        ok &= kHex.digit[static_cast<unsigned char>(*p)];
    return ok;
}

// Reads "Name <address> seconds zone". Both the seconds and the zone must be well-formed:
// a date read as zero would put the commit at 1970 without anyone noticing.
bool splitPerson(const char *begin, const char *end, QByteArray *person, QDateTime *date)
{
    const char *last = end;
    while (last != begin && last[-1] != ' ')
        --last;
    if (last == begin)
        return false;
    const char *zone = last;        // after the last space
    const char *secondsEnd = last - 1;
    const char *seconds = secondsEnd;
    while (seconds != begin && seconds[-1] != ' ')
        --seconds;
    if (seconds == begin)
        return false;

    // 15 digits keep the milliseconds of the date within range.
    if (seconds == secondsEnd || secondsEnd - seconds > 15)
        return false;
    qint64 secs = 0;
    for (const char *p = seconds; p != secondsEnd; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        secs = secs * 10 + (*p - '0');
    }
    if (end - zone != 5 || (zone[0] != '+' && zone[0] != '-'))
        return false;
    for (int i = 1; i < 5; ++i) {
        if (zone[i] < '0' || zone[i] > '9')
            return false;
    }
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[3] - '0') * 10 + (zone[4] - '0');
    int offset = hours * 3600 + minutes * 60;
    if (zone[0] == '-')
        offset = -offset;

    *person = QByteArray(begin, int(seconds - 1 - begin));
    *date = QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, offset);
    return true;
}

} // namespace

ReadLog::ReadLog(QObject *parent)
    : GitParsingReader(parent)
    , m_pending('\0')
{
}

QStringList ReadLog::arguments(const QList<QByteArray> &revisions, int maxCount, int skip)
{
    QStringList args{QStringLiteral("log"), QStringLiteral("--pretty=raw"), QStringLiteral("-z"),
                     QStringLiteral("--no-color")};
    if (maxCount >= 0)
        args << QStringLiteral("--max-count=%1").arg(maxCount);
    if (skip >= 0)
        args << QStringLiteral("--skip=%1").arg(skip);
    QStringList revs;
    bool optionLike = false;
    for (const QByteArray &revision : revisions) {
        const int nul = revision.indexOf('\0');
        const QString text = QString::fromUtf8(nul < 0 ? revision : revision.left(nul));
        optionLike = optionLike || text.startsWith(QLatin1Char('-'));
        revs << text;
    }
    // A revision such as "--output=file" must stay a revision.
    if (optionLike)
        args << QStringLiteral("--end-of-options");
    args << revs << QStringLiteral("--");
    qDebug("git %s", qUtf8Printable(args.join(QLatin1Char(' '))));
    return args;
}

int ReadLog::count() const
{
    return m_commits.size();
}

bool ReadLog::commit(int index, Commit *out) const
{
    if (!out || index < 0 || index >= m_commits.size())
        return false;
    *out = m_commits.at(index);
    return true;
}

void ReadLog::readOutput()
{
    m_pending.feedFrom(m_executor, [this](const char *begin, const char *end) { parseCommit(begin, end); });
}

void ReadLog::finished(int, QProcess::ExitStatus)
{
    if (m_pending.hasPending()) {
        const QByteArray last = m_pending.takePending();
        parseCommit(last.constData(), last.constData() + last.size());
    }
    emit finished();
}

bool ReadLog::parseCommit(const char *begin, const char *end)
{
    Commit commit;
    int state = StateNothing;
    bool sawCommit = false;
    const char *lineBegin = begin;

    auto failWith = [&](const char *format, const char *line, const char *lineEnd) {
        qCritical(format, QByteArray(line, int(lineEnd - line)).constData(),
                  QByteArray(begin, int(end - begin)).constData());
        m_error = "Error parsing commit from log (See logfile for details).";
        return false;
    };
    auto failForState = [&](int s, const char *line, const char *lineEnd) {
        switch (s) {
        case StateTree:
            return failWith("ReadLog::parseCommit(): Error parsing tree line: '%s'\nCommit message text: '%s'",
                            line, lineEnd);
        case StateParent:
            return failWith("ReadLog::parseCommit(): Error parsing parent line: '%s'\nCommit message text: '%s'",
                            line, lineEnd);
        case StateAuthor:
            return failWith("ReadLog::parseCommit(): Error parsing author line: '%s'\nCommit message text: '%s'",
                            line, lineEnd);
        case StateCommitter:
            return failWith(
                "ReadLog::parseCommit(): Error parsing committer line: '%s'\nCommit message text: '%s'", line,
                lineEnd);
        default:
            return failWith("ReadLog::parseCommit(): Error parsing commit line: '%s'\nCommit message text: '%s'",
                            line, lineEnd);
        }
    };

    // Headers this reader does not know (encoding, mergetag, gpgsig-sha256) and their
    // continuation lines are logged and skipped.
    auto unknownLine = [&](const char *line, const char *lineEnd) {
        qInfo("ReadLog::parseCommit(): found unknown prefix: '%s'\nCommit message text: '%s'",
              QByteArray(line, int(lineEnd - line)).constData(), QByteArray(begin, int(end - begin)).constData());
        state = StateNothing;
    };

    // Only complete lines count; text after the last newline of a record is ignored.
    while (const char *nl = static_cast<const char *>(std::memchr(lineBegin, '\n', size_t(end - lineBegin)))) {
        const char *line = lineBegin;
        const char *lineEnd = nl;
        lineBegin = nl + 1;

        // Message lines are most of the lines; they and the blank line are told apart first.
        // No header begins with a space, so the order of the tests does not change the result.
        if (line == lineEnd) {
            state = StateMessage; // the blank line between header and message
        } else if (startsWith(line, lineEnd, "    ", 4)) {
            if (commit.message.isEmpty())
                commit.message.reserve(int(end - line));
            commit.message.append(line + 4, int(lineEnd + 1 - line - 4)); // with its newline
            state = StateMessage;
        } else if (*line == ' ') {
            if (state == StateSignature)
                commit.gpgsig.append(line + 1, int(lineEnd + 1 - line - 1));
            else if (state != StateNothing)
                return failForState(state, line, lineEnd);
            else
                unknownLine(line, lineEnd);
        } else if (startsWith(line, lineEnd, "parent ", 7)) {
            if (!isHexId(line + 7, lineEnd))
                return failForState(StateParent, line, lineEnd);
            commit.parents.append(QByteArray(line + 7, int(lineEnd - line - 7)));
            state = StateParent;
        } else if (startsWith(line, lineEnd, "author ", 7)) {
            if (!splitPerson(line + 7, lineEnd, &commit.author, &commit.authorDate))
                return failWith(
                    "ReadLog::parseCommit(): Error parsing author name/date line: '%s'\nCommit message text: '%s'",
                    line + 7, lineEnd);
            state = StateAuthor;
        } else if (startsWith(line, lineEnd, "committer ", 10)) {
            if (!splitPerson(line + 10, lineEnd, &commit.committer, &commit.commitDate))
                return failWith("ReadLog::parseCommit(): Error parsing committer name/date line: '%s'\nCommit "
                                "message text: '%s'",
                                line + 10, lineEnd);
            state = StateCommitter;
        } else if (startsWith(line, lineEnd, "commit ", 7)) {
            // A configured log.decorate appends " (HEAD -> main)" to the id.
            const char *id = line + 7;
            const char *idEnd = static_cast<const char *>(std::memchr(id, ' ', size_t(lineEnd - id)));
            if (!idEnd)
                idEnd = lineEnd;
            if (sawCommit || !isHexId(id, idEnd))
                return failForState(StateCommit, line, lineEnd);
            commit.id = QByteArray(id, int(idEnd - id));
            sawCommit = true;
            state = StateCommit;
        } else if (startsWith(line, lineEnd, "tree ", 5)) {
            if (!isHexId(line + 5, lineEnd))
                return failForState(StateTree, line, lineEnd);
            state = StateTree;
        } else if (startsWith(line, lineEnd, "gpgsig ", 7)) {
            commit.gpgsig.append(line + 7, int(lineEnd + 1 - line - 7));
            state = StateSignature;
        } else {
            unknownLine(line, lineEnd);
        }
    }

    if (!sawCommit) {
        // An empty record (a stray NUL, or a newline left after the last one) is nothing;
        // anything else without a commit line is not a commit.
        bool blank = true;
        for (const char *p = begin; p != end && blank; ++p)
            blank = *p == '\n';
        if (blank)
            return false;
        return failForState(StateCommit, begin, begin);
    }
    m_commits.append(std::move(commit));
    return true;
}

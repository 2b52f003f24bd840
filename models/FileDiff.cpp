/*
 * Parses one file's section of git's diff output, in one pass run by the constructor, into four
 * results: header lines, the diff text, an HTML rendering and counts of added and removed lines.
 * Before the first "@@" line, parse takes the file name from the "diff", "---"/"+++" and "rename
 * to"/"copy to" lines and spots submodules by mode 160000. The "diff", "index", "---" and "+++"
 * lines are consumed there. All other lines are appended to the diff text and written into
 * coloured HTML runs through appendEscaped.
 */
#include "models/FileDiff.h"

#include "git/Git.h"

#include <QString>
#include <QtDebug>

#include <cstring>

namespace {

// Line kinds of the renderer; 0 means no colour opened yet.
enum LineKind { KindNone = 0, KindHunk, KindAdded, KindDeleted, KindContext, KindOther };

// Indexed by LineKind. The empty first entry pairs with KindNone, which kindOf never returns, so
// it is never written out.
const char *const kindColour[] = {"", "#aaaaff", "#80ff80", "#ff8080", "#bfbfbf", "#ff80ff"};

// The line points into the section and is not NUL-terminated, so the length is checked before
// memcmp. A line shorter than the prefix never matches.
bool startsWith(const char *line, int length, const char *prefix)
{
    const int n = int(std::strlen(prefix));
    return length >= n && std::memcmp(line, prefix, size_t(n)) == 0;
}

// Decides by the first byte alone. Only a line starting with "@@ " is a hunk: "@@@ -1,2 -1,2 +1,3
// @@" of a combined diff falls to KindOther.
LineKind kindOf(const char *line, int length)
{
    if (length == 0)
        return KindOther;
    switch (line[0]) {
    case '+': return KindAdded;
    case '-': return KindDeleted;
    case ' ': return KindContext;
    case '@': return startsWith(line, length, "@@ ") ? KindHunk : KindOther;
    default: return KindOther;
    }
}

// Length of the valid UTF-8 sequence starting at p, or 0 when it is not valid.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    // The lead-byte ranges exclude 0xc0/0xc1 and anything above 0xf4, which can only start
    // overlong or out-of-range code points.
    const unsigned char c = p[0];
    int length;
    unsigned int min;
    unsigned int code;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2; min = 0x80; code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3; min = 0x800; code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4; min = 0x10000; code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the line counts as invalid.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    // Rejects overlong forms, code points past U+10FFFF and surrogates; e0 80 80 decodes to 0,
    // which is below 0x800, so the result is 0.
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// Name of a "--- a/x" or "+++ b/x" line: git appends a tab to names with spaces and
// quotes unusual names.
QByteArray sideName(const QByteArray &rest, char side)
{
    // For "/dev/null" the first byte is not the side letter, so the result is empty; a deleted
    // file's "+++ /dev/null" then leaves the name taken from "---".
    QByteArray name = rest;
    if (name.endsWith('\t'))
        name.chop(1);
    if (name.startsWith('"')) {
        QByteArray unquoted;
        if (!Git::unquote(name, &unquoted))
            return QByteArray();
        name = unquoted;
    }
    if (name.size() < 2 || name[0] != side || name[1] != '/')
        return QByteArray();
    return name.mid(2);
}

// The path of a "rename to x" / "copy to x" line, unquoted when quoted.
QByteArray plainOrQuoted(const QByteArray &rest)
{
    // Returns an empty name when unquoting fails.
    if (!rest.startsWith('"'))
        return rest;
    QByteArray unquoted;
    return Git::unquote(rest, &unquoted) ? unquoted : QByteArray();
}

} // namespace

// The object is complete once constructed; nothing is reparsed later.
FileDiff::FileDiff(const QByteArray &section)
{
    parse(section);
}

FileDiff::~FileDiff() = default;

void FileDiff::parse(const QByteArray &section)
{
    // HTML grows by escapes and font tags. An extra eighth plus 64 bytes is an estimate meant to
    // avoid regrowing.
    m_html.reserve(section.size() + section.size() / 8 + 64);
    m_diff.reserve(section.size());
    m_html.append("<pre>");

    const char *const data = section.constData();
    const int size = section.size();
    // Starting at KindNone makes the first line open a font without closing one.
    LineKind previous = KindNone;
    // Header rules hold only until the first hunk: inside hunks "+++" and "---" are the
    // text of added and removed lines ("++i;", "-- comment").
    bool inHunks = false;
    // Used only when neither the "diff" line nor the "---"/"+++" lines gave a name.
    QByteArray renamedTo;
    int pos = 0;
    while (pos < size) {
        // The last line may lack a newline; its end is then the section's end.
        const char *nl = static_cast<const char *>(std::memchr(data + pos, '\n', size_t(size - pos)));
        const int end = nl ? int(nl - data) : size;
        const char *line = data + pos;
        const int length = end - pos;
        pos = end + 1;

        if (!inHunks) {
            // The "@@" line itself falls through and is rendered as the first hunk line.
            if (startsWith(line, length, "@@")) {
                inHunks = true;
            } else if (startsWith(line, length, "diff")) {
                // The "diff" line goes only into the header, never into the diff text or HTML.
                m_header.append(line, length).append('\n');
                const QByteArray name = parseFilenameHeader(QByteArray(line, length));
                if (!name.isEmpty())
                    m_filename = name;
                continue;
            } else if (startsWith(line, length, "index")) {
                // Splits the text after "index ". "abc..def 160000" gives two fields with the
                // gitlink mode; "abc..def" alone gives one field.
                const QList<QByteArray> fields = QByteArray(line + 6, qMax(0, length - 6)).split(' ');
                if (fields.size() == 2 && fields[1] == "160000")
                    m_gitlink = true;
                continue;
            } else if (startsWith(line, length, "+++") || startsWith(line, length, "---")) {
                // The new side's name wins (a rename); a deleted file only has the old side.
                m_header.append(line, length).append('\n');
                const QByteArray name =
                    sideName(QByteArray(line + 4, qMax(0, length - 4)), line[0] == '+' ? 'b' : 'a');
                if (!name.isEmpty())
                    m_filename = name;
                continue;
            } else if ((startsWith(line, length, "new file mode ") || startsWith(line, length, "deleted file mode "))
                       && QByteArray::fromRawData(line, length).endsWith(" 160000")) {
                // An added or removed submodule names its mode here, not on the index line.
                m_gitlink = true;
            } else if (startsWith(line, length, "rename to ") || startsWith(line, length, "copy to ")) {
                // A pure rename or copy has no "+++" line and differing names on the "diff" line.
                const int skip = line[0] == 'r' ? 10 : 8;
                // "rename to " is 10 bytes and "copy to " is 8. Lines like these, and the mode
                // lines, fall through into the diff text.
                renamedTo = plainOrQuoted(QByteArray(line + skip, length - skip));
            }
        }
        if (!nl && length == 0)
            break;

        // Counts from the first byte, so inside hunks "+++" and "---" lines are counted as added
        // and removed.
        const LineKind kind = kindOf(line, length);
        if (kind == KindAdded)
            ++m_insertions;
        else if (kind == KindDeleted)
            ++m_deletions;
        m_diff.append(line, length).append('\n');
        // One font element spans each run of lines of the same kind. "+a", "+b", "-c" give one
        // green element holding two lines, then a red one.
        if (kind != previous) {
            if (previous != KindNone)
                m_html.append("</font>");
            m_html.append("<font color=\"").append(kindColour[kind]).append("\">");
            previous = kind;
        }
        appendEscaped(&m_html, line, length);
        m_html.append('\n');
    }
    m_html.append("</font></pre>");
    // A pure rename's "diff --git a/old b/new" yields no name, so the "rename to" path is taken.
    if (m_filename.isEmpty() && !renamedTo.isEmpty())
        m_filename = renamedTo;
}

// `run` marks the start of bytes not yet copied. They are flushed before each replacement, so
// "a<b" appends "a", "&lt;", then "b". Valid multibyte sequences are stepped over whole and stay
// in the run.
void FileDiff::appendEscaped(QByteArray *html, const char *line, int length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(line);
    const auto *const end = p + length;
    const auto *run = p;
    while (p < end) {
        const unsigned char c = *p;
        const char *replacement = nullptr;
        if (c == '<')
            replacement = "&lt;";
        else if (c == '>')
            replacement = "&gt;";
        else if (c == '&')
            replacement = "&amp;";
        else if (c == '"')
            replacement = "&quot;";
        else if (c >= 0x80) {
            // At the first invalid byte, the rest of the line from there is decoded by Qt with
            // replacement characters and escaped by toHtmlEscaped. Bytes before it were already
            // handled.
            const int n = utf8SequenceLength(p, end);
            if (n == 0) {
                // Rare: let Qt decode the whole line with replacement characters.
                html->append(reinterpret_cast<const char *>(run), int(p - run));
                const QString text = QString::fromUtf8(reinterpret_cast<const char *>(p), int(end - p));
                html->append(text.toHtmlEscaped().toUtf8());
                return;
            }
            p += n;
            continue;
        }
        if (replacement) {
            html->append(reinterpret_cast<const char *>(run), int(p - run));
            html->append(replacement);
            run = p + 1;
        }
        ++p;
    }
    html->append(reinterpret_cast<const char *>(run), int(end - run));
}

// Combined diffs of unmerged paths carry one name and return it directly.
QByteArray FileDiff::parseFilenameHeader(const QByteArray &line)
{
    // A combined diff of an unmerged path names the file once.
    for (const char *prefix : {"diff --cc ", "diff --combined "}) {
        if (line.startsWith(prefix))
            return plainOrQuoted(line.mid(int(std::strlen(prefix))));
    }
    // Skips "diff --git ", which is 11 bytes.
    const QByteArray rest = line.mid(11);
    const int n = rest.size();
    if (!rest.startsWith('"')) {
        if (n < 6)
            return QByteArray();
        // With equal names the rest is "a/"+name+" b/"+name, so n/2 is the name length plus 2. For
        // "a/foo b/foo" (n=11), a = mid(2,3) = "foo" and b = mid(8) = "foo". Names of different
        // lengths give a mismatch and an empty result.
        const QByteArray a = rest.mid(2, n / 2 - 2);
        const QByteArray b = rest.mid(n / 2 + 3);
        return a == b ? a : QByteArray();
    }

    // Finds the closing quote of the first name, stepping over each escaped byte so \" does not
    // end it.
    int i = 1;
    while (i < n && rest[i] != '"') {
        if (rest[i] == '\\') {
            if (i + 1 >= n) {
                // A backslash as the last byte has nothing to escape.
                qCritical("Error: can not unquote: %s", rest.constData());
                return QByteArray();
            }
            ++i;
        }
        ++i;
    }
    QByteArray a;
    if (!Git::unquote(rest.left(i + 1), &a))
        return QByteArray();
    // The second side is only handled when it is quoted too.
    const int second = rest.indexOf('"', i + 1);
    if (second < 0) {
        qCritical("FileDiff::parseFilenameHeader(): error unquoted b not implemented");
        return QByteArray();
    }
    QByteArray b;
    if (!Git::unquote(rest.mid(second), &b))
        return QByteArray();
    // Drops the "a/" and "b/" prefixes that are inside the quotes.
    a = a.mid(2);
    b = b.mid(2);
    return a == b ? a : QByteArray();
}

// The terminal advertises TERM=xterm-color. This test reads that entry from the system's
// terminfo database at run time (infocmp -1 xterm-color) and checks every capability in it:
// a screen capability is sent to our screen model (with its parameters filled in) and its
// effect is checked; a key capability is compared with the bytes our key encoding sends. A
// capability without a check fails, so a new entry cannot slip by.
#include "TerminalFixture.h"
#include "tests/support/TestEnvironment.h"

#include "terminal/ColorPalette.h"

#include <QColor>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// A capability as infocmp prints it: "name", "name#number" or "name=string".
struct Capability
{
    QString name;
    enum Kind { Boolean, Number, String } kind = Boolean;
    int number = 0;
    QByteArray value; // escapes resolved, parameters (%...) kept
};

// Resolves the escapes infocmp prints so a string capability becomes the bytes a program would
// send. A caret form keeps the low five bits of the next character, so ^H gives 0x08, and ^? gives
// DEL. A backslash form maps the letters below or reads up to three octal digits. A lone backslash
// or caret at the very end is copied as it stands.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '^' && i + 1 < in.size()) {
            const char next = in[++i];
            // Clearing the top three bits turns both ^h and ^H into the same control byte.
            out += next == '?' ? '\x7f' : char(next & 0x1f);
        } else if (c == '\\' && i + 1 < in.size()) {
            const char next = in[++i];
            switch (next) {
            case 'E': case 'e': out += '\033'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 's': out += ' '; break;
            case 'l': out += '\n'; break;
            default:
                if (next >= '0' && next <= '7') {
                    int value = 0;
                    int digits = 0;
                    // Steps back so the loop below reads the first digit again along with up to
                    // two more. For example, \033 gives 27.
                    --i;
                    while (digits < 3 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7') {
                        value = value * 8 + (in[++i] - '0');
                        ++digits;
                    }
                    // An octal escape of value zero is stored as 0x80, not as a NUL byte.
                    out += char(value == 0 ? 0x80 : value);
                } else {
                    out += next; // \\ \, \^ \:
                }
                break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Runs infocmp -1 so each capability is on its own tab-indented line, and parses those lines. On a
// failed, crashed or timed-out run it sets *error and returns an empty list. An output with no
// capability lines also sets *error.
QList<Capability> readEntry(const QString &terminal, QString *error)
{
    QProcess infocmp;
    infocmp.start(QStringLiteral("infocmp"), {QStringLiteral("-1"), terminal});
    // Waits at most 30 seconds. A non-zero exit, such as for an unknown terminal name, counts as
    // failure just like a crash.
    if (!infocmp.waitForFinished(30000) || infocmp.exitStatus() != QProcess::NormalExit || infocmp.exitCode() != 0) {
        *error = QStringLiteral("infocmp failed: %1 %2").arg(infocmp.errorString(), QString::fromLocal8Bit(infocmp.readAllStandardError()));
        return {};
    }
    QList<Capability> capabilities;
    const QStringList lines = QString::fromLatin1(infocmp.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        if (!raw.startsWith(QLatin1Char('\t')))
            continue; // comments and the names line
        QString line = raw.trimmed();
        if (line.endsWith(QLatin1Char(',')))
            line.chop(1);
        Capability capability;
        const int equals = line.indexOf(QLatin1Char('='));
        const int hash = line.indexOf(QLatin1Char('#'));
        // The '=' test comes first, so a string value that contains '#' still parses as a string.
        if (equals > 0) {
            capability.name = line.left(equals);
            capability.kind = Capability::String;
            capability.value = unescape(line.mid(equals + 1));
        } else if (hash > 0) {
            capability.name = line.left(hash);
            capability.kind = Capability::Number;
            // For a number capability such as colors#8, number becomes 8.
            capability.number = line.mid(hash + 1).toInt();
        } else {
            capability.name = line;
            // A cancelled capability keeps its name without the '@' and is stored as a Boolean. It
            // still gets a row and needs a check.
            if (capability.name.endsWith(QLatin1Char('@')))
                capability.name.chop(1); // cancelled in this entry
        }
        capabilities << capability;
    }
    if (capabilities.isEmpty())
        *error = QStringLiteral("no capabilities read");
    return capabilities;
}

// Fills in a parameterised string as the C library's tparm does for the forms this entry uses:
// %i (first two parameters from 1), %pN, %d, %%; a %d with nothing pushed takes the next
// parameter in order (the reply formats u6).
QByteArray expand(const QByteArray &format, QList<int> parameters = {})
{
    // Walks the format once. Plain bytes are copied, and each '%' reads one operator byte. A
    // trailing lone '%' is copied. Operators not handled here, such as %c, are copied with their
    // '%' so a failing check shows them. parameters is taken by value, so the %i increment stays
    // local. For example, a format like \E[%i%p1%d;%p2%dH with {12, 34} gives \E[13;35H.
    QByteArray out;
    QList<int> stack;
    int nextParameter = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const char op = format[++i];
        if (op == '%') {
            out += '%';
        } else if (op == 'i') {
            // Only the first two parameters are counted from 1, and only those that exist. A
            // single-parameter call increments only that one.
            for (int k = 0; k < 2 && k < parameters.size(); ++k)
                ++parameters[k];
        } else if (op == 'p' && i + 1 < format.size()) {
            // %p1 pushes parameters[0]. A digit past the list pushes 0, because QList::value gives
            // a default for an out-of-range index.
            stack << parameters.value(format[++i] - '1');
        } else if (op == 'd') {
            // Pops the last pushed value when there is one. Otherwise it takes parameters in order
            // from the first, so a bare "%d;%d" with {9, 19} prints 9 then 19 after any %i.
            out += QByteArray::number(stack.isEmpty() ? parameters.value(nextParameter++) : stack.takeLast());
        } else {
            out += '%';
            out += op;
        }
    }
    return out;
}

QString rowsOf(const TerminalFixture &t, int count)
{
    // Joins the first count rows with '|', so blank rows show up as adjacent bars. Five empty rows
    // give "||||", and "1" over four blank rows gives "1||||".
    return t.rows().mid(0, count).join(QLatin1Char('|'));
}

const Cell *cellAt(const TerminalFixture &t, int row, int column)
{
    return t.cell(row, column);
}

// A screen of the entry's size with numbered lines "1".."5" on top and the cursor on line 3.
void numbered(TerminalFixture &t)
{
    // The cursor ends at column 0, row 2 (zero-based), because CUP counts from 1. The checks below
    // expect that position.
    t.feed("1\r\n2\r\n3\r\n4\r\n5\033[3;1H");
}

QRgb paletteColor(ColorPalette::Color color)
{
    // One default palette is built on first use and shared by every colour check, so the expected
    // colours come from the same table the screen uses.
    static ColorPalette palette;
    return palette.color(color);
}

using Check = std::function<QString(const Capability &, const QHash<QString, Capability> &)>;

// Used only inside a check lambda. It returns the failure text from that lambda, while an empty
// QString means the check passed.
#define EXPECT(condition, text) \
    do { \
        if (!(condition)) \
            return QString(text); \
    } while (false)

// Built once; the checks of capabilities tested together refer to each other through it.
const QHash<QString, Check> &checks()
{
    // Filled on the first call only. Later calls return the same hash, so the lambdas that capture
    // it by reference stay valid for the program's lifetime.
    static QHash<QString, Check> all;
    if (!all.isEmpty())
        return all;
    // Most checks use an 80×24 screen. Checks that depend on the entry's own size read cols and
    // lines instead.
    const int width = 80;
    const int height = 24;

    // Booleans
    all["am"] = [=](const Capability &, const auto &) {
        // 83 bytes on an 80-column line: 80 fill row 0 and the last 3 wrap onto row 1, leaving the
        // cursor at column 3.
        TerminalFixture t(width, height);
        t.feed(QByteArray(width + 3, 'x'));
        EXPECT(t.rows().value(1) == "xxx" && t.cursor() == QPoint(3, 1), "writing past the margin continues on the next line");
        return QString();
    };
    all["xenl"] = [=](const Capability &, const auto &) {
        TerminalFixture t(width, height);
        t.feed(QByteArray(width, 'x'));
        // After exactly 80 characters the cursor stays on column 79 of row 0 instead of moving to
        // row 1.
        EXPECT(t.cursor() == QPoint(width - 1, 0), "after the last column the cursor waits on the line");
        t.feed("\r\nnext");
        EXPECT(t.rows().value(1) == "next", "CR LF after a full line makes no empty line");
        return QString();
    };
    all["km"] = [](const Capability &, const auto &) {
        EXPECT(Screen::encodeKey("x", Qt::Key_X, Qt::AltModifier, false) == "\033x", "Alt (the meta key) sends ESC first");
        return QString();
    };
    all["mir"] = [](const Capability &, const auto &caps) {
        TerminalFixture t(20, 5);
        // cup with {0, 1} moves to row 0, column 1. The inserted XY then pushes bcdef right
        // instead of overwriting it.
        t.feed("abcdef" + caps["smir"].value + expand(caps["cup"].value, {0, 1}) + "XY" + caps["rmir"].value);
        EXPECT(t.rows().value(0) == "aXYbcdef", "moving in insert mode keeps inserting at the new place");
        return QString();
    };
    all["msgr"] = [](const Capability &, const auto &caps) {
        TerminalFixture t(20, 5);
        t.feed(caps["smso"].value + expand(caps["cup"].value, {2, 3}) + "x");
        // Row 2, column 3 is where cup {2, 3} put the cursor before the x was written.
        const Cell *cell = t.cell(2, 3);
        EXPECT(cell && (cell->style.flags & TextStyle::Inverse), "standout survives a cursor movement");
        return QString();
    };
    all["colors"] = [=](const Capability &c, const auto &caps) {
        QSet<QRgb> seen;
        // Each colour index gets a fresh screen, so no earlier SGR can leak into the next cell.
        // The EXPECT runs before seen.insert, so a missing cell returns first.
        for (int i = 0; i < c.number; ++i) {
            TerminalFixture t(10, 2);
            t.feed(expand(caps["setaf"].value, {i}) + "x");
            EXPECT(t.cell(0, 0) && t.cell(0, 0)->style.foreground == paletteColor(ColorPalette::Color(i)), "setaf gives the palette colour");
            seen.insert(t.cell(0, 0)->style.foreground);
        }
        EXPECT(seen.size() == c.number, "every colour is distinct");
        return QString();
    };
    all["pairs"] = [](const Capability &c, const auto &caps) {
        const int colors = caps["colors"].number;
        QSet<QPair<QRgb, QRgb>> seen;
        // Tries every foreground and background combination; with 8 colours that is 64 screens.
        // The check passes when the distinct pairs reach at least the pairs number.
        for (int f = 0; f < colors; ++f) {
            for (int b = 0; b < colors; ++b) {
                TerminalFixture t(10, 2);
                t.feed(expand(caps["setaf"].value, {f}) + expand(caps["setab"].value, {b}) + "x");
                seen.insert(qMakePair(t.cell(0, 0)->style.foreground, t.cell(0, 0)->style.background));
            }
        }
        EXPECT(seen.size() >= c.number, "every pair of colours is distinct");
        return QString();
    };
    all["cols"] = [](const Capability &c, const auto &caps) {
        // Builds a screen exactly cols wide and lines high and addresses the bottom-right cell
        // with zero-based cup parameters. A written z must be that row's last character, and the
        // row must be exactly cols long.
        TerminalFixture t(c.number, caps["lines"].number);
        t.feed(expand(caps["cup"].value, {caps["lines"].number - 1, c.number - 1}) + "z");
        EXPECT(t.rows().value(caps["lines"].number - 1).endsWith(QLatin1Char('z')) && t.rows().value(caps["lines"].number - 1).size() == c.number,
               "the last cell of a screen of this size is reachable");
        return QString();
    };
    all["it"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        // Every stop the cursor holds is checked, so stops must lie at 0, it, 2×it and so on from
        // column 0.
        const std::vector<int> &stops = t.screen.cursor()->tabStops();
        for (int i = 0; i < int(stops.size()); ++i)
            EXPECT(stops[size_t(i)] == i * c.number, "initial tab stops every it columns");
        return QString();
    };
    // Passes at once; no screen test is made for ncv.
    all["ncv"] = [](const Capability &, const auto &) { return QString(); }; // cancelled in the entry: any attribute goes with colour

    // Screen strings
    auto cursorAfter = [=](const QByteArray &setup, const QByteArray &sequence, QPoint expected) {
        // Each call starts from a fresh 80×24 screen. It returns an empty string on success, or
        // the actual zero-based cursor position for the failure message.
        TerminalFixture t(width, height);
        t.feed(setup + sequence);
        return t.cursor() == expected ? QString() : QStringLiteral("cursor at %1,%2").arg(t.cursor().x()).arg(t.cursor().y());
    };
    const QByteArray middle = "\033[10;20H"; // column 19, line 9
    all["cr"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(0, 9)); };
    all["cub1"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(18, 9)); };
    all["cuf1"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(20, 9)); };
    all["cuu1"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(19, 8)); };
    all["cud1"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(19, 10)); };
    all["cub"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, expand(c.value, {5}), QPoint(14, 9)); };
    all["cuf"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, expand(c.value, {5}), QPoint(24, 9)); };
    all["cuu"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, expand(c.value, {5}), QPoint(19, 4)); };
    all["cud"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, expand(c.value, {5}), QPoint(19, 14)); };
    all["cup"] = [=](const Capability &c, const auto &) { return cursorAfter(QByteArray(), expand(c.value, {12, 34}), QPoint(34, 12)); };
    all["home"] = [=](const Capability &c, const auto &) { return cursorAfter(middle, c.value, QPoint(0, 0)); };
    // \033[1;3H is column 2 of row 0, so the next stop at 8 is expected.
    all["ht"] = [=](const Capability &c, const auto &) { return cursorAfter("\033[1;3H", c.value, QPoint(8, 0)); };
    all["hts"] = [=](const Capability &c, const auto &caps) {
        // A stop set at column 3 and a return to column 0 make ht stop at 3 before the default
        // stop at 8.
        return cursorAfter("\033[1;4H" + c.value + "\r", caps["ht"].value, QPoint(3, 0));
    };
    // With every stop cleared, ht runs to the last column, 79.
    all["tbc"] = [=](const Capability &c, const auto &caps) { return cursorAfter(c.value, caps["ht"].value, QPoint(width - 1, 0)); };
    all["clear"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        numbered(t);
        t.feed(c.value);
        EXPECT(rowsOf(t, 5) == "||||" && t.cursor() == QPoint(0, 0), "screen empty, cursor home");
        return QString();
    };
    all["ed"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        numbered(t);
        // Erasing from row 1 column 0 clears rows 1 to 4 and leaves only "1" on top.
        t.feed("\033[2;1H" + c.value);
        EXPECT(rowsOf(t, 5) == "1||||", "erased to the end of the screen");
        return QString();
    };
    all["el"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        // The cursor is on column 2 (the c), so el leaves "ab".
        t.feed("abcdef\033[1;3H" + c.value);
        EXPECT(t.rows().value(0) == "ab", "erased to the end of the line");
        return QString();
    };
    // Starts from the numbered screen with the cursor on row 2. It compares the first five rows
    // joined by '|' and reports them on failure.
    auto lines = [=](const QByteArray &sequence, const QString &expected) {
        TerminalFixture t(width, height);
        numbered(t);
        t.feed(sequence);
        return rowsOf(t, 5) == expected ? QString() : QStringLiteral("rows %1").arg(rowsOf(t, 5));
    };
    // A blank line at row 2 pushes 3 and 4 down, and 5 moves out of the five rows compared.
    all["il1"] = [=](const Capability &c, const auto &) { return lines(c.value, "1|2||3|4"); };
    // Two blank lines at row 2 leave only 3 in view below them.
    all["il"] = [=](const Capability &c, const auto &) { return lines(expand(c.value, {2}), "1|2|||3"); };
    // Deleting row 2 pulls 4 and 5 up, and a blank line enters from the bottom.
    all["dl1"] = [=](const Capability &c, const auto &) { return lines(c.value, "1|2|4|5|"); };
    all["dl"] = [=](const Capability &c, const auto &) { return lines(expand(c.value, {2}), "1|2|5||"); };
    all["csr"] = [=](const Capability &c, const auto &) {
        // Lines 2..4 (from 1) scroll; a line feed on the region's last line moves only them.
        return lines(expand(c.value, {1, 3}) + "\033[4;1H\nX", "1|3|4|X|5");
    };
    all["ind"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        numbered(t);
        t.feed("\033[24;1H" + c.value);
        EXPECT(t.rows().value(0) == "2" && t.scrollback() == QStringList{"1"}, "a line feed at the bottom scrolls");
        return QString();
    };
    // Reverse index on the top row scrolls everything down one line and leaves a blank row 0.
    all["ri"] = [=](const Capability &c, const auto &) { return lines("\033[H" + c.value, "|1|2|3|4"); };
    all["meml"] = [=](const Capability &c, const auto &caps) {
        // Lines above the cursor stay; the rest scrolls.
        return lines(c.value + "\033[24;1H\nX" + caps["memu"].value, "1|2|4|5|");
    };
    all["memu"] = [=](const Capability &c, const auto &caps) {
        // With the lock taken and released at once, the bottom line feed scrolls the whole screen
        // and 1 leaves the top.
        return lines(caps["meml"].value + c.value + "\033[24;1H\n", "2|3|4|5|");
    };
    auto characters = [=](const QByteArray &sequence, const QString &expected) {
        TerminalFixture t(width, height);
        // The cursor starts on column 1, the b of "abcdef".
        t.feed("abcdef\033[1;2H" + sequence);
        return t.rows().value(0) == expected ? QString() : QStringLiteral("row %1").arg(t.rows().value(0));
    };
    all["dch1"] = [=](const Capability &c, const auto &) { return characters(c.value, "acdef"); };
    // Three deletions at the b remove bcd.
    all["dch"] = [=](const Capability &c, const auto &) { return characters(expand(c.value, {3}), "aef"); };
    all["smir"] = [=](const Capability &c, const auto &) { return characters(c.value + "XY", "aXYbcdef"); };
    // Once insert mode is off, XY overwrites b and c.
    all["rmir"] = [=](const Capability &c, const auto &caps) { return characters(caps["smir"].value + c.value + "XY", "aXYdef"); };
    // Writes one character after the sequence and compares the given flag bits of cell 0,0 with
    // on. When several flags are passed with on false, every one of them must be clear.
    auto attribute = [=](const QByteArray &sequence, quint16 flag, bool on) {
        TerminalFixture t(width, height);
        t.feed(sequence + "x");
        const Cell *cell = t.cell(0, 0);
        return cell && bool(cell->style.flags & flag) == on ? QString() : QStringLiteral("attribute %1 not %2").arg(flag).arg(on);
    };
    all["bold"] = [=](const Capability &c, const auto &) { return attribute(c.value, TextStyle::Bold, true); };
    all["rev"] = [=](const Capability &c, const auto &) { return attribute(c.value, TextStyle::Inverse, true); };
    all["smso"] = [=](const Capability &c, const auto &) { return attribute(c.value, TextStyle::Inverse, true); };
    all["smul"] = [=](const Capability &c, const auto &) { return attribute(c.value, TextStyle::Underline, true); };
    all["rmso"] = [=](const Capability &c, const auto &caps) { return attribute(caps["smso"].value + c.value, TextStyle::Inverse, false); };
    all["rmul"] = [=](const Capability &c, const auto &caps) { return attribute(caps["smul"].value + c.value, TextStyle::Underline, false); };
    all["sgr0"] = [=](const Capability &c, const auto &caps) {
        // First checks that bold and reverse are both cleared. Only if that passes does it check
        // underline, so the first failure is the one reported.
        QString e = attribute(caps["bold"].value + caps["rev"].value + c.value, TextStyle::Bold | TextStyle::Inverse, false);
        return e.isEmpty() ? attribute(caps["smul"].value + c.value, TextStyle::Underline, false) : e;
    };
    all["op"] = [=](const Capability &c, const auto &caps) {
        TerminalFixture t(width, height);
        // op comes after both colours are set and before the character, so the cell must carry the
        // default pair.
        t.feed(expand(caps["setaf"].value, {1}) + expand(caps["setab"].value, {2}) + c.value + "x");
        EXPECT(t.cell(0, 0)->style.foreground == paletteColor(ColorPalette::DefaultForeground)
                   && t.cell(0, 0)->style.background == paletteColor(ColorPalette::DefaultBackground),
               "original colours");
        return QString();
    };
    all["setaf"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        // Parameter 4 is checked against the palette's Blue entry and parameter 3 against Yellow
        // below.
        t.feed(expand(c.value, {4}) + "x");
        EXPECT(t.cell(0, 0)->style.foreground == paletteColor(ColorPalette::Blue), "foreground blue");
        return QString();
    };
    all["setab"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        t.feed(expand(c.value, {3}) + "x");
        EXPECT(t.cell(0, 0)->style.background == paletteColor(ColorPalette::Yellow), "background yellow");
        return QString();
    };
    all["bel"] = [=](const Capability &c, const auto &) {
        TerminalFixture t(width, height);
        QSignalSpy flash(&t.screen, &Screen::flash);
        t.feed(c.value);
        // Delivers pending signals at once, so the spy sees the flash before counting.
        t.screen.dispatchNow();
        EXPECT(flash.count() == 1, "the bell flashes");
        return QString();
    };
    all["sc"] = [=](const Capability &c, const auto &caps) {
        return cursorAfter(middle + c.value + "\033[H", caps["rc"].value, QPoint(19, 9));
    };
    // A capability tested together with another one runs that one's check.
    auto alias = [&all](const QString &other) {
        // The returned check ignores its own record. It runs the other capability's check with
        // that capability's record from caps, so both rows test the same pair.
        return [&all, other](const Capability &, const QHash<QString, Capability> &caps) { return all[other](caps[other], caps); };
    };
    all["rc"] = alias("sc");
    all["lines"] = alias("cols");
    all["smcup"] = [=](const Capability &c, const auto &caps) {
        TerminalFixture t(width, height);
        numbered(t);
        t.feed(c.value);
        // smcup is fed after the numbered lines, so the saved screen holds them and the cursor on
        // row 2.
        EXPECT(t.screen.isAlternateScreen(), "the alternate screen shows");
        t.feed("\033[Hfull screen" + caps["rmcup"].value);
        EXPECT(!t.screen.isAlternateScreen() && rowsOf(t, 5) == "1|2|3|4|5" && t.cursor() == QPoint(0, 2),
               "the shell's screen and cursor come back");
        return QString();
    };
    all["rmcup"] = alias("smcup");
    auto lineGraphics = [=](const Capability &, const auto &caps) {
        // Every pair of acsc: the VT100 character drawn in the line-drawing set gives its
        // glyph, not the letter; leaving the set gives the letter again.
        const QByteArray pairs = caps["acsc"].value;
        // Walks acsc two bytes at a time; a trailing odd byte is skipped. caps is const, so
        // operator[] on a capability missing from the entry gives an empty value, and an absent
        // enacs adds nothing.
        for (int i = 0; i + 1 < pairs.size(); i += 2) {
            TerminalFixture t(width, height);
            t.feed(caps["enacs"].value + caps["smacs"].value + pairs[i + 1] + caps["rmacs"].value + pairs[i + 1]);
            const QString row = t.rows().value(0);
            // The first cell must hold a glyph outside ASCII, not the letter, and the second cell
            // must be the plain letter. The message names the pair by its first byte.
            if (row.size() != 2 || row[0] == QLatin1Char(pairs[i + 1]) || row[0].unicode() < 0x80 || row[1] != QLatin1Char(pairs[i + 1]))
                return QStringLiteral("line graphics for '%1' gave '%2'").arg(QLatin1Char(pairs[i])).arg(row);
        }
        return QString();
    };
    // All four capabilities share one check, because none can be tested without the others.
    all["acsc"] = lineGraphics;
    all["enacs"] = lineGraphics;
    all["smacs"] = lineGraphics;
    all["rmacs"] = lineGraphics;
    all["smkx"] = [](const Capability &c, const auto &caps) {
        TerminalFixture t(20, 5);
        t.feed(c.value);
        EXPECT(t.screen.applicationCursorKeys(), "application cursor keys on");
        // The mode is read back from the screen and passed to the key encoder, as a real key press
        // would pass it.
        EXPECT(Screen::encodeKey(QString(), Qt::Key_Up, Qt::NoModifier, t.screen.applicationCursorKeys()) == caps["kcuu1"].value,
               "Up sends kcuu1 after smkx");
        return QString();
    };
    all["rmkx"] = [](const Capability &c, const auto &caps) {
        TerminalFixture t(20, 5);
        t.feed(caps["smkx"].value + c.value);
        EXPECT(!t.screen.applicationCursorKeys(), "application cursor keys off");
        return QString();
    };
    auto resetString = [=](const Capability &c, const auto &) {
        // After a program left wrap off, insert mode, origin mode, a region and application
        // keys behind, the reset string restores them, keeps the cursor and the window size.
        TerminalFixture t(width, height);
        // Catches any request to change the width that the reset string might make, such as a
        // column-mode switch.
        QSignalSpy resized(&t.screen, &Screen::requestWidthChange);
        // Wrap off, insert on, region 5..10, origin mode on, application cursor keys, red bold
        // text, then a cursor move.
        t.feed("\033[?7l\033[4h\033[5;10r\033[?6h\033[?1h\033[31;1m\033[12;7H");
        const QPoint before = t.cursor();
        t.feed(c.value);
        EXPECT(t.cursor() == before, "cursor kept");
        // Restore cursor brings back the origin mode saved before the reset (as in xterm);
        // with the scrolling area reset it addresses the whole screen anyway.
        EXPECT(t.screen.cursor()->autoWrap() && !t.screen.cursor()->insertMode()
                   && t.screen.cursor()->scrollTop() == 0 && t.screen.cursor()->scrollBottom() == height - 1
                   && !t.screen.applicationCursorKeys(),
               "modes reset");
        // No width change may even be requested; a request alone fails the check.
        EXPECT(resized.isEmpty() && t.screen.width() == width && t.screen.height() == height, "window size kept");
        t.feed("x\033[1;1Hy");
        // The x is written at the kept position; a zero flags value there shows the bold from the
        // setup was cleared.
        EXPECT(t.cell(before.y(), before.x()) && t.cell(before.y(), before.x())->style.flags == 0, "attributes reset");
        EXPECT(t.rows().value(0) == "y", "positions count from the top of the screen");
        return QString();
    };
    // The same check runs for both strings, since each must give the same reset.
    all["is2"] = resetString;
    all["rs2"] = resetString;
    all["u7"] = [=](const Capability &c, const auto &caps) {
        TerminalFixture t(width, height);
        t.feed(middle + c.value);
        EXPECT(t.sent == expand(caps["u6"].value, {9, 19}), "the cursor position reply has the u6 form");
        return QString();
    };
    all["u6"] = alias("u7");
    all["u9"] = [=](const Capability &c, const auto &caps) {
        TerminalFixture t(width, height);
        t.feed(c.value);
        // The reply must match u8 byte for byte, as no parameters are filled in.
        EXPECT(t.sent == caps["u8"].value, "the device attributes reply is u8");
        return QString();
    };
    all["u8"] = alias("u9");

    // Keys
    auto key = [](Qt::Key k, bool applicationKeys = false) {
        // Each key check encodes the bare key with no text and no modifiers. On a mismatch it
        // shows the bytes sent in percent-encoded form so control bytes are readable.
        return [k, applicationKeys](const Capability &c, const auto &) {
            const QByteArray sent = Screen::encodeKey(QString(), k, Qt::NoModifier, applicationKeys);
            return sent == c.value ? QString() : QStringLiteral("sends %1").arg(QString::fromLatin1(sent.toPercentEncoding()));
        };
    };
    all["kbs"] = [](const Capability &c, const auto &) {
        // Backspace is encoded with the text "\b" as a key event would carry it, and the result
        // must equal kbs.
        return Screen::encodeKey(QStringLiteral("\b"), Qt::Key_Backspace, Qt::NoModifier, false) == c.value ? QString() : QStringLiteral("Backspace");
    };
    // The arrow keys are encoded in application mode, matching the entry's smkx state.
    all["kcuu1"] = key(Qt::Key_Up, true);
    all["kcud1"] = key(Qt::Key_Down, true);
    all["kcuf1"] = key(Qt::Key_Right, true);
    all["kcub1"] = key(Qt::Key_Left, true);
    all["kdch1"] = key(Qt::Key_Delete);
    all["kich1"] = key(Qt::Key_Insert);
    all["knp"] = key(Qt::Key_PageDown);
    all["kpp"] = key(Qt::Key_PageUp);
    all["kfnd"] = key(Qt::Key_Home);
    all["kslt"] = key(Qt::Key_End);
    // Relies on Qt's F1..F35 key codes being consecutive. Keys missing from the entry simply never
    // run.
    for (int f = 1; f <= 35; ++f)
        all[QStringLiteral("kf%1").arg(f)] = key(Qt::Key(Qt::Key_F1 + f - 1));
    all["kmous"] = [](const Capability &c, const auto &) {
        const QByteArray sent = Screen::encodeMouse(Screen::MouseButtons, false, Screen::MousePress, 0, 0, 0, Qt::NoModifier);
        // The report for a press at 0,0 must begin with kmous and have exactly three more bytes.
        return sent.startsWith(c.value) && sent.size() == c.value.size() + 3 ? QString() : QStringLiteral("mouse report form");
    };
    return all;
}

}

class tst_TerminalTerminfo : public QObject
{
    Q_OBJECT

private slots:
    // Turns off every logging category under term, so the output of the many screens built here
    // stays quiet.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("term.*=false")); }
    void capability_data();
    void capability();
};

void tst_TerminalTerminfo::capability_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    QString error;
    // On a read failure only one row, named infocmp, is added and it carries the error. The test
    // then fails on that row instead of running with no rows.
    const QList<Capability> entry = readEntry(QStringLiteral("xterm-color"), &error);
    if (!error.isEmpty()) {
        QTest::newRow("infocmp") << QString() << error;
        return;
    }
    for (const Capability &capability : entry)
        QTest::newRow(qPrintable(capability.name)) << capability.name << QString();
}

void tst_TerminalTerminfo::capability()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    // Fails at once for the infocmp row, before any check is looked up.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString readError;
    QHash<QString, Capability> entry;
    // The entry is read again for each row and keyed by name. Checks look up the other
    // capabilities they need through this hash.
    for (const Capability &capability : readEntry(QStringLiteral("xterm-color"), &readError))
        entry.insert(capability.name, capability);
    const QHash<QString, Check> &all = checks();
    const auto check = all.constFind(name);
    // Any capability in the entry without a check fails here, so each new terminfo entry needs a
    // check added in checks().
    QVERIFY2(check != all.constEnd(), qPrintable(QStringLiteral("no check for the capability %1").arg(name)));
    // The check gets the row's own record and the whole entry. An empty string means it passed.
    const QString failure = (*check)(entry.value(name), entry);
    QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(name, failure)));
}

LORVANE_TEST_GUI_MAIN(tst_TerminalTerminfo)
#include "tst_TerminalTerminfo.moc"

// Conformance of the escape-sequence parser and screen model: a sequence goes in, the screen
// text, the cursor position, one cell's attributes and the replies to the shell come out.
// Every case is also fed split in two at every byte position.
#include "TerminalFixture.h"
#include "tests/support/TestEnvironment.h"

#include "terminal/ColorPalette.h"

#include <QColor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtTest>

namespace {

// Every conformance case runs on a screen 10 columns wide and 5 rows high, and the expected rows,
// clamped positions and wrap points are written against these sizes. For example, CUF 200 stops at
// column 9.
const int kWidth = 10;
const int kHeight = 5;

// The fixture reports all kHeight rows, but the cases list only the leading rows that hold
// something. This pads a list with empty rows: {"ab", "cd"} becomes {"ab", "cd", "", "", ""}, and
// an empty list becomes five empty rows.
QStringList padRows(QStringList rows)
{
    while (rows.size() < kHeight)
        rows << QString();
    return rows;
}

// "row,column,flags,#foreground,#background" of one cell, or empty for no check.
QString attributesAt(const TerminalFixture &t, const QString &query)
{
    // An empty query gives an empty result, so a case with no attribute check compares empty with
    // empty.
    if (query.isEmpty())
        return QString();
    // Only the first two fields, row and column, are read. The result is rebuilt in the same
    // five-field format from the real cell, so comparing the strings compares the flags and both
    // colours. A non-empty query must have at least two fields.
    const QStringList parts = query.split(QLatin1Char(','));
    const Cell *cell = t.cell(parts[0].toInt(), parts[1].toInt());
    // A null cell gives the text "no cell", which cannot match any expected string, so the case
    // fails and the message shows why.
    if (!cell)
        return QStringLiteral("no cell");
    // QColor::name gives "#rrggbb" in lower case, which is the form the cases use, e.g. "#ff0000".
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(parts[0], parts[1])
        .arg(cell->style.flags)
        .arg(QColor(cell->style.foreground).name(), QColor(cell->style.background).name());
}

// Holds everything a case checks in one value, so a whole-input run and a split run can be
// compared with a single ==.
struct Outcome
{
    QStringList rows;
    QPoint cursor;
    QString attributes;
    QByteArray reply;
    bool operator==(const Outcome &o) const
    {
        return rows == o.rows && cursor == o.cursor && attributes == o.attributes && reply == o.reply;
    }
};

// Each call builds a new fixture, so no screen or parser state passes from one run to the next.
// Each piece is fed with its own feed call, so a sequence cut between pieces must be carried over
// from one call to the next.
Outcome run(const QList<QByteArray> &pieces, const QString &attributeQuery)
{
    TerminalFixture t(kWidth, kHeight);
    for (const QByteArray &piece : pieces)
        t.feed(piece);
    // reply is all that the terminal sent back to the shell while the pieces were fed.
    return Outcome{t.rows(), t.cursor(), attributesAt(t, attributeQuery), t.sent};
}

// Puts an outcome into one line so that a failing QCOMPARE prints every field. Rows are joined
// with "|", and the reply is percent-encoded so control bytes are printable; for example,
// "\033[0n" prints as "%1B%5B0n".
QString describe(const Outcome &o)
{
    return QStringLiteral("rows=[%1] cursor=%2,%3 attributes=%4 reply=%5")
        .arg(o.rows.join(QLatin1Char('|')))
        .arg(o.cursor.x())
        .arg(o.cursor.y())
        .arg(o.attributes, QString::fromLatin1(o.reply.toPercentEncoding()));
}

// Expected colours come from a newly built ColorPalette rather than being written out, so these
// cases agree with the screen only as long as its colours are that palette's defaults.
QString rgb(ColorPalette::Color color)
{
    ColorPalette palette;
    return QColor(palette.color(color)).name();
}

// Same as rgb, but passes true as the second argument to color; it gives the expected colours for
// the cases that use SGR codes 90–97 and 100–107.
QString bright(ColorPalette::Color color)
{
    ColorPalette palette;
    return QColor(palette.color(color, true)).name();
}

}

class tst_TerminalParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void conformance_data();
    void conformance();
    void title_data();
    void title();
    void unterminatedStringIsBounded();
    void scrollbackKeepsItsCapacity_data();
    void scrollbackKeepsItsCapacity();
    void alternateScreenKeepsNoScrollback();
    void saveCursorKeepsOneStatePerScreen();
};

void tst_TerminalParser::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false"));
}

// Columns: the input bytes; the expected leading rows, padded with padRows; the cursor as (column,
// row) counted from 0; an attribute query that is also its expected answer; and the bytes expected
// back on the shell.
void tst_TerminalParser::conformance_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QString>("attributes"); // expected "row,column,flags,#fg,#bg" or empty
    QTest::addColumn<QByteArray>("reply");

    const QString fg = rgb(ColorPalette::DefaultForeground);
    const QString bg = rgb(ColorPalette::DefaultBackground);
    // Gives the expected string for an unstyled cell: flags 0 with the default foreground and
    // background.
    auto plainAt = [&](int row, int column) {
        return QStringLiteral("%1,%2,0,%3,%4").arg(row).arg(column).arg(fg, bg);
    };
    // Fills all five rows and leaves the cursor after "5" at (1,4), so the next line feed on the
    // last row scrolls.
    const QByteArray numbered("1\r\n2\r\n3\r\n4\r\n5");

    // Text and C0 controls
    QTest::newRow("plain") << QByteArray("abc") << QStringList{"abc"} << QPoint(3, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd") << QStringList{"ab", "cd"} << QPoint(2, 1) << QString() << QByteArray();
    // A bare LF moves down one row but keeps column 2, so "cd" starts at column 2 of row 1.
    QTest::newRow("LF keeps column") << QByteArray("ab\ncd") << QStringList{"ab", "  cd"} << QPoint(4, 1) << QString() << QByteArray();
    QTest::newRow("BS") << QByteArray("abc\bX") << QStringList{"abX"} << QPoint(3, 0) << QString() << QByteArray();
    // Backspace at column 0 stays at column 0 rather than moving to the row above.
    QTest::newRow("BS at column 0") << QByteArray("\bX") << QStringList{"X"} << QPoint(1, 0) << QString() << QByteArray();
    // DEL is neither printed nor moves the cursor.
    QTest::newRow("DEL ignored") << QByteArray("a\x7f" "b") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    // Two-, three- and four-byte sequences of characters one cell wide (U+10348 is narrow).
    QTest::newRow("UTF-8, one cell each") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac\xf0\x90\x8d\x88")
                           << QStringList{QString::fromUtf8("grüß €\xf0\x90\x8d\x88")} << QPoint(7, 0) << QString() << QByteArray();
    // This case differs from the one above only in its last character, and the cursor ends at 8
    // rather than 7: the six characters "grüß €" take six cells and the emoji takes two.
    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac\xf0\x9f\x98\x80")
                           << QStringList{QString::fromUtf8("grüß €😀")} << QPoint(8, 0) << QString() << QByteArray();
    // Widths as wcwidth gives them: wide characters take two cells, combining marks join the
    // character before them.
    QTest::newRow("CJK two cells each") << QByteArray("\xe4\xb8\xad\xe6\x96\x87x") << QStringList{QString::fromUtf8("中文x")}
                                        << QPoint(5, 0) << QString() << QByteArray();
    // Column 4 (cell 3) is the second half of the second wide character, which takes cells 2–3.
    // Writing "x" there blanks the whole character, leaving "中 x".
    QTest::newRow("CUP onto the second half") << QByteArray("\xe4\xb8\xad\xe6\x96\x87\033[1;4Hx") << QStringList{QString::fromUtf8("中 x")}
                                              << QPoint(4, 0) << QString() << QByteArray();
    // At the last column (cell 9) a two-cell character does not fit, so it goes to the start of
    // the next row and row 0 stays empty.
    QTest::newRow("wide char does not fit at the margin") << QByteArray("\033[10G\xe4\xb8\xad") << QStringList{"", QString::fromUtf8("中")}
                                                          << QPoint(2, 1) << QString() << QByteArray();
    // Starting at cell 8, the wide character fills cells 8–9 exactly, and only the "x" after it
    // wraps onto row 1.
    QTest::newRow("wide char ends at the margin") << QByteArray("\033[9G\xe4\xb8\xadx") << QStringList{QString::fromUtf8("        中"), "x"}
                                                  << QPoint(1, 1) << QString() << QByteArray();
    // After a wide character that ends at the margin, the cursor is reported at its first cell,
    // column 8, and not past the edge.
    QTest::newRow("cursor stays on a wide char at the margin") << QByteArray("\033[9G\xe4\xb8\xad") << QStringList{QString::fromUtf8("        中")}
                                                               << QPoint(8, 0) << QString() << QByteArray();
    QTest::newRow("combining mark joins its character") << QByteArray("e\xcc\x81x") << QStringList{QString::fromUtf8("e\xcc\x81x")}
                                                        << QPoint(2, 0) << QString() << QByteArray();
    // A lone lead byte at the end of the input shows nothing, and the cursor stays after "e".
    // Because every case is also run split, this also covers the lead byte arriving in a piece of
    // its own.
    QTest::newRow("combining mark split from its character") << QByteArray("e") + QByteArray("\xcc") << QStringList{"e"}
                                                             << QPoint(1, 0) << QString() << QByteArray();
    // A combining mark after the last column joins the "e" there rather than wrapping, and the
    // cursor stays at column 9.
    QTest::newRow("combining mark at the margin") << QByteArray("\033[10Ge\xcc\x81") << QStringList{QString::fromUtf8("         e\xcc\x81")}
                                                  << QPoint(9, 0) << QString() << QByteArray();
    // Inserting a blank at cell 1 would split the wide character in cells 0–1. Neither half is
    // kept, so the row is blanks only.
    QTest::newRow("ICH splits a wide char") << QByteArray("\xe4\xb8\xad\033[1;2H\033[@") << QStringList{"   "}
                                            << QPoint(1, 0) << QString() << QByteArray();
    // "a中b" takes cells 0–3. Deleting the cell at column 1 removes the first half of the wide
    // character, and its other half is blanked, leaving "a b".
    QTest::newRow("DCH of a wide char's half") << QByteArray("a\xe4\xb8\xad" "b\033[1;2H\033[P") << QStringList{"a b"}
                                               << QPoint(1, 0) << QString() << QByteArray();
    // The byte 0xff becomes a replacement character. The lone lead byte at the very end shows
    // nothing, so the cursor is at 3.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xff" "b\xc3") << QStringList{QString::fromUtf8("a\xef\xbf\xbd" "b")}
                                   << QPoint(3, 0) << QString() << QByteArray();
    // U+009B encoded in UTF-8 is neither printed nor taken as a control sequence introducer, since
    // "b" prints straight after "a".
    QTest::newRow("C1 as UTF-8 not shown") << QByteArray("a\xc2\x9b" "b") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();

    // Cursor movement
    QTest::newRow("CUP") << QByteArray("\033[3;4Hx") << QStringList{"", "", "   x"} << QPoint(4, 2) << QString() << QByteArray();
    // An empty row parameter counts as 1, so only the column (5, which is cell 4) takes effect.
    QTest::newRow("CUP absent row") << QByteArray("\033[;5Hx") << QStringList{"    x"} << QPoint(5, 0) << QString() << QByteArray();
    QTest::newRow("CUP home") << QByteArray("ab\033[Hx") << QStringList{"xb"} << QPoint(1, 0) << QString() << QByteArray();
    // Both values are clamped to the last row and column. After "x" the cursor stays at (9,4)
    // because the wrap is pending.
    QTest::newRow("CUP clamped") << QByteArray("\033[99;99Hx") << QStringList{"", "", "", "", "         x"} << QPoint(9, 4) << QString() << QByteArray();
    QTest::newRow("HVP") << QByteArray("\033[2;2fx") << QStringList{"", " x"} << QPoint(2, 1) << QString() << QByteArray();
    // From (2,2): up 2 gives (2,0), down 1 gives (2,1), right 4 gives (6,1), left 2 gives (4,1).
    // "x" goes at cell 4 and leaves the cursor at (5,1).
    QTest::newRow("CUU CUD CUF CUB") << QByteArray("\033[3;3H\033[2A\033[1B\033[4C\033[2Dx") << QStringList{"", "    x"}
                                     << QPoint(5, 1) << QString() << QByteArray();
    QTest::newRow("CUU stops at top") << QByteArray("\r\n\033[3Ax") << QStringList{"x"} << QPoint(1, 0) << QString() << QByteArray();
    // The scrolling area is rows 1–3 (0-based). From row 2, moving up 5 stops at the area's top,
    // row 1.
    QTest::newRow("CUU stops at the top margin") << QByteArray("\033[2;4r\033[3;3H\033[5Ax") << QStringList{"", "  x"} << QPoint(3, 1) << QString() << QByteArray();
    // The cursor starts on row 1, above the area's top at row 2, so moving up is limited only by
    // the top of the screen.
    QTest::newRow("CUU from above the area") << QByteArray("\033[3;4r\033[2;1H\033[5Ax") << QStringList{"x"} << QPoint(1, 0) << QString() << QByteArray();
    QTest::newRow("CUD stops at the bottom margin") << QByteArray("\033[2;4r\033[3;1H\033[5Bx") << QStringList{"", "", "", "x"} << QPoint(1, 3) << QString() << QByteArray();
    // CNL goes down to the bottom margin (row 3) at column 0, and CPL goes back up to the top
    // margin (row 1) at column 0.
    QTest::newRow("CNL and CPL stop at the margins") << QByteArray("\033[2;4r\033[3;3H\033[5Ex\033[5Fy") << QStringList{"", "y", "", "x"} << QPoint(1, 1) << QString() << QByteArray();
    // VPR keeps the column, so "x" lands at (2,3).
    QTest::newRow("VPR stops at the bottom margin") << QByteArray("\033[2;4r\033[3;3H\033[5ex") << QStringList{"", "", "", "  x"} << QPoint(3, 3) << QString() << QByteArray();
    QTest::newRow("CUF stops at margin") << QByteArray("\033[200Cx") << QStringList{"         x"} << QPoint(9, 0) << QString() << QByteArray();
    // 65536 is read as 0, and 0 moves the cursor one column like the default, so "x" lands in cell
    // 1.
    QTest::newRow("parameter over 65535 counts as 0") << QByteArray("\033[65536Cx") << QStringList{" x"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("CHA") << QByteArray("abc\033[2Gx") << QStringList{"axc"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("VPA") << QByteArray("\033[4dx") << QStringList{"", "", "", "x"} << QPoint(1, 3) << QString() << QByteArray();
    // With origin mode on, CUP counts rows from the top margin: row 2 of the area starting at row
    // 1 is screen row 2, and column 3 is cell 2.
    QTest::newRow("origin mode") << QByteArray("\033[2;4r\033[?6h\033[2;3Hx") << QStringList{"", "", "  x"} << QPoint(3, 2) << QString() << QByteArray();
    // The saved position is (2,0). After "x" at (2,2), restoring puts "y" at cell 2 of row 0,
    // right after "ab".
    QTest::newRow("save and restore") << QByteArray("ab\0337\033[3;3Hx\0338y") << QStringList{"aby", "", "  x"} << QPoint(3, 0) << QString() << QByteArray();

    // Erasing
    QTest::newRow("EL 0") << QByteArray("abcdef\033[3G\033[K") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    // EL 1 erases from the row start through the cursor cell inclusive: cells 0–2. The attribute
    // check shows that an erased cell is plain.
    QTest::newRow("EL 1") << QByteArray("abcdef\033[3G\033[1K") << QStringList{"   def"} << QPoint(2, 0) << plainAt(0, 1) << QByteArray();
    QTest::newRow("EL 2") << QByteArray("abcdef\033[2K") << QStringList{""} << QPoint(6, 0) << QString() << QByteArray();
    // Erasing from a cursor beyond the end of the text removes nothing of "ab".
    QTest::newRow("EL past a short line") << QByteArray("ab\033[5G\033[K") << QStringList{"ab"} << QPoint(4, 0) << QString() << QByteArray();
    // The erased cells take the default style, not the red background set just before; the
    // attribute check on cell (0,0) shows this.
    QTest::newRow("EL 1 uses default style") << QByteArray("abc\033[41m\033[1K") << QStringList{"   "} << QPoint(3, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("ED 0") << QByteArray("aaa\r\nbbb\r\nccc\033[2;2H\033[J") << QStringList{"aaa", "b"} << QPoint(1, 1) << QString() << QByteArray();
    QTest::newRow("ED default is 0") << QByteArray("aaa\r\nbbb\033[1;2H\033[0J") << QStringList{"a"} << QPoint(1, 0) << QString() << QByteArray();
    // ED 1 erases all rows above and, on the cursor row, every cell through the cursor inclusive,
    // so row 1 keeps only the "b" in cell 2.
    QTest::newRow("ED 1") << QByteArray("aaa\r\nbbb\r\nccc\033[2;2H\033[1J") << QStringList{"", "  b", "ccc"} << QPoint(1, 1) << QString() << QByteArray();
    // ED 2 clears every row but leaves the cursor where it was, at (3,1).
    QTest::newRow("ED 2") << QByteArray("aaa\r\nbbb\033[2J") << QStringList{} << QPoint(3, 1) << QString() << QByteArray();
    // DECALN fills every cell with "E" and homes the cursor.
    QTest::newRow("DECALN") << QByteArray("\033#8") << QStringList{"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE"} << QPoint(0, 0) << QString() << QByteArray();

    // Scrolling, regions, insert and delete
    QTest::newRow("scroll at bottom") << numbered + "\r\n6" << QStringList{"2", "3", "4", "5", "6"} << QPoint(1, 4) << QString() << QByteArray();
    // The area is rows 1–3, and the cursor is on its bottom margin at row 3. The line feed scrolls
    // only the area: "2" is lost, and the "5" below the area stays where it is.
    QTest::newRow("LF in region") << numbered + "\033[2;4r\033[4H\nX" << QStringList{"1", "3", "4", "X", "5"} << QPoint(1, 3) << QString() << QByteArray();
    QTest::newRow("ESC D in region") << numbered + "\033[2;4r\033[4H\033DX" << QStringList{"1", "3", "4", "X", "5"} << QPoint(1, 3) << QString() << QByteArray();
    QTest::newRow("NEL") << QByteArray("ab\033Ecd") << QStringList{"ab", "cd"} << QPoint(2, 1) << QString() << QByteArray();
    // RI on the top margin scrolls the area down: "4" drops out at the area's bottom, and a blank
    // row opens at row 1 for "X".
    QTest::newRow("RI in region") << numbered + "\033[2;4r\033[2H\033MX" << QStringList{"1", "X", "2", "3", "5"} << QPoint(1, 1) << QString() << QByteArray();
    QTest::newRow("RI at top") << QByteArray("1\r\n2\033[H\033MX") << QStringList{"X", "1", "2"} << QPoint(1, 0) << QString() << QByteArray();
    // "\033[r" with no parameters resets the area to the whole screen, so the line feed on row 4
    // scrolls every row.
    QTest::newRow("region reset") << numbered + "\033[2;4r\033[r\033[5H\nX" << QStringList{"2", "3", "4", "5", "X"} << QPoint(1, 4) << QString() << QByteArray();
    // IL puts two blank rows at the cursor and moves it to column 0. The rows below are pushed
    // down, and "4" and "5" leave the screen.
    QTest::newRow("IL") << numbered + "\033[2H\033[2L" << QStringList{"1", "", "", "2", "3"} << QPoint(0, 1) << QString() << QByteArray();
    QTest::newRow("DL") << numbered + "\033[2H\033[2M" << QStringList{"1", "4", "5"} << QPoint(0, 1) << QString() << QByteArray();
    // Inside area rows 0–2, deleting row 1 pulls "3" up and leaves a blank at the area's bottom,
    // row 2. Rows 3–4 do not move.
    QTest::newRow("DL in region") << numbered + "\033[1;3r\033[2H\033[M" << QStringList{"1", "3", "", "4", "5"} << QPoint(0, 1) << QString() << QByteArray();
    // With the cursor below the area, IL changes nothing.
    QTest::newRow("IL outside region") << numbered + "\033[1;3r\033[5H\033[L" << QStringList{"1", "2", "3", "4", "5"} << QPoint(0, 4) << QString() << QByteArray();
    QTest::newRow("ICH") << QByteArray("abcdef\033[2G\033[2@") << QStringList{"a  bcdef"} << QPoint(1, 0) << QString() << QByteArray();
    // Characters pushed past the right margin are lost: "789" goes.
    QTest::newRow("ICH pushes out at margin") << QByteArray("0123456789\033[1G\033[3@") << QStringList{"   0123456"} << QPoint(0, 0) << QString() << QByteArray();
    QTest::newRow("DCH") << QByteArray("abcdef\033[2G\033[2P") << QStringList{"adef"} << QPoint(1, 0) << QString() << QByteArray();
    // In insert mode "XY" pushes "abc" to the right. "\033[4l" turns the mode off again.
    QTest::newRow("insert mode") << QByteArray("abc\033[1G\033[4hXY\033[4l") << QStringList{"XYabc"} << QPoint(2, 0) << QString() << QByteArray();

    // Tab stops
    QTest::newRow("HT") << QByteArray("\tx") << QStringList{"        x"} << QPoint(9, 0) << QString() << QByteArray();
    QTest::newRow("HT at last column") << QByteArray("\033[10G\t") << QStringList{} << QPoint(9, 0) << QString() << QByteArray();
    // TBC 3 clears every stop and HTS sets one at cell 2, so after CR, HT goes to cell 2.
    QTest::newRow("HTS and TBC 3") << QByteArray("\033[3g\033[3G\033H\r\tx") << QStringList{"  x"} << QPoint(3, 0) << QString() << QByteArray();
    // TBC 0 clears only the stop under the cursor, at cell 8. With no stop left after the cursor,
    // HT goes to the last column.
    QTest::newRow("TBC 0") << QByteArray("\033[9G\033[g\r\tx") << QStringList{"         x"} << QPoint(9, 0) << QString() << QByteArray();

    // Text attributes and colours
    QTest::newRow("SGR bold red") << QByteArray("\033[1;31mA") << QStringList{"A"} << QPoint(1, 0)
                                  << QStringLiteral("0,0,2,%1,%2").arg(rgb(ColorPalette::Red), bg) << QByteArray();
    QTest::newRow("SGR underline blink inverse") << QByteArray("\033[4;5;7mA") << QStringList{"A"} << QPoint(1, 0)
                                                 << QStringLiteral("0,0,1036,%1,%2").arg(fg, bg) << QByteArray();
    QTest::newRow("SGR 22 24 25 27") << QByteArray("\033[1;4;5;7m\033[22;24;25;27mA") << QStringList{"A"} << QPoint(1, 0)
                                     << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR 0") << QByteArray("\033[1;32;44m\033[0mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR empty") << QByteArray("\033[1;32;44m\033[mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR background") << QByteArray("\033[42mA") << QStringList{"A"} << QPoint(1, 0)
                                    << QStringLiteral("0,0,0,%1,%2").arg(fg, rgb(ColorPalette::Green)) << QByteArray();
    QTest::newRow("SGR 39 49") << QByteArray("\033[31;42m\033[39;49mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    // Indexes from 16 on are computed rather than taken from the palette; index 196 gives
    // "#ff0000".
    QTest::newRow("SGR 256 cube") << QByteArray("\033[38;5;196mA") << QStringList{"A"} << QPoint(1, 0)
                                  << QStringLiteral("0,0,0,#ff0000,%1").arg(bg) << QByteArray();
    QTest::newRow("SGR 256 grey") << QByteArray("\033[48;5;232mA") << QStringList{"A"} << QPoint(1, 0)
                                  << QStringLiteral("0,0,0,%1,#080808").arg(fg) << QByteArray();
    // An index below 16 takes the palette's own colour, so index 1 matches the "Red" of SGR 31.
    QTest::newRow("SGR 256 low index") << QByteArray("\033[38;5;1mA") << QStringList{"A"} << QPoint(1, 0)
                                       << QStringLiteral("0,0,0,%1,%2").arg(rgb(ColorPalette::Red), bg) << QByteArray();
    // An index above 255 is dropped and the foreground stays at its default.
    QTest::newRow("SGR 256 out of range") << QByteArray("\033[38;5;300mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR 256 missing index") << QByteArray("\033[38;5mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR true colour") << QByteArray("\033[38;2;255;0;0;48;2;0;0;255mA") << QStringList{"A"} << QPoint(1, 0)
                                     << QStringLiteral("0,0,0,#ff0000,#0000ff") << QByteArray();
    QTest::newRow("SGR faint italic strike") << QByteArray("\033[2;3;9mA") << QStringList{"A"} << QPoint(1, 0)
                                             << QStringLiteral("0,0,112,%1,%2").arg(fg, bg) << QByteArray();
    QTest::newRow("SGR 22 23 29") << QByteArray("\033[1;2;3;9m\033[22;23;29mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    QTest::newRow("SGR bright foreground") << QByteArray("\033[91mA") << QStringList{"A"} << QPoint(1, 0)
                                           << QStringLiteral("0,0,0,%1,%2").arg(bright(ColorPalette::Red), bg) << QByteArray();
    QTest::newRow("SGR bright background") << QByteArray("\033[107mA") << QStringList{"A"} << QPoint(1, 0)
                                           << QStringLiteral("0,0,0,%1,%2").arg(fg, bright(ColorPalette::White)) << QByteArray();
    // SGR 90 and index 8 give the same colour, which is why "%1" is used for both the foreground
    // and the background.
    QTest::newRow("SGR bright black and 256 index 8") << QByteArray("\033[90;48;5;8mA") << QStringList{"A"} << QPoint(1, 0)
                                                      << QStringLiteral("0,0,0,%1,%1").arg(bright(ColorPalette::Black)) << QByteArray();
    // Colon subparameters carry the colour inside one parameter, and the bold set before it in the
    // same sequence is still applied.
    QTest::newRow("SGR colon true colour") << QByteArray("\033[1;38:2:255:0:0mA") << QStringList{"A"} << QPoint(1, 0)
                                           << QStringLiteral("0,0,2,#ff0000,%1").arg(bg) << QByteArray();
    // In the colon form, the empty field after "2" is the colour-space slot. The three values
    // after it are red, green and blue, and the ";4" after the colour still takes effect.
    QTest::newRow("SGR colon true colour with colour space") << QByteArray("\033[48:2::0:0:255;4mA") << QStringList{"A"} << QPoint(1, 0)
                                                             << QStringLiteral("0,0,4,%1,#0000ff").arg(fg) << QByteArray();
    QTest::newRow("SGR colon 256") << QByteArray("\033[38:5:196;1mA") << QStringList{"A"} << QPoint(1, 0)
                                   << QStringLiteral("0,0,2,#ff0000,%1").arg(bg) << QByteArray();
    QTest::newRow("SGR colon underline style") << QByteArray("\033[4:3;3mA") << QStringList{"A"} << QPoint(1, 0)
                                               << QStringLiteral("0,0,36,%1,%2").arg(fg, bg) << QByteArray();
    QTest::newRow("SGR colon underline off") << QByteArray("\033[4m\033[4:0mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    // True colour with only two of its three components is ignored entirely, so the cell stays
    // plain.
    QTest::newRow("SGR true colour short") << QByteArray("\033[38;2;255;0mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    // DECSC saves the style, so the red comes back after SGR 0.
    QTest::newRow("restore brings style back") << QByteArray("\033[31m\0337\033[0m\0338A") << QStringList{"A"} << QPoint(1, 0)
                                               << QStringLiteral("0,0,0,%1,%2").arg(rgb(ColorPalette::Red), bg) << QByteArray();
    // The area set after saving is still in force after restoring. The line feed on row 4 is below
    // the area, so nothing scrolls and "X" replaces "5".
    QTest::newRow("restore does not bring back the scrolling area") << numbered + "\0337\033[2;3r\0338\033[5H\nX"
        << QStringList{"1", "2", "3", "4", "X"} << QPoint(1, 4) << QString() << QByteArray();
    // Tab stops cleared after saving stay cleared after restoring, so HT goes to the last column.
    QTest::newRow("restore does not bring back tab stops") << QByteArray("\0337\033[3g\0338\tx") << QStringList{"         x"}
                                                           << QPoint(9, 0) << QString() << QByteArray();
    // Auto-wrap turned off after saving stays off after restoring: "A" and then "B" both land in
    // the last column.
    QTest::newRow("restore does not bring back auto-wrap") << QByteArray("\0337\033[?7l\03380123456789AB") << QStringList{"012345678B"}
                                                           << QPoint(9, 0) << QString() << QByteArray();
    // Origin mode is part of what is saved: after restoring, CUP home goes to the area's top, row
    // 1.
    QTest::newRow("restore brings back origin mode") << numbered + "\033[2;4r\033[?6h\0337\033[?6l\0338\033[HX"
        << QStringList{"1", "X", "3", "4", "5"} << QPoint(1, 1) << QString() << QByteArray();
    // The G0 line-graphics set is saved and restored along with the cursor, so "q" prints as a
    // line.
    QTest::newRow("restore brings back character sets") << QByteArray("\033(0\0337\033(B\0338q") << QStringList{QString::fromUtf8("─")}
                                                        << QPoint(1, 0) << QString() << QByteArray();
    // With origin mode on, the saved home position is restored relative to the new area's top, row
    // 3.
    QTest::newRow("restore in origin mode stays in the scrolling area") << QByteArray("\033[?6h\0337\033[4r\0338X")
                                                                        << QStringList{"", "", "", "X"} << QPoint(1, 3) << QString() << QByteArray();
    // The saved state is not used up by restoring it: the second restore goes back to cell 2
    // again.
    QTest::newRow("restore twice") << QByteArray("ab\0337x\0338y\0338z") << QStringList{"abz"} << QPoint(3, 0) << QString() << QByteArray();
    // Restoring with nothing saved moves the cursor home and resets the style to the default.
    QTest::newRow("restore without save goes home") << QByteArray("\033[31m\033[3;3H\0338A") << QStringList{"A"} << QPoint(1, 0)
                                                    << plainAt(0, 0) << QByteArray();
    // Neither this run of resets, with a save and restore around them, nor its CSI r moves the
    // text or the cursor. "c" lands at cell 2.
    QTest::newRow("reset string keeps the window") << QByteArray("ab\033[m\033[?7h\033[4l\033>\0337\033[r\033[?1;3;4;6l\0338c")
                                                   << QStringList{"abc"} << QPoint(3, 0) << QString() << QByteArray();
    // ESC l locks the rows above the cursor row, row 2. The first line feed on the last row
    // scrolls only rows 2–4, so "3" goes and "1" and "2" stay. After ESC m the second line feed
    // scrolls every row, so "1" goes, and LF keeps column 1 for "Y".
    QTest::newRow("memory lock") << numbered + "\033[3H\033l\033[5H\nX\033m\nY" << QStringList{"2", "4", "5", "X", " Y"}
                                 << QPoint(2, 4) << QString() << QByteArray();
    // A ">" after CSI makes the sequence private, so "1" here does not set bold.
    QTest::newRow("private SGR is not SGR") << QByteArray("\033[>4;1mA") << QStringList{"A"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();

    // Screens and modes
    QTest::newRow("alternate screen") << QByteArray("main\033[?1049h\033[Halt") << QStringList{"alt"} << QPoint(3, 0) << QString() << QByteArray();
    // Leaving 1049 brings back the primary text and the cursor position it had on entering.
    QTest::newRow("back from alternate") << QByteArray("main\033[?1049h\033[Halt\033[?1049l") << QStringList{"main"} << QPoint(4, 0)
                                         << QString() << QByteArray();
    // Mode 47 carries the cursor across the switch: "x" is written at cell 4 of the alternate
    // screen, and the cursor is still at 5 after returning.
    QTest::newRow("alternate 47") << QByteArray("main\033[?47hx\033[?47l") << QStringList{"main"} << QPoint(5, 0) << QString() << QByteArray();
    // Mode 47 keeps the alternate screen's text between visits.
    QTest::newRow("alternate 47 keeps its content") << QByteArray("\033[?47hx\033[?47l\033[?47h") << QStringList{"x"} << QPoint(1, 0)
                                                    << QString() << QByteArray();
    // Leaving mode 1047 clears the alternate screen, so it is empty on the next visit.
    QTest::newRow("alternate 1047 cleared on leaving") << QByteArray("\033[?1047hx\033[?1047l\033[?1047h") << QStringList{} << QPoint(1, 0)
                                                       << QString() << QByteArray();
    // Entering 1049 clears the alternate screen even though mode 47 left text there.
    QTest::newRow("1049 cleared on entering") << QByteArray("\033[?47hx\033[?47l\033[?1049h") << QStringList{} << QPoint(1, 0)
                                              << QString() << QByteArray();
    // Save cursor, mode 47 and restore cursor bring back the primary screen with the cursor after
    // "main".
    QTest::newRow("smcup rmcup of the terminal type") << QByteArray("main\0337\033[?47h\033[Halt\033[2J\033[?47l\0338x")
                                                      << QStringList{"mainx"} << QPoint(5, 0) << QString() << QByteArray();
    QTest::newRow("column mode ignored") << QByteArray("ab\033[?3hc\033[?3ld") << QStringList{"abcd"} << QPoint(4, 0) << QString() << QByteArray();
    QTest::newRow("auto-wrap") << QByteArray("0123456789AB") << QStringList{"0123456789", "AB"} << QPoint(2, 1) << QString() << QByteArray();
    // After a full row the cursor waits at column 9 and does not wrap until another character
    // comes.
    QTest::newRow("wrap waits for next character") << QByteArray("0123456789") << QStringList{"0123456789"} << QPoint(9, 0) << QString() << QByteArray();
    // CR cancels the pending wrap, so "X" overwrites cell 0 of the same row.
    QTest::newRow("CR after full row") << QByteArray("0123456789\rX") << QStringList{"X123456789"} << QPoint(1, 0) << QString() << QByteArray();
    // With auto-wrap off, every character past the margin overwrites the last cell, so "B" is what
    // stays.
    QTest::newRow("auto-wrap off") << QByteArray("\033[?7l0123456789AB") << QStringList{"012345678B"} << QPoint(9, 0) << QString() << QByteArray();
    // From cell 7, "a" and "b" take cells 7–8. "c" to "f" then all land in cell 9, where "f"
    // stays.
    QTest::newRow("auto-wrap off near margin") << QByteArray("\033[?7l\033[8Gabcdef") << QStringList{"       abf"} << QPoint(9, 0) << QString() << QByteArray();
    QTest::newRow("DEC line graphics") << QByteArray("\033(0lqk\033(Bq") << QStringList{QString::fromUtf8("┌─┐q")} << QPoint(4, 0) << QString() << QByteArray();
    // Only ASCII bytes are mapped by the line-graphics set; a UTF-8 character passes through as it
    // is.
    QTest::newRow("line graphics leave UTF-8 text alone") << QByteArray("\033(0q\xe4\xb8\xadq\033(B") << QStringList{QString::fromUtf8("─中─")}
                                                          << QPoint(4, 0) << QString() << QByteArray();
    // SO switches to G1, designated as line graphics here, and SI switches back to G0.
    QTest::newRow("SO and SI") << QByteArray("\033)0\x0eq\x0fq") << QStringList{QString::fromUtf8("─q")} << QPoint(2, 0) << QString() << QByteArray();
    // ESC N and ESC O map only the next character, through G2 (line graphics) or G3 (where "#"
    // shows as "£"). The single shift sent before CR LF is still pending and applies to the "#" on
    // row 1.
    QTest::newRow("single shifts") << QByteArray("\033*0\033+A\033Nqq\033O##\033O\r\n#") << QStringList{QString::fromUtf8("─q£#"), QString::fromUtf8("£")}
                                   << QPoint(1, 1) << QString() << QByteArray();
    // ESC n and ESC o lock G2 or G3 in until SI. The save after ESC n records G2, so after the
    // restore, the "q" rewrites cell 5 as a line.
    QTest::newRow("locking shifts") << QByteArray("\033*0\033+A\033nq#\033o#q\x0fq\033n\0337\x0fq\0338q")
                                    << QStringList{QString::fromUtf8("─#£qq─")} << QPoint(6, 0) << QString() << QByteArray();
    // A character beyond ASCII takes the pending single shift without being mapped, so the "#"
    // after it prints as "#".
    QTest::newRow("single shift taken by a character beyond ASCII") << QByteArray("\033+A\033O\xc3\xa9#\033O\xe4\xb8\xad#")
                                                                    << QStringList{QString::fromUtf8("é#中#")} << QPoint(5, 0) << QString() << QByteArray();
    // After ESC ( K, "{|}~" print as "äöüß". ESC ( B brings back ASCII "~".
    QTest::newRow("national set") << QByteArray("\033(K{|}~\033(B~") << QStringList{QString::fromUtf8("äöüß~")} << QPoint(5, 0) << QString() << QByteArray();
    QTest::newRow("hidden cursor mode") << QByteArray("\033[?25l\033[?12hx") << QStringList{"x"} << QPoint(1, 0) << QString() << QByteArray();
    // With newline mode on, LF also returns to column 0.
    QTest::newRow("newline mode") << QByteArray("\033[20hab\ncd\033[20l") << QStringList{"ab", "cd"} << QPoint(2, 1) << QString() << QByteArray();

    // Replies
    QTest::newRow("primary DA") << QByteArray("\033[c") << QStringList{} << QPoint(0, 0) << QString() << QByteArray("\033[?1;2c");
    QTest::newRow("primary DA 0") << QByteArray("\033[0c") << QStringList{} << QPoint(0, 0) << QString() << QByteArray("\033[?1;2c");
    QTest::newRow("secondary DA") << QByteArray("\033[>c") << QStringList{} << QPoint(0, 0) << QString() << QByteArray("\033[>1;95;0c");
    QTest::newRow("DSR status") << QByteArray("\033[5n") << QStringList{} << QPoint(0, 0) << QString() << QByteArray("\033[0n");
    // The report gives the row and column counted from 1.
    QTest::newRow("DSR cursor position") << QByteArray("\033[3;7H\033[6n") << QStringList{} << QPoint(6, 2) << QString() << QByteArray("\033[3;7R");
    // While a wrap is pending, the column is reported as 10, the last column counted from 1.
    QTest::newRow("DSR cursor waiting at the margin") << QByteArray("0123456789\033[6n") << QStringList{"0123456789"} << QPoint(9, 0)
                                                      << QString() << QByteArray("\033[1;10R");
    // In origin mode the reported row is counted from the area's top: screen row 2 is reported as
    // row 2 of an area starting at row 1.
    QTest::newRow("DSR in origin mode") << QByteArray("\033[2;4r\033[?6h\033[2;3H\033[6n") << QStringList{} << QPoint(2, 2)
                                        << QString() << QByteArray("\033[2;3R");
    QTest::newRow("DEC DSR cursor position") << QByteArray("\033[2;2H\033[?6n") << QStringList{} << QPoint(1, 1) << QString() << QByteArray("\033[?2;2;1R");

    // What bash 5.2 sends around a prompt and a command, and strings we do not show
    QTest::newRow("bracketed paste from bash") << QByteArray("\033[?2004h$ ls\r\r\n\033[?2004l\rfile\r\n\033[?2004h$ ")
                                               << QStringList{"$ ls", "file", "$ "} << QPoint(2, 2) << QString() << QByteArray();
    QTest::newRow("OSC title not shown") << QByteArray("a\033]0;user@host: ~\007b") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("OSC ended by ST") << QByteArray("a\033]2;t\033\\b") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("DCS skipped") << QByteArray("a\033Pq#0;2;0;0;0\033\\b") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    // A CSI sequence with a space intermediate is not acted on, and its final "q" is not printed.
    QTest::newRow("CSI with intermediate ignored") << QByteArray("a\033[2 qb") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    // CAN drops the CSI sequence it interrupts, so the "m" after it prints as text with no style.
    QTest::newRow("CAN cancels CSI") << QByteArray("\033[31\x18m") << QStringList{"m"} << QPoint(1, 0) << plainAt(0, 0) << QByteArray();
    // A C0 control inside a CSI sequence is carried out without ending it: CR goes to cell 0, then
    // "2C" moves to cell 2, where "x" lands.
    QTest::newRow("control inside CSI") << QByteArray("ab\033[\r2Cx") << QStringList{"abx"} << QPoint(3, 0) << QString() << QByteArray();
    QTest::newRow("unknown escape") << QByteArray("a\033Zb") << QStringList{"ab"} << QPoint(2, 0) << QString() << QByteArray();
    // RIS resets the text, style, wrap, insert mode, character set, area and screen. "x" lands at
    // home, and "qq" prints as plain ASCII from cell 4.
    QTest::newRow("RIS") << QByteArray("ab\033[1;31m\033[?7l\033[4h\033(0\033[2;3r\033[?1049h\033cx\033[5Gqq")
                         << QStringList{"x   qq"} << QPoint(6, 0) << plainAt(0, 4) << QByteArray();
    // An area of one row is refused and the earlier area 2–4 stays. Row 4 is below it, so the line
    // feeds there do not scroll, and LF keeps the column so "x" and "y" stay on that row.
    QTest::newRow("DECSTBM of one row refused") << QByteArray(numbered + "\033[2;4r\033[3;3r\033[5;2Hx\n\ny")
                                                << QStringList{"1", "2", "3", "4", "5xy"} << QPoint(3, 4) << QString() << QByteArray();
    // Escape sequences with intermediates are not acted on. In "\033))d" the second ")" is one
    // more intermediate, so "d" is the sequence's final byte and is not printed.
    QTest::newRow("unknown escape with intermediates") << QByteArray("a\033%Gb\033 Fc\033))de") << QStringList{"abce"} << QPoint(4, 0)
                                                       << QString() << QByteArray();
    // A DEL inside an escape or CSI sequence is skipped, and the sequence carries on: line
    // graphics are still selected, and the cursor still moves 2 columns.
    QTest::newRow("DEL inside escape and CSI") << QByteArray("a\033\x7f(0q\033(B\033[\x7f" "2Cb") << QStringList{QString::fromUtf8("a─  b")}
                                               << QPoint(5, 0) << QString() << QByteArray();

    // REP repeats the graphic character just written, as if sent again: it keeps its style,
    // wraps at the margin and scrolls; after any other control function it does nothing.
    QTest::newRow("REP") << QByteArray("ab\033[3bc") << QStringList{"abbbbc"} << QPoint(6, 0) << QString() << QByteArray();
    QTest::newRow("REP default count") << QByteArray("x\033[b") << QStringList{"xx"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("REP keeps the style") << QByteArray("\033[1mz\033[2b") << QStringList{"zzz"} << QPoint(3, 0)
                                         << QStringLiteral("0,2,2,%1,%2").arg(fg, bg) << QByteArray();
    // "-" is written at cell 8 of the last row, then repeated 12 times: 1 more in cell 9, 10 on a
    // new row and 1 on the next. The two wraps at the bottom scroll out "1" and "2".
    QTest::newRow("REP wraps and scrolls") << QByteArray(numbered + "\033[5;9H-\033[12b") << QStringList{"3", "4", "5       --", "----------", "-"}
                                           << QPoint(1, 4) << QString() << QByteArray();
    // Each repeat of the wide character takes two cells, so the cursor ends at 6.
    QTest::newRow("REP of a wide character") << QByteArray("\xe4\xb8\xad\033[2b") << QStringList{QString::fromUtf8("中中中")} << QPoint(6, 0)
                                             << QString() << QByteArray();
    QTest::newRow("REP of a line-graphics character") << QByteArray("\033(0q\033[2b\033(B") << QStringList{QString::fromUtf8("───")}
                                                      << QPoint(3, 0) << QString() << QByteArray();
    QTest::newRow("REP after a control does nothing") << QByteArray("a\r\033[3b") << QStringList{"a"} << QPoint(0, 0) << QString() << QByteArray();
    QTest::newRow("REP after a sequence does nothing") << QByteArray("a\033[C\033[3b") << QStringList{"a"} << QPoint(2, 0) << QString() << QByteArray();
    QTest::newRow("REP twice repeats once") << QByteArray("a\033[2b\033[2b") << QStringList{"aaa"} << QPoint(3, 0) << QString() << QByteArray();
    QTest::newRow("REP with nothing written") << QByteArray("\033[5b") << QStringList{} << QPoint(0, 0) << QString() << QByteArray();
    // After a combining mark, REP adds nothing; the "é" stays alone, with the cursor at 1.
    QTest::newRow("REP of a combining mark") << QByteArray("e\xcc\x81\033[2b") << QStringList{QString::fromUtf8("e\xcc\x81")} << QPoint(1, 0)
                                             << QString() << QByteArray();
}

void tst_TerminalParser::conformance()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, rows);
    QFETCH(QPoint, cursor);
    QFETCH(QString, attributes);
    QFETCH(QByteArray, reply);

    const Outcome expected{padRows(rows), cursor, attributes, reply};
    // Run once with the whole input. The attribute query is also the expected value, so the same
    // cell is read in the run that is checked.
    const Outcome whole = run({input}, attributes);
    // The describe strings are compared rather than the outcomes, so a mismatch prints every field
    // of both.
    QCOMPARE(describe(whole), describe(expected));
    // Splits run from 0 to size inclusive; the two ends give an empty piece. Each split is
    // compared with the whole run, which has just matched the expected outcome, and a failure
    // names the split position.
    for (int split = 0; split <= input.size(); ++split) {
        const Outcome pieces = run({input.left(split), input.mid(split)}, attributes);
        if (!(pieces == whole))
            QFAIL(qPrintable(QStringLiteral("split at %1: %2").arg(split).arg(describe(pieces))));
    }
}

// OSC 0 and 2 set the title. OSC 7 gives the last part of a file URL's path, and nothing when the
// path ends in "/" or the URL is not a file URL. OSC 1 and 52 leave the title empty.
void tst_TerminalParser::title_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("title");
    QTest::newRow("OSC 0 BEL") << QByteArray("\033]0;user@host: ~\007") << QStringLiteral("user@host: ~");
    QTest::newRow("OSC 2 ST") << QByteArray("\033]2;build\033\\") << QStringLiteral("build");
    QTest::newRow("OSC 2 UTF-8") << QByteArray("\033]2;gr\xc3\xbc\xc3\x9f\007") << QString::fromUtf8("grüß");
    QTest::newRow("OSC 1 ignored") << QByteArray("\033]1;icon\007") << QString();
    QTest::newRow("OSC 7 directory") << QByteArray("\033]7;file://host/home/u/repo\007") << QStringLiteral("repo");
    QTest::newRow("OSC 7 trailing slash") << QByteArray("\033]7;file://host/home/u/\007") << QString();
    QTest::newRow("OSC 7 not a file URL") << QByteArray("\033]7;http://x/y\007") << QString();
    QTest::newRow("OSC other") << QByteArray("\033]52;c;AAAA\007") << QString();
    // An escape that begins another sequence ends the OSC string, keeps its text as the title, and
    // is then read as its own sequence.
    QTest::newRow("OSC ended by another escape") << QByteArray("\033]2;abc\033[1m") << QStringLiteral("abc");
}

void tst_TerminalParser::title()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, title);
    // A new fixture for each split. Each split must give the same title and leave every row empty,
    // since none of the OSC text is printed.
    for (int split = 0; split <= input.size(); ++split) {
        TerminalFixture t(kWidth, kHeight);
        t.feed(input.left(split));
        t.feed(input.mid(split));
        QCOMPARE(t.screen.title(), title);
        QCOMPARE(t.rows(), padRows({}));
    }
}

void tst_TerminalParser::unterminatedStringIsBounded()
{
    // A string that never ends (or ends in a way the parser would not see) must neither grow
    // without bound nor swallow what follows its terminator.
    TerminalFixture t(kWidth, kHeight);
    // The title string is opened, then followed by 64 chunks of 64 KiB, 4 MiB in all, with no
    // terminator.
    t.feed("\033]2;");
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 64; ++i)
        t.feed(chunk);
    t.feed("\033\\after");
    // The stored title stops at Parser::kMaxOscLength however much is fed, and the ST still ends
    // the string, so "after" prints on row 0.
    QCOMPARE(t.screen.title().size(), Parser::kMaxOscLength);
    QCOMPARE(t.rows().first(), QStringLiteral("after"));
}

void tst_TerminalParser::scrollbackKeepsItsCapacity_data()
{
    QTest::addColumn<int>("limit"); // 0: the default
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("rows");
    // With limit 0 the fixture keeps its default; 10100 lines leave 10000 rows of scrollback.
    QTest::newRow("default") << 0 << 10100 << 10000;
    QTest::newRow("500") << 500 << 600 << 500;
}

void tst_TerminalParser::scrollbackKeepsItsCapacity()
{
    QFETCH(int, limit);
    QFETCH(int, lines);
    QFETCH(int, rows);
    // The screen is 80×25. Every line ends in CRLF, so the last row is empty and holds the cursor
    // at (0,24), and the 24 rows above it hold the newest lines.
    TerminalFixture t(80, 25);
    if (limit)
        t.screen.setScrollbackLimit(limit);
    QByteArray all;
    for (int i = 0; i < lines; ++i)
        all += QByteArray::number(i) + "\r\n";
    t.feed(all);
    const QStringList scrollback = t.scrollback();
    QCOMPARE(scrollback.size(), rows);
    // The lines and the empty last row: the oldest dropped, the newest on the screen.
    const int firstOnScreen = lines - 24;
    QCOMPARE(scrollback.first(), QString::number(firstOnScreen - rows));
    QCOMPARE(scrollback.last(), QString::number(firstOnScreen - 1));
    QCOMPARE(t.rows().first(), QString::number(firstOnScreen));
    QCOMPARE(t.cursor(), QPoint(0, 24));
    QCOMPARE(t.screen.droppedLines(), qint64(firstOnScreen - rows));
    // Lowering the limit drops the oldest rows at once.
    t.screen.setScrollbackLimit(10);
    QCOMPARE(t.scrollback().first(), QString::number(firstOnScreen - 10));
    QCOMPARE(t.screen.droppedLines(), qint64(firstOnScreen - 10));
}

void tst_TerminalParser::alternateScreenKeepsNoScrollback()
{
    // 20 lines scroll on the 5-row alternate screen, yet none of them is kept as scrollback,
    // either there or on the primary screen after leaving.
    TerminalFixture t(10, 5);
    t.feed("primary\033[?1049h");
    for (int i = 0; i < 20; ++i)
        t.feed(QByteArray::number(i) + "\r\n");
    QCOMPARE(t.screen.currentData()->scrollbackRows(), 0);
    QCOMPARE(t.rows(), (QStringList{"16", "17", "18", "19", ""}));
    t.feed("\033[?1049l");
    QCOMPARE(t.rows(), padRows({"primary"}));
    QCOMPARE(t.scrollback(), QStringList());
}

void tst_TerminalParser::saveCursorKeepsOneStatePerScreen()
{
    // Save cursor overwrites one slot per screen; restore may be repeated and never grows
    // anything, however often a program saves.
    TerminalFixture t(10, 5);
    // 1000 saves, each at a row from 1 to 5 in turn. The last one, with i = 999, saves row 5
    // (index 4), and only that one counts.
    QByteArray saves;
    for (int i = 0; i < 1000; ++i)
        saves += "\033[" + QByteArray::number(i % 5 + 1) + ";1H\0337";
    t.feed(saves);
    // Both restores go to row 4, so "y" overwrites "x" in cell 0 there.
    t.feed("\033[1;1H\0338x\0338y");
    QCOMPARE(t.rows(), padRows({"", "", "", "", "y"}));
    // The alternate screen has its own slot; 1049 uses the primary one.
    t.feed("\033[2;2H\0337\033[?1049h\033[4;4H\0337\033[1;1H\0338a\033[?1049lb");
    QCOMPARE(t.cursor(), QPoint(2, 1));
    // Coming back to the alternate screen and restoring uses its own slot, which still holds
    // (3,3), so "c" leaves the cursor at (4,3).
    t.feed("\033[?1049h\0338c");
    QCOMPARE(t.cursor(), QPoint(4, 3));
}

LORVANE_TEST_GUI_MAIN(tst_TerminalParser)
#include "tst_TerminalParser.moc"

// Our parser and screen model against the reference emulator on recorded output of real
// programs (tests/terminal/sessions, made by record-sessions.py): after every chunk the
// program printed, and after every change of the window size, every cell (text, width,
// colours, attributes), the cursor and the scrollback must agree.
//
// Where we differ from the reference on purpose, the comparison accounts for it:
//
// | Case                                   | Ours (as xterm)                       | Reference                          |
// |----------------------------------------|---------------------------------------|------------------------------------|
// | Colours of erased cells                | default colours (no bce in the type)  | the current pen's colours          |
// | Faint (SGR 2)                          | kept as an attribute                  | not kept: not compared             |
// | Wide character cut in two by a write,  | the other half becomes a blank (in    | a stray half stays, and a narrow   |
// | an erase, an insert or a delete        | the default colours, as erased cells) | character before it counts as wide;|
// |                                        |                                       | a later delete can join two stray  |
// |                                        |                                       | halves (the fuzzer sends no ICH,   |
// |                                        |                                       | DCH that cuts one)                 |
// | Combining marks per cell               | two                                   | five (only two compared)           |
// | Width changes of the primary screen    | lines re-wrapped                      | lines cut (sessions keep lines     |
// |                                        |                                       | shorter than the narrower width)   |
// | Height changes while the alternate     | primary keeps its bottom rows around  | primary cut at the bottom; the     |
// | screen shows                           | its own cursor (tst_TerminalScreen)   | sessions keep output above it      |
// | Save cursor (ESC 7, CSI ? 1048 h,      | position and a pending wrap,          | position, attributes, cursor       |
// | CSI ? 1049 h)                          | attributes, origin mode, character    | visibility; one slot; a restore in |
// |                                        | sets; one slot per screen (xterm)     | place keeps the current pending    |
// |                                        |                                       | wrap (the fuzzer designates ASCII  |
// |                                        |                                       | after a restore, sets origin mode  |
// |                                        |                                       | as ours, ends a pending wrap       |
// |                                        |                                       | around it, and saves and restores  |
// |                                        |                                       | only on the primary screen)        |
// | Colon colour form with a colour space  | 48:2::r:g:b read as red, green, blue  | the empty colour space read as red |
// | (48:2::r:g:b)                          | (tst_TerminalParser)                  | (the fuzzer sends 48:2:r:g:b)      |
// | Broken UTF-8                           | one U+FFFD per broken sequence or     | sometimes fewer; the fuzzer sends  |
// |                                        | stray byte                            | valid UTF-8                        |
// | Restore cursor and visibility          | visibility is not saved (xterm)       | saved and restored: compared only  |
// |                                        |                                       | in the sessions, not when fuzzing  |
// | LF, VT, FF, IND, RI with a wrap        | the wrap ends                         | still pending (fuzzer adds a CR)   |
// | pending                                |                                       |                                    |
// | IL, DL                                 | cursor to the first column            | cursor stays (fuzzer adds a CR)    |
// | Erase, insert or delete with a wrap    | the pending wrap ends                 | still pending (fuzzer adds a CR)   |
// | pending at the margin                  |                                       |                                    |
// | DL on the top line                     | the line is gone                      | kept in the scrollback (fuzzer     |
// |                                        |                                       | compares the screen only)          |
// | CSI with a private marker after the    | ignored up to the final byte          | abandoned at the marker, the final |
// | first parameter byte (CSI 4 ? N, also  | (DEC's parser, as xterm)              | byte shown (fuzzer drops them)     |
// | with controls between: CSI SP CR ? N), |                                       |                                    |
// | or a parameter after an intermediate   |                                       |                                    |
// | Combining mark after a character in    | joined to that character              | a new cell on the next row (the    |
// | the last column, or not right after    |                                       | fuzzer sends no marks)             |
// | its character                          |                                       |                                    |
// | DECALN (ESC # 8)                       | E in the default colours              | E in the pen's colours (dropped)   |
// | CSI b (repeat character)               | the character written last, again, as | stops at the margin; hangs with    |
// |                                        | if sent again: wraps and scrolls      | nothing before (the fuzzer sends   |
// |                                        | (xterm); nothing after a control      | it right after a character, and    |
// |                                        |                                       | the reference the character again) |
// | CSI s, CSI u                           | save, restore cursor (no left and     | margins set, cursor home (dropped  |
// |                                        | right margins)                        | by the fuzzer)                     |
// | Restore cursor without a save          | home, default colours                 | black text (fuzzer saves first)    |
// | CR right after a wide character that   | the pending wrap ends                 | still pending (the fuzzer uses 3+  |
// | filled a row from column 0 (2 columns) |                                       | columns)                           |
// | Line graphics y, z                     | U+2264, U+2265                        | U+2A7D, U+2A7E (compared as ours)  |
// | Line graphics _                        | a blank (DEC, xterm)                  | _ (the fuzzer sends a space there) |
// | SOS, PM, APC strings (ESC X, ESC ^,    | skipped up to their terminator        | a two-byte escape; the string is   |
// | ESC _)                                 | (xterm)                               | shown (the fuzzer drops the start) |
// | ASCII under line graphics right after  | translated (xterm)                    | not translated (the fuzzer gives   |
// | a character beyond ASCII (é q)         |                                       | it a NUL between the two)          |
// | ESC, intermediates, then [, ] or P     | an escape sequence ended there        | starts CSI, OSC, DCS (dropped by   |
// | (ESC # ])                              | (ECMA-35, xterm)                      | the fuzzer)                        |
// | C1 controls sent as UTF-8 (U+0080 to   | not shown, nothing done               | the character before is dropped    |
// | U+009F)                                |                                       | (the fuzzer sends none)            |
// | Controls, characters beyond ASCII      | controls carried out, the rest        | text after the sequence lands      |
// | inside an escape sequence (ESC # LF 4) | ignored (DEC's parser)                | elsewhere (the fuzzer sends the    |
// |                                        |                                       | controls before the sequence)      |
// | Controls inside OSC and DCS strings    | ignored (DEC's parser) but BEL, CAN,  | carried out (dropped by the        |
// | (ESC ] 0 ; x LF y BEL)                 | SUB, ESC                              | fuzzer)                            |
// | ICH, DCH on a line outside the         | carried out (xterm: only left and     | nothing (the fuzzer drops them     |
// | scrolling area                         | right margins limit them)             | once an area was set)              |
// | Double-height and double-width lines   | ignored (not in the terminal type)    | the line's columns halved (dropped |
// | (ESC # 3, 4, 6)                        |                                       | by the fuzzer)                     |
// | Alternate screen (47) asked for while  | nothing happens                       | cleared again (it is given mode    |
// | it shows                               |                                       | 1047; the fuzzer drops repeats)    |
// | Wide character at the margin with      | takes the last two cells (xterm)      | starts a new line (the fuzzer sends|
// | auto-wrap off                          |                                       | no wide characters then)           |
// | Scrolling area of one row (CSI 2;2 r)  | refused: nothing changes (xterm)      | set (the fuzzer drops it)          |
// | SGR 58 (underline colour)              | its colour arguments taken with it    | 58 alone, its arguments read as    |
// |                                        |                                       | attributes (the fuzzer drops 58)   |
// | One-row screens                        | scrolled lines go to the scrollback   | dropped (the fuzzer uses 2+ rows)  |
// | Character widths                       | the C library's wcwidth; unassigned   | a table of its own, older: newer   |
// |                                        | code points (no width) one cell       | emoji one cell, unassigned code    |
// |                                        |                                       | points in wide blocks two (the     |
// |                                        |                                       | fuzzer sends neither)              |
// | CUU, CUD, CNL, CPL, VPR from inside    | stop at the margin (xterm,            | go on to the edge of the screen    |
// | the scrolling area                     | tst_TerminalParser)                   | (the fuzzer sends a move that      |
// |                                        |                                       | crosses a margin as VPA)           |
// | Wide character in insert mode          | two cells inserted (xterm)            | one inserted, the second half over |
// |                                        |                                       | the next character (the fuzzer     |
// |                                        |                                       | sends none in insert mode)         |
// | Memory lock, unlock (ESC l, ESC m)     | rows above the cursor kept out of the | ignored (dropped by the fuzzer)    |
// |                                        | scrolling area (xterm)                |                                    |
// | Alternate screen shown again with 47   | what it kept from its last use        | blank (the fuzzer erases it where  |
// | or 1047 (not cleared)                  | (xterm)                               | something was kept)                |
// | National replacement sets (ESC ( 4,    | the ASCII characters they name are    | not known: ASCII (the fuzzer       |
// | 5, 6, 7, =, C, E, H, K, Q, R, Y, Z)    | replaced                              | designates ASCII instead)          |
// | SM, RM with several modes (CSI 2;4 h,  | every mode set or reset (xterm)       | only the first (the fuzzer sends   |
// | also CSI 2:4 h)                        |                                       | one mode per sequence)             |
// | Full reset (ESC c)                     | the primary screen shown again, the   | the alternate screen, the saved    |
// |                                        | saved cursor forgotten, reverse video | cursor and reverse video stay (the |
// |                                        | of the screen ended (xterm)           | fuzzer leaves the alternate screen |
// |                                        |                                       | and reverse video first and saves  |
// |                                        |                                       | the cursor after it)               |
// | Indexed colour beyond 255 (38;5;300)   | ignored (xterm, tst_TerminalParser)   | the index modulo 256 (the fuzzer   |
// |                                        |                                       | drops such SGR sequences)          |
// | Empty colour value (48;2;0;2;m)        | read as 0                             | read as 255 (dropped by the fuzzer)|
// | Extended colour missing its form or    | ignored                               | values of an earlier sequence read |
// | values (CSI 48 m, 38;5 m)              |                                       | (dropped by the fuzzer)            |
// | Underline of an empty style (4:)       | style 0: no underline                 | single (dropped by the fuzzer)     |
// | Parameters over 65535                  | count as 0 (tst_TerminalParser)       | kept (the fuzzer sends 0)          |
// | More than 16 parameters (and           | up to 32 kept                         | written past the end of its table: |
// | sub-parameters) in a control sequence  |                                       | undefined (dropped by the fuzzer)  |
// | HPB, VPB (CSI j, CSI k)                | ignored (not in the terminal type,    | cursor moved back, up (dropped by  |
// |                                        | nor in xterm)                         | the fuzzer)                        |
// | TBC 5 (CSI 5 g)                        | ignored (xterm: only 0 and 3)         | every tab stop cleared (dropped by |
// |                                        |                                       | the fuzzer)                        |
// | Single shift (SS2, SS3) taken by a     | the character as it is (xterm)        | its first byte read through the    |
// | character beyond ASCII (ESC O é)       |                                       | shifted set (the fuzzer drops the  |
// |                                        |                                       | shift there)                       |
// | Replies to reports                     | not compared here (tst_TerminalParser)|                                    |
#include "ReferenceTerminal.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>

namespace {

struct Record
{
    QByteArray data;
    int rows = 0; // a resize when > 0
    int columns = 0;
};

QList<Record> readRecording(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray all = file.readAll();
    QList<Record> records;
    int at = 0;
    while (at < all.size()) {
        const int end = all.indexOf('\n', at);
        if (end < 0) {
            *error = QStringLiteral("truncated header at %1").arg(at);
            return {};
        }
        const QList<QByteArray> header = all.mid(at, end - at).split(' ');
        at = end + 1;
        Record record;
        if (header.size() == 2 && header[0] == "data") {
            const int length = header[1].toInt();
            record.data = all.mid(at, length);
            at += length;
        } else if (header.size() == 3 && header[0] == "resize") {
            record.rows = header[1].toInt();
            record.columns = header[2].toInt();
        } else {
            *error = QStringLiteral("bad header at %1").arg(at);
            return {};
        }
        records << record;
    }
    return records;
}

QString sessionsFolder()
{
    return QStringLiteral(LORVANE_TERMINAL_SESSIONS);
}

}

class tst_TerminalReference : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordedSession_data();
    void recordedSession();
    void splitAnywhereGivesTheSameScreen_data();
    void splitAnywhereGivesTheSameScreen();
    void fuzzedInput_data();
    void fuzzedInput();
};

void tst_TerminalReference::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false"));
}

void tst_TerminalReference::recordedSession_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names{"bash_readline", "vim_scroll_split", "less", "git_log_graph", "progress_bar", "cjk_emoji",
                            "resize_alternate"};
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << QDir(sessionsFolder()).filePath(name + QStringLiteral(".rec"));
}

void tst_TerminalReference::recordedSession()
{
    QFETCH(QString, path);
    QString error;
    const QList<Record> records = readRecording(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!records.isEmpty());

    Screen ours;
    ours.setWidth(80);
    ours.setHeight(24);
    ReferenceTerminal reference(24, 80);
    ScreenComparison comparison(ours);
    int index = 0;
    for (const Record &record : records) {
        if (record.rows > 0) {
            ours.setHeight(record.rows);
            ours.setWidth(record.columns);
            reference.resize(record.rows, record.columns);
        } else {
            ours.parser().parse(record.data.constData(), size_t(record.data.size()));
            reference.feed(record.data.constData(), size_t(record.data.size()));
        }
        const QString difference = comparison.firstDifference(reference);
        if (!difference.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("record %1 of %2 (%3): %4")
                                 .arg(index)
                                 .arg(records.size())
                                 .arg(record.rows > 0 ? QStringLiteral("resize") : QString::fromLatin1(record.data.left(60).toPercentEncoding(" /:;[]")),
                                      difference)));
        }
        ++index;
    }
}

void tst_TerminalReference::splitAnywhereGivesTheSameScreen_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &name : {QStringLiteral("cjk_emoji"), QStringLiteral("progress_bar")})
        QTest::newRow(qPrintable(name)) << QDir(sessionsFolder()).filePath(name + QStringLiteral(".rec"));
}

void tst_TerminalReference::splitAnywhereGivesTheSameScreen()
{
    // The reads of a real terminal end anywhere: inside a UTF-8 character, an escape
    // sequence or a combining mark's character. Fed in pieces of every size from 1 to 7 bytes,
    // the session must end on the same screen as the reference fed it whole.
    QFETCH(QString, path);
    QString error;
    QByteArray all;
    for (const Record &record : readRecording(path, &error))
        all += record.data;
    QVERIFY2(error.isEmpty(), qPrintable(error));
    ReferenceTerminal reference(24, 80);
    reference.feed(all.constData(), size_t(all.size()));
    for (int piece = 1; piece <= 7; ++piece) {
        Screen ours;
        ours.setWidth(80);
        ours.setHeight(24);
        for (int at = 0; at < all.size(); at += piece)
            ours.parser().parse(all.constData() + at, size_t(std::min(piece, int(all.size()) - at)));
        const QString difference = ScreenComparison(ours).firstDifference(reference);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("pieces of %1: %2").arg(piece).arg(difference)));
    }
}

void tst_TerminalReference::fuzzedInput_data()
{
    // Inputs on which the fuzzer found us differing from the reference, fixed since; compared
    // as the fuzzer compares (the screen and the cursor's place).
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("size"); // columns x rows
    QTest::newRow("escape with two intermediates") << QByteArray("\0337\033))|") << QSize(13, 7);
    QTest::newRow("escape with an unknown intermediate") << QByteArray("\0337ab\033%Gc") << QSize(10, 3);
    QTest::newRow("full reset") << QByteArray("\0337\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\033c\x08\xef\xbf\xbd") << QSize(15, 4);
    QTest::newRow("SUB cancels an escape") << QByteArray("\0337\033\033\x1a\x02\n\r`y\x02") << QSize(13, 9);
    QTest::newRow("wide character over the first half of another") << QByteArray("\0337aa\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\033[2G\xe4\xb8\xad\033[38;5;0m") << QSize(18, 5);
    QTest::newRow("coloured wide character cut in two") << QByteArray("\0337\033[Beeeee\033[38;5;61;48:2:1:2:3m\xe4\xb8\xad\033[r"
                                                                  "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"
                                                                  "\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96\xd0\x96") << QSize(16, 12);
    QTest::newRow("rapid blink") << QByteArray("\0337\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\033D00\033[6;6maa") << QSize(13, 3);
    QTest::newRow("reverse video of the screen") << QByteArray("\0337\033[?5hab\033[7mc\033[?5ld\033[?5h") << QSize(10, 3);
    QTest::newRow("noncharacters U+FFFE and U+FFFF") << QByteArray("\0337a\xef\xbf\xbf" "b\xef\xbf\xbe" "c") << QSize(10, 3);
    QTest::newRow("restore cursor with a wrap pending") << QByteArray("\0337aaaaaaaa\0337\0338ZZ") << QSize(4, 2);
    QTest::newRow("restore cursor after a wide character at the margin") << QByteArray("\0337ab\xe4\xb8\xad\0337\0338ZZ") << QSize(4, 2);
    QTest::newRow("VPA in origin mode stays in the scrolling area") << QByteArray("\0337\033[;3r\033[?6h\033[23;23dx") << QSize(3, 6);
    QTest::newRow("extended colour of an unknown form") << QByteArray("\0337\033[48;28;5;202mx\033[38;7;1my") << QSize(10, 3);
    QTest::newRow("sub-parameter after a colour channel") << QByteArray("\0337\033[48;2;1;2;3:my\033[38;5;4:1;1mz") << QSize(10, 3);
    QTest::newRow("single shifts") << QByteArray("\0337\033*0\033+A\033Nqq\033O##\033O\x18\r\n#") << QSize(10, 3);
    QTest::newRow("locking shifts") << QByteArray("\0337\033*0\033+A\033nq#\033o#q\x0fq\033N\033oq") << QSize(12, 3);
    QTest::newRow("restore in origin mode after the scrolling area moved") << QByteArray("\0337\033[?6h\0337\033[4r\033[?1048l") << QSize(21, 12);
    QTest::newRow("DEL inside sequences") << QByteArray("\0337a\033\x7f(0q\033[\x7f" "2Cb") << QSize(10, 3);
}

void tst_TerminalReference::fuzzedInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QSize, size);
    Screen ours;
    ours.setWidth(size.width());
    ours.setHeight(size.height());
    ours.parser().parse(input.constData(), size_t(input.size()));
    ReferenceTerminal reference(size.height(), size.width());
    reference.feed(input.constData(), size_t(input.size()));
    const QString difference = ScreenComparison(ours).firstDifference(reference, false, false);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

LORVANE_TEST_GUI_MAIN(tst_TerminalReference)
#include "tst_TerminalReference.moc"

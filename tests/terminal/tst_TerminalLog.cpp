// The program's command log in a terminal: where its lines land on the screen, what happens
// to the line the cursor is on, and that nothing of it is sent to the program.
#include "TerminalFixture.h"
#include "tests/support/TestEnvironment.h"

#include "terminal/Selection.h"
#include "terminal/TerminalLog.h"

#include <QLoggingCategory>
#include <QtTest>

// Qt Test class whose private slots the test runner calls, initTestCase once before the rest, and
// placement once for each row that placement_data adds.
class tst_TerminalLog : public QObject
{
    Q_OBJECT

private slots:
    // Turns off every logging category whose name matches "term.*", once before any test, so the
    // terminal code's logging stays out of the test output.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("term.*=false")); }
    void placement_data();
    void placement();
    void wrappedLogLineIsOneLogicalLine();
};

// Each row is one scene: a screen width, what the program printed, the log writes, what the
// program printed afterwards, and the expected four rows, scrollback and cursor as (column, row).
// For example, in the first row "$ " leaves the cursor at (2,0); the two log lines take rows 0 and
// 1, so the prompt is pushed to row 2 and the cursor to (2,2).
void tst_TerminalLog::placement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("before");    // what the program printed
    QTest::addColumn<QStringList>("log");      // log texts, one write each; "|" ends with a flush
    QTest::addColumn<QByteArray>("after");     // printed by the program after the log
    QTest::addColumn<QStringList>("rows");     // the visible rows (4 of them), trailing spaces cut
    QTest::addColumn<QStringList>("scrollback");
    QTest::addColumn<QPoint>("cursor");

    const QStringList none;
    QTest::newRow("fresh screen: the prompt moves down")
        << 20 << QByteArray("$ ") << QStringList{"git fetch\n", "done\n"} << QByteArray()
        << QStringList{"git fetch", "done", "$", ""} << none << QPoint(2, 2);
    // The log line goes in above the unfinished "$ echo hal" line, and the program's next byte "f"
    // still lands right after "hal", giving "$ echo half".
    QTest::newRow("half-typed command stays whole and editable")
        << 20 << QByteArray("$ echo hal") << QStringList{"git status\n"} << QByteArray("f\r\nhalf\r\n$ ")
        << QStringList{"git status", "$ echo half", "half", "$"} << none << QPoint(2, 3);
    QTest::newRow("full screen: the rows above go into the scrollback")
        << 20 << QByteArray("1\r\n2\r\n3\r\n$ ") << QStringList{"log\n"} << QByteArray()
        << QStringList{"2", "3", "log", "$"} << QStringList{"1"} << QPoint(2, 3);
    // At width 10, "$ 12345678abc" takes two rows: "$ 12345678" and "abc". Both rows move down by
    // one together, so the cursor is still after "abc", now at (3,3).
    QTest::newRow("wrapped command line moves as one")
        << 10 << QByteArray("a\r\nb\r\n$ 12345678abc") << QStringList{"L\n"} << QByteArray()
        << QStringList{"b", "L", "$ 12345678", "abc"} << QStringList{"a"} << QPoint(3, 3);
    QTest::newRow("long log line wraps")
        << 10 << QByteArray("$ ") << QStringList{"0123456789ABC\n"} << QByteArray()
        << QStringList{"0123456789", "ABC", "$", ""} << none << QPoint(2, 2);
    QTest::newRow("progress counters show their last state, tabs expand")
        << 20 << QByteArray("$ ") << QStringList{"Receiving 10%\rReceiving 100%\r\n", "a\tb\n"} << QByteArray()
        << QStringList{"Receiving 100%", "a       b", "$", ""} << none << QPoint(2, 2);
    // "one" shows once the "|" flush comes. "two" is begun but never flushed or ended, so only
    // "one" takes a row, and the prompt moves down by a single row.
    QTest::newRow("a started line shows on flush, a new line first flushes it")
        << 20 << QByteArray("$ ") << QStringList{"one", "|", "two"} << QByteArray()
        << QStringList{"one", "$", "", ""} << none << QPoint(2, 1);
    // With the cursor homed onto "x", no row lies above it to give up, so nothing reaches the
    // scrollback. The rows from "x" down are pushed one row lower, and "w" on the last row ends up
    // neither visible nor in the scrollback.
    QTest::newRow("cursor on the top row of a full screen")
        << 20 << QByteArray("x\r\ny\r\nz\r\nw\033[H") << QStringList{"L\n"} << QByteArray()
        << QStringList{"L", "x", "y", "z"} << none << QPoint(0, 1);
    // "top" sits above a scrolling area set to rows 2–4, and the prompt is on the area's bottom
    // row. The log line pushes "top" into the scrollback, and the area is still in force
    // afterwards.
    QTest::newRow("scrolling area: rows above the cursor give way, the area stays")
        << 20 << QByteArray("top\r\n\033[2;4r\033[4;1H$ ") << QStringList{"L\n"} << QByteArray()
        << QStringList{"", "", "L", "$"} << QStringList{"top"} << QPoint(2, 3);
    // The log is written while vim's alternate screen is up. Once the program leaves it, "L"
    // appears on the primary screen above the new prompt, and "$ vim" has gone into the
    // scrollback.
    QTest::newRow("alternate screen: shown on the primary screen once the program ends")
        << 20 << QByteArray("$ vim\r\n\033[?1049h\033[Hvim text") << QStringList{"L\n"} << QByteArray("\033[?1049l$ ")
        << QStringList{"L", "$", "", ""} << QStringList{"$ vim"} << QPoint(2, 1);
}

void tst_TerminalLog::placement()
{
    QFETCH(int, width);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, log);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, scrollback);
    QFETCH(QPoint, cursor);

    // The height of 4 matches the four visible rows that every data row lists.
    TerminalFixture t(width, 4);
    TerminalLog writer(&t.screen);
    t.feed(before);
    // Keeps what the terminal had already sent to the program, so the check after the log loop can
    // show that writing the log sent nothing more.
    const QByteArray sentBefore = t.sent;
    for (const QString &text : log) {
        // A "|" entry is not text; it stands for a flush, so a test row can show what a flush
        // makes visible before more text is written.
        if (text == QLatin1String("|"))
            writer.flush();
        else
            writer.write(text, true);
    }
    QCOMPARE(t.sent, sentBefore);
    // Fed only after the log writes, so the expected rows show whether the program's own output
    // still carries on from where its cursor was left.
    t.feed(after);
    QStringList shown = t.rows();
    // The fixture's rows may carry trailing blanks; they are cut here because the expected rows
    // are written without them.
    for (QString &row : shown) {
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
    }
    QCOMPARE(shown, rows);
    QCOMPARE(t.scrollback(), scrollback);
    QCOMPARE(t.cursor(), cursor);
}

void tst_TerminalLog::wrappedLogLineIsOneLogicalLine()
{
    // A wrapped log line is one logical line: selecting it gives it back in one piece, and
    // re-wrapping to a wider screen joins it.
    TerminalFixture t(10, 4);
    // At width 10, the 13 characters take row 0 ("0123456789") and row 1 ("ABC"), and the prompt
    // moves to row 2.
    TerminalLog writer(&t.screen);
    t.feed("$ ");
    writer.write(QStringLiteral("0123456789ABC\n"));
    t.screen.selection()->setRange(0, 0, 3, 1);
    // The selected text has no line break between "0123456789" and "ABC", which shows that the two
    // rows are one logical line and not two lines.
    QCOMPARE(t.screen.selection()->text(), QStringLiteral("0123456789ABC"));
    // When the screen is widened to 20 columns, the 13 characters fit on row 0, so the prompt
    // moves back up to row 1 and the cursor to (2,1).
    t.screen.setWidth(20);
    QCOMPARE(t.rows().first().trimmed(), QStringLiteral("0123456789ABC"));
    QCOMPARE(t.rows().at(1).trimmed(), QStringLiteral("$"));
    QCOMPARE(t.cursor(), QPoint(2, 1));
}

LORVANE_TEST_GUI_MAIN(tst_TerminalLog)
#include "tst_TerminalLog.moc"

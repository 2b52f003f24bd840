// The screen model around the parser: keyboard encoding, pasting, selection text, resizing
// with re-wrapping, and the display items a dispatch hands out.
#include "TerminalFixture.h"
#include "tests/support/TestEnvironment.h"

#include "terminal/Selection.h"
#include "terminal/Text.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <set>

class tst_TerminalScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyEncoding_data();
    void keyEncoding();
    void pasteIsBracketedWhenAsked_data();
    void pasteIsBracketedWhenAsked();
    void doubleClickSelectsWord_data();
    void doubleClickSelectsWord();
    void selectionText_data();
    void selectionText();
    void selectionFollowsScrollback();
    void selectionIsDisabledByChange();
    void widthChangeRewraps();
    void restoredWrap_data();
    void restoredWrap();
    void heightChange_data();
    void heightChange();
    void sizeNeverBelowOne();
    void mouseEncoding_data();
    void mouseEncoding();
    void mouseModesFollowTheProgram();
    void wheel_data();
    void wheel();
    void resizeDuringAlternateScreenKeepsPrimary_data();
    void resizeDuringAlternateScreenKeepsPrimary();
    void droppedLinesAreAnnounced();
    void dispatchHandsOutItemsPerRun();
    void longLineWithoutNewlineKeepsItemsBounded();
    void scrollbackPagesGetItemsWhenShown();
    void itemsShowEveryChangedRow_data();
    void itemsShowEveryChangedRow();
    void scrolledBackPagesFollowBulkOutput();
    void textRunsEndAtAnyByte_data();
    void textRunsEndAtAnyByte();
    void bellFlashesOnce();
};

void tst_TerminalScreen::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false"));
}

void tst_TerminalScreen::keyEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("applicationCursorKeys");
    QTest::addColumn<QByteArray>("bytes");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("up") << QString() << int(Qt::Key_Up) << none << false << QByteArray("\033[A");
    QTest::newRow("left") << QString() << int(Qt::Key_Left) << none << false << QByteArray("\033[D");
    QTest::newRow("up, application keys") << QString() << int(Qt::Key_Up) << none << true << QByteArray("\033OA");
    QTest::newRow("right, application keys") << QString() << int(Qt::Key_Right) << none << true << QByteArray("\033OC");
    QTest::newRow("ctrl+up") << QString() << int(Qt::Key_Up) << ctrl << false << QByteArray("\033[1;5A");
    QTest::newRow("shift+down") << QString() << int(Qt::Key_Down) << int(Qt::ShiftModifier) << true << QByteArray("\033[1;2B");
    QTest::newRow("home") << QString() << int(Qt::Key_Home) << none << false << QByteArray("\033[1~");
    QTest::newRow("insert") << QString() << int(Qt::Key_Insert) << none << false << QByteArray("\033[2~");
    QTest::newRow("delete") << QString() << int(Qt::Key_Delete) << none << false << QByteArray("\033[3~");
    QTest::newRow("ctrl+delete") << QString() << int(Qt::Key_Delete) << ctrl << false << QByteArray("\033[3;5~");
    QTest::newRow("end") << QString() << int(Qt::Key_End) << none << false << QByteArray("\033[4~");
    QTest::newRow("page up") << QString() << int(Qt::Key_PageUp) << none << false << QByteArray("\033[5~");
    QTest::newRow("page down") << QString() << int(Qt::Key_PageDown) << none << false << QByteArray("\033[6~");
    QTest::newRow("F1") << QString() << int(Qt::Key_F1) << none << false << QByteArray("\033[11~");
    QTest::newRow("F4") << QString() << int(Qt::Key_F4) << none << true << QByteArray("\033[14~");
    QTest::newRow("F5") << QString() << int(Qt::Key_F5) << none << false << QByteArray("\033[15~");
    QTest::newRow("F6") << QString() << int(Qt::Key_F6) << none << false << QByteArray("\033[17~");
    QTest::newRow("F10") << QString() << int(Qt::Key_F10) << none << false << QByteArray("\033[21~");
    QTest::newRow("F11") << QString() << int(Qt::Key_F11) << none << false << QByteArray("\033[23~");
    QTest::newRow("F12") << QString() << int(Qt::Key_F12) << none << false << QByteArray("\033[24~");
    QTest::newRow("ctrl+c") << QStringLiteral("\x03") << int(Qt::Key_C) << ctrl << false << QByteArray("\x03");
    QTest::newRow("ctrl+d") << QStringLiteral("\x04") << int(Qt::Key_D) << ctrl << false << QByteArray("\x04");
    QTest::newRow("ctrl+a") << QStringLiteral("a") << int(Qt::Key_A) << ctrl << false << QByteArray("\x01");
    QTest::newRow("ctrl+z control text") << QStringLiteral("\x1a") << int(Qt::Key_Z) << ctrl << false << QByteArray("\x1a");
    QTest::newRow("alt+x") << QStringLiteral("x") << int(Qt::Key_X) << int(Qt::AltModifier) << false << QByteArray("\033x");
    QTest::newRow("return") << QStringLiteral("\r") << int(Qt::Key_Return) << none << false << QByteArray("\r");
    QTest::newRow("enter") << QStringLiteral("\r") << int(Qt::Key_Enter) << none << false << QByteArray("\r");
    QTest::newRow("backspace") << QStringLiteral("\b") << int(Qt::Key_Backspace) << none << false << QByteArray("\x7f");
    QTest::newRow("tab") << QStringLiteral("\t") << int(Qt::Key_Tab) << none << false << QByteArray("\t");
    QTest::newRow("space") << QStringLiteral(" ") << int(Qt::Key_Space) << none << false << QByteArray(" ");
    QTest::newRow("escape") << QStringLiteral("\x1b") << int(Qt::Key_Escape) << none << false << QByteArray("\033");
    QTest::newRow("letter") << QStringLiteral("q") << int(Qt::Key_Q) << none << false << QByteArray("q");
    QTest::newRow("non-ASCII") << QString::fromUtf8("é") << int(Qt::Key_Eacute) << none << false << QByteArray("\xc3\xa9");
    QTest::newRow("shift alone") << QString() << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << false << QByteArray();
    QTest::newRow("control alone") << QString() << int(Qt::Key_Control) << ctrl << false << QByteArray();
    QTest::newRow("shift+tab") << QString() << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << QByteArray("\033[Z");
    QTest::newRow("ctrl+space") << QStringLiteral(" ") << int(Qt::Key_Space) << ctrl << false << QByteArray(1, '\0');
    QTest::newRow("F13") << QString() << int(Qt::Key_F13) << none << false << QByteArray("\033[25~");
    QTest::newRow("F20") << QString() << int(Qt::Key_F20) << none << false << QByteArray("\033[34~");
    QTest::newRow("unknown without text") << QString() << int(Qt::Key_unknown) << none << false << QByteArray();
}

void tst_TerminalScreen::keyEncoding()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, applicationCursorKeys);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Screen::encodeKey(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers), applicationCursorKeys), bytes);
}

void tst_TerminalScreen::pasteIsBracketedWhenAsked_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("plain") << QByteArray() << QStringLiteral("ls\nrm x\n") << QByteArray("ls\nrm x\n");
    QTest::newRow("bracketed") << QByteArray("\033[?2004h") << QStringLiteral("ls\n") << QByteArray("\033[200~ls\n\033[201~");
    QTest::newRow("bracket cannot be closed early") << QByteArray("\033[?2004h") << QStringLiteral("a\033[201~b\n")
                                                    << QByteArray("\033[200~ab\n\033[201~");
    QTest::newRow("bracketing switched off") << QByteArray("\033[?2004h\033[?2004l") << QStringLiteral("x") << QByteArray("x");
}

void tst_TerminalScreen::pasteIsBracketedWhenAsked()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    TerminalFixture t(20, 5);
    t.feed(mode);
    t.screen.paste(text);
    QCOMPARE(t.sent, sent);
}

void tst_TerminalScreen::doubleClickSelectsWord_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QPointF>("click");
    QTest::addColumn<QString>("selected");
    QTest::newRow("inside brackets") << QByteArray("git (status)") << QPointF(7, 0) << QStringLiteral("status");
    QTest::newRow("first word") << QByteArray("git (status)") << QPointF(1.2, 0) << QStringLiteral("git");
    QTest::newRow("word across the wrap") << QByteArray("ab abcdefghij xy") << QPointF(1, 1) << QStringLiteral("abcdefghij");
    QTest::newRow("past the text") << QByteArray("abc") << QPointF(8, 0) << QString();
}

void tst_TerminalScreen::doubleClickSelectsWord()
{
    QFETCH(QByteArray, content);
    QFETCH(QPointF, click);
    QFETCH(QString, selected);
    TerminalFixture t(10, 5);
    t.feed(content);
    t.screen.doubleClicked(click.x(), click.y());
    QCOMPARE(t.screen.selection()->text(), selected);
}

void tst_TerminalScreen::selectionText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QRect>("range"); // startX, startY, endX, endY as x, y, width, height
    QTest::addColumn<QString>("selected");
    QTest::newRow("one line") << QByteArray("hi world") << QRect(3, 0, 8, 0) << QStringLiteral("world");
    QTest::newRow("wrapped line and the next") << QByteArray("0123456789abcd\r\nnext") << QRect(2, 0, 2, 2)
                                               << QStringLiteral("23456789abcd\nne");
    QTest::newRow("line wrapped on the bottom row") << QByteArray("1\r\n2\r\n3\r\n4\r\n0123456789abcd") << QRect(2, 4, 2, 5)
                                                   << QStringLiteral("23456789ab");
    QTest::newRow("across lines") << QByteArray("one\r\ntwo\r\nthree") << QRect(1, 0, 3, 2) << QStringLiteral("ne\ntwo\nthr");
    QTest::newRow("end before start") << QByteArray("hello") << QRect(5, 0, 3, 0) << QString();
}

void tst_TerminalScreen::selectionText()
{
    QFETCH(QByteArray, content);
    QFETCH(QRect, range);
    QFETCH(QString, selected);
    TerminalFixture t(10, 5);
    t.feed(content);
    t.screen.selection()->setRange(range.x(), range.y(), range.width(), range.height());
    QCOMPARE(t.screen.selection()->text(), selected);
}

void tst_TerminalScreen::selectionFollowsScrollback()
{
    TerminalFixture t(10, 3);
    for (int i = 0; i < Screen::kScrollbackRows + 3; ++i)
        t.feed(QByteArray::number(i) + "\r\n");
    // The full scrollback drops its oldest line on each new one: the selection moves with it.
    const int line = 100;
    const QString before = t.screen.currentData()->lineText(line);
    t.screen.selection()->setRange(0, line, 10, line);
    QCOMPARE(t.screen.selection()->text(), before);
    t.feed("next\r\n");
    QVERIFY(t.screen.selection()->isEnabled());
    QCOMPARE(t.screen.selection()->startY(), 0); // published only at dispatch
    t.screen.dispatchNow();
    QCOMPARE(t.screen.selection()->startY(), line - 1);
    QCOMPARE(t.screen.selection()->text(), before);
}

void tst_TerminalScreen::selectionIsDisabledByChange()
{
    TerminalFixture t(10, 5);
    t.feed("abc\r\ndef");
    t.screen.selection()->setRange(0, 0, 3, 0);
    QVERIFY(t.screen.selection()->isEnabled());
    t.feed("\r\nxyz"); // below the selection: kept
    QVERIFY(t.screen.selection()->isEnabled());
    t.feed("\033[1;1HX"); // inside it: gone
    QVERIFY(!t.screen.selection()->isEnabled());
}

void tst_TerminalScreen::widthChangeRewraps()
{
    TerminalFixture t(10, 5);
    t.feed("0123456789abcd\r\nshort\r\n> ");
    QCOMPARE(t.rows(), (QStringList{"0123456789", "abcd", "short", "> ", ""}));
    QCOMPARE(t.cursor(), QPoint(2, 3));
    t.screen.setWidth(20);
    QCOMPARE(t.rows(), (QStringList{"0123456789abcd", "short", "> ", "", ""}));
    QCOMPARE(t.cursor(), QPoint(2, 2));
    t.screen.setWidth(4);
    QCOMPARE(t.rows().mid(0, 5), (QStringList{"89ab", "cd", "shor", "t", "> "}));
    QCOMPARE(t.scrollback(), (QStringList{"0123", "4567"}));
    QCOMPARE(t.cursor(), QPoint(2, 4));
    t.feed("\r\n\t\tx");
    QCOMPARE(t.cursor(), QPoint(3, 4)); // a 4-column screen: tabs stop at its margin

    // Widening adds the default stops in the new columns and keeps the old ones.
    TerminalFixture wide(80, 5);
    wide.screen.setWidth(100);
    const std::vector<int> stops = wide.screen.cursor()->tabStops();
    QCOMPARE(std::vector<int>(stops.end() - 3, stops.end()), (std::vector<int>{80, 88, 96}));
    QCOMPARE(int(stops.size()), 13);
}

void tst_TerminalScreen::restoredWrap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("same width: the next character starts a new row") << 4 << QStringList{"abcd", "x", ""};
    QTest::newRow("wider: the margin it waited at is gone") << 6 << QStringList{"abcx", "", ""};
}

void tst_TerminalScreen::restoredWrap()
{
    // Saved with a wrap pending at the margin (ESC 7), moved away, restored (ESC 8).
    QFETCH(int, width);
    QFETCH(QStringList, rows);
    TerminalFixture t(4, 3);
    t.feed("abcd7[3;1H");
    t.screen.setWidth(width);
    t.feed("8x");
    QCOMPARE(t.rows(), rows);
}

void tst_TerminalScreen::heightChange_data()
{
    QTest::addColumn<int>("cursorRow");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("scrollback");
    QTest::addColumn<int>("cursorAfter");
    QTest::newRow("cursor on top: bottom rows go") << 0 << QStringList{"0", "1"} << QStringList() << 0;
    QTest::newRow("cursor at bottom: top rows scroll back") << 4 << QStringList{"3", "4"} << QStringList{"0", "1", "2"} << 1;
}

void tst_TerminalScreen::heightChange()
{
    QFETCH(int, cursorRow);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, scrollback);
    QFETCH(int, cursorAfter);
    TerminalFixture t(10, 5);
    t.feed("0\r\n1\r\n2\r\n3\r\n4");
    t.feed("\033[" + QByteArray::number(cursorRow + 1) + ";1H");
    t.screen.setHeight(2);
    QCOMPARE(t.rows(), rows);
    QCOMPARE(t.scrollback(), scrollback);
    QCOMPARE(t.cursor().y(), cursorAfter);
    // Growing takes the newest scrollback lines back first.
    t.screen.setHeight(5);
    QCOMPARE(t.scrollback(), QStringList());
    QCOMPARE(t.rows().mid(0, 2 + scrollback.size()), scrollback + rows);
}

void tst_TerminalScreen::mouseEncoding_data()
{
    QTest::addColumn<int>("tracking");
    QTest::addColumn<bool>("sgr");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("bytes");
    const int press = Screen::MousePress;
    const int release = Screen::MouseRelease;
    const int move = Screen::MouseMove;
    const int none = Qt::NoModifier;
    QTest::newRow("off") << int(Screen::MouseOff) << false << press << 0 << QPoint(0, 0) << none << QByteArray();
    QTest::newRow("1000 press") << int(Screen::MouseButtons) << false << press << 0 << QPoint(4, 2) << none << QByteArray("\033[M %#");
    QTest::newRow("1000 release is button 3") << int(Screen::MouseButtons) << false << release << 2 << QPoint(0, 0) << none << QByteArray("\033[M#!!");
    QTest::newRow("1000 right with ctrl") << int(Screen::MouseButtons) << false << press << 2 << QPoint(0, 0) << int(Qt::ControlModifier)
                                          << QByteArray("\033[M2!!");
    QTest::newRow("1000 motion not reported") << int(Screen::MouseButtons) << false << move << 0 << QPoint(1, 1) << none << QByteArray();
    QTest::newRow("1000 beyond 223 columns") << int(Screen::MouseButtons) << false << press << 0 << QPoint(223, 0) << none << QByteArray();
    QTest::newRow("1002 drag") << int(Screen::MouseDrag) << false << move << 0 << QPoint(1, 1) << none << QByteArray("\033[M@\"\"");
    QTest::newRow("1002 motion without button") << int(Screen::MouseDrag) << false << move << -1 << QPoint(1, 1) << none << QByteArray();
    QTest::newRow("1003 motion without button") << int(Screen::MouseAnyMotion) << true << move << -1 << QPoint(1, 1) << none
                                                << QByteArray("\033[<35;2;2M");
    QTest::newRow("1006 press") << int(Screen::MouseButtons) << true << press << 1 << QPoint(299, 99) << int(Qt::ShiftModifier)
                                << QByteArray("\033[<5;300;100M");
    QTest::newRow("1006 release keeps the button") << int(Screen::MouseButtons) << true << release << 2 << QPoint(0, 0) << none
                                                   << QByteArray("\033[<2;1;1m");
    QTest::newRow("1006 wheel down") << int(Screen::MouseButtons) << true << press << 65 << QPoint(3, 4) << none << QByteArray("\033[<65;4;5M");
    QTest::newRow("wheel has no release") << int(Screen::MouseButtons) << true << release << 64 << QPoint(3, 4) << none << QByteArray();
    QTest::newRow("X10 press without modifiers") << int(Screen::MouseX10) << false << press << 0 << QPoint(0, 0) << int(Qt::ControlModifier)
                                                 << QByteArray("\033[M !!");
    QTest::newRow("X10 no release") << int(Screen::MouseX10) << false << release << 0 << QPoint(0, 0) << none << QByteArray();
}

void tst_TerminalScreen::mouseEncoding()
{
    QFETCH(int, tracking);
    QFETCH(bool, sgr);
    QFETCH(int, action);
    QFETCH(int, button);
    QFETCH(QPoint, cell);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Screen::encodeMouse(Screen::MouseTracking(tracking), sgr, Screen::MouseAction(action), button, cell.x(), cell.y(),
                                 Qt::KeyboardModifiers(modifiers)),
             bytes);
}

void tst_TerminalScreen::mouseModesFollowTheProgram()
{
    TerminalFixture t(20, 5);
    QSignalSpy changed(&t.screen, &Screen::mouseModeChanged);
    QVERIFY(!t.screen.mouseReporting());
    t.feed("\033[?1000h\033[?1006h");
    QCOMPARE(t.screen.mouseTracking(), Screen::MouseButtons);
    QVERIFY(t.screen.sgrMouse());
    t.feed("\033[?1002h");
    QCOMPARE(t.screen.mouseTracking(), Screen::MouseDrag);
    // Switching off a mode that is not the current one leaves the current one.
    t.feed("\033[?1000l");
    QCOMPARE(t.screen.mouseTracking(), Screen::MouseDrag);
    t.feed("\033[?1002l\033[?1006l");
    QVERIFY(!t.screen.mouseReporting());
    QVERIFY(!t.screen.sgrMouse());
    QCOMPARE(changed.count(), 3);
}

void tst_TerminalScreen::wheel_data()
{
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("shell: the view scrolls") << QByteArray() << 2 << false << QByteArray();
    QTest::newRow("pager: arrow keys") << QByteArray("\033[?1049h") << 3 << true << QByteArray("\033[A\033[A\033[A");
    QTest::newRow("pager, application keys, down") << QByteArray("\033[?1049h\033[?1h") << -2 << true << QByteArray("\033OB\033OB");
    QTest::newRow("mouse tracking: buttons 64 and 65") << QByteArray("\033[?1049h\033[?1000h\033[?1006h") << -1 << true
                                                       << QByteArray("\033[<65;3;2M");
    QTest::newRow("mouse tracking on the primary screen") << QByteArray("\033[?1000h") << 1 << true << QByteArray("\033[M`#\"");
}

void tst_TerminalScreen::wheel()
{
    QFETCH(QByteArray, modes);
    QFETCH(int, steps);
    QFETCH(bool, taken);
    QFETCH(QByteArray, sent);
    TerminalFixture t(20, 5);
    t.screen.start(QDir::tempPath(), QStringLiteral("/bin/cat"), {});
    t.feed(modes);
    QCOMPARE(t.screen.sendWheel(steps, 2, 1, Qt::NoModifier), taken);
    QCOMPARE(t.sent, sent);
}

void tst_TerminalScreen::resizeDuringAlternateScreenKeepsPrimary_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::newRow("shorter") << 3 << 10;
    QTest::newRow("taller") << 8 << 10;
    QTest::newRow("shorter and narrower") << 2 << 6;
    QTest::newRow("shorter and wider") << 3 << 14;
}

void tst_TerminalScreen::resizeDuringAlternateScreenKeepsPrimary()
{
    // A shell with output on every row and the cursor on its last line starts a full-screen
    // program, the window changes size, the program ends: every line of the shell is still
    // there (on the screen or in the scrollback) and the prompt is where the cursor is.
    QFETCH(int, height);
    QFETCH(int, width);
    TerminalFixture t(10, 5);
    t.feed("one\r\ntwo\r\nthree\r\nfour\r\n$ vi");
    t.feed("\033[?1049h\033[H\033[2Jfull screen\033[5;1H~");
    t.screen.setHeight(height);
    t.screen.setWidth(width);
    QVERIFY(t.screen.isAlternateScreen());
    // The alternate screen is cut, not re-wrapped: its program redraws it.
    QCOMPARE(t.rows().first(), QStringLiteral("full screen").left(std::min(width, 10)));
    t.feed("\033[?1049l");
    const QStringList all = t.scrollback() + t.rows();
    const QStringList expected{"one", "two", "three", "four", "$ vi"};
    QString joined = all.join(QLatin1Char('|'));
    for (const QString &line : expected)
        QVERIFY2(joined.contains(line), qPrintable(joined));
    QCOMPARE(t.rows().at(t.cursor().y()), QStringLiteral("$ vi"));
    QCOMPARE(t.cursor().x(), 4);
    QCOMPARE(t.rows().size(), height);
}

void tst_TerminalScreen::droppedLinesAreAnnounced()
{
    // A view scrolled back keeps its place by the rows dropped from the top of a full
    // scrollback; a scrollback that is not full drops nothing.
    TerminalFixture t(10, 5);
    t.screen.setScrollbackLimit(20);
    QSignalSpy dropped(&t.screen, &Screen::scrollbackDropped);
    QByteArray lines;
    for (int i = 0; i < 24; ++i)
        lines += QByteArray::number(i) + "\r\n";
    t.feed(lines);
    t.screen.dispatchNow();
    QCOMPARE(dropped.count(), 0);
    t.feed("24\r\n25\r\n26\r\n");
    t.screen.dispatchNow();
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.first().first().toInt(), 3);
    QCOMPARE(t.scrollback().first(), QStringLiteral("3"));
    t.screen.dispatchNow();
    QCOMPARE(dropped.count(), 1);
}

void tst_TerminalScreen::sizeNeverBelowOne()
{
    TerminalFixture t(10, 5);
    t.screen.setWidth(0);
    t.screen.setHeight(-3);
    QCOMPARE(t.screen.width(), 1);
    QCOMPARE(t.screen.height(), 1);
    t.feed("abc\r\n\033[5;5Hx");
    QCOMPARE(t.rows(), QStringList{"x"});
}

void tst_TerminalScreen::dispatchHandsOutItemsPerRun()
{
    TerminalFixture t(20, 3);
    QList<Text *> created;
    connect(&t.screen, &Screen::textCreated, this, [&](Text *text) { created << text; });
    t.feed("plain \033[31mred\033[0m tail");
    t.screen.dispatchNow();
    QCOMPARE(created.size(), 3);
    QStringList runs;
    for (Text *text : created) {
        QVERIFY(text->visible());
        runs << QStringLiteral("%1@%2:%3").arg(text->text()).arg(text->index()).arg(text->line());
    }
    QCOMPARE(runs, (QStringList{"plain @0:0", "red@6:0", " tail@9:0"}));
    QCOMPARE(created[1]->foregroundColor(), QColor(194, 54, 33));
    // Clearing the line returns the items to the pool; new text reuses them.
    t.feed("\033[2K\rnew");
    t.screen.dispatchNow();
    QCOMPARE(created.size(), 3);
    int visible = 0;
    for (Text *text : created)
        visible += text->visible() ? 1 : 0;
    QCOMPARE(visible, 1);
}

void tst_TerminalScreen::longLineWithoutNewlineKeepsItemsBounded()
{
    TerminalFixture t(80, 25);
    int created = 0;
    connect(&t.screen, &Screen::textCreated, this, [&] { ++created; });
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) {
        t.feed(chunk);
        t.screen.dispatchNow();
    }
    // One run per visible row, not per row of the whole line; the scrollback stays bounded.
    QVERIFY2(created <= 25, qPrintable(QString::number(created)));
    QCOMPARE(t.screen.contentHeight(), Screen::kScrollbackRows + 25);
}

void tst_TerminalScreen::scrollbackPagesGetItemsWhenShown()
{
    TerminalFixture t(10, 5);
    QList<Text *> created;
    connect(&t.screen, &Screen::textCreated, this, [&](Text *text) { created << text; });
    for (int i = 0; i < 100; ++i)
        t.feed("line" + QByteArray::number(i) + "\r\n");
    auto shownLines = [&] {
        std::set<int> lines;
        for (Text *text : created) {
            if (text->visible())
                lines.insert(text->line());
        }
        return lines;
    };
    t.screen.dispatchNow();
    // Only the screen has items: the rows of the scrollback do not.
    QCOMPARE(shownLines(), (std::set<int>{96, 97, 98, 99}));
    // The view scrolled back to line 12: the page holding it and the next one get items.
    t.screen.ensureVisiblePages(12);
    t.screen.dispatchNow();
    std::set<int> expected{96, 97, 98, 99};
    for (int line = 10; line < 20; ++line)
        expected.insert(line);
    QCOMPARE(shownLines(), expected);
    for (Text *text : created) {
        if (text->visible() && text->line() == 12)
            QCOMPARE(text->text(), QStringLiteral("line12"));
    }
    // Scrolling elsewhere releases the pages no longer shown.
    t.screen.ensureVisiblePages(40);
    t.screen.dispatchNow();
    QVERIFY(!shownLines().count(12));
    QVERIFY(shownLines().count(40));
}

namespace {

// What the visible display items show, line by line: the runs of a line joined at their
// columns. A line shown twice (two items claiming one cell) is marked.
std::map<int, QString> shownLines(const QList<Text *> &items)
{
    std::map<int, QString> lines;
    for (Text *text : items) {
        if (!text->visible())
            continue;
        QString &line = lines[text->line()];
        if (line.size() < text->index())
            line += QString(text->index() - line.size(), QLatin1Char(' '));
        if (line.size() > text->index() && line.mid(text->index()).trimmed().size())
            line += QStringLiteral("<overlap>");
        line = line.left(text->index()) + text->text();
    }
    return lines;
}

// What the model holds for the lines of the screen and the given scrollback lines.
std::map<int, QString> modelLines(Screen &screen, const std::vector<int> &scrollbackLines = {})
{
    ScreenData *data = screen.currentData();
    std::map<int, QString> lines;
    auto add = [&](int line) {
        const QString text = data->lineText(line);
        if (!text.isEmpty())
            lines[line] = text;
    };
    for (int line : scrollbackLines)
        add(line);
    for (int r = 0; r < data->height(); ++r)
        add(data->scrollbackRows() + r);
    return lines;
}

}

void tst_TerminalScreen::itemsShowEveryChangedRow_data()
{
    // Output arriving in bulk between two dispatches, then a little more: the display items
    // show exactly what the model holds, rows that only moved and rows that are new alike.
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("bulkLines");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("scrollback filling") << QByteArray() << 30 << QByteArray("one more\r\n");
    QTest::newRow("scrollback full, rows dropped") << QByteArray() << 300 << QByteArray("x\r\ny\r\n");
    QTest::newRow("fewer lines than rows") << QByteArray() << 3 << QByteArray("tail");
    QTest::newRow("alternate screen, no scrollback") << QByteArray("\033[?1049h") << 40
                                                     << QByteArray("\r\nlast");
    QTest::newRow("scrolling area") << QByteArray("top\r\n\033[2;5r\033[5;1H") << 20
                                    << QByteArray("\r\nend");
    QTest::newRow("reverse index at the top") << QByteArray() << 12 << QByteArray("\033[H\033M\033Mnew top");
    QTest::newRow("lines inserted and deleted") << QByteArray() << 12
                                                << QByteArray("\033[3H\033[2L\033[6H\033[1Minserted");
    QTest::newRow("line changed in place") << QByteArray() << 12 << QByteArray("\033[4Hchanged\033[K");
}

void tst_TerminalScreen::itemsShowEveryChangedRow()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, bulkLines);
    QFETCH(QByteArray, after);
    TerminalFixture t(20, 6);
    t.screen.setScrollbackLimit(100);
    QList<Text *> items;
    connect(&t.screen, &Screen::textCreated, this, [&](Text *text) { items << text; });
    t.feed(setup);
    t.feed("first\r\n");
    t.screen.dispatchNow();
    QCOMPARE(shownLines(items), modelLines(t.screen));
    QByteArray bulk;
    for (int i = 0; i < bulkLines; ++i)
        bulk += "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : " \033[31mred\033[m\r\n");
    t.feed(bulk);
    t.screen.dispatchNow();
    QCOMPARE(shownLines(items), modelLines(t.screen));
    t.feed(after);
    t.screen.dispatchNow();
    QCOMPARE(shownLines(items), modelLines(t.screen));
}

void tst_TerminalScreen::scrolledBackPagesFollowBulkOutput()
{
    // A view scrolled back into a full scrollback: rows leave its top while output arrives,
    // and the items of the shown pages keep showing what the model holds at their lines.
    TerminalFixture t(20, 5);
    t.screen.setScrollbackLimit(50);
    QList<Text *> items;
    connect(&t.screen, &Screen::textCreated, this, [&](Text *text) { items << text; });
    for (int i = 0; i < 80; ++i)
        t.feed("row " + QByteArray::number(i) + "\r\n");
    t.screen.ensureVisiblePages(12);
    t.screen.dispatchNow();
    std::vector<int> pages;
    for (int line = 10; line < 20; ++line)
        pages.push_back(line);
    QCOMPARE(shownLines(items), modelLines(t.screen, pages));
    for (int i = 80; i < 87; ++i)
        t.feed("row " + QByteArray::number(i) + "\r\n");
    t.screen.dispatchNow();
    QCOMPARE(shownLines(items), modelLines(t.screen, pages));
    QCOMPARE(t.screen.currentData()->lineText(12), QStringLiteral("row 45"));
}

void tst_TerminalScreen::textRunsEndAtAnyByte_data()
{
    // Printable text is taken from the input in runs: whatever ends a run, at whatever offset
    // (runs are scanned several bytes at a time), the text around it lands in its cells.
    QTest::addColumn<QByteArray>("stopper");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bell") << QByteArray("\a") << QString();
    QTest::newRow("delete") << QByteArray("\x7f") << QString();
    QTest::newRow("unused control") << QByteArray("\x1f") << QString();
    QTest::newRow("two-byte UTF-8") << QByteArray("\xc3\xa9") << QStringLiteral("\u00e9");
    QTest::newRow("three-byte UTF-8") << QByteArray("\xe2\x82\xac") << QStringLiteral("\u20ac");
    QTest::newRow("colour change") << QByteArray("\033[31m") << QString();
    QTest::newRow("tilde, last printable") << QByteArray("~") << QStringLiteral("~");
    QTest::newRow("space, first printable") << QByteArray(" ") << QStringLiteral(" ");
}

void tst_TerminalScreen::textRunsEndAtAnyByte()
{
    QFETCH(QByteArray, stopper);
    QFETCH(QString, shown);
    const QByteArray text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKL";
    for (int at = 0; at <= text.size(); ++at) {
        TerminalFixture t(80, 3);
        t.feed(text.left(at) + stopper + text.mid(at));
        const QString expected = QString::fromLatin1(text.left(at)) + shown + QString::fromLatin1(text.mid(at));
        QCOMPARE(t.rows().first(), expected);
        QCOMPARE(t.cursor(), QPoint(expected.size(), 0));
    }
}

void tst_TerminalScreen::bellFlashesOnce()
{
    TerminalFixture t(10, 3);
    QSignalSpy flash(&t.screen, &Screen::flash);
    t.feed("\a\a\a");
    QCOMPARE(flash.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(flash.count(), 1, 2000);
    t.screen.dispatchNow();
    QCOMPARE(flash.count(), 1);
}

LORVANE_TEST_GUI_MAIN(tst_TerminalScreen)
#include "tst_TerminalScreen.moc"

// The "Term" QML documents with a real shell: keys typed into the view reach the shell, its
// output appears as text items, and the program's command log is written into the terminal.
#include "tests/support/PlainShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include "terminal/Cursor.h"
#include "terminal/PTYHost.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"
#include "terminal/Selection.h"
#include "terminal/TerminalOutput.h"
#include "terminal/TerminalRegistration.h"
#include "terminal/TerminalScreen.h"
#include "terminal/Text.h"

#include <QClipboard>
#include <qpa/qwindowsysteminterface.h>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QWheelEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 5000;

// Text shown by visible QML text items, row by row, as the view draws it.
QStringList shownRows(QQuickItem *root)
{
    QMap<int, QMap<int, QString>> cells;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending += item->childItems();
        QObject *handle = item->property("objectHandle").value<QObject *>();
        if (Text *text = qobject_cast<Text *>(handle)) {
            if (item->isVisible())
                cells[text->line()][text->index()] = text->text();
        }
    }
    QStringList rows;
    for (const QMap<int, QString> &row : cells) {
        QString line;
        for (auto it = row.begin(); it != row.end(); ++it)
            line = line.leftJustified(it.key(), QLatin1Char(' ')) + it.value();
        rows << line;
    }
    return rows;
}

}

class tst_TerminalQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedCommandShowsOutput();
    void commandLogIsShownNotExecuted();
    void logKeepsHalfTypedLine();
    void finishDoesNotWaitForeverOnBusyShell();
    void inputCanBeDisabled();
    void finishTakesNoUserInput();
    void mouseGoesToProgramsThatAsk_data();
    void mouseGoesToProgramsThatAsk();
    void dragSelectsAndClickClears();
    void doubleAndTripleClick();
    void scrolledBackViewStaysPut();
    void sizeComesFromTheLaidOutView();
    void cellsShowTheirColours_data();
    void cellsShowTheirColours();
    void everyCharacterOfARunHasItsCell();

private:
    void type(const QString &text);
    // Shows the text on a line of its own, as if the shell had printed it, and answers its line.
    int printLine(const QString &text)
    {
        m_terminal->screen()->readData("\r\n" + text.toUtf8());
        return firstScreenLine() + m_terminal->screen()->cursor()->line();
    }
    bool shows(const QString &line) const { return shownRows(m_view->rootObject()).contains(line); }
    // The last row with text on it.
    QString lastRow() const
    {
        const QStringList rows = shownRows(m_view->rootObject());
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if (!row->trimmed().isEmpty())
                return *row;
        }
        return QString();
    }
    bool showsStart(const QString &start) const
    {
        const QStringList rows = shownRows(m_view->rootObject());
        return std::any_of(rows.begin(), rows.end(), [&](const QString &row) { return row.startsWith(start); });
    }

    QQuickItem *flick() const { return m_terminal->findChild<QQuickItem *>(QStringLiteral("terminalFlick")); }
    qreal fontWidth() const { return m_terminal->property("fontWidth").toReal(); }
    qreal fontHeight() const { return m_terminal->property("fontHeight").toReal(); }
    // The centre of a cell of the content (lines count the scrollback), in view coordinates.
    QPoint cellPoint(int column, int line) const
    {
        return QPointF((column + 0.5) * fontWidth(), (line + 0.5) * fontHeight() - flick()->property("contentY").toReal()).toPoint();
    }
    // What the window shows (the offscreen platform's grab of it).
    QImage shownImage() const { return m_view->screen()->grabWindow(m_view->winId()).toImage().convertToFormat(QImage::Format_RGB32); }
    int firstScreenLine() const { return m_terminal->screen()->contentHeight() - m_terminal->screen()->height(); }
    void wheel(QPoint at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWheelEvent event(at, m_view->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_view.get(), &event);
    }

    std::unique_ptr<QQuickView> m_view;
    TerminalScreen *m_terminal = nullptr;
    std::unique_ptr<testsupport::WarningGuard> m_warnings;
};

void tst_TerminalQml::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false\ntarnholt.ptyhost.debug=false"));
    lorvane::registerTerminalQmlTypes();
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
    qputenv("SHELL", QFile::encodeName(testsupport::makePlainShell()));
}

void tst_TerminalQml::init()
{
    m_warnings = std::make_unique<testsupport::WarningGuard>();
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Screen.qml")));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->resize(640, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_terminal = qobject_cast<TerminalScreen *>(m_view->rootObject());
    QVERIFY(m_terminal);
    m_terminal->start(testsupport::makeTempDir());
    m_view->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->hasActiveFocus(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ ")), kWait);
    QVERIFY(m_terminal->screen()->width() > 20);
}

void tst_TerminalQml::cleanup()
{
    m_view.reset();
    m_terminal = nullptr;
    QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join(QLatin1Char('\n'))));
    m_warnings.reset();
}

void tst_TerminalQml::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_view.get(), c.toLatin1());
}

void tst_TerminalQml::typedCommandShowsOutput()
{
    type(QStringLiteral("echo qml-$((6*7))"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("qml-42")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo qml-$((6*7))")), kWait);
}

void tst_TerminalQml::commandLogIsShownNotExecuted()
{
    // A program reads the terminal while the log is written: it must receive nothing (no
    // Ctrl+C, no Return), and the log must be seen all the same.
    const QString received = testsupport::makeTempDir() + QStringLiteral("/received");
    type(QStringLiteral("cat > ") + received);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), kWait);
    QByteArray sent;
    connect(m_terminal->screen(), &Screen::dataSent, this, [&sent](const QByteArray &bytes) { sent += bytes; });
    {
        TerminalOutput output(m_terminal);
        output.log(QStringLiteral("git status"), true);
        output.log(QStringLiteral("\nOn branch main\nnothing to commit"));
        output.finish();
    }
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("On branch main")), kWait);
    QVERIFY(shows(QStringLiteral("git status")));
    QVERIFY(shows(QStringLiteral("nothing to commit")));
    QCOMPARE(sent, QByteArray());
    // cat is still running and still reading: what is typed now is all it gets.
    type(QStringLiteral("typed"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTest::keyClick(m_view.get(), Qt::Key_D, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(shownRows(m_view->rootObject()).last() == QStringLiteral("$ "), kWait);
    QFile file(received);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("typed\n"));
}

void tst_TerminalQml::logKeepsHalfTypedLine()
{
    type(QStringLiteral("echo ha"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo ha")), kWait);
    TerminalOutput output(m_terminal);
    output.log(QStringLiteral("git fetch"), true);
    output.finish();
    // The log went above the typed line, which stays the last one and stays editable.
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("git fetch")), kWait);
    QStringList rows = shownRows(m_view->rootObject());
    QCOMPARE(rows.mid(rows.size() - 2), (QStringList{QStringLiteral("git fetch"), QStringLiteral("$ echo ha")}));
    type(QStringLiteral("lf"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("half")), kWait);
    QVERIFY(shows(QStringLiteral("$ echo half")));
}

void tst_TerminalQml::finishDoesNotWaitForeverOnBusyShell()
{
    type(QStringLiteral("while :; do echo tick; done"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("tick")), kWait);
    TerminalOutput output(m_terminal);
    QElapsedTimer timer;
    timer.start();
    output.finish();
    // It returned although the terminal never became quiet (without the bound it would
    // wait for as long as the loop runs).
    QVERIFY(timer.elapsed() < 4 * TerminalOutput::kMaxWaitMs);
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
    // The shell ends with the status of its last command when the view goes (130 after the
    // interrupted loop, which the relay reports): a command that succeeds comes last.
    type(QStringLiteral("true"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ true")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lastRow() == QLatin1String("$ "), kWait);
}

void tst_TerminalQml::inputCanBeDisabled()
{
    m_terminal->setInputEnabled(false);
    type(QStringLiteral("echo ignored"));
    QTest::qWait(200);
    QVERIFY(!shows(QStringLiteral("$ echo ignored")));
    m_terminal->setInputEnabled(true);
    type(QStringLiteral("echo taken"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo taken")), kWait);
}

void tst_TerminalQml::finishTakesNoUserInput()
{
    // Counts the key presses that reach the window.
    struct KeyCounter : QObject
    {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } counter;
    m_view->installEventFilter(&counter);
    // A key the user presses while the log is being finished waits until it is done: nothing
    // the user starts may run inside another operation.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        m_view.get(), QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    {
        TerminalOutput output(m_terminal);
        output.log(QStringLiteral("git status"), true);
        output.finish();
        QCOMPARE(counter.keys, 0);
    }
    QTRY_COMPARE(counter.keys, 1);
    m_view->removeEventFilter(&counter);
}

void tst_TerminalQml::mouseGoesToProgramsThatAsk_data()
{
    QTest::addColumn<QByteArray>("modes");   // what the program printed to ask
    QTest::addColumn<QString>("gesture");    // "click", "drag", "shift-drag", "wheel"
    QTest::addColumn<QByteArray>("sent");    // at cell (2, 1) of the screen, dragged to (4, 1)
    QTest::addColumn<bool>("selected");

    QTest::newRow("no mode: a drag selects") << QByteArray() << "drag" << QByteArray() << true;
    QTest::newRow("1000, SGR: press and release") << QByteArray("\033[?1000h\033[?1006h") << "click"
        << QByteArray("\033[<0;3;2M\033[<0;3;2m") << false;
    QTest::newRow("1000, old encoding") << QByteArray("\033[?1000h") << "click"
        << QByteArray("\033[M \x23\x22\033[M#\x23\x22") << false;
    QTest::newRow("1000 reports no motion") << QByteArray("\033[?1000h\033[?1006h") << "drag"
        << QByteArray("\033[<0;3;2M\033[<0;5;2m") << false;
    QTest::newRow("1002 reports the drag") << QByteArray("\033[?1002h\033[?1006h") << "drag"
        << QByteArray("\033[<0;3;2M\033[<32;5;2M\033[<0;5;2m") << false;
    QTest::newRow("shift keeps the mouse for selecting") << QByteArray("\033[?1002h\033[?1006h") << "shift-drag"
        << QByteArray() << true;
    QTest::newRow("switched off again") << QByteArray("\033[?1000h\033[?1000l") << "click" << QByteArray() << false;
    QTest::newRow("wheel reported as buttons 64/65") << QByteArray("\033[?1000h\033[?1006h") << "wheel"
        << QByteArray("\033[<64;3;2M\033[<65;3;2M") << false;
    QTest::newRow("wheel on the alternate screen: cursor keys") << QByteArray("\033[?1049h") << "wheel"
        << QByteArray("\033[A\033[A\033[A\033[B\033[B\033[B") << false;
    QTest::newRow("wheel on the alternate screen, application keys") << QByteArray("\033[?1049h\033[?1h") << "wheel"
        << QByteArray("\033OA\033OA\033OA\033OB\033OB\033OB") << false;
    QTest::newRow("wheel on the shell's screen scrolls the view") << QByteArray() << "wheel" << QByteArray() << false;
}

void tst_TerminalQml::mouseGoesToProgramsThatAsk()
{
    QFETCH(QByteArray, modes);
    QFETCH(QString, gesture);
    QFETCH(QByteArray, sent);
    QFETCH(bool, selected);
    // The modes go straight into the screen, as if a program had printed them.
    m_terminal->screen()->readData(modes);
    m_terminal->screen()->dispatchNow();
    QByteArray got;
    connect(m_terminal->screen(), &Screen::dataSent, this, [&got](const QByteArray &bytes) { got += bytes; });
    const int line = firstScreenLine() + 1;
    const Qt::KeyboardModifiers modifiers = gesture == QLatin1String("shift-drag") ? Qt::ShiftModifier : Qt::NoModifier;
    if (gesture == QLatin1String("wheel")) {
        wheel(cellPoint(2, line), 120);
        wheel(cellPoint(2, line), -120);
    } else {
        QTest::mousePress(m_view.get(), Qt::LeftButton, modifiers, cellPoint(2, line));
        if (gesture != QLatin1String("click"))
            QTest::mouseMove(m_view.get(), cellPoint(4, line));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, modifiers, cellPoint(gesture == QLatin1String("click") ? 2 : 4, line));
    }
    QCOMPARE(got, sent);
    m_terminal->screen()->dispatchNow();
    QCOMPARE(m_terminal->screen()->selection()->enable(), selected);
    // Nothing of it reached the shell as typed text.
    m_terminal->screen()->readData("\033[?1000l\033[?1002l\033[?1006l\033[?1l\033[?1049l");
}

void tst_TerminalQml::dragSelectsAndClickClears()
{
    Screen *screen = m_terminal->screen();
    screen->readData("\r\nfirst line\r\nsecond line\r\nthird line\r\n");
    screen->dispatchNow();
    const int first = firstScreenLine() + 1;
    QCOMPARE(screen->currentData()->lineText(first).trimmed(), QStringLiteral("$ first line").mid(2));
    const qreal contentY = flick()->property("contentY").toReal();
    // A downward drag over three lines selects them; it does not scroll.
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, first));
    QTest::mouseMove(m_view.get(), cellPoint(5, first + 1));
    QTest::mouseMove(m_view.get(), cellPoint(9, first + 2));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(9, first + 2));
    screen->dispatchNow();
    QCOMPARE(flick()->property("contentY").toReal(), contentY);
    QVERIFY(screen->selection()->enable());
    QCOMPARE(screen->selection()->text(), QStringLiteral("first line\nsecond line\nthird line"));
    // The release of the drag is no click: the selection is still there; it goes to the
    // clipboard with Ctrl+Shift+C.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    screen->dispatchNow();
    QVERIFY(screen->selection()->enable());
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond line\nthird line"));
    // An upward drag gives the same text.
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(10, first + 2));
    QTest::mouseMove(m_view.get(), cellPoint(3, first + 1));
    QTest::mouseMove(m_view.get(), cellPoint(0, first));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, first));
    QCOMPARE(screen->selection()->text(), QStringLiteral("first line\nsecond line\nthird line"));
    // A plain click clears it.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(3, first));
    screen->dispatchNow();
    QVERIFY(!screen->selection()->enable());
}

void tst_TerminalQml::doubleAndTripleClick()
{
    Screen *screen = m_terminal->screen();
    // A logical line longer than the screen: the triple click takes all of its rows.
    const QString longLine = QStringLiteral("word ").repeated(screen->width() / 5) + QStringLiteral("tail end");
    screen->readData("\r\n" + longLine.toUtf8() + "\r\n");
    screen->dispatchNow();
    const int first = firstScreenLine() + 1;
    QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(1, first));
    QCOMPARE(screen->selection()->text(), QStringLiteral("word"));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, cellPoint(1, first));
    QCOMPARE(screen->selection()->text(), longLine);
}

void tst_TerminalQml::scrolledBackViewStaysPut()
{
    Screen *screen = m_terminal->screen();
    // More than the scrollback holds, so that old lines are dropped while the user reads.
    const int total = screen->primaryData()->scrollbackCapacity() + screen->height() + 50;
    QByteArray lines;
    for (int i = 0; i < total; ++i)
        lines += "row " + QByteArray::number(i) + "\r\n";
    screen->readData(lines);
    screen->dispatchNow();
    QTRY_COMPARE(flick()->property("contentY").toReal(),
                 flick()->property("contentHeight").toReal() - flick()->height());
    wheel(QPoint(10, 10), 5 * 120);
    const int top = int(flick()->property("contentY").toReal() / fontHeight());
    const QString shown = screen->currentData()->lineText(top);
    QVERIFY(shown.startsWith(QLatin1String("row ")));
    screen->readData("more\r\nand more\r\neven more\r\n");
    screen->dispatchNow();
    QTRY_COMPARE(screen->currentData()->lineText(int(flick()->property("contentY").toReal() / fontHeight())), shown);
    // A key returns the view to the end.
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    QTRY_COMPARE(flick()->property("contentY").toReal(),
                 flick()->property("contentHeight").toReal() - flick()->height());
}

void tst_TerminalQml::cellsShowTheirColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QColor>("colour"); // at the centre of the cell
    const QString block = QString::fromUtf8("\u2588");
    QTest::newRow("background of spaces after text") << QStringLiteral("ab\x1b[44m   \x1b[m") << 3 << QColor(63, 84, 255);
    QTest::newRow("background of a character") << QStringLiteral("\x1b[31;47m.\x1b[m") << 0 << QColor(229, 229, 229);
    QTest::newRow("block") << QStringLiteral("\x1b[31m") + block + block + QStringLiteral("\x1b[m") << 1 << QColor(194, 54, 33);
    QTest::newRow("faint block") << QStringLiteral("\x1b[2;31m") + block + QStringLiteral("\x1b[m") << 0 << QColor(97, 27, 16);
    QTest::newRow("inverse") << QStringLiteral("\x1b[7;32m \x1b[m") << 0 << QColor(37, 188, 36);
    QTest::newRow("default background") << QStringLiteral("x\x1b[m ") << 1 << QColor(0, 0, 0);
}

void tst_TerminalQml::cellsShowTheirColours()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QColor, colour);
    const int line = printLine(text);
    const QPoint at = cellPoint(column, line);
    auto distance = [&] {
        const QColor shown = shownImage().pixelColor(at);
        return std::abs(shown.red() - colour.red()) + std::abs(shown.green() - colour.green())
            + std::abs(shown.blue() - colour.blue());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(distance() <= 6, qPrintable(shownImage().pixelColor(at).name()), kWait);
}

void tst_TerminalQml::everyCharacterOfARunHasItsCell()
{
    // A long run of Latin-1 text: each character is drawn inside its own cell, up to the last.
    const int count = m_terminal->screen()->width() - 2;
    const int line = printLine(QStringLiteral("\x1b[33m") + QString(count, QLatin1Char('|')) + QStringLiteral("\x1b[m"));
    auto emptyCells = [&] {
        const QImage shown = shownImage();
        const int y = cellPoint(0, line).y();
        QStringList empty;
        for (int c = 0; c < count; ++c) {
            bool ink = false;
            for (int x = int(c * fontWidth()) + 1; x < int((c + 1) * fontWidth()) - 1 && !ink; ++x)
                ink = qRed(shown.pixel(x, y)) > 80;
            if (!ink)
                empty << QString::number(c);
        }
        return empty;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shows(QString(count, QLatin1Char('|'))), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(emptyCells(), QStringList(), kWait);
}

LORVANE_TEST_GUI_MAIN(tst_TerminalQml)
void tst_TerminalQml::sizeComesFromTheLaidOutView()
{
    // A terminal made before it has its place (as the footer makes it): the screen, and so the
    // shell, never hears of a size smaller than a cell of room; bash shown one column draws
    // its prompt for that and may not draw it again once the real size follows.
    QQmlComponent component(m_view->engine(), QUrl(QStringLiteral("qrc:/Screen.qml")));
    std::unique_ptr<QObject> object(component.beginCreate(m_view->engine()->rootContext()));
    auto *terminal = qobject_cast<TerminalScreen *>(object.get());
    QVERIFY(terminal);
    QList<QSize> sizes;
    Screen *screen = terminal->screen();
    const auto record = [&] { sizes << QSize(screen->width(), screen->height()); };
    connect(screen, &Screen::widthChanged, this, record);
    connect(screen, &Screen::heightChanged, this, record);
    terminal->setParentItem(m_view->contentItem());
    component.completeCreate();
    terminal->start(testsupport::makeTempDir());
    terminal->setSize(QSizeF(400, 300));
    const QSize laidOut(int(400 / terminal->property("fontWidth").toReal()),
                        int(300 / terminal->property("fontHeight").toReal()));
    QCOMPARE(QSize(screen->width(), screen->height()), laidOut);
    for (const QSize &size : qAsConst(sizes))
        QVERIFY2(size.width() >= 2 && size.height() >= 2, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    QTRY_VERIFY_WITH_TIMEOUT(shownRows(terminal).contains(QStringLiteral("$ ")), kWait);
}

#include "tst_TerminalQml.moc"

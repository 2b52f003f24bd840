// The footer's terminal in the real window: opening it, full-screen programs in it, keys
// that belong to the program, selecting and copying with the mouse, and the command log
// shown while a program reads the terminal.
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/RepositoryModel.h"
#include "terminal/Cursor.h"
#include "terminal/PTYHost.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"
#include "terminal/TerminalScreen.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/PlainShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace {
// Milliseconds allowed for focus, a prompt or screen output to appear; start() gives the
// application's own readiness a longer 30000.
const int kWait = 10000;
}

// Each test starts the whole application through Bootstrap with settings that start() writes. It
// types real key and mouse events into the window and reads the results as text from the
// terminal's screen model through rows(), not from pixels.
class TestTerminalPane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensFromFooterAndShortcut();
    void fullScreenPrograms_data();
    void fullScreenPrograms();
    void keysBelongToTheProgram();
    void dragSelectsAndCopies();
    void commandLogReachesNoProgram();
    void followsTheSelectedRepository();

private:
    bool start(bool footerOpen, const QStringList &more = QStringList());
    // Waits for the terminal to have the keyboard and the shell's prompt; tells what it saw
    // when it does not come.
    bool shellReady();
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    // Looked up by object name on every call, so it is null while no terminal item exists or the
    // item is not a TerminalScreen. Comparing the pointers from two calls tells whether the same
    // shell item is still shown.
    TerminalScreen *terminal() const
    {
        return qobject_cast<TerminalScreen *>(testsupport::findItem(window(), QStringLiteral("repositoryTerminal")));
    }
    // The visible rows of the screen model, trailing blanks cut.
    QStringList rows() const;
    // Whole-row match after rows() has cut the trailing blanks, so "$" matches an idle prompt row.
    bool showsRow(const QString &text) const { return rows().contains(text); }
    // Prefix match on any visible row, for when only the start of the row is known.
    bool showsStart(const QString &start) const;
    // Types the text; "\r" is Return.
    void type(const QString &text);
    // Types the command and ends it with one Return, so the command itself must not carry "\r".
    void run(const QString &command);
    // The centre of a cell of the visible screen, in window coordinates.
    QPoint cellPoint(int column, int row) const;

    // Collects the warnings logged during one test; it is made in init(), then read and deleted in
    // cleanup().
    testsupport::WarningGuard *m_guard = nullptr;
    // Null until start() creates it, which lets cleanup() run after a test that failed before
    // starting the application.
    lorvane::Bootstrap *m_bootstrap = nullptr;
    // The repository that each test's window loads; cleanup() frees it only after the application
    // has shut down.
    std::unique_ptr<testsupport::ScratchRepo> m_repo;
};

// Runs once before all tests. It points the PTY host at the relay program in the test binaries'
// directory and sets SHELL to a plain shell, so every terminal the tests open runs that shell.
void TestTerminalPane::initTestCase()
{
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
    qputenv("SHELL", QFile::encodeName(testsupport::makePlainShell()));
}

void TestTerminalPane::init()
{
    lorvane::Bootstrap::setIdentity();
    // Each test starts from empty settings; start() then writes only what it needs.
    QSettings().clear();
    // A new guard for each test, so a warning is charged to the test that caused it.
    m_guard = new testsupport::WarningGuard;
    // A repository without upstream: the tracking-branch lookup says so in the log.
    m_guard->allow(QStringLiteral("was not found"));
    m_repo = std::make_unique<testsupport::ScratchRepo>(QStringLiteral("pane repo"));
    m_repo->commitFile(QStringLiteral("a.txt"), "a\n");
}

void TestTerminalPane::cleanup()
{
    // The application is shut down before the repository it has open is deleted.
    if (m_bootstrap) {
        m_bootstrap->shutDown();
        delete m_bootstrap;
        m_bootstrap = nullptr;
    }
    m_repo.reset();
    // Warnings are read only after shutdown, so messages from closing the terminal count too. The
    // comparison comes last, so a failure here still frees the guard first.
    const QStringList warnings = m_guard->warnings();
    delete m_guard;
    m_guard = nullptr;
    QCOMPARE(warnings, QStringList());
}

// Writes the settings the application reads at start: one project entry per path, the repository
// to load, whether the footer with the terminal is open, and a 1000x700 window with the help
// overlay off. It then starts the application and waits for exposure, readiness (up to 30 s) and
// activation, returning false at the first step that fails. With the footer closed there is no
// shell to wait for. For start(true, {other}), index 0 holds the scratch repository and index 1
// holds other, and the scratch one is loaded.
bool TestTerminalPane::start(bool footerOpen, const QStringList &more)
{
    const QByteArray url = QUrl::fromLocalFile(m_repo->path()).toString().toUtf8();
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("projects"));
        const QStringList paths = QStringList{m_repo->path()} + more;
        for (int i = 0; i < paths.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("localURL"), QUrl::fromLocalFile(paths[i]).toString().toUtf8());
            settings.setValue(QStringLiteral("expanded"), false);
        }
        settings.endArray();
        settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(url));
        settings.setValue(QStringLiteral("footerOpen"), footerOpen);
        settings.setValue(QStringLiteral("showHelpOverlay"), false);
        settings.setValue(QStringLiteral("footerHandlePos"), 150);
        settings.setValue(QStringLiteral("width"), 1000);
        settings.setValue(QStringLiteral("height"), 700);
    }
    m_bootstrap = new lorvane::Bootstrap;
    if (!m_bootstrap->start() || !window())
        return false;
    if (!QTest::qWaitForWindowExposed(window()) || !QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000))
        return false;
    // Key clicks and focus checks need the window to be active, not just exposed.
    window()->requestActivate();
    if (!QTest::qWaitForWindowActive(window()))
        return false;
    return !footerOpen || shellReady();
}

// Waits for focus first and for the prompt second. If either does not come within kWait, it logs
// the item holding the keyboard, the screen size and cursor, the visible rows and the relay's log,
// then returns false. A log file that cannot be opened just adds nothing.
bool TestTerminalPane::shellReady()
{
    if (QTest::qWaitFor([this] { return terminal() && terminal()->hasActiveFocus(); }, kWait)
        && QTest::qWaitFor([this] { return showsRow(QStringLiteral("$")); }, kWait))
        return true;
    QQuickItem *focused = window()->activeFocusItem();
    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/tarnholt/tarnholt-pty-host.log"));
    log.open(QIODevice::ReadOnly);
    qWarning().noquote() << "no shell prompt; keyboard at" << (focused ? testsupport::describe(focused) : QString())
                         << "screen" << (terminal() ? QStringLiteral("%1x%2, cursor %3,%4")
                                                         .arg(terminal()->screen()->width()).arg(terminal()->screen()->height())
                                                         .arg(terminal()->screen()->cursor()->column())
                                                         .arg(terminal()->screen()->cursor()->line())
                                                   : QStringLiteral("none"))
                         << "rows" << rows() << "relay log:" << log.readAll();
    return false;
}

// Row 0 is the top visible row: the scrollback rows come first in the data and are skipped, and
// cellPoint() uses the same numbering. With no terminal the list is empty.
QStringList TestTerminalPane::rows() const
{
    QStringList out;
    TerminalScreen *t = terminal();
    if (!t)
        return out;
    const ScreenData *data = t->screen()->currentData();
    for (int r = 0; r < data->height(); ++r) {
        QString row = data->lineText(data->scrollbackRows() + r);
        // Trailing blanks are cut, so a prompt row "$ " compares equal to "$", while a row "$ less
        // text.txt" keeps its inner spaces.
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        out << row;
    }
    return out;
}

bool TestTerminalPane::showsStart(const QString &start) const
{
    const QStringList shown = rows();
    return std::any_of(shown.begin(), shown.end(), [&](const QString &row) { return row.startsWith(start); });
}

// Each character is one key click. Characters other than "\r" go through toLatin1(), so only
// Latin-1 text can be typed this way.
void TestTerminalPane::type(const QString &text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\r'))
            QTest::keyClick(window(), Qt::Key_Return);
        else
            QTest::keyClick(window(), c.toLatin1());
    }
}

void TestTerminalPane::run(const QString &command)
{
    type(command);
    QTest::keyClick(window(), Qt::Key_Return);
}

// A cell's centre lies (column + 0.5) font widths and (row + 0.5) font heights from the item's top
// left, mapped to scene coordinates, which are window coordinates. With 8 x 16 pixel cells, cell
// (3, 2) is at (28, 40) inside the item.
QPoint TestTerminalPane::cellPoint(int column, int row) const
{
    TerminalScreen *t = terminal();
    const qreal w = t->property("fontWidth").toReal();
    const qreal h = t->property("fontHeight").toReal();
    return t->mapToScene(QPointF((column + 0.5) * w, (row + 0.5) * h)).toPoint();
}

// Starts with the footer closed. The console exists in AppState, but no terminal item exists until
// the footer's toggle area is clicked, and the click must wait until the footer reports canToggle.
void TestTerminalPane::opensFromFooterAndShortcut()
{
    QVERIFY(start(false));
    QVERIFY(state()->hasConsole());
    QVERIFY(!terminal());
    // The status line opens the terminal of the selected repository, with the focus in it.
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::findItem(window(), QStringLiteral("footer"))->property("canToggle").toBool(), kWait);
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("terminalToggleArea")));
    QVERIFY(shellReady());
    TerminalScreen *first = terminal();
    QVERIFY(window()->property("footerOpen").toBool());
    // The shortcut closes it from inside (the keyboard goes back to the window) ...
    QTest::keyClick(window(), Qt::Key_QuoteLeft, Qt::ControlModifier);
    QTRY_VERIFY(!window()->property("footerOpen").toBool());
    QVERIFY(!first->hasActiveFocus());
    // ... and opens it again: the same shell, still running in the repository.
    QTest::keyClick(window(), Qt::Key_QuoteLeft, Qt::ControlModifier);
    QTRY_VERIFY(window()->property("footerOpen").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(terminal() && terminal()->hasActiveFocus(), kWait);
    // The same item pointer shows that the pane reused its terminal rather than making a new one;
    // pwd then proves that the shell's working directory is the repository.
    QCOMPARE(terminal(), first);
    run(QStringLiteral("pwd"));
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(m_repo->path()), kWait);
    // The triangle and text close it too.
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("terminalToggleArea")));
    QTRY_VERIFY(!window()->property("footerOpen").toBool());
}

void TestTerminalPane::fullScreenPrograms_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");     // a row the program shows (start of it)
    QTest::addColumn<QString>("keys");      // typed while it runs ("\r" is Return)
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("quit");
    QTest::newRow("vim") << QStringLiteral("vim -u NONE -N -n text.txt") << QStringLiteral("line 1")
                         << QStringLiteral("Gdd:w\r") << QStringLiteral("line 199")
                         << QStringLiteral(":q\r");
    QTest::newRow("less") << QStringLiteral("less text.txt") << QStringLiteral("line 1")
                          << QStringLiteral("G") << QStringLiteral("line 200")
                          << QStringLiteral("q");
}

// Writes a 200-line file into the repository, runs the program, and checks both the switch to the
// alternate screen and the switch back. The prompt row "$ " followed by the command shows that the
// shell's own screen came back as it was.
void TestTerminalPane::fullScreenPrograms()
{
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QFETCH(QString, keys);
    QFETCH(QString, shownAfter);
    QFETCH(QString, quit);
    QByteArray text;
    for (int i = 1; i <= 200; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    m_repo->write(QStringLiteral("text.txt"), text);
    QVERIFY(start(true));
    run(command);
    // Waiting for the alternate screen before typing makes sure the keys reach the program and not
    // the shell.
    QTRY_VERIFY_WITH_TIMEOUT(terminal()->screen()->isAlternateScreen(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(shown), kWait);
    type(keys);
    QTRY_VERIFY_WITH_TIMEOUT(showsStart(shownAfter), kWait);
    type(quit);
    QTRY_VERIFY_WITH_TIMEOUT(!terminal()->screen()->isAlternateScreen(), kWait);
    // Back on the shell's screen, with the command line above the prompt.
    QTRY_VERIFY_WITH_TIMEOUT(rows().contains(QStringLiteral("$ ") + command), kWait);
    if (command.startsWith(QLatin1String("vim"))) {
        // What vim wrote went to the file: the last line was deleted.
        QFile file(m_repo->path() + QStringLiteral("/text.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("line 199\n"));
    }
}

// cat -v echoes the bytes of each key in visible form, one line per Return. F1, F5, F7, Shift+Tab
// and Ctrl+Space come out as one row, with Ctrl+Space shown as ^@. The short pause lets cat start
// reading before the keys arrive.
void TestTerminalPane::keysBelongToTheProgram()
{
    QVERIFY(start(true));
    // cat -v shows the bytes each key sends.
    run(QStringLiteral("cat -v"));
    QTest::qWait(200);
    QTest::keyClick(window(), Qt::Key_F1);
    QTest::keyClick(window(), Qt::Key_F5);
    QTest::keyClick(window(), Qt::Key_F7);
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(QStringLiteral("^[[11~^[[15~^[[18~^[[Z^@")), kWait);
    // The help overlay stayed closed: F1 was the program's.
    QVERIFY(!window()->property("showHelpOverlay").toBool());
    // Ctrl+D at the start of a line ends cat, giving the shell back before the focus is moved.
    QTest::keyClick(window(), Qt::Key_D, Qt::ControlModifier);
    // Ctrl+Tab leaves the terminal; then F1 is the window's again.
    QTest::keyClick(window(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_VERIFY(!terminal()->hasActiveFocus());
    QTest::keyClick(window(), Qt::Key_F1);
    QTRY_VERIFY(window()->property("showHelpOverlay").toBool());
}

// Prints three lines after clear and finds the row of the first one. It then drags from column 0
// of that row to column 10 two rows down, which is the last of the 11 characters of "gamma three".
// The copy must hold exactly the three lines, joined by newlines, with none at the end.
void TestTerminalPane::dragSelectsAndCopies()
{
    QVERIFY(start(true));
    run(QStringLiteral("clear; printf 'alpha one\\nbeta two\\ngamma three\\n'"));
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(QStringLiteral("gamma three")), kWait);
    const int alpha = int(rows().indexOf(QStringLiteral("alpha one")));
    QVERIFY(alpha >= 0);
    // Pressed on the first character, dragged down to the last character of the third line.
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, alpha));
    QTest::mouseMove(window(), cellPoint(3, alpha + 1));
    QTest::mouseMove(window(), cellPoint(10, alpha + 2));
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, cellPoint(10, alpha + 2));
    QTRY_VERIFY(terminal()->screen()->currentData()->width() > 0);
    // Dragging downwards selected; it did not scroll the view.
    QCOMPARE(terminal()->findChild<QQuickItem *>(QStringLiteral("terminalFlick"))->property("contentY").toReal(),
             qMax<qreal>(0, terminal()->findChild<QQuickItem *>(QStringLiteral("terminalFlick"))->property("contentHeight").toReal()
                                - terminal()->findChild<QQuickItem *>(QStringLiteral("terminalFlick"))->height()));
    // Cleared first, so the comparison can only pass through Ctrl+Shift+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alpha one\nbeta two\ngamma three"));
    // Pasting types it into the shell (bracketed, so it is not run).
    run(QStringLiteral("cat > pasted.txt"));
    QTest::qWait(200);
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Return);
    QTest::keyClick(window(), Qt::Key_D, Qt::ControlModifier);
    // The size is checked twice: first that cat has written anything, then the exact count. That
    // count is sizeof minus the terminating null, 10 + 9 + 12 = 31 bytes: the pasted text plus the
    // Return typed after it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(m_repo->path() + QStringLiteral("/pasted.txt")).size() > 0, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(QFile(m_repo->path() + QStringLiteral("/pasted.txt")).size(),
                              qint64(sizeof("alpha one\nbeta two\ngamma three\n") - 1), kWait);
}

// While cat reads the terminal, lines from AppState's command log are shown on the screen.
// dataSent gathers every byte the screen sends to the program, and it must stay empty. The file
// cat writes must also be empty after Ctrl+D.
void TestTerminalPane::commandLogReachesNoProgram()
{
    QVERIFY(start(true));
    const QString received = m_repo->path() + QStringLiteral("/received.txt");
    run(QStringLiteral("cat > received.txt"));
    // The file exists only once the shell has run the redirection, so cat is already reading
    // before the log lines are sent.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), kWait);
    QByteArray sent;
    connect(terminal()->screen(), &Screen::dataSent, this, [&sent](const QByteArray &bytes) { sent += bytes; });
    state()->terminalOut(QStringLiteral("git fetch origin\n"));
    state()->terminalOut(QStringLiteral("From ../remote\n"));
    state()->terminalOutFinish();
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(QStringLiteral("git fetch origin")), kWait);
    QVERIFY(showsRow(QStringLiteral("From ../remote")));
    QCOMPARE(sent, QByteArray());
    QTest::keyClick(window(), Qt::Key_D, Qt::ControlModifier);
    // Two rows containing "$", the one with the cat command and the new prompt, show that cat
    // ended before the file size is read.
    QTRY_VERIFY_WITH_TIMEOUT(rows().filter(QStringLiteral("$")).size() >= 2, kWait);
    QCOMPARE(QFileInfo(received).size(), qint64(0));
}

// A second scratch repository is listed as well. Its row in the repository model is found by its
// RoleSuperProject name and selected through AppState.
void TestTerminalPane::followsTheSelectedRepository()
{
    testsupport::ScratchRepo other(QStringLiteral("other repo"));
    other.commitFile(QStringLiteral("b.txt"), "b\n");
    QVERIFY(start(true, {other.path()}));
    TerminalScreen *first = terminal();
    RepositoryModel *repositories = m_bootstrap->repositoryModel();
    QModelIndex otherIndex;
    for (int row = 0; row < repositories->rowCount(); ++row) {
        const QModelIndex index = repositories->index(row, 0);
        if (index.data(RepositoryModel::RoleSuperProject).toString() == QLatin1String("other repo"))
            otherIndex = index;
    }
    QVERIFY(otherIndex.isValid());
    state()->onRepositoryItemSelected(QVariant::fromValue(otherIndex));
    // Another shell, in the other repository, with the keyboard; the first one keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(terminal() && terminal() != first, kWait);
    QVERIFY(shellReady());
    run(QStringLiteral("pwd"));
    QTRY_VERIFY_WITH_TIMEOUT(showsRow(other.path()), kWait);
    // The first terminal is hidden, yet its screen still has a pty, so its shell was not closed.
    QVERIFY(!first->isVisible());
    QVERIFY(first->screen()->pty());
}

LORVANE_TEST_MAIN(TestTerminalPane)
#include "tst_TerminalPane.moc"

/*
 * Ties a Qt Quick item to its Screen: key presses, committed input-method text, mouse events and
 * wheel steps become bytes or key sends for the program, while log text goes to a TerminalLog that
 * writes into the screen without touching the pty. start() starts the screen, then hooks a
 * shortcut on the pty's output that shows echoes of typed keys at once, and only then accepts
 * input-method text. Mouse reports are encoded in either the SGR or the legacy byte form, as the
 * screen asks. On each dispatch, linesDropped reports how many scrollback lines left the top since
 * the last one.
 */
#include "terminal/TerminalScreen.h"

#include "terminal/Screen.h"
#include "terminal/ScreenData.h"
#include "terminal/Selection.h"
#include "terminal/TermPty.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <climits>

TerminalScreen::TerminalScreen(QQuickItem *parent)
    : QQuickItem(parent)
    , m_screen(new Screen(this))
    , m_log(m_screen)
{
    // Input-method text is refused until start() has run; start turns this flag on.
    setFlag(ItemAcceptsInputMethod, false);
    setFlag(ItemIsFocusScope, true);
    // The item takes no mouse buttons itself; mouseEvent and wheel are invokable for the view
    // instead.
    setAcceptedMouseButtons(Qt::NoButton);
    // Only growth of the data's droppedRows counter is reported, as the difference. Example: last
    // seen 100, now 130 gives linesDropped(30), and 130 becomes the new last seen value.
    connect(m_screen, &Screen::dispatchTextSegmentChanges, this, [this] {
        const quint64 dropped = m_screen->currentData()->droppedRows();
        if (dropped > m_droppedRows) {
            const quint64 count = dropped - m_droppedRows;
            m_droppedRows = dropped;
            // The signal carries an int, so a larger count is clamped to INT_MAX.
            emit linesDropped(int(std::min<quint64>(count, INT_MAX)));
        }
    });
}

TerminalScreen::~TerminalScreen()
{
    // Emitted while the Screen still exists, before it is deleted below.
    emit aboutToBeDestroyed(this);
    delete m_screen;
    m_screen = nullptr;
}

void TerminalScreen::setInputEnabled(bool enabled)
{
    if (enabled == m_inputEnabled)
        return;
    m_inputEnabled = enabled;
    emit inputEnabledChanged(enabled);
}

void TerminalScreen::start(const QString &workingDirectory)
{
    // Track whether the user has typed on the current line without sending it, for pendingInput().
    connect(m_screen, &Screen::userInputReceived, this, [this] { m_pendingInput = true; });
    connect(m_screen, &Screen::userInputClear, this, [this] { m_pendingInput = false; });
    m_screen->start(workingDirectory);
    // The echo hook needs m_screen->pty(), so it is connected only after the screen has started.
    showEchoesAtOnce();
    setFlag(ItemAcceptsInputMethod, true);
}

void TerminalScreen::log(const QString &text, bool newline)
{
    m_log.write(text, newline);
}

void TerminalScreen::logFinish()
{
    m_log.flush();
}

// The terminal always claims input-method support and asks for no auto-capitalisation and no
// prediction, since these would alter what reaches the program.
QVariant TerminalScreen::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void TerminalScreen::keyPressEvent(QKeyEvent *event)
{
    // With input disabled the key is ignored, so it can propagate to other items.
    if (!m_inputEnabled) {
        event->ignore();
        return;
    }
    event->accept();
    // KeypadModifier is dropped so keypad keys match the comparisons below, which test for exact
    // modifier sets.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+C and Ctrl+Shift+V go to the clipboard, leaving plain Ctrl+C and Ctrl+V for the
    // program.
    if (controlShift && event->key() == Qt::Key_C) {
        m_screen->selection()->sendToClipboard();
        return;
    }
    if (controlShift && event->key() == Qt::Key_V) {
        m_screen->selection()->pasteFromClipboard();
        return;
    }
    // Shift+Insert pastes from the selection.
    if (modifiers == Qt::ShiftModifier && event->key() == Qt::Key_Insert) {
        m_screen->selection()->pasteFromSelection();
        return;
    }
    // Ctrl+Tab leaves the terminal (Ctrl+Shift+Tab backwards): every other key belongs to
    // the program, Tab and Shift+Tab included.
    if ((modifiers & Qt::ControlModifier) && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Ctrl+Tab goes forward; Ctrl+Backtab and Ctrl+Shift+Tab go back.
        const bool forward = event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        QQuickItem *next = nextItemInFocusChain(forward);
        // Without another item to go to, the window itself keeps the keyboard.
        setFocus(false, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // An item inside this terminal is no way out, so focus moves only to an item outside it.
        if (next && next != this && !isAncestorOf(next))
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
    if (event->key() == Qt::Key_Backtab) {
        // Shift+Tab without Ctrl sends the back-tab sequence, CSI Z.
        m_screen->writeToPty(QByteArrayLiteral("\033[Z"));
        return;
    }
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_Space) {
        // Ctrl+Space sends a NUL byte.
        m_screen->writeToPty(QByteArray(1, '\0'));
        return;
    }
    // Starts the window in which showEchoesAtOnce treats small output as the echo of this key.
    m_lastKey.start();
    m_screen->sendKey(event->text(), Qt::Key(event->key()), modifiers);
    emit keySent();
}

void TerminalScreen::inputMethodEvent(QInputMethodEvent *event)
{
    const QString text = event->commitString();
    if (m_inputEnabled && !text.isEmpty())
        m_screen->sendKey(text, text == QLatin1String(" ") ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier);
    event->accept();
}

QByteArray TerminalScreen::encodeMouse(int button, int column, int row, MouseAction action,
                                       Qt::KeyboardModifiers modifiers, bool sgr)
{
    int code = button;
    if (action == MouseRelease && !sgr)
        code = 3; // the old encoding does not say which button was released
    // Motion adds 32 to the button code, and Shift, Alt or Meta, and Ctrl add 4, 8 and 16.
    if (action == MouseMove)
        code += 32;
    if (modifiers & Qt::ShiftModifier)
        code += 4;
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
        code += 8;
    if (modifiers & Qt::ControlModifier)
        code += 16;
    if (sgr) {
        // SGR form: decimal fields, 1-based positions, final 'm' for a release and 'M' otherwise.
        // Example: left press with Ctrl at column 9, row 4 gives code 16 and ESC [<16;10;5M.
        return QByteArray("\033[<") + QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';'
            + QByteArray::number(row + 1) + (action == MouseRelease ? 'm' : 'M');
    }
    // One byte per value: positions past 223 cannot be told in this encoding.
    if (column + 1 + 32 > 255 || row + 1 + 32 > 255)
        return QByteArray();
    // Legacy form: each value plus 32 as one byte. Example: left press at column 9, row 4 gives
    // ESC [M followed by bytes 32, 42 and 37.
    QByteArray out("\033[M");
    out += char(32 + code);
    out += char(32 + column + 1);
    out += char(32 + row + 1);
    return out;
}

bool TerminalScreen::mouseEvent(int action, int button, int column, int line, int modifiers)
{
    // A tracking value of 0 means the program asked for no mouse reports, and the view keeps the
    // mouse.
    const int tracking = m_screen->mouseTracking();
    if (!tracking || !m_inputEnabled || !m_screen->pty())
        return false;
    // Shift keeps the mouse for selecting, as users of other terminals expect.
    if (modifiers & Qt::ShiftModifier)
        return false;
    if (action == MouseMove) {
        // Mode 1000 reports no motion and mode 1002 motion only with a button held; any other
        // nonzero mode reports all motion. Dropped moves still count as handled, so the view does
        // not select.
        if (tracking == 1000 || (tracking == 1002 && m_pressedButton < 0))
            return true;
    }
    // The pressed button is kept across events so moves can report it; a release clears it only
    // after reading it.
    if (action == MousePress)
        m_pressedButton = button;
    const int pressed = m_pressedButton;
    if (action == MouseRelease)
        m_pressedButton = -1;
    const int row = line - (m_screen->contentHeight() - m_screen->height());
    // Over scrollback nothing is sent, yet the event counts as handled.
    if (row < 0 || row >= m_screen->height())
        return true;
    column = std::clamp(column, 0, m_screen->width() - 1);
    // A move reports the held button, or 3 when none is held.
    const int reported = action == MouseMove ? (pressed < 0 ? 3 : pressed) : button;
    m_screen->writeToPty(encodeMouse(reported, column, row, MouseAction(action),
                                     Qt::KeyboardModifiers(modifiers), m_screen->sgrMouse()));
    return true;
}

bool TerminalScreen::wheel(int steps, int column, int line, int modifiers)
{
    if (steps == 0 || !m_inputEnabled || !m_screen->pty())
        return false;
    if (m_screen->mouseTracking() && !(modifiers & Qt::ShiftModifier)) {
        // The row is clamped rather than dropped, so a wheel over scrollback still reaches the
        // program at the top row.
        const int row = std::clamp(line - (m_screen->contentHeight() - m_screen->height()), 0, m_screen->height() - 1);
        // Button 64 for steps away from the user and 65 toward; the same report is sent once per
        // step.
        const QByteArray report = encodeMouse(steps > 0 ? 64 : 65, std::clamp(column, 0, m_screen->width() - 1), row,
                                              MousePress, Qt::KeyboardModifiers(modifiers), m_screen->sgrMouse());
        for (int i = 0; i < std::abs(steps); ++i)
            m_screen->writeToPty(report);
        return true;
    }
    if (m_screen->isAlternateScreen()) {
        // Full-screen programs without mouse support (less, man) scroll with the cursor keys.
        const Qt::Key key = steps > 0 ? Qt::Key_Up : Qt::Key_Down;
        // Three cursor keys per wheel step.
        for (int i = 0; i < 3 * std::abs(steps); ++i)
            m_screen->sendKey(QString(), key, Qt::NoModifier);
        return true;
    }
    return false;
}

void TerminalScreen::selectLine(int line)
{
    const ScreenData *data = m_screen->currentData();
    // contentRow gives null past the content, and then there is nothing to select.
    if (!data->contentRow(line))
        return;
    int first = line;
    // Walks up while the row above wraps into this one, then down while this row wraps into an
    // existing next row.
    while (first > 0 && data->contentRow(first - 1) && data->contentRow(first - 1)->wrapped)
        --first;
    int last = line;
    while (data->contentRow(last) && data->contentRow(last)->wrapped && data->contentRow(last + 1))
        ++last;
    m_screen->selection()->setRange(0, first, int(data->contentRow(last)->cells.size()), last);
}

void TerminalScreen::showEchoesAtOnce()
{
    // Without a pty nothing is connected.
    if (!m_screen->pty())
        return;
    // Connected after the screen's own reader, so the bytes are parsed when this runs.
    connect(m_screen->pty(), &TermPty::readyRead, this, [this](const QByteArray &data) {
        // A few bytes shortly after a key are the program's answer to it (its echo): they are
        // shown at once instead of after the wait that lets bulk output settle. Output that
        // nobody typed for keeps updating the display items at frame rate.
        if (data.size() > kEchoBytes || !m_lastKey.isValid() || m_lastKey.elapsed() > kEchoWindowMs)
            return;
        // Example: 3 bytes arriving 30 ms after a key are shown now; 4 KB, or any output 200 ms
        // after the key, waits for the regular dispatch.
        m_screen->dispatchNow();
    });
}

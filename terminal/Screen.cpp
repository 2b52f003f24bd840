/*
 * Connects a shell's pseudo-terminal to two screen buffers, a primary one with scrollback and an
 * alternate one without, and to the cursor, palette and selection that go with them. Bytes read
 * from the connection go through the parser into the current buffer. Key presses, mouse events,
 * wheel steps and pastes are turned into escape sequences and written back. Resizing re-wraps the
 * primary buffer, cuts or extends the alternate one, and keeps the saved cursors and the
 * connection's size in step. Every change calls scheduleDispatch, which gathers changes into timed
 * dispatches that update the display items and emit the pending signals.
 */
#include "terminal/Screen.h"

#include "terminal/CharacterSetCodec.h"
#include "terminal/ColorPalette.h"
#include "terminal/Cursor.h"
#include "terminal/Selection.h"
#include "terminal/TermPty.h"
#include "terminal/Text.h"

#include <QDebug>
#include <QGuiApplication>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// Timing for dispatchTick: dispatch once output has been quiet for this many milliseconds.
const int kQuietMs = 3;
// A burst of changes waits at most this long after its first change before it is dispatched.
const int kBurstMs = 26;
// Minimum gap between two dispatches.
const int kFrameMs = 16;
}

// The primary buffer keeps kScrollbackRows of scrollback and the alternate keeps none; both start
// at 80 by 25.
Screen::Screen(QObject *parent)
    : QObject(parent)
    , m_palette(new ColorPalette(this))
    , m_parser(this)
    , m_primary(new ScreenData(this, kScrollbackRows, 80, 25, this))
    , m_alternate(new ScreenData(this, 0, 80, 25, this))
    , m_current(m_primary)
    , m_selection(new Selection(this))
{
    CharacterSetCodec::registerAll();
    // defaultStyle reads m_palette, so the palette must exist before the buffers are given their
    // default style.
    m_primary->setDefaultStyle(defaultStyle());
    m_alternate->setDefaultStyle(defaultStyle());
    m_cursor = new Cursor(this);
    // Only the buffer on show moves the selection; edits to the hidden buffer must not shift a
    // range the user sees.
    for (ScreenData *data : {m_primary, m_alternate}) {
        connect(data, &ScreenData::contentModified, this, [this, data](size_t line, int lineDiff, int contentDiff) {
            if (data == m_current)
                m_selection->screenContentModified(line, lineDiff, contentDiff);
        });
    }
    connect(m_palette, &ColorPalette::changed, this, &Screen::paletteChanged);
    // A single-shot timer that re-enters dispatchTick once the computed wait has passed.
    m_dispatchTimer.setSingleShot(true);
    m_dispatchTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_dispatchTimer, &QTimer::timeout, this, &Screen::dispatchTick);
}

Screen::~Screen()
{
    // The connection goes first: its shutdown must not call back into a half-destroyed screen.
    delete m_pty;
    m_pty = nullptr;
}

// Only the two colors come from the palette; every other field keeps TextStyle's default.
TextStyle Screen::defaultStyle() const
{
    TextStyle style;
    style.foreground = m_palette->color(ColorPalette::DefaultForeground);
    style.background = m_palette->color(ColorPalette::DefaultBackground);
    return style;
}

bool Screen::inverseVideo() const
{
    return m_palette->inverseVideo();
}

QColor Screen::defaultBackgroundColor() const
{
    return m_palette->defaultBackground();
}

QString Screen::platformName() const
{
    return QGuiApplication::platformName();
}

void Screen::start(const QString &workingDirectory)
{
    // An unset or empty SHELL falls back to /bin/bash with no arguments.
    QString shell = qEnvironmentVariable("SHELL");
    if (shell.isEmpty())
        shell = QStringLiteral("/bin/bash");
    start(workingDirectory, shell, QStringList());
}

void Screen::start(const QString &workingDirectory, const QString &shell, const QStringList &arguments)
{
    // A second start is ignored while a connection object exists, even one that failed to start.
    if (m_pty)
        return;
    m_pty = new TermPty(workingDirectory, shell, arguments);
    connect(m_pty, &TermPty::readyRead, this, &Screen::readData);
    connect(m_pty, &TermPty::hangupReceived, this, &Screen::hangupReceived);
    if (!m_pty->isStarted())
        return; // reported as a hang-up by the connection
    // Tells the new connection the current grid size; a connection that did not start is never
    // sized.
    m_pty->setWidth(width(), width() * 10);
    m_pty->setHeight(height(), height() * 10);
}

void Screen::setWidth(int newWidth)
{
    // Widths below one are raised to one, and an unchanged width returns before any signal.
    newWidth = std::max(1, newWidth);
    if (newWidth == width())
        return;
    emit widthAboutToChange(newWidth);
    // The primary screen's lines are re-wrapped around its own cursor (the one parked while the
    // alternate screen shows); the alternate screen is cut or extended, its program redraws.
    const bool alternate = isAlternateScreen();
    const QPoint primaryCursor = alternate ? m_primaryPosition : m_cursor->position();
    // True re-wraps the primary lines; false makes the alternate buffer only cut or extend its
    // rows.
    const QPoint primaryAfter = m_primary->setWidth(newWidth, primaryCursor, true);
    const QPoint alternateAfter = m_alternate->setWidth(newWidth, m_cursor->position(), false);
    if (alternate)
        m_primaryPosition = primaryAfter;
    m_cursor->resized(newWidth, height(), alternate ? alternateAfter : primaryAfter);
    // Saved cursors are pulled inside the new width: a saved x of 100 becomes 79 at width 80.
    for (Cursor::SavedState &saved : m_saved) {
        saved.x = std::min(saved.x, newWidth - 1);
        saved.wrapPending = false; // the margin it waited at has moved
    }
    // The connection hears of the new width only when it is running.
    if (m_pty && m_pty->isStarted())
        m_pty->setWidth(newWidth, newWidth * 10);
    emit widthChanged();
    scheduleDispatch();
}

void Screen::setHeight(int newHeight)
{
    // Heights below one are raised to one; an unchanged height emits nothing.
    newHeight = std::max(1, newHeight);
    if (newHeight == height())
        return;
    // The primary screen keeps its bottom rows in view (its top goes into the scrollback and
    // comes back from it), measured from its own cursor even while the alternate screen shows;
    // the alternate screen is cut or extended at the bottom.
    const bool alternate = isAlternateScreen();
    const int primaryLine = alternate ? m_primaryPosition.y() : m_cursor->line();
    // shift is how far the primary rows moved; it moves the primary-side positions below.
    const int shift = m_primary->setHeight(newHeight, primaryLine, true);
    m_alternate->setHeight(newHeight, m_cursor->line(), false);
    // m_saved[0] follows the primary rows (a saved y of 22 with a shift of -5 becomes 17), while
    // m_saved[1] is only clamped into range.
    m_saved[0].y = std::clamp(m_saved[0].y + shift, 0, newHeight - 1);
    m_saved[1].y = std::clamp(m_saved[1].y, 0, newHeight - 1);
    if (alternate) {
        m_primaryPosition.setY(std::clamp(m_primaryPosition.y() + shift, 0, newHeight - 1));
        m_cursor->resized(width(), newHeight, m_cursor->position());
    } else {
        m_cursor->resized(width(), newHeight, QPoint(m_cursor->column(), std::max(0, m_cursor->line() + shift)));
    }
    if (m_pty && m_pty->isStarted())
        m_pty->setHeight(newHeight, newHeight * 10);
    emit heightChanged();
    scheduleDispatch();
}

void Screen::setScrollbackLimit(int rows)
{
    // Negative limits become 0; an unchanged limit emits nothing.
    rows = std::max(0, rows);
    if (rows == m_primary->scrollbackCapacity())
        return;
    m_primary->setScrollbackCapacity(rows);
    emit scrollbackLimitChanged();
    scheduleDispatch();
}

void Screen::setTitle(const QString &title)
{
    // An unchanged title emits nothing.
    if (title == m_title)
        return;
    m_title = title;
    emit screenTitleChanged();
}

void Screen::switchTo(ScreenData *data)
{
    // Switching to the buffer already shown does nothing, so the parked primary position is not
    // overwritten.
    if (m_current == data)
        return;
    // Entering the alternate buffer parks the primary cursor, which setWidth and setHeight keep
    // updating.
    if (data == m_alternate)
        m_primaryPosition = m_cursor->position();
    m_current = data;
    // Every row of the incoming buffer is marked dirty so the next dispatch redraws all of it.
    for (int r = 0; r < data->height(); ++r)
        data->row(r).dirty = true;
    // Starts the dropped-row count from the incoming buffer, so the other buffer's losses are
    // never reported as its own.
    m_announcedDropped = data->droppedRows();
    emit alternateScreenChanged();
    scheduleDispatch();
}

void Screen::useAlternateScreen(bool clear)
{
    // Clearing happens before the switch, so the cleared buffer is what becomes visible.
    if (clear)
        m_alternate->clearAll();
    switchTo(m_alternate);
}

void Screen::usePrimaryScreen(bool clearAlternate)
{
    // The alternate buffer is cleared only when it is the one being left.
    if (clearAlternate && isAlternateScreen())
        m_alternate->clearAll();
    switchTo(m_primary);
}

void Screen::saveCursor()
{
    // Each savedIndex() slot has its own saved cursor, so saving in one slot leaves the other
    // alone.
    m_saved[savedIndex()] = m_cursor->saveState();
}

void Screen::restoreCursor()
{
    // Restoring what was never saved gives the state of a fresh terminal: home, plain text.
    m_cursor->restoreState(m_saved[savedIndex()]);
}

void Screen::resetTerminal()
{
    // Leaves the alternate buffer cleared, then clears the primary and resets cursor, saved
    // cursors, input modes and inverse video.
    usePrimaryScreen(true);
    m_primary->clearAll();
    m_cursor->resetState();
    m_saved[0] = m_saved[1] = Cursor::SavedState();
    m_applicationCursorKeys = false;
    m_bracketedPaste = false;
    m_smoothScroll = false;
    m_sgrMouse = false;
    // mouseModeChanged is emitted only when tracking was actually on.
    if (m_mouseTracking != MouseOff) {
        m_mouseTracking = MouseOff;
        emit mouseModeChanged();
    }
    m_palette->setInverseVideo(false);
    scheduleDispatch();
}

void Screen::writeToPty(const QByteArray &bytes)
{
    // Empty writes are dropped; dataSent is emitted for any other write, even with no running
    // connection.
    if (bytes.isEmpty())
        return;
    if (m_pty && m_pty->isStarted())
        m_pty->write(bytes);
    emit dataSent(bytes);
}

void Screen::fillScreen(char32_t character)
{
    m_current->fill(character);
}

void Screen::setMouseTracking(MouseTracking mode, bool on)
{
    // Turning a mode on replaces the active one; turning one off clears tracking only if that mode
    // is active, so turning off MouseX10 while MouseDrag is active leaves MouseDrag.
    const MouseTracking next = on ? mode : (m_mouseTracking == mode ? MouseOff : m_mouseTracking);
    if (next == m_mouseTracking)
        return;
    m_mouseTracking = next;
    emit mouseModeChanged();
}

// Request 5 (not DEC) answers the status report; request 6 answers the cursor position, one-based.
void Screen::reportStatus(int which, bool dec)
{
    if (which == 5 && !dec) {
        writeToPty(QByteArrayLiteral("\033[0n"));
    } else if (which == 6) {
        // In origin mode the line counts from the top of the scrolling area.
        const int line = m_cursor->line() - (m_cursor->originMode() ? m_cursor->scrollTop() : 0);
        QByteArray reply = dec ? "\033[?" : "\033[";
        reply += QByteArray::number(line + 1) + ';' + QByteArray::number(m_cursor->column() + 1);
        if (dec)
            reply += ";1";
        reply += 'R';
        writeToPty(reply);
    }
}

void Screen::reportAttributes(bool secondary)
{
    // A VT100 with advanced video, as the terminal type describes it.
    writeToPty(secondary ? QByteArrayLiteral("\033[>1;95;0c") : QByteArrayLiteral("\033[?1;2c"));
}

// Reuses a pooled item when there is one; only new items are announced through textCreated.
Text *Screen::takeText()
{
    if (!m_textPool.empty()) {
        Text *text = m_textPool.back();
        m_textPool.pop_back();
        return text;
    }
    Text *text = new Text(this);
    emit textCreated(text);
    return text;
}

void Screen::returnText(Text *text)
{
    // Hidden at the end of the next dispatch unless a row takes it again in it: an item that
    // only moves to another row is never hidden and shown again.
    m_textPool.push_back(text);
}

// Anything still in the pool after a dispatch has found no row, so it is hidden.
void Screen::hidePooledTexts()
{
    for (Text *text : m_textPool)
        text->setVisible(false);
}

// Both buffers follow the setting, so a later switch keeps it.
void Screen::reportModifications(bool on)
{
    m_primary->setReportModifications(on);
    m_alternate->setReportModifications(on);
}

QByteArray Screen::encodeKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             bool applicationCursorKeys)
{
    // Shift, Alt and Control add 1, 2 and 4; the sequence carries that sum plus one, so Ctrl+Up
    // gives ESC [1;5A and Shift+F5 gives ESC [15;2~.
    const int code = (modifiers & Qt::ShiftModifier ? 1 : 0) + (modifiers & Qt::AltModifier ? 2 : 0)
        + (modifiers & Qt::ControlModifier ? 4 : 0);
    auto sequence = [&](const char *parameters, char final) {
        QByteArray out("\033[");
        out += parameters;
        if (code) {
            // Modified cursor keys carry a first parameter of 1 so the modifier is the second.
            if (!*parameters)
                out += '1';
            out += ';' + QByteArray::number(code + 1);
        }
        out += final;
        return out;
    };
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Left: {
        const char final = key == Qt::Key_Up ? 'A' : key == Qt::Key_Down ? 'B' : key == Qt::Key_Right ? 'C' : 'D';
        // The application cursor-key form is used only without modifiers; a modified key keeps the
        // CSI form.
        if (applicationCursorKeys && !code)
            return QByteArray("\033O") + final;
        return sequence("", final);
    }
    case Qt::Key_Home: return sequence("1", '~');
    case Qt::Key_Insert: return sequence("2", '~');
    case Qt::Key_Delete: return sequence("3", '~');
    case Qt::Key_End: return sequence("4", '~');
    case Qt::Key_PageUp: return sequence("5", '~');
    case Qt::Key_PageDown: return sequence("6", '~');
    case Qt::Key_F1: return sequence("11", '~');
    case Qt::Key_F2: return sequence("12", '~');
    case Qt::Key_F3: return sequence("13", '~');
    case Qt::Key_F4: return sequence("14", '~');
    case Qt::Key_F5: return sequence("15", '~');
    case Qt::Key_F6: return sequence("17", '~');
    case Qt::Key_F7: return sequence("18", '~');
    case Qt::Key_F8: return sequence("19", '~');
    case Qt::Key_F9: return sequence("20", '~');
    case Qt::Key_F10: return sequence("21", '~');
    case Qt::Key_F11: return sequence("23", '~');
    case Qt::Key_F12: return sequence("24", '~');
    case Qt::Key_F13: return sequence("25", '~');
    case Qt::Key_F14: return sequence("26", '~');
    case Qt::Key_F15: return sequence("28", '~');
    case Qt::Key_F16: return sequence("29", '~');
    case Qt::Key_F17: return sequence("31", '~');
    case Qt::Key_F18: return sequence("32", '~');
    case Qt::Key_F19: return sequence("33", '~');
    case Qt::Key_F20: return sequence("34", '~');
    case Qt::Key_Backtab: return QByteArrayLiteral("\033[Z");
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return QByteArray();
    default:
        break;
    }
    // Qt letter keys have their ASCII codes, so masking with 0x1F turns Ctrl+C into byte 3 and
    // Ctrl+D into byte 4.
    if ((modifiers & Qt::ControlModifier) && (key == Qt::Key_C || key == Qt::Key_D))
        return QByteArray(1, char(key & 0x1F));
    if ((modifiers & Qt::ControlModifier) && (key == Qt::Key_Space || key == Qt::Key_At))
        return QByteArray(1, '\0');
    QByteArray out;
    // With no printable text only Return, Enter, Backspace, Tab and Space produce bytes; any other
    // such key sends nothing.
    if (text.simplified().isEmpty()) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: out = "\r"; break;
        case Qt::Key_Backspace: out = "\x7f"; break;
        case Qt::Key_Tab: out = "\t"; break;
        case Qt::Key_Space: out = " "; break;
        default: return QByteArray();
        }
    } else if (key == Qt::Key_Backspace) {
        out = "\x7f";
    } else if (modifiers & Qt::ControlModifier) {
        const QByteArray local = text.toLocal8Bit();
        if (local.isEmpty())
            return QByteArray();
        // Other Control combinations send the first local byte masked to a control code.
        out = QByteArray(1, char(local.at(0) & 0x1F));
    } else {
        out = text.toUtf8();
    }
    // The Alt escape is prepended first, so the Meta prefix, when present, ends up in front of it.
    if (modifiers & Qt::AltModifier)
        out.prepend('\033');
    if (modifiers & Qt::MetaModifier)
        out.prepend("\033@s");
    return out;
}

QByteArray Screen::encodeMouse(MouseTracking tracking, bool sgr, MouseAction action, int button, int column,
                               int line, Qt::KeyboardModifiers modifiers)
{
    // Nothing is reported with tracking off or for a position left of or above the grid.
    if (tracking == MouseOff || column < 0 || line < 0)
        return QByteArray();
    // Buttons 64 and 65 are the wheel, as sendWheel sends them.
    const bool wheel = button == 64 || button == 65;
    // A negative button means none is held; with any-motion tracking such a move is sent as button
    // 3.
    if (action == MouseMove) {
        // Motion is reported with a button held (1002), or always (1003).
        if (tracking == MouseAnyMotion)
            button = button < 0 ? 3 : button;
        else if (tracking != MouseDrag || button < 0)
            return QByteArray();
    } else if (button < 0) {
        return QByteArray();
    }
    // X10 tracking reports presses only, without modifiers; wheel steps have no release.
    if (tracking == MouseX10 && (action != MousePress))
        return QByteArray();
    if (wheel && action == MouseRelease)
        return QByteArray();
    int code = button;
    if (tracking != MouseX10) {
        if (modifiers & Qt::ShiftModifier)
            code += 4;
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
            code += 8;
        if (modifiers & Qt::ControlModifier)
            code += 16;
    }
    // Motion is marked by adding 32 to the button code.
    if (action == MouseMove)
        code += 32;
    if (sgr) {
        // The SGR form is decimal and one-based and shows a release by a final m instead of M.
        return "\033[<" + QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';'
            + QByteArray::number(line + 1) + (action == MouseRelease ? 'm' : 'M');
    }
    // The classic form carries each value in one byte offset by 32: the release of any button
    // is button 3, and positions past column or line 223 cannot be told.
    if (action == MouseRelease)
        code = (code & ~3) | 3;
    // The largest reportable zero-based column or line is 222, whose byte is 32 + 223 = 255.
    if (column + 1 + 32 > 255 || line + 1 + 32 > 255)
        return QByteArray();
    QByteArray out("\033[M");
    out += char(32 + code);
    out += char(32 + column + 1);
    out += char(32 + line + 1);
    return out;
}

// Returns true whenever tracking is on, even if the event encoded to nothing, so the caller treats
// the event as used.
bool Screen::sendMouse(int action, int button, int column, int line, int modifiers)
{
    if (m_mouseTracking == MouseOff)
        return false;
    const QByteArray bytes = encodeMouse(m_mouseTracking, m_sgrMouse, MouseAction(action), button, column, line,
                                         Qt::KeyboardModifiers(modifiers));
    if (!bytes.isEmpty() && m_pty)
        writeToPty(bytes);
    return true;
}

bool Screen::sendWheel(int steps, int column, int line, int modifiers)
{
    // A zero step only asks whether the wheel would be taken here.
    if (steps == 0)
        return m_mouseTracking != MouseOff || isAlternateScreen();
    if (m_mouseTracking != MouseOff) {
        // Each step is one wheel press: a positive step is button 64, a negative step button 65.
        for (int i = 0; i < std::abs(steps); ++i)
            sendMouse(MousePress, steps > 0 ? 64 : 65, column, line, modifiers);
        return true;
    }
    // Without tracking the alternate buffer gets one arrow key per step; the primary returns false
    // so the caller can scroll.
    if (!isAlternateScreen())
        return false;
    const QByteArray key = encodeKey(QString(), steps > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier,
                                     m_applicationCursorKeys);
    if (m_pty)
        writeToPty(key.repeated(std::abs(steps)));
    return true;
}

void Screen::sendKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!m_pty)
        return;
    const QByteArray bytes = encodeKey(text, key, modifiers, m_applicationCursorKeys);
    if (bytes.isEmpty())
        return;
    writeToPty(bytes);
    // Return, Enter, Ctrl+C and Ctrl+D end the typed input and emit userInputClear; other keys
    // emit userInputReceived.
    if (key == Qt::Key_Return || key == Qt::Key_Enter
        || ((modifiers & Qt::ControlModifier) && (key == Qt::Key_C || key == Qt::Key_D)))
        emit userInputClear();
    else
        emit userInputReceived();
}

void Screen::paste(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return;
    if (m_bracketedPaste) {
        // The program asked to tell pasted text from typed text; pasted text must not be
        // able to end the bracket early and run commands.
        bytes.replace("\033[201~", "");
        bytes.prepend("\033[200~");
        bytes.append("\033[201~");
    }
    writeToPty(bytes);
}

void Screen::printScreen() const
{
    // Writes each line of the current buffer to the debug log with its index.
    for (int line = 0; line < m_current->contentHeight(); ++line)
        qDebug().noquote() << line << m_current->lineText(line);
}

void Screen::doubleClicked(double character, double line)
{
    QPoint start;
    QPoint end;
    // Coordinates are rounded to the nearest cell; a click outside any word empties the selection.
    if (m_current->wordAt(qRound(character), qRound(line), &start, &end))
        m_selection->setRange(start.x(), start.y(), end.x(), end.y());
    else
        m_selection->setRange(0, 0, 0, 0);
}

void Screen::ensureVisiblePages(int top_line)
{
    m_current->ensureVisiblePages(top_line);
    scheduleDispatch();
}

void Screen::readData(const QByteArray &data)
{
    // All the bytes are parsed before one dispatch is scheduled for the lot.
    m_parser.parseBytes(data);
    scheduleDispatch();
}

void Screen::paletteChanged()
{
    // Both buffers are marked dirty so their rows are redrawn with the new colors.
    for (ScreenData *data : {m_primary, m_alternate}) {
        for (int r = 0; r < data->height(); ++r)
            data->row(r).dirty = true;
    }
    scheduleDispatch();
}

void Screen::scheduleDispatch()
{
    // Each change restarts the quiet clock; a change with no timer pending also starts a new burst
    // and is evaluated at once.
    m_lastChange.start();
    if (!m_dispatchTimer.isActive()) {
        m_firstChange.start();
        dispatchTick();
    }
}

void Screen::dispatchTick()
{
    // Wait while output keeps coming, but not longer than one burst; and never update the
    // display items more than once per frame. The timer is set for the first moment that can
    // be true, so a stream of output wakes the loop a few times per frame, not every
    // millisecond.
    const qint64 quietIn = kQuietMs + 1 - m_lastChange.elapsed();
    const qint64 burstIn = kBurstMs - m_firstChange.elapsed();
    const qint64 frameIn = m_lastDispatch.isValid() ? kFrameMs - m_lastDispatch.elapsed() : 0;
    // With the last change 1 ms ago, the burst begun 10 ms ago and the last dispatch 20 ms ago:
    // quiet 3, burst 16, frame -4, so the timer waits 3 ms. A fresh change gives quiet 4, so the
    // first dispatch of a burst is always delayed.
    const qint64 wait = std::max(std::min(quietIn, burstIn), frameIn);
    if (wait > 0)
        m_dispatchTimer.start(int(wait));
    else
        dispatchNow();
}

void Screen::dispatchNow()
{
    // Stopping the timer covers calls that come from dispatchTick before it ran out.
    m_dispatchTimer.stop();
    m_lastDispatch.start();
    // After a buffer switch the hidden buffer gives up its display items before the new one
    // dispatches.
    if (m_dispatched != m_current) {
        if (m_dispatched)
            m_dispatched->releaseItems();
        m_dispatched = m_current;
    }
    m_current->dispatch();
    // Hiding runs after the buffer's dispatch, so items a row took back in it stay visible.
    hidePooledTexts();
    emit dispatchTextSegmentChanges();
    if (m_bell) {
        m_bell = false;
        emit flash();
    }
    // The cursor object is announced once, on the first dispatch.
    if (!m_cursorAnnounced) {
        m_cursorAnnounced = true;
        emit cursorCreated(m_cursor);
    }
    m_cursor->dispatchChanges(true);
    if (m_current->droppedRows() != m_announcedDropped) {
        // The drop count is reported as a difference since the last report, capped at INT_MAX.
        const qint64 dropped = m_current->droppedRows() - m_announcedDropped;
        m_announcedDropped = m_current->droppedRows();
        emit scrollbackDropped(int(std::min<qint64>(dropped, INT_MAX)));
    }
    m_selection->dispatchChanges();
    // contentHeightChanged is emitted only when the height differs from the last one announced.
    if (contentHeight() != m_announcedContentHeight) {
        m_announcedContentHeight = contentHeight();
        emit contentHeightChanged();
    }
}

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

namespace {
const int kQuietMs = 3;
const int kBurstMs = 26;
const int kFrameMs = 16;
}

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
    m_primary->setDefaultStyle(defaultStyle());
    m_alternate->setDefaultStyle(defaultStyle());
    m_cursors.push_back(new Cursor(this));
    m_newCursors.push_back(m_cursors.back());
    for (ScreenData *data : {m_primary, m_alternate}) {
        connect(data, &ScreenData::contentModified, this, [this, data](size_t line, int lineDiff, int contentDiff) {
            if (data == m_current)
                m_selection->screenContentModified(line, lineDiff, contentDiff);
        });
    }
    connect(m_palette, &ColorPalette::changed, this, &Screen::paletteChanged);
    m_dispatchTimer.setInterval(1);
    m_dispatchTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_dispatchTimer, &QTimer::timeout, this, &Screen::dispatchTick);
}

Screen::~Screen()
{
    // The connection goes first: its shutdown must not call back into a half-destroyed screen.
    delete m_pty;
    m_pty = nullptr;
}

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
    QString shell = qEnvironmentVariable("SHELL");
    if (shell.isEmpty())
        shell = QStringLiteral("/bin/bash");
    start(workingDirectory, shell, QStringList());
}

void Screen::start(const QString &workingDirectory, const QString &shell, const QStringList &arguments)
{
    if (m_pty)
        return;
    m_pty = new TermPty(workingDirectory, shell, arguments);
    connect(m_pty, &TermPty::readyRead, this, &Screen::readData);
    connect(m_pty, &TermPty::hangupReceived, this, &Screen::hangupReceived);
    if (!m_pty->isStarted())
        return; // reported as a hang-up by the connection
    m_pty->setWidth(width(), width() * 10);
    m_pty->setHeight(height(), height() * 10);
}

void Screen::setWidth(int newWidth)
{
    newWidth = std::max(1, newWidth);
    if (newWidth == width())
        return;
    emit widthAboutToChange(newWidth);
    ScreenData *other = m_current == m_primary ? m_alternate : m_primary;
    const QPoint position = m_current->setWidth(newWidth, cursor()->position());
    other->setWidth(newWidth, QPoint(0, other->height() - 1));
    for (Cursor *c : m_cursors)
        c->resized(newWidth, height(), c == cursor() ? position : c->position());
    if (m_pty && m_pty->isStarted())
        m_pty->setWidth(newWidth, newWidth * 10);
    emit widthChanged();
    scheduleDispatch();
}

void Screen::setHeight(int newHeight)
{
    newHeight = std::max(1, newHeight);
    if (newHeight == height())
        return;
    ScreenData *other = m_current == m_primary ? m_alternate : m_primary;
    const int shift = m_current->setHeight(newHeight, cursor()->line());
    other->setHeight(newHeight, cursor()->line());
    for (Cursor *c : m_cursors)
        c->resized(width(), newHeight, QPoint(c->column(), std::max(0, c->line() + shift)));
    if (m_pty && m_pty->isStarted())
        m_pty->setHeight(newHeight, newHeight * 10);
    emit heightChanged();
    scheduleDispatch();
}

void Screen::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit screenTitleChanged();
}

void Screen::switchTo(ScreenData *data)
{
    if (m_current == data)
        return;
    m_current = data;
    for (int r = 0; r < data->height(); ++r)
        data->row(r).dirty = true;
    scheduleDispatch();
}

void Screen::useAlternateScreen(bool clear)
{
    if (clear)
        m_alternate->clearAll();
    switchTo(m_alternate);
}

void Screen::usePrimaryScreen()
{
    switchTo(m_primary);
}

void Screen::saveCursor()
{
    if (int(m_cursors.size()) >= kMaxSavedCursors) {
        // Programs that save without restoring must not grow the stack: the oldest save goes.
        Cursor *oldest = m_cursors.front();
        m_cursors.erase(m_cursors.begin());
        discardCursor(oldest);
    }
    Cursor *saved = new Cursor(this, *cursor());
    m_cursors.push_back(saved);
    m_newCursors.push_back(saved);
}

void Screen::restoreCursor()
{
    if (m_cursors.size() < 2)
        return;
    Cursor *popped = m_cursors.back();
    m_cursors.pop_back();
    discardCursor(popped);
}

void Screen::discardCursor(Cursor *cursor)
{
    auto unannounced = std::find(m_newCursors.begin(), m_newCursors.end(), cursor);
    if (unannounced != m_newCursors.end()) {
        // Never shown, so no view holds it: delete it now.
        m_newCursors.erase(unannounced);
        delete cursor;
    } else {
        m_poppedCursors.push_back(cursor);
    }
}

void Screen::writeToPty(const QByteArray &bytes)
{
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

void Screen::setColumnMode(int columns)
{
    Cursor *c = cursor();
    c->eraseScreen();
    c->resetScrollArea();
    c->home();
    emit requestWidthChange(columns);
    emit requestHeightChange(24);
}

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
    text->setVisible(false);
    m_textPool.push_back(text);
}

void Screen::reportModifications(bool on)
{
    m_primary->setReportModifications(on);
    m_alternate->setReportModifications(on);
}

QByteArray Screen::encodeKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             bool applicationCursorKeys)
{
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
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return QByteArray();
    default:
        break;
    }
    if ((modifiers & Qt::ControlModifier) && (key == Qt::Key_C || key == Qt::Key_D))
        return QByteArray(1, char(key & 0x1F));
    QByteArray out;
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
        out = QByteArray(1, char(local.at(0) & 0x1F));
    } else {
        out = text.toUtf8();
    }
    if (modifiers & Qt::AltModifier)
        out.prepend('\033');
    if (modifiers & Qt::MetaModifier)
        out.prepend("\033@s");
    return out;
}

void Screen::sendKey(const QString &text, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!m_pty)
        return;
    const QByteArray bytes = encodeKey(text, key, modifiers, m_applicationCursorKeys);
    if (bytes.isEmpty())
        return;
    writeToPty(bytes);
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
    for (int line = 0; line < m_current->contentHeight(); ++line)
        qDebug().noquote() << line << m_current->lineText(line);
}

void Screen::doubleClicked(double character, double line)
{
    QPoint start;
    QPoint end;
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
    m_parser.parseBytes(data);
    scheduleDispatch();
}

void Screen::paletteChanged()
{
    for (ScreenData *data : {m_primary, m_alternate}) {
        for (int r = 0; r < data->height(); ++r)
            data->row(r).dirty = true;
    }
    scheduleDispatch();
}

void Screen::scheduleDispatch()
{
    m_lastChange.start();
    if (!m_dispatchTimer.isActive()) {
        m_firstChange.start();
        m_dispatchTimer.start();
    }
}

void Screen::dispatchTick()
{
    // Wait while output keeps coming, but not longer than one burst; and never update the
    // display items more than once per frame.
    if (m_lastChange.elapsed() <= kQuietMs && m_firstChange.elapsed() < kBurstMs)
        return;
    if (m_lastDispatch.isValid() && m_lastDispatch.elapsed() < kFrameMs)
        return;
    dispatchNow();
}

void Screen::dispatchNow()
{
    m_dispatchTimer.stop();
    m_lastDispatch.start();
    if (m_dispatched != m_current) {
        if (m_dispatched)
            m_dispatched->releaseItems();
        m_dispatched = m_current;
    }
    m_current->dispatch();
    emit dispatchTextSegmentChanges();
    if (m_bell) {
        m_bell = false;
        emit flash();
    }
    for (Cursor *popped : m_poppedCursors) {
        m_newCursors.erase(std::remove(m_newCursors.begin(), m_newCursors.end(), popped), m_newCursors.end());
        delete popped;
    }
    m_poppedCursors.clear();
    const std::vector<Cursor *> created = std::move(m_newCursors);
    m_newCursors.clear();
    for (Cursor *c : created)
        emit cursorCreated(c);
    for (Cursor *c : m_cursors)
        c->dispatchChanges(c == cursor());
    m_selection->dispatchChanges();
    if (contentHeight() != m_announcedContentHeight) {
        m_announcedContentHeight = contentHeight();
        emit contentHeightChanged();
    }
}

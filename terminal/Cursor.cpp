#include "terminal/Cursor.h"

#include "terminal/CharacterWidth.h"
#include "terminal/ColorPalette.h"
#include "terminal/Screen.h"
#include "terminal/TerminalLogging.h"

#include <algorithm>

Cursor::Cursor(Screen *screen)
    : QObject(screen)
    , m_screen(screen)
    , m_style(screen->defaultStyle())
    , m_width(screen->currentData()->width())
    , m_height(screen->currentData()->height())
{
    resetTabStops();
}

void Cursor::resetTabStops()
{
    m_tabStops.clear();
    for (int stop = 0; stop < m_width; stop += 8)
        m_tabStops.push_back(stop);
}

void Cursor::resetState()
{
    m_style = m_screen->defaultStyle();
    resetScrollArea();
    m_origin = false;
    m_autoWrap = true;
    m_insert = false;
    m_visible = true;
    m_blinking = false;
    resetTabStops();
    std::fill(std::begin(m_sets), std::end(m_sets), nullptr);
    m_shift = 0;
    setX(0);
    setY(0);
}

Cursor::SavedState Cursor::saveState() const
{
    SavedState state;
    state.x = m_x;
    state.y = m_y;
    state.wrapPending = m_wrapPending;
    state.style = m_style;
    state.defaultStyle = false;
    state.origin = m_origin;
    std::copy(std::begin(m_sets), std::end(m_sets), std::begin(state.sets));
    state.shift = m_shift;
    return state;
}

void Cursor::restoreState(const SavedState &state)
{
    m_style = state.defaultStyle ? m_screen->defaultStyle() : state.style;
    m_origin = state.origin;
    std::copy(std::begin(state.sets), std::end(state.sets), std::begin(m_sets));
    m_shift = state.shift;
    setX(std::clamp(state.x, 0, m_width - 1));
    // In origin mode the cursor stays inside the scrolling area, which may have changed
    // since the save (as xterm does it).
    const int y = std::clamp(state.y, 0, m_height - 1);
    setY(m_origin ? std::clamp(y, scrollTop(), std::max(scrollTop(), scrollBottom())) : y);
    // The next character starts a new row, as it would have when the cursor was saved.
    m_wrapPending = state.wrapPending && m_autoWrap;
}

ScreenData *Cursor::data() const
{
    return m_screen->currentData();
}

void Cursor::setX(int x)
{
    m_x = x;
    m_wrapPending = false;
}

void Cursor::setY(int y)
{
    m_y = y;
    m_wrapPending = false;
}

void Cursor::home()
{
    setX(0);
    setY(m_origin ? scrollTop() : 0);
}

void Cursor::moveUp(int n)
{
    const int top = m_origin ? scrollTop() : 0;
    // From inside the area the cursor stops at its top; from above it, at the screen's top.
    const int limit = m_y >= scrollTop() ? scrollTop() : top;
    setY(std::max(limit, m_y - std::max(n, 1)));
}

void Cursor::moveDown(int n)
{
    const int limit = m_y <= scrollBottom() ? scrollBottom() : m_height - 1;
    setY(std::min(limit, m_y + std::max(n, 1)));
}

void Cursor::moveBack(int n)
{
    setX(std::max(0, std::min(m_x, m_width - 1) - std::max(n, 1)));
}

void Cursor::moveForward(int n)
{
    setX(std::min(m_width - 1, m_x + std::max(n, 1)));
}

void Cursor::moveTo(int column, int line)
{
    setX(std::clamp(column, 0, m_width - 1));
    if (m_origin)
        setY(std::clamp(line + scrollTop(), scrollTop(), scrollBottom()));
    else
        setY(std::clamp(line, 0, m_height - 1));
}

void Cursor::moveToLine(int line)
{
    // In origin mode the line counts from the top of the scrolling area and stays inside it,
    // as for CUP.
    if (m_origin)
        setY(std::clamp(line + scrollTop(), scrollTop(), scrollBottom()));
    else
        setY(std::clamp(line, 0, m_height - 1));
}

void Cursor::moveToColumn(int column)
{
    setX(std::clamp(column, 0, m_width - 1));
}

void Cursor::nextTabStop()
{
    auto next = std::upper_bound(m_tabStops.begin(), m_tabStops.end(), m_x);
    const int x = next == m_tabStops.end() ? m_width - 1 : std::min(*next, m_width - 1);
    // Already at the margin: the tab does not move, and a pending wrap stays pending.
    if (x != m_x)
        setX(x);
}

void Cursor::setTabStop()
{
    auto at = std::lower_bound(m_tabStops.begin(), m_tabStops.end(), m_x);
    if (at == m_tabStops.end() || *at != m_x)
        m_tabStops.insert(at, m_x);
}

void Cursor::clearTabStop()
{
    auto at = std::lower_bound(m_tabStops.begin(), m_tabStops.end(), m_x);
    if (at != m_tabStops.end() && *at == m_x)
        m_tabStops.erase(at);
}

void Cursor::lineFeed()
{
    if (m_y == scrollBottom())
        data()->scrollUp(scrollTop(), scrollBottom(), 1);
    else if (m_y < m_height - 1)
        ++m_y;
    m_wrapPending = false;
}

void Cursor::reverseIndex()
{
    if (m_y == scrollTop())
        data()->scrollDown(scrollTop(), scrollBottom(), 1);
    else if (m_y > 0)
        --m_y;
    m_wrapPending = false;
}

// Lines are inserted and deleted at the cursor's line, moving the rest of the area.
void Cursor::insertLines(int n)
{
    if (m_y < scrollTop() || m_y > scrollBottom())
        return;
    data()->scrollDown(m_y, scrollBottom(), std::max(n, 1));
    setX(0);
}

void Cursor::deleteLines(int n)
{
    if (m_y < scrollTop() || m_y > scrollBottom())
        return;
    data()->scrollUp(m_y, scrollBottom(), std::max(n, 1), false);
    // Content that left the area is discarded, never put into the scrollback.
    setX(0);
}

void Cursor::scrollUp(int n)
{
    data()->scrollUp(scrollTop(), scrollBottom(), std::max(n, 1));
}

void Cursor::scrollDown(int n)
{
    data()->scrollDown(scrollTop(), scrollBottom(), std::max(n, 1));
}

void Cursor::eraseCharacters(int n)
{
    data()->clearRange(m_y, m_x, std::min(m_width, m_x + std::max(n, 1)) - 1);
    m_wrapPending = false;
}

void Cursor::previousTabStop(int n)
{
    for (int i = 0; i < std::max(n, 1); ++i) {
        auto previous = std::lower_bound(m_tabStops.begin(), m_tabStops.end(), m_x);
        setX(previous == m_tabStops.begin() ? 0 : *(previous - 1));
    }
}

void Cursor::eraseToEndOfLine()
{
    data()->truncate(m_y, m_x);
    m_wrapPending = false;
}

void Cursor::eraseToStartOfLine()
{
    data()->clearRange(m_y, 0, m_x);
    m_wrapPending = false;
}

void Cursor::eraseLine()
{
    data()->clearRow(m_y);
    m_wrapPending = false;
}

void Cursor::eraseToEndOfScreen()
{
    eraseToEndOfLine();
    for (int r = m_y + 1; r < m_height; ++r)
        data()->clearRow(r);
}

void Cursor::eraseToStartOfScreen()
{
    eraseToStartOfLine();
    for (int r = 0; r < m_y; ++r)
        data()->clearRow(r);
}

void Cursor::eraseScreen()
{
    data()->clearAll();
    m_wrapPending = false;
}

void Cursor::deleteCharacters(int n)
{
    data()->deleteChars(m_y, m_x, std::max(n, 1));
    m_wrapPending = false;
}

void Cursor::insertBlanks(int n)
{
    data()->insertBlanks(m_y, m_x, std::max(n, 1));
    m_wrapPending = false;
}

template<typename Char>
void Cursor::writeNarrow(const Char *text, int n)
{
    ScreenData *buffer = data();
    while (n > 0) {
        if (m_wrapPending) {
            buffer->setWrapped(m_y, true);
            m_x = 0;
            lineFeed();
        }
        if (m_x >= m_width)
            m_x = m_width - 1;
        const int room = m_width - m_x;
        if (!m_autoWrap && n > room) {
            // Without auto-wrap the last column keeps being overwritten: it shows the last
            // character of the text.
            buffer->write(m_y, m_x, text, room - 1, m_style, m_insert);
            buffer->write(m_y, m_width - 1, text + n - 1, 1, m_style, m_insert);
            m_x = m_width - 1;
            return;
        }
        const int count = std::min(n, room);
        buffer->write(m_y, m_x, text, count, m_style, m_insert);
        m_x += count;
        text += count;
        n -= count;
        if (m_x >= m_width) {
            m_x = m_width - 1;
            m_wrapPending = m_autoWrap;
        }
    }
}

void Cursor::writeWide(char32_t character)
{
    ScreenData *buffer = data();
    if (m_width < 2) {
        // No room for two cells anywhere: show it in one.
        writeNarrow(&character, 1);
        return;
    }
    if (m_wrapPending) {
        buffer->setWrapped(m_y, true);
        m_x = 0;
        lineFeed();
    }
    if (m_x + 2 > m_width) {
        // It does not fit before the margin: it starts the next row (the last cell stays as
        // it was), or without auto-wrap it takes the last two cells.
        if (m_autoWrap) {
            buffer->setWrapped(m_y, true);
            m_x = 0;
            lineFeed();
        } else {
            m_x = m_width - 2;
        }
    }
    buffer->writeWide(m_y, m_x, character, m_style, m_insert);
    if (m_x + 2 >= m_width) {
        // At the margin the cursor stays on the character (its first cell) until the next
        // one starts a new row.
        m_wrapPending = m_autoWrap;
    } else {
        m_x += 2;
    }
}

void Cursor::combine(char32_t mark)
{
    // The mark joins the character before the cursor (the one just written when the cursor
    // waits at the margin).
    const int column = m_wrapPending ? m_x : m_x - 1;
    if (column >= 0)
        data()->combine(m_y, column, mark);
}

template<>
void Cursor::write(const unsigned char *text, int n)
{
    writeNarrow(text, n);
}

template<>
void Cursor::write(const char32_t *text, int n)
{
    int i = 0;
    while (i < n) {
        int j = i;
        while (j < n && CharacterWidth::of(text[j]) == 1)
            ++j;
        if (j > i) {
            writeNarrow(text + i, j - i);
            i = j;
            continue;
        }
        if (CharacterWidth::of(text[i]) == 2)
            writeWide(text[i]);
        else
            combine(text[i]);
        ++i;
    }
}


bool Cursor::setScrollArea(int top, int bottom)
{
    top = std::max(0, top);
    bottom = std::min(bottom, m_height - 1);
    // An area of fewer than two rows is refused, as xterm does: nothing changes.
    if (top >= bottom)
        return false;
    m_top = top;
    m_bottom = bottom;
    m_areaSet = true;
    return true;
}

void Cursor::lockRowsAbove()
{
    const int bottom = scrollBottom();
    if (m_y < bottom) {
        m_top = m_y;
        m_bottom = bottom;
        m_areaSet = true;
    }
}

void Cursor::unlockRows()
{
    const int bottom = scrollBottom();
    if (bottom == m_height - 1) {
        resetScrollArea();
    } else {
        m_top = 0;
        m_bottom = bottom;
        m_areaSet = true;
    }
}

void Cursor::resetScrollArea()
{
    m_top = m_bottom = 0;
    m_areaSet = false;
}

void Cursor::setOriginMode(bool on)
{
    m_origin = on;
    setX(0);
    setY(on ? scrollTop() : 0);
}

void Cursor::setVisible(bool visible)
{
    m_visible = visible;
}

void Cursor::setBlinking(bool blinking)
{
    m_blinking = blinking;
}

void Cursor::designate(int set, CharacterSetCodec *codec)
{
    if (set >= 0 && set < 4)
        m_sets[set] = codec;
}

void Cursor::shiftTo(int set)
{
    m_shift = set >= 0 && set < 4 ? set : 0;
}

void Cursor::resetStyle()
{
    m_style = m_screen->defaultStyle();
}

void Cursor::setStyleFlag(quint16 flag, bool on)
{
    if (on)
        m_style.flags |= flag;
    else
        m_style.flags &= quint16(~flag);
}

void Cursor::setForegroundIndex(int paletteIndex)
{
    m_style.foreground = m_screen->palette()->color(ColorPalette::Color(paletteIndex));
    if (lcTermCursor().isDebugEnabled())
        qCDebug(lcTermCursor) << "foreground" << ColorPalette::Color(paletteIndex);
}

void Cursor::setBackgroundIndex(int paletteIndex)
{
    m_style.background = m_screen->palette()->color(ColorPalette::Color(paletteIndex));
    if (lcTermCursor().isDebugEnabled())
        qCDebug(lcTermCursor) << "background" << ColorPalette::Color(paletteIndex);
}

void Cursor::resized(int width, int height, QPoint position)
{
    // New columns get the default stops; existing stops are kept.
    for (int stop = (m_width + 7) / 8 * 8; stop < width; stop += 8) {
        auto at = std::lower_bound(m_tabStops.begin(), m_tabStops.end(), stop);
        if (at == m_tabStops.end() || *at != stop)
            m_tabStops.insert(at, stop);
    }
    if (height != m_height)
        resetScrollArea();
    m_width = width;
    m_height = height;
    m_x = position.x();
    m_y = position.y();
    m_wrapPending = false;
    clampToScreen();
}

void Cursor::clampToScreen()
{
    m_x = std::clamp(m_x, 0, m_width - 1);
    m_y = std::clamp(m_y, 0, m_height - 1);
}

void Cursor::dispatchChanges(bool active)
{
    const int y = m_y + data()->scrollbackRows();
    const bool xMoved = m_x != m_publishedX;
    const bool yMoved = y != m_publishedY;
    m_publishedX = m_x;
    m_publishedY = y;
    if (xMoved)
        emit xChanged();
    if (yMoved)
        emit yChanged();
    if ((m_visible && active) != m_publishedVisible) {
        m_publishedVisible = m_visible && active;
        emit visibilityChanged();
    }
    if (m_blinking != m_publishedBlinking) {
        m_publishedBlinking = m_blinking;
        emit blinkingChanged();
    }
}

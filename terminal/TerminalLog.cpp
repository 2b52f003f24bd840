#include "terminal/TerminalLog.h"

#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"

#include <vector>

namespace {

bool rowIsEmpty(const Row &row)
{
    for (const Cell &cell : row.cells) {
        if (cell.character != U' ' && cell.character != 0)
            return false;
    }
    return true;
}

// What a terminal would show of one line of command output: the part after the last carriage
// return (progress counters), tabs expanded, other control characters dropped.
std::vector<char32_t> displayed(const QString &line)
{
    QString text = line;
    while (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    const int cr = text.lastIndexOf(QLatin1Char('\r'));
    if (cr >= 0)
        text = text.mid(cr + 1);
    std::vector<char32_t> out;
    for (uint c : text.toUcs4()) {
        if (c == '\t') {
            do
                out.push_back(U' ');
            while (out.size() % 8);
        } else if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0)) {
            out.push_back(char32_t(c));
        }
    }
    return out;
}

}

TerminalLog::TerminalLog(Screen *screen)
    : m_screen(screen)
{
}

void TerminalLog::write(const QString &text, bool newlineFirst)
{
    if (newlineFirst)
        flush();
    m_tail += text;
    int end;
    while ((end = m_tail.indexOf(QLatin1Char('\n'))) >= 0) {
        insertLine(m_tail.left(end));
        m_tail.remove(0, end + 1);
    }
}

void TerminalLog::flush()
{
    if (m_tail.isEmpty())
        return;
    const QString line = m_tail;
    m_tail.clear();
    insertLine(line);
}

int TerminalLog::insertRow(ScreenData *data, int *above)
{
    const int height = data->height();
    Cursor *cursor = m_screen->cursor();
    const bool primaryShown = !m_screen->isAlternateScreen();
    // Room below the cursor (a screen not yet filled): the cursor's line moves down, as if the
    // log had been printed before it. Only where no scrolling area pins rows to their place.
    const bool plainScreen = primaryShown && !cursor->originMode() && cursor->scrollTop() == 0
        && cursor->scrollBottom() == height - 1;
    if (plainScreen && cursor->line() < height - 1 && rowIsEmpty(data->row(height - 1))) {
        data->scrollDown(*above, height - 1, 1);
        cursor->moveDown(1);
        return (*above)++;
    }
    if (*above > 0) {
        // The rows above move up, the top one into the scrollback.
        data->scrollUp(0, *above - 1, 1);
        return *above - 1;
    }
    // The cursor's line is the top row and the screen is full: the bottom row gives way.
    data->scrollDown(0, height - 1, 1);
    if (primaryShown && cursor->line() < height - 1)
        cursor->moveDown(1);
    return (*above)++;
}

void TerminalLog::insertLine(const QString &line)
{
    ScreenData *data = m_screen->primaryData();
    const int height = data->height();
    int above;
    if (!m_screen->isAlternateScreen()) {
        // Above the start of the cursor's logical line, so a wrapped command stays whole.
        above = std::min(m_screen->cursor()->line(), height - 1);
        while (above > 0 && data->row(above - 1).wrapped)
            --above;
    } else {
        // Below the last written row: where the shell's cursor waits for the program's end.
        above = height - 1;
        while (above > 0 && rowIsEmpty(data->row(above - 1)))
            --above;
    }
    const std::vector<char32_t> text = displayed(line);
    const int width = data->width();
    const TextStyle style = m_screen->defaultStyle();
    int written = 0;
    do {
        const int n = std::min(width, int(text.size()) - written);
        const int row = insertRow(data, &above);
        if (n > 0)
            data->write(row, 0, text.data() + written, n, style, false);
        // Inserting a row ends the wrap of the row above it: a long log line is one logical
        // line again once its rows are in place.
        if (written > 0 && row > 0)
            data->setWrapped(row - 1, true);
        written += n;
    } while (written < int(text.size()));
    m_screen->scheduleDispatch();
}

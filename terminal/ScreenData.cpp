/*
 * Keeps the rows of one terminal buffer: a grid of visible rows, a scrollback of rows that left
 * the top (up to a capacity), and a free list that lets rows be reused. The editing calls (write,
 * erase, insert, delete, scroll) work on visible rows by index, mark them dirty and report the
 * change with its content line, where scrollback lines come first and screen rows follow. dispatch
 * turns dirty rows of the screen and of the requested scrollback pages into Text items from the
 * Screen's pool, one item per run of equally styled cells. Combining marks are stored by giving a
 * cell a number into a cluster table shared by all buffers. Width changes can rejoin wrapped rows
 * into logical lines and split them again; text and wordAt read across that same content
 * numbering.
 */
#include "terminal/ScreenData.h"

#include "terminal/CharacterWidth.h"
#include "terminal/Screen.h"
#include "terminal/Text.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

namespace {

// Word boundaries for wordAt: spaces, newlines and brackets only, so punctuation such as '.' or
// '-' counts as part of a word.
bool isWordDelimiter(char32_t c)
{
    switch (c) {
    case ' ': case '\n': case '{': case '(': case '[': case '}': case ')': case ']':
        return true;
    default:
        return false;
    }
}

void appendCharacter(QString &out, char32_t c)
{
    // Code points above the Basic Multilingual Plane need a UTF-16 surrogate pair, so one
    // character can add two QChars.
    if (c < 0x10000) {
        out.append(QChar(char16_t(c)));
    } else {
        out.append(QChar::highSurrogate(c));
        out.append(QChar::lowSurrogate(c));
    }
}

// The text of cells: wide characters once, combining marks after their character.
QString toQString(const Cell *cells, int n)
{
    QString out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // A wide tail is the placeholder in a wide character's second column; skipping it puts the
        // character in the text once.
        if (cells[i].isWideTail())
            continue;
        appendCharacter(out, cells[i].base());
        const char32_t *marks = cells[i].marks();
        // The mark list ends at its first 0, or after kMaxCombining entries when every slot is
        // used.
        for (int k = 0; k < Cell::kMaxCombining && marks[k]; ++k)
            appendCharacter(out, marks[k]);
    }
    return out;
}

// Characters with marks, each kept once: base character, then the marks (0 where none).
using Cluster = std::array<char32_t, 1 + Cell::kMaxCombining>;

// Mixes only the base and the first two marks; clusters that differ in later marks share a hash
// but are still told apart by the map's equality test.
struct ClusterHash
{
    size_t operator()(const Cluster &c) const noexcept
    {
        return std::hash<quint64>()(quint64(c[0]) << 32 ^ quint64(c[1]) << 11 ^ quint64(c[2]));
    }
};

// clusters is indexed by cluster number; numbers maps a cluster back to its number, so equal
// combinations share one number.
struct ClusterTable
{
    // Input that sends ever new combinations must not grow it without end: past this size,
    // further marks are dropped.
    static constexpr size_t kMaxClusters = 1 << 16;
    std::vector<Cluster> clusters;
    std::unordered_map<Cluster, char32_t, ClusterHash> numbers;
};

ClusterTable &clusterTable()
{
    // A function-local static: built on first use, shared by every ScreenData, and never shrunk.
    static ClusterTable table;
    return table;
}

// Returned for cells without marks, so callers can loop until the first 0 without a null check.
const char32_t kNoMarks[Cell::kMaxCombining] = {};

}

// A cluster number is its index with the kCluster bit set; clearing the bit gives the index. The
// character must have been made by addMark.
const char32_t *Cell::clusterOf(char32_t character)
{
    return clusterTable().clusters[character & ~kCluster].data();
}

const char32_t *Cell::marks() const
{
    // The +1 skips the base character stored first in the cluster.
    return isCluster() ? clusterOf(character) + 1 : kNoMarks;
}

// The cell's character becomes a cluster number rather than a code point. Example: the first 'e'
// given U+0301 builds {e, U+0301, 0, ...}, finds no entry, takes number 0 | kCluster and stores
// the cluster at index 0; a later 'e' with the same mark gets the same number.
void Cell::addMark(char32_t mark)
{
    Cluster cluster{};
    if (isCluster()) {
        const char32_t *known = clusterOf(character);
        std::copy(known, known + cluster.size(), cluster.begin());
    } else {
        cluster[0] = character;
    }
    // Slot 0 holds the base, so the search for a free mark slot starts at 1.
    auto slot = std::find(cluster.begin() + 1, cluster.end(), char32_t(0));
    if (slot == cluster.end())
        return; // more marks than a cell keeps: the extra ones are not shown
    *slot = mark;
    ClusterTable &table = clusterTable();
    auto found = table.numbers.find(cluster);
    if (found == table.numbers.end()) {
        // With the table full, the cell keeps its previous character and the new mark is lost.
        if (table.clusters.size() >= ClusterTable::kMaxClusters)
            return;
        // The number is the index the cluster takes in the push_back right after, which is what
        // clusterOf relies on.
        found = table.numbers.emplace(cluster, char32_t(table.clusters.size()) | kCluster).first;
        table.clusters.push_back(cluster);
    }
    character = found->second;
}

// Capacity is clamped to at least 0 and width to at least 1, and at least one row is created, so
// row 0 always exists.
ScreenData::ScreenData(Screen *screen, int scrollbackCapacity, int width, int height, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_capacity(std::max(0, scrollbackCapacity))
    , m_width(std::max(1, width))
{
    for (int i = 0; i < std::max(1, height); ++i)
        m_rows.push_back(newRow());
}

ScreenData::~ScreenData()
{
    for (Row *row : m_rows)
        delete row;
    for (Row *row : m_scrollback)
        delete row;
    for (Row *row : m_free)
        delete row;
}

// A reused row still holds its old state, so every field is reset; dirty makes the next dispatch
// draw it afresh.
Row *ScreenData::newRow()
{
    if (m_free.empty())
        return new Row;
    Row *row = m_free.back();
    m_free.pop_back();
    row->cells.clear();
    row->wrapped = false;
    row->dirty = true;
    row->itemLine = -1;
    return row;
}

// Items go back to the Screen's pool before the row enters the free list, so a free row holds no
// display items.
void ScreenData::recycle(Row *row)
{
    releaseRowItems(row);
    m_free.push_back(row);
}

void ScreenData::releaseRowItems(Row *row)
{
    for (Text *text : row->items)
        m_screen->returnText(text);
    row->items.clear();
    row->dirty = true;
}

// With no scrollback the row is not kept at all.
void ScreenData::pushScrollback(Row *row)
{
    if (m_capacity == 0) {
        recycle(row);
        return;
    }
    m_scrollback.push_back(row);
    trimScrollback();
}

// Oldest rows go first. Example: capacity 3 and a fourth row pushed: the front row is recycled and
// m_dropped rises by 1, which Screen::droppedLines reports.
void ScreenData::trimScrollback()
{
    while (int(m_scrollback.size()) > m_capacity) {
        recycle(m_scrollback.front());
        m_scrollback.pop_front();
        ++m_dropped;
    }
}

void ScreenData::setScrollbackCapacity(int rows)
{
    m_capacity = std::max(0, rows);
    trimScrollback();
    // After trimming, the page numbers would name other rows; the set stays empty until the view
    // asks again through ensureVisiblePages.
    m_visiblePages.clear();
}

const Row *ScreenData::contentRow(int line) const
{
    if (line < 0)
        return nullptr;
    if (line < scrollbackRows())
        return m_scrollback[size_t(line)];
    line -= scrollbackRows();
    return line < height() ? m_rows[size_t(line)] : nullptr;
}

QString ScreenData::lineText(int line) const
{
    const Row *row = contentRow(line);
    return row ? toQString(row->cells.data(), int(row->cells.size())) : QString();
}

// r is a screen row; adding the scrollback count turns it into the content line the listener sees.
void ScreenData::modified(int r, int lineDiff, int contentDiff)
{
    if (m_reportModifications)
        emit contentModified(size_t(scrollbackRows() + r), lineDiff, contentDiff);
}

// Rows store only the cells written so far; padding fills the gap with blanks in the default
// style.
void ScreenData::pad(Row &row, int length)
{
    if (int(row.cells.size()) < length)
        row.cells.resize(size_t(length), Cell{U' ', m_defaultStyle});
}

// Called when a row has grown past the width: cells beyond the margin are dropped.
void ScreenData::cutAtMargin(Row &row)
{
    row.cells.resize(size_t(m_width));
    // A wide character pushed half over the margin goes.
    Cell &last = row.cells.back();
    // The last cell is a wide character's head whose tail was cut off.
    if (!last.isWideTail() && CharacterWidth::of(last.base()) == 2)
        last = Cell{U' ', m_defaultStyle};
}

// The half left over is erased as any erased cell is: a blank in the default colours.
void ScreenData::splitWideEdges(Row &row, int from, int to)
{
    // from..to is the range about to change. If from is a tail, its head at from - 1 is blanked;
    // if the cell after to is a tail, its head lies inside the range and the tail is blanked.
    // Insertion passes to = from - 1 to split only the pair at that point: with a wide character
    // at 4-5 and insertion at 5, both 4 and 5 become blanks.
    const int length = int(row.cells.size());
    if (from > 0 && from < length && row.cells[size_t(from)].isWideTail())
        row.cells[size_t(from - 1)] = Cell{U' ', m_defaultStyle};
    if (to >= 0 && to + 1 < length && row.cells[size_t(to + 1)].isWideTail())
        row.cells[size_t(to + 1)] = Cell{U' ', m_defaultStyle};
}

// Used for both code points and single bytes (see the instantiations below). Characters that would
// pass the right margin are not written: width 80, column 78, n 5 writes 2.
template<typename Char>
void ScreenData::write(int r, int column, const Char *text, int n, const TextStyle &style, bool insert)
{
    Row &row = *m_rows[size_t(r)];
    column = std::clamp(column, 0, m_width - 1);
    n = std::min(n, m_width - column);
    if (n <= 0)
        return;
    // Inserting past the row's end shifts nothing, so it is handled as an overwrite after padding.
    if (insert && column < int(row.cells.size())) {
        splitWideEdges(row, column, column - 1);
        // Blanks are inserted and then overwritten by the loop below; the shifted cells can pass
        // the margin, so the row is cut.
        row.cells.insert(row.cells.begin() + column, size_t(n), Cell{U' ', style});
        if (int(row.cells.size()) > m_width)
            cutAtMargin(row);
    } else {
        // The gap between the old row end and column becomes blanks in the default style.
        pad(row, column);
        splitWideEdges(row, column, column + n - 1);
        // The new cells are left uninitialised: they are all written below.
        if (int(row.cells.size()) < column + n)
            row.cells.resize(size_t(column + n));
    }
    // Whole cells from one local: the style is read once, not again after every store.
    Cell *cells = row.cells.data() + column;
    // Only the character changes per cell; the style is copied from this one local.
    Cell cell{0, style};
    for (int i = 0; i < n; ++i) {
        cell.character = char32_t(text[i]);
        cells[i] = cell;
    }
    row.dirty = true;
    modified(r);
}

// A wide character needs two columns, so nothing is written when column is the last one or outside
// the row; the tail marker fills the second cell.
void ScreenData::writeWide(int r, int column, char32_t character, const TextStyle &style, bool insert)
{
    if (column < 0 || column + 1 >= m_width)
        return;
    const char32_t pair[2] = {character, Cell::kWideTail};
    write(r, column, pair, 2, style, insert);
}

// Returns false when there is no cell at column. A mark aimed at a wide tail goes to its head in
// the column before.
bool ScreenData::combine(int r, int column, char32_t mark)
{
    Row &row = *m_rows[size_t(r)];
    if (column < 0 || column >= int(row.cells.size()))
        return false;
    if (row.cells[size_t(column)].isWideTail() && column > 0)
        --column;
    row.cells[size_t(column)].addMark(mark);
    row.dirty = true;
    modified(r);
    return true;
}

template void ScreenData::write<char32_t>(int, int, const char32_t *, int, const TextStyle &, bool);
template void ScreenData::write<unsigned char>(int, int, const unsigned char *, int, const TextStyle &, bool);

// The range is inclusive and clipped to the cells the row has; cells past its end already read as
// blanks.
void ScreenData::clearRange(int r, int from, int to)
{
    Row &row = *m_rows[size_t(r)];
    from = std::max(0, from);
    to = std::min(to, int(row.cells.size()) - 1);
    if (from > to)
        return;
    splitWideEdges(row, from, to);
    for (int i = from; i <= to; ++i)
        row.cells[size_t(i)] = Cell{U' ', m_defaultStyle};
    row.dirty = true;
    modified(r);
}

// wrapped is cleared even when no cells were cut.
void ScreenData::truncate(int r, int from)
{
    Row &row = *m_rows[size_t(r)];
    from = std::max(0, from);
    if (int(row.cells.size()) > from) {
        splitWideEdges(row, from, int(row.cells.size()) - 1);
        row.cells.resize(size_t(from));
        row.dirty = true;
        modified(r);
    }
    row.wrapped = false;
}

// The row above loses its wrapped mark too, since its continuation is now empty. The change is
// reported even for a row that was already empty.
void ScreenData::clearRow(int r)
{
    Row &row = *m_rows[size_t(r)];
    if (!row.cells.empty())
        row.dirty = true;
    row.cells.clear();
    row.wrapped = false;
    if (r > 0)
        m_rows[size_t(r - 1)]->wrapped = false;
    modified(r);
}

// Cells after the range shift left and the row gets shorter; the missing end reads as blanks.
void ScreenData::deleteChars(int r, int column, int n)
{
    Row &row = *m_rows[size_t(r)];
    int length = int(row.cells.size());
    if (column >= length || n <= 0)
        return;
    n = std::min(n, length - column);
    splitWideEdges(row, column, column + n - 1);
    row.cells.erase(row.cells.begin() + column, row.cells.begin() + column + n);
    row.wrapped = false;
    row.dirty = true;
    modified(r);
}

// Only inserts within existing cells; n is limited to the room up to the margin and cells pushed
// past it are lost.
void ScreenData::insertBlanks(int r, int column, int n)
{
    Row &row = *m_rows[size_t(r)];
    if (column >= int(row.cells.size()) || n <= 0)
        return;
    n = std::min(n, m_width - column);
    splitWideEdges(row, column, column - 1);
    row.cells.insert(row.cells.begin() + column, size_t(n), Cell{U' ', m_defaultStyle});
    if (int(row.cells.size()) > m_width)
        cutAtMargin(row);
    row.dirty = true;
    modified(r);
}

void ScreenData::setWrapped(int r, bool wrapped)
{
    m_rows[size_t(r)]->wrapped = wrapped;
}

// Scrolls rows top..bottom (inclusive) up by n. Rows that leave go to the scrollback only with
// keep, a region starting at the top and a nonzero capacity; otherwise they are recycled.
void ScreenData::scrollUp(int top, int bottom, int n, bool keep)
{
    top = std::max(0, top);
    bottom = std::min(bottom, height() - 1);
    if (top > bottom || n <= 0)
        return;
    n = std::min(n, bottom - top + 1);
    const int before = contentHeight();
    const bool toScrollback = keep && top == 0 && m_capacity > 0;
    // The row above the area loses what continued it. The bottom row keeps its mark: a line
    // wrapped there goes on in the row that enters below it.
    if (top > 0)
        m_rows[size_t(top - 1)]->wrapped = false;
    // The leaving rows go to the bottom of the area, in order, and are replaced there.
    std::rotate(m_rows.begin() + top, m_rows.begin() + top + n, m_rows.begin() + bottom + 1);
    // Example: rows [A, B, C, D], top 0, bottom 3, n 2: the rotate gives [C, D, A, B], then A and
    // B are pushed in that order and replaced, so scrollback keeps their order.
    for (int r = bottom - n + 1; r <= bottom; ++r) {
        if (toScrollback)
            pushScrollback(m_rows[size_t(r)]);
        else
            recycle(m_rows[size_t(r)]);
        m_rows[size_t(r)] = newRow();
    }
    // Rows that only moved keep their display items as they are: the next dispatch gives
    // them their new content line when that changed. Only the new rows are drawn afresh.
    modified(bottom, n, contentHeight() - before);
}

// Each step recycles the bottom row of the region and inserts a new row at top, n times.
void ScreenData::scrollDown(int top, int bottom, int n)
{
    top = std::max(0, top);
    bottom = std::min(bottom, height() - 1);
    if (top > bottom || n <= 0)
        return;
    n = std::min(n, bottom - top + 1);
    if (top > 0)
        m_rows[size_t(top - 1)]->wrapped = false;
    for (int i = 0; i < n; ++i) {
        recycle(m_rows[size_t(bottom)]);
        m_rows.erase(m_rows.begin() + bottom);
        m_rows.insert(m_rows.begin() + top, newRow());
    }
    // The new bottom row's old continuation now lies outside the region or was recycled.
    m_rows[size_t(bottom)]->wrapped = false;
    modified(top);
}

// Only the screen rows are cleared; the scrollback stays.
void ScreenData::clearAll()
{
    for (int r = 0; r < height(); ++r)
        clearRow(r);
}

// Every row becomes a full-width line of the character in the default style; used by
// Screen::fillScreen.
void ScreenData::fill(char32_t character)
{
    for (Row *row : m_rows) {
        row->cells.assign(size_t(m_width), Cell{character, m_defaultStyle});
        row->wrapped = false;
        row->dirty = true;
    }
    modified(0);
}

// Returns the cursor position at the new width. Without rewrap rows are cut and lose their wrapped
// marks; with it logical lines are rebuilt. Example: width 10 to 4, a full 10-cell line with the
// cursor at column 6: rows of 4, 4 and 2 cells, cursor on the second row at column 2.
QPoint ScreenData::setWidth(int width, QPoint cursor, bool rewrap)
{
    width = std::max(1, width);
    if (width == m_width)
        return cursor;
    if (!rewrap) {
        m_width = width;
        for (Row *row : m_rows) {
            if (int(row->cells.size()) > width)
                cutAtMargin(*row);
            row->wrapped = false;
            row->dirty = true;
        }
        for (Row *row : m_scrollback) {
            if (int(row->cells.size()) > width)
                cutAtMargin(*row);
            row->wrapped = false;
        }
        m_visiblePages.clear();
        emit dataWidthChanged(width, 0, 0);
        return QPoint(std::min(cursor.x(), width - 1), cursor.y());
    }
    // Join the rows into logical lines, then wrap them again at the new width.
    std::vector<Row *> all(m_scrollback.begin(), m_scrollback.end());
    all.insert(all.end(), m_rows.begin(), m_rows.end());
    // The cursor's index in the joined list of scrollback and screen rows.
    const int cursorIndex = scrollbackRows() + cursor.y();
    std::vector<Row *> rewrapped;
    int newCursorIndex = -1;
    int newCursorColumn = 0;
    Cells line;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = start;
        // A logical line runs through wrapped rows; the last row of all ends it regardless of its
        // mark.
        while (end + 1 < all.size() && all[end]->wrapped)
            ++end;
        line.clear();
        int cursorOffset = -1;
        for (size_t i = start; i <= end; ++i) {
            // The offset counts padded row widths, so it matches the cell positions in line.
            if (int(i) == cursorIndex)
                cursorOffset = int(line.size()) + cursor.x();
            const Cells &cells = all[i]->cells;
            // Wrapped rows are full; pad an oddly short one so offsets stay aligned.
            line.insert(line.end(), cells.begin(), cells.end());
            if (all[i]->wrapped && int(cells.size()) < m_width)
                line.resize(line.size() + size_t(m_width) - cells.size(), Cell{U' ', m_defaultStyle});
        }
        const size_t firstNew = rewrapped.size();
        size_t offset = 0;
        // A do-while so an empty logical line still yields one row.
        do {
            Row *row = newRow();
            size_t take = std::min(line.size() - offset, size_t(width));
            row->cells.assign(line.begin() + long(offset), line.begin() + long(offset + take));
            offset += take;
            row->wrapped = offset < line.size();
            rewrapped.push_back(row);
        } while (offset < line.size());
        if (cursorOffset >= 0) {
            newCursorIndex = int(firstNew) + cursorOffset / width;
            newCursorColumn = cursorOffset % width;
            // A cursor beyond the line's text can fall in rows not created yet. Example: a 3-cell
            // line, cursor column 9, new width 4: offset 9 gives row firstNew + 2 at column 1, so
            // two empty rows are added.
            while (newCursorIndex >= int(rewrapped.size()))
                rewrapped.push_back(newRow());
        }
        start = end + 1;
    }
    // The cells were copied into the new rows, so every old row can be recycled.
    for (Row *row : all)
        recycle(row);
    if (newCursorIndex < 0)
        newCursorIndex = 0;
    // Empty rows below the cursor are not content worth keeping above the screen.
    const int h = height();
    // Trailing empty rows are dropped only below the cursor, while more than a screen remains, and
    // when they do not continue the row above.
    while (int(rewrapped.size()) > newCursorIndex + 1 && int(rewrapped.size()) > h
           && rewrapped.back()->cells.empty() && !rewrapped[rewrapped.size() - 2]->wrapped) {
        recycle(rewrapped.back());
        rewrapped.pop_back();
    }
    while (int(rewrapped.size()) < h)
        rewrapped.push_back(newRow());
    // The last h rows become the screen and the rows above go to the scrollback, trimmed to
    // capacity by pushScrollback.
    const int screenStart = int(rewrapped.size()) - h;
    const int oldScrollback = scrollbackRows();
    m_scrollback.clear();
    m_rows.assign(rewrapped.begin() + screenStart, rewrapped.end());
    m_width = width;
    for (int i = 0; i < screenStart; ++i)
        pushScrollback(rewrapped[size_t(i)]);
    if (m_capacity == 0)
        m_scrollback.clear();
    m_visiblePages.clear();
    // Reports how much the scrollback grew and how much it shrank.
    emit dataWidthChanged(width, std::max(0, scrollbackRows() - oldScrollback),
                          std::max(0, oldScrollback - scrollbackRows()));
    return QPoint(std::min(newCursorColumn, width - 1), std::clamp(newCursorIndex - screenStart, 0, h - 1));
}

// Returns how far the cursor's line moved: negative when top rows go to scrollback, positive when
// rows come back. Example: height 24 to 20 with keepBottom and cursor on row 22: row 23 is
// recycled, then three top rows go to scrollback, shift -3, cursor on 19.
int ScreenData::setHeight(int newHeight, int cursorLine, bool keepBottom)
{
    newHeight = std::max(1, newHeight);
    int shift = 0;
    int removed = 0;
    int reclaimed = 0;
    while (height() > newHeight) {
        // Rows below the cursor go first, then rows from the top into the scrollback: the
        // cursor's line stays in view.
        if (!keepBottom || height() - 1 > cursorLine + shift) {
            recycle(m_rows.back());
            m_rows.pop_back();
            // The new last row's continuation was just removed.
            m_rows.back()->wrapped = false;
        } else {
            Row *top = m_rows.front();
            m_rows.erase(m_rows.begin());
            pushScrollback(top);
            --shift;
            ++removed;
        }
    }
    while (height() < newHeight) {
        // With keepBottom, growing brings back the newest scrollback rows above the screen.
        if (keepBottom && !m_scrollback.empty()) {
            m_rows.insert(m_rows.begin(), m_scrollback.back());
            m_scrollback.pop_back();
            ++shift;
            ++reclaimed;
        } else {
            m_rows.push_back(newRow());
        }
    }
    // Every row is redrawn, since rows may now sit on other lines.
    for (Row *row : m_rows)
        row->dirty = true;
    emit dataHeightChanged(newHeight, removed, reclaimed);
    return shift;
}

// A clean row only moves its existing items to a new line. A dirty row is split into runs, reusing
// its items in order, taking more from the pool and returning the rest.
void ScreenData::updateRow(Row *row, int line)
{
    row->dispatchMark = m_dispatchMark;
    if (!row->dirty) {
        if (row->itemLine != line) {
            for (Text *text : row->items)
                text->setLine(line);
            row->itemLine = line;
        }
        return;
    }
    const bool inverseVideo = m_screen->inverseVideo();
    size_t used = 0;
    const Cells &cells = row->cells;
    size_t start = 0;
    while (start < cells.size()) {
        // A run holds equally styled cells that are all narrow or all wide, so a view can
        // place its characters at a fixed advance of one or two cells.
        auto isWide = [&](size_t i) { return i + 1 < cells.size() && cells[i + 1].isWideTail(); };
        // Example: "ab", a wide X and "c", all one style, give three runs: "ab" narrow, X wide,
        // "c" narrow.
        const bool wide = isWide(start);
        size_t end = start + (wide ? 2 : 1);
        while (end < cells.size() && cells[end].style == cells[start].style && !cells[end].isWideTail()
               && isWide(end) == wide)
            end += wide ? 2 : 1;
        end = std::min(end, cells.size());
        Text *text;
        if (used < row->items.size()) {
            text = row->items[used];
        } else {
            text = m_screen->takeText();
            row->items.push_back(text);
        }
        ++used;
        const TextStyle &style = cells[start].style;
        QRgb foreground = style.foreground;
        QRgb background = style.background;
        // The cell's inverse flag and screen-wide inverse video cancel out when both are on.
        if (bool(style.flags & TextStyle::Inverse) != inverseVideo)
            std::swap(foreground, background);
        bool latin = true;
        for (size_t i = start; i < end && latin; ++i)
            latin = cells[i].character < 0x100; // a cluster's number is above
        text->setText(toQString(cells.data() + start, int(end - start)));
        // The run's first column, counting wide tails as cells.
        text->setIndex(int(start));
        text->setLine(line);
        text->setColors(foreground, background);
        text->setStyle(style.flags & TextStyle::Bold, style.flags & TextStyle::Underline,
                       style.flags & TextStyle::Blinking);
        text->setAttributes(style.flags & TextStyle::Faint, style.flags & TextStyle::Italic,
                            style.flags & TextStyle::StrikeOut);
        text->setWide(wide);
        text->setLatin(latin);
        text->setVisible(true);
        start = end;
    }
    while (row->items.size() > used) {
        m_screen->returnText(row->items.back());
        row->items.pop_back();
    }
    row->itemLine = line;
    row->dirty = false;
}

// Each dispatch gets a new mark; rows given it are the ones shown, and rows that held items last
// time without it now give them up.
void ScreenData::dispatch()
{
    ++m_dispatchMark;
    const int scrollback = scrollbackRows();
    // The rows shown: the screen, and the scrollback pages the view looks at.
    std::vector<std::pair<Row *, int>> shown;
    shown.reserve(size_t(height()));
    for (int r = 0; r < height(); ++r)
        shown.emplace_back(m_rows[size_t(r)], scrollback + r);
    const int page = std::max(1, height());
    for (int first : m_visiblePages) {
        for (int line = first * page; line < std::min(scrollback, (first + 1) * page); ++line)
            shown.emplace_back(m_scrollback[size_t(line)], line);
    }
    for (const auto &entry : shown)
        entry.first->dispatchMark = m_dispatchMark;
    // Rows no longer shown give their items back first, so the rows that are new take those
    // (still visible, only given new text) instead of new ones.
    for (Row *row : m_itemRows) {
        if (row->dispatchMark != m_dispatchMark)
            releaseRowItems(row);
    }
    std::vector<Row *> withItems;
    for (const auto &entry : shown) {
        updateRow(entry.first, entry.second);
        if (!entry.first->items.empty())
            withItems.push_back(entry.first);
    }
    // m_itemRows becomes exactly the shown rows that hold items, for the next dispatch to compare.
    m_itemRows.swap(withItems);
    // contentHeightChanged is emitted only when the height differs from the one last announced.
    if (contentHeight() != m_announcedContentHeight) {
        m_announcedContentHeight = contentHeight();
        emit contentHeightChanged();
    }
}

// Every row that holds items returns them to the pool; releaseRowItems marks those rows dirty, so
// the next dispatch draws them afresh.
void ScreenData::releaseItems()
{
    for (Row *row : m_itemRows)
        releaseRowItems(row);
    m_itemRows.clear();
}

// Asks for the page holding topLine and the next one when it exists, so a view spanning two pages
// gets both. Example: height 24, topLine 30, 100 scrollback rows: pages {1, 2}. Out-of-range lines
// keep the current set.
void ScreenData::ensureVisiblePages(int topLine)
{
    if (topLine < 0 || topLine >= scrollbackRows())
        return;
    const int page = std::max(1, height());
    std::set<int> wanted{topLine / page};
    if ((topLine / page + 1) * page < scrollbackRows())
        wanted.insert(topLine / page + 1);
    m_visiblePages.swap(wanted);
}

// Walks up through wrapped rows to the line's first row and returns it; text gets the base
// characters (marks dropped), short wrapped rows padded, so a cell sits at (line - first) * width
// + column.
int ScreenData::logicalLine(int line, std::vector<char32_t> *text) const
{
    int first = line;
    while (first > 0 && contentRow(first - 1) && contentRow(first - 1)->wrapped)
        --first;
    text->clear();
    for (int l = first;; ++l) {
        const Row *row = contentRow(l);
        if (!row)
            break;
        for (const Cell &cell : row->cells)
            text->push_back(cell.base());
        if (row->wrapped && int(row->cells.size()) < m_width)
            text->resize(text->size() + size_t(m_width) - row->cells.size(), U' ');
        if (!row->wrapped)
            break;
    }
    return first;
}

// endX is exclusive and clamped to each row's cells; startY and endY are clipped to content lines.
// Marks are kept through toQString.
QString ScreenData::text(int startX, int startY, int endX, int endY) const
{
    QString out;
    startY = std::max(0, startY);
    endY = std::min(endY, contentHeight() - 1);
    for (int line = startY; line <= endY; ++line) {
        const Row *row = contentRow(line);
        int from = line == startY ? startX : 0;
        int to = line == endY ? endX : int(row->cells.size());
        from = std::clamp(from, 0, int(row->cells.size()));
        to = std::clamp(to, from, int(row->cells.size()));
        out += toQString(row->cells.data() + from, to - from);
        // A wrapped row continues its logical line: no break between them.
        if (line < endY && !row->wrapped)
            out += QLatin1Char('\n');
    }
    return out;
}

// end is the position just after the word. Example: width 10, a row "foo bar", column 5: begin 4,
// stop 7, so start (4, line) and end (7, line). Returns false on a missing line or a column past
// the text.
bool ScreenData::wordAt(int column, int line, QPoint *start, QPoint *end) const
{
    if (!contentRow(line))
        return false;
    std::vector<char32_t> text;
    const int first = logicalLine(line, &text);
    const int offset = (line - first) * m_width + column;
    if (offset < 0 || offset >= int(text.size()))
        return false;
    int begin = offset;
    while (begin > 0 && !isWordDelimiter(text[size_t(begin - 1)]))
        --begin;
    int stop = offset;
    while (stop < int(text.size()) && !isWordDelimiter(text[size_t(stop)]))
        ++stop;
    *start = QPoint(begin % m_width, first + begin / m_width);
    *end = QPoint(stop % m_width, first + stop / m_width);
    return true;
}

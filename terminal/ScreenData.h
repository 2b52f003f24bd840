#pragma once

#include <QObject>
#include <QPoint>
#include <QRgb>
#include <QString>

#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <set>
#include <vector>

class Screen;
class Text;

// How text is drawn: attribute flags and colours.
struct TextStyle
{
    enum Flag : quint16 {
        Normal = 0,
        Bold = 2,
        Underline = 4,
        Blinking = 8,
        Faint = 16,
        Italic = 32,
        StrikeOut = 64,
        Inverse = 1024
    };
    quint16 flags = Normal;
    QRgb foreground = 0;
    QRgb background = 0;
    bool operator==(const TextStyle &o) const
    {
        return flags == o.flags && foreground == o.foreground && background == o.background;
    }
    bool operator!=(const TextStyle &o) const { return !(*this == o); }
};

// One character cell: a code point (with the combining marks drawn over it) and its style. A
// wide character takes two cells: the character, then a cell holding kWideTail.
// A character with marks is rare; it is kept once in a table shared by all screens and the
// cell holds its number with kCluster set. So a cell takes 16 bytes, not 24: printing writes a
// third less memory and the scrollback takes a third less.
struct Cell
{
    static constexpr char32_t kWideTail = 0xFFFFFFFFu;
    static constexpr char32_t kCluster = 0x80000000u;
    static constexpr int kMaxCombining = 2;
    char32_t character;
    TextStyle style;
    bool isWideTail() const { return character == kWideTail; }
    bool isCluster() const { return (character & kCluster) && character != kWideTail; }
    // The character the marks are drawn over.
    char32_t base() const { return isCluster() ? clusterOf(character)[0] : character; }
    // The combining marks, kMaxCombining of them, 0 where there is none.
    const char32_t *marks() const;
    // Adds a mark over the character; a mark beyond kMaxCombining is dropped.
    void addMark(char32_t mark);

private:
    static const char32_t *clusterOf(char32_t character);
};
static_assert(sizeof(Cell) == 16, "a cell is a code point and a style");

// Storage of cells that leaves new cells uninitialised: every cell a row grows by is written
// right after, and a first pass of zeros over it doubled the cost of printing text. A cell is
// an aggregate of plain values, so its storage needs no constructor to hold one; running the
// style's member initialisers would be that pass of zeros again.
template<typename T>
struct UninitializedAllocator : std::allocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template<typename U>
    UninitializedAllocator(const UninitializedAllocator<U> &) noexcept
    {
    }
    template<typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        if constexpr (!(std::is_aggregate<U>::value && std::is_trivially_copyable<U>::value
                        && std::is_trivially_destructible<U>::value))
            ::new (static_cast<void *>(p)) U;
    }
    template<typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using Cells = std::vector<Cell, UninitializedAllocator<Cell>>;

// One screen row. A row whose logical line continues on the next row is `wrapped`; wrapped
// rows are always full. Only the written part of a row is stored.
struct Row
{
    Cells cells;
    bool wrapped = false;
    bool dirty = true;
    int itemLine = -1;         // content line its Text items show
    unsigned dispatchMark = 0; // last dispatch that wanted its items
    std::vector<Text *> items;
};

// One line buffer of a terminal (primary with scrollback, or alternate without). Rows are
// counted from the top of the visible screen; content lines count the scrollback too.
class ScreenData : public QObject
{
    Q_OBJECT
public:
    ScreenData(Screen *screen, int scrollbackCapacity, int width, int height, QObject *parent = nullptr);
    ~ScreenData() override;

    int width() const { return m_width; }
    int height() const { return int(m_rows.size()); }
    int scrollbackRows() const { return int(m_scrollback.size()); }
    int scrollbackCapacity() const { return m_capacity; }
    // Changes how many rows the scrollback keeps; the oldest go when it shrinks.
    void setScrollbackCapacity(int rows);
    // How many scrollback rows were dropped from the top (oldest first) since creation: a view
    // showing content line L before shows it as line L - dropped after.
    qint64 droppedRows() const { return m_dropped; }
    int contentHeight() const { return scrollbackRows() + height(); }

    Row &row(int r) { return *m_rows[size_t(r)]; }
    const Row &row(int r) const { return *m_rows[size_t(r)]; }
    // A row of the whole content (scrollback first); null outside it.
    const Row *contentRow(int line) const;
    // The characters of a content line (for tests and diagnostics).
    QString lineText(int line) const;

    void setDefaultStyle(const TextStyle &style) { m_defaultStyle = style; }
    const TextStyle &defaultStyle() const { return m_defaultStyle; }

    // Writes (replacing, or inserting and pushing the rest right) n characters at a row and
    // column. The caller keeps the text within the row.
    // Char is char32_t (decoded text) or unsigned char (ASCII straight from the input).
    template<typename Char>
    void write(int r, int column, const Char *text, int n, const TextStyle &style, bool insert);
    // A wide character in two cells at the column (the caller keeps column + 1 in the row).
    void writeWide(int r, int column, char32_t character, const TextStyle &style, bool insert);
    // Adds a combining mark to the character at the column; false when there is none.
    bool combine(int r, int column, char32_t mark);
    // Spaces in the default style over columns from..to, never lengthening the row.
    void clearRange(int r, int from, int to);
    // Removes everything from the column to the end of the row.
    void truncate(int r, int from);
    void clearRow(int r);
    void deleteChars(int r, int column, int n);
    void insertBlanks(int r, int column, int n);
    void setWrapped(int r, bool wrapped);
    // The rows top..bottom move up by n (top rows leave, empty rows enter at the bottom).
    // With `keep`, rows leaving row 0 of a buffer with a scrollback go into it.
    void scrollUp(int top, int bottom, int n, bool keep = true);
    // The rows top..bottom move down by n (bottom rows leave, empty rows enter at the top).
    void scrollDown(int top, int bottom, int n);
    void clearAll();
    void fill(char32_t character);

    // Re-wraps every logical line to the new width; answers the new position of `cursor`.
    // Without re-wrapping (a full-screen program redraws anyway) rows are cut or extended.
    QPoint setWidth(int width, QPoint cursor, bool rewrap = true);
    // Changes the number of rows; answers how far the cursor line moves. With `keepBottom`
    // rows below the cursor go first, then the top rows into the scrollback, and growing takes
    // rows back from it; without, rows are cut or added at the bottom.
    int setHeight(int height, int cursorLine, bool keepBottom = true);

    // Display: gives every visible row its Text items (at most once per call).
    void dispatch();
    // Returns every item to the screen's pool (the buffer is no longer shown).
    void releaseItems();
    void ensureVisiblePages(int topLine);

    // Selection support: text of a range (end exclusive), and the word around a position.
    QString text(int startX, int startY, int endX, int endY) const;
    bool wordAt(int column, int line, QPoint *start, QPoint *end) const;

    // Emit contentModified only while someone (an enabled selection) listens.
    void setReportModifications(bool report) { m_reportModifications = report; }
    void modified(int row, int lineDiff = 0, int contentDiff = 0);

signals:
    void contentModified(size_t lineModified, int lineDiff, int contentDiff);
    void dataHeightChanged(int newHeight, int removedBeginning, int reclaimed);
    void dataWidthChanged(int newWidth, int removedBeginning, int reclaimed);
    void contentHeightChanged();

private:
    Row *newRow();
    void recycle(Row *row);
    void pushScrollback(Row *row);
    void releaseRowItems(Row *row);
    void updateRow(Row *row, int line);
    void pad(Row &row, int length);
    // Blanks the halves of wide characters that the cells from..to would cut in two.
    void splitWideEdges(Row &row, int from, int to);
    void cutAtMargin(Row &row);
    void trimScrollback();
    // The logical line around a content line: its first content line and its text.
    int logicalLine(int line, std::vector<char32_t> *text) const;

    Screen *m_screen;
    int m_capacity;
    qint64 m_dropped = 0;
    int m_width;
    std::vector<Row *> m_rows;
    std::deque<Row *> m_scrollback;
    std::vector<Row *> m_free;
    std::vector<Row *> m_itemRows;
    std::set<int> m_visiblePages;
    TextStyle m_defaultStyle;
    unsigned m_dispatchMark = 0;
    int m_announcedContentHeight = -1;
    bool m_reportModifications = false;
    quint64 m_droppedRows = 0;
};

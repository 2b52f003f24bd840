#pragma once

// The reference emulator (libvterm with its screen layer) beside our screen model, and the
// cell-by-cell comparison of the two. Used by the recorded-session tests and the fuzzer.
//
// Where the two differ on purpose, the comparison knows it (each case is listed in the table
// of the recorded-session test and commented where it is handled below):
//  - erased cells: ours take the default colours (the terminal type has no background-colour
//    erase); the reference paints them with the current pen. Erased cells compare as blanks.
//  - faint: the reference has no such attribute; it is not compared.
//  - wide characters cut in two (a half overwritten or erased): we blank the other half, as
//    xterm does; the reference keeps a stray half. Such cells compare as blanks.
//  - combining marks: we keep two per cell, the reference five; only the first two compare.
#include "terminal/CharacterWidth.h"
#include "terminal/ColorPalette.h"
#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"

extern "C" {
#include <vterm.h>
}

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

#include <vector>

class ReferenceTerminal
{
public:
    ReferenceTerminal(int rows, int columns)
        : m_vt(vterm_new(rows, columns))
    {
        vterm_set_utf8(m_vt, 1);
        vterm_output_set_callback(m_vt, &ReferenceTerminal::output, this);
        m_screen = vterm_obtain_screen(m_vt);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, &ReferenceTerminal::setProperty, nullptr, nullptr,
            &ReferenceTerminal::pushLine, &ReferenceTerminal::popLine,
        };
        vterm_screen_set_callbacks(m_screen, &callbacks, this);
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
    }
    ~ReferenceTerminal() { vterm_free(m_vt); }
    ReferenceTerminal(const ReferenceTerminal &) = delete;
    ReferenceTerminal &operator=(const ReferenceTerminal &) = delete;

    // The reference does not know DEC mode 47 (the terminal type's alternate screen); it is
    // given mode 1047, which differs only in clearing the screen on leaving, and the terminal
    // type's rmcup clears it first anyway.
    void feed(const char *bytes, size_t length)
    {
        QByteArray input = m_pending + QByteArray(bytes, int(length));
        m_pending.clear();
        input.replace("\033[?47h", "\033[?1047h");
        input.replace("\033[?47l", "\033[?1047l");
        static const QByteArray mode("\033[?47");
        for (int keep = std::min(int(mode.size()), int(input.size())); keep > 0; --keep) {
            if (input.endsWith(mode.left(keep))) {
                m_pending = input.right(keep);
                input.chop(keep);
                break;
            }
        }
        vterm_input_write(m_vt, input.constData(), size_t(input.size()));
    }
    void resize(int rows, int columns) { vterm_set_size(m_vt, rows, columns); }

    int rows() const
    {
        int rows = 0, columns = 0;
        vterm_get_size(m_vt, &rows, &columns);
        return rows;
    }
    int columns() const
    {
        int rows = 0, columns = 0;
        vterm_get_size(m_vt, &rows, &columns);
        return columns;
    }
    VTermScreenCell cell(int row, int column) const
    {
        VTermScreenCell c;
        vterm_screen_get_cell(m_screen, VTermPos{row, column}, &c);
        return c;
    }
    VTermPos cursor() const
    {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt), &pos);
        return pos;
    }
    bool cursorVisible() const { return m_cursorVisible; }
    bool alternateScreen() const { return m_alternate; }
    // Reverse video of the whole screen (DECSCNM); the reference folds it into every cell.
    bool reverseScreen() const { return m_reverse; }
    const std::vector<std::vector<VTermScreenCell>> &scrollback() const { return m_scrollback; }
    const QByteArray &replies() const { return m_replies; }

    // How many cells the reference gives a character (0 for one that combines).
    int width(char32_t character)
    {
        auto known = m_widths.constFind(quint32(character));
        if (known != m_widths.constEnd())
            return *known;
        VTerm *probe = vterm_new(2, 10);
        vterm_set_utf8(probe, 1);
        vterm_screen_reset(vterm_obtain_screen(probe), 1);
        QByteArray bytes("a");
        bytes += QString::fromUcs4(&character, 1).toUtf8();
        vterm_input_write(probe, bytes.constData(), size_t(bytes.size()));
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(probe), &pos);
        vterm_free(probe);
        const int w = pos.col - 1;
        m_widths.insert(quint32(character), w);
        return w;
    }

private:
    static void output(const char *bytes, size_t length, void *user)
    {
        static_cast<ReferenceTerminal *>(user)->m_replies.append(bytes, int(length));
    }
    static int setProperty(VTermProp prop, VTermValue *value, void *user)
    {
        auto *self = static_cast<ReferenceTerminal *>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE)
            self->m_cursorVisible = value->boolean;
        else if (prop == VTERM_PROP_ALTSCREEN)
            self->m_alternate = value->boolean;
        else if (prop == VTERM_PROP_REVERSE)
            self->m_reverse = value->boolean;
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell *cells, void *user)
    {
        static_cast<ReferenceTerminal *>(user)->m_scrollback.emplace_back(cells, cells + columns);
        return 1;
    }
    static int popLine(int columns, VTermScreenCell *cells, void *user)
    {
        auto *self = static_cast<ReferenceTerminal *>(user);
        if (self->m_scrollback.empty())
            return 0;
        const std::vector<VTermScreenCell> &line = self->m_scrollback.back();
        for (int c = 0; c < columns; ++c) {
            if (c < int(line.size())) {
                cells[c] = line[size_t(c)];
            } else {
                cells[c] = VTermScreenCell();
                cells[c].width = 1;
            }
        }
        self->m_scrollback.pop_back();
        return 1;
    }

    VTerm *m_vt;
    VTermScreen *m_screen;
    bool m_cursorVisible = true;
    bool m_alternate = false;
    bool m_reverse = false;
    std::vector<std::vector<VTermScreenCell>> m_scrollback;
    QByteArray m_replies;
    QByteArray m_pending;
    QHash<quint32, int> m_widths;
};

// One cell as both sides are compared: text (character and combining marks), width, colours
// and attributes.
struct ComparedCell
{
    QString text;
    int width = 1;
    QRgb foreground = 0;
    QRgb background = 0;
    quint16 flags = 0;

    bool operator==(const ComparedCell &o) const
    {
        return text == o.text && width == o.width && foreground == o.foreground && background == o.background
            && flags == o.flags;
    }
    QString describe() const
    {
        QString shown;
        for (QChar c : text)
            shown += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
        return QStringLiteral("'%1' w%2 fg %3 bg %4 flags %5")
            .arg(shown)
            .arg(width)
            .arg(QColor(foreground).name(), QColor(background).name())
            .arg(flags);
    }
};

class ScreenComparison
{
public:
    static constexpr quint16 kComparedFlags = TextStyle::Bold | TextStyle::Underline | TextStyle::Blinking
        | TextStyle::Italic | TextStyle::StrikeOut | TextStyle::Inverse;

    explicit ScreenComparison(Screen &ours)
        : m_ours(ours)
    {
    }

    QRgb referenceColor(const VTermColor &color, bool foreground) const
    {
        ColorPalette *palette = m_ours.palette();
        if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color))
            return palette->color(ColorPalette::DefaultForeground);
        if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color))
            return palette->color(ColorPalette::DefaultBackground);
        if (VTERM_COLOR_IS_INDEXED(&color))
            return palette->indexedColor(color.indexed.idx);
        return qRgb(color.rgb.red, color.rgb.green, color.rgb.blue);
    }

    ComparedCell blank() const
    {
        ComparedCell cell;
        cell.text = QStringLiteral(" ");
        cell.foreground = m_ours.palette()->color(ColorPalette::DefaultForeground);
        cell.background = m_ours.palette()->color(ColorPalette::DefaultBackground);
        return cell;
    }

    static QString textOf(const uint32_t *chars, int count)
    {
        QString text;
        for (int i = 0; i < count && chars[i] && chars[i] != uint32_t(-1); ++i) {
            char32_t c = chars[i];
            // Line graphics "y" and "z": the reference draws the slanted forms of less- and
            // greater-than-or-equal; we, as xterm, the plain ones.
            if (c == 0x2A7D)
                c = 0x2264;
            else if (c == 0x2A7E)
                c = 0x2265;
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    }

    // A reference cell; `next` is the cell after it (for the width of a cut wide character).
    ComparedCell fromReference(const VTermScreenCell &cell, const VTermScreenCell *next, ReferenceTerminal &reference) const
    {
        if (cell.chars[0] == 0 || cell.chars[0] == uint32_t(-1)) {
            // Erased, never written, or the second half of a wide character (compared with
            // its first half).
            ComparedCell c = blank();
            if (cell.chars[0] == uint32_t(-1))
                c.text = QStringLiteral("<tail>");
            return c;
        }
        ComparedCell c;
        c.text = textOf(cell.chars, 1 + Cell::kMaxCombining);
        c.width = cell.width;
        // A narrow character written over the first half of a wide one: the reference keeps
        // the stray second half and calls the cell wide; we blank that half.
        if (c.width == 2 && reference.width(cell.chars[0]) != 2)
            c.width = 1;
        if (c.width == 2 && (!next || next->chars[0] != uint32_t(-1)))
            c.width = 1;
        // A wide character whose second half was cut away (by an insert, a delete or an
        // erase): the reference keeps the first half as a narrow cell; we blank it.
        if (reference.width(cell.chars[0]) == 2 && (!next || next->chars[0] != uint32_t(-1)))
            return blank();
        c.foreground = referenceColor(cell.fg, true);
        c.background = referenceColor(cell.bg, false);
        if (cell.attrs.bold)
            c.flags |= TextStyle::Bold;
        if (cell.attrs.underline)
            c.flags |= TextStyle::Underline;
        if (cell.attrs.blink)
            c.flags |= TextStyle::Blinking;
        if (cell.attrs.italic)
            c.flags |= TextStyle::Italic;
        if (cell.attrs.strike)
            c.flags |= TextStyle::StrikeOut;
        // Our cells keep their own attribute; the screen's reverse video is compared apart.
        if (bool(cell.attrs.reverse) != reference.reverseScreen())
            c.flags |= TextStyle::Inverse;
        if (c.text == QLatin1String(" ") && c.foreground == blank().foreground && c.background == blank().background
            && !(c.flags & (TextStyle::Inverse | TextStyle::Underline | TextStyle::StrikeOut)))
            c = blank();
        return c;
    }

    ComparedCell fromOurs(const Row *row, int column) const
    {
        if (!row || column >= int(row->cells.size()))
            return blank();
        const Cell &cell = row->cells[size_t(column)];
        if (cell.isWideTail()) {
            ComparedCell c = blank();
            c.text = QStringLiteral("<tail>");
            return c;
        }
        ComparedCell c;
        const char32_t chars[1 + Cell::kMaxCombining] = {cell.base(), cell.marks()[0], cell.marks()[1]};
        for (char32_t ch : chars) {
            if (!ch)
                break;
            c.text += QString::fromUcs4(&ch, 1);
        }
        c.width = column + 1 < int(row->cells.size()) && row->cells[size_t(column + 1)].isWideTail() ? 2 : 1;
        c.foreground = cell.style.foreground;
        c.background = cell.style.background;
        c.flags = cell.style.flags & kComparedFlags;
        if (c.text == QLatin1String(" ") && c.foreground == blank().foreground && c.background == blank().background
            && !(c.flags & (TextStyle::Inverse | TextStyle::Underline | TextStyle::StrikeOut)))
            c = blank();
        return c;
    }

    // Text of the first difference between the two, or empty when they agree: size, every cell
    // of the screen, the cursor, and (on the primary screen) the scrollback.
    // `visibility`: compare whether the cursor is shown too (the reference's save cursor keeps
    // and restore cursor brings back visibility; ours, as xterm's, does not).
    // `scrollback`: compare the scrollback too (the reference also keeps lines deleted from
    // the top of the screen by DL; we, as xterm, do not).
    QString firstDifference(ReferenceTerminal &reference, bool visibility = true, bool scrollback = true) const
    {
        ScreenData *data = m_ours.currentData();
        const int rows = data->height();
        const int columns = data->width();
        if (rows != reference.rows() || columns != reference.columns())
            return QStringLiteral("size: ours %1x%2, reference %3x%4").arg(rows).arg(columns).arg(reference.rows()).arg(reference.columns());
        if (m_ours.isAlternateScreen() != reference.alternateScreen())
            return QStringLiteral("alternate screen: ours %1").arg(m_ours.isAlternateScreen());
        if (m_ours.inverseVideo() != reference.reverseScreen())
            return QStringLiteral("reverse video: ours %1").arg(m_ours.inverseVideo());
        for (int r = 0; r < rows; ++r) {
            QString difference = compareRow(&data->row(r), r, reference, nullptr);
            if (!difference.isEmpty())
                return difference;
        }
        const VTermPos cursor = reference.cursor();
        const Cursor *ours = m_ours.cursor();
        if (ours->line() != cursor.row || ours->column() != cursor.col)
            return QStringLiteral("cursor: ours %1,%2 reference %3,%4").arg(ours->column()).arg(ours->line()).arg(cursor.col).arg(cursor.row);
        if (visibility && ours->isVisible() != reference.cursorVisible())
            return QStringLiteral("cursor visible: ours %1").arg(ours->isVisible());
        if (scrollback && !m_ours.isAlternateScreen()) {
            const auto &lines = reference.scrollback();
            if (int(lines.size()) != data->scrollbackRows())
                return QStringLiteral("scrollback rows: ours %1, reference %2").arg(data->scrollbackRows()).arg(lines.size());
            for (int l = 0; l < int(lines.size()); ++l) {
                QString difference = compareRow(data->contentRow(l), l, reference, &lines[size_t(l)]);
                if (!difference.isEmpty())
                    return QStringLiteral("scrollback ") + difference;
            }
        }
        return QString();
    }

private:
    QString compareRow(const Row *row, int r, ReferenceTerminal &reference, const std::vector<VTermScreenCell> *line) const
    {
        const int columns = line ? int(line->size()) : reference.columns();
        std::vector<VTermScreenCell> cells;
        cells.resize(size_t(columns));
        for (int c = 0; c < columns; ++c)
            cells[size_t(c)] = line ? (*line)[size_t(c)] : reference.cell(r, c);
        for (int c = 0; c < columns; ++c) {
            ComparedCell theirs = fromReference(cells[size_t(c)], c + 1 < columns ? &cells[size_t(c + 1)] : nullptr, reference);
            ComparedCell mine = fromOurs(row, c);
            // A stray second half left by the reference where we blanked it: nothing wide
            // (nothing, or another second half) before it.
            const uint32_t before = c > 0 ? cells[size_t(c - 1)].chars[0] : 0;
            if (theirs.text == QLatin1String("<tail>") && (before == 0 || before == uint32_t(-1) || reference.width(before) != 2))
                theirs = blank();
            if (!(theirs == mine))
                return QStringLiteral("row %1 column %2: ours %3, reference %4").arg(r).arg(c).arg(mine.describe(), theirs.describe());
        }
        if (row && int(row->cells.size()) > columns) {
            for (int c = columns; c < int(row->cells.size()); ++c) {
                if (!(fromOurs(row, c) == blank()))
                    return QStringLiteral("row %1 column %2: ours beyond the reference's line").arg(r).arg(c);
            }
        }
        return QString();
    }

    Screen &m_ours;
};

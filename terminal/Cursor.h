#pragma once

#include "terminal/ScreenData.h"

#include <QObject>
#include <QPoint>

#include <vector>

class CharacterSetCodec;
class Screen;

// The write position of a terminal screen and everything that decides how the next text is
// written: style, scrolling area, origin mode, auto-wrap, insert mode, tab stops and the
// character sets. The parser moves, erases, scrolls and writes through the active cursor.
class Cursor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibilityChanged)
    Q_PROPERTY(bool blinking READ blinking NOTIFY blinkingChanged)
public:
    explicit Cursor(Screen *screen);

    // What save cursor (DECSC) keeps and restore cursor (DECRC) brings back: the position
    // (with a wrap pending at the margin), the text style, origin mode and the character sets.
    // Scrolling area, tab stops and the other modes are not part of it.
    struct SavedState
    {
        int x = 0;
        int y = 0;
        bool wrapPending = false;
        TextStyle style;
        bool defaultStyle = true;
        bool origin = false;
        CharacterSetCodec *sets[4] = {nullptr, nullptr, nullptr, nullptr};
        int shift = 0;
    };
    SavedState saveState() const;
    void restoreState(const SavedState &state);
    // Everything as in a new terminal (full reset), the cursor at home.
    void resetState();

    // Published position and state, as the QML item sees it. `y` counts from the first
    // scrollback line.
    int x() const { return m_publishedX; }
    int y() const { return m_publishedY; }
    bool visible() const { return m_publishedVisible; }
    bool blinking() const { return m_publishedBlinking; }

    // Working position (row on the screen, column).
    int column() const { return m_x; }
    int line() const { return m_y; }
    QPoint position() const { return QPoint(m_x, m_y); }
    bool isVisible() const { return m_visible; }
    const TextStyle &style() const { return m_style; }
    bool autoWrap() const { return m_autoWrap; }
    bool originMode() const { return m_origin; }
    bool insertMode() const { return m_insert; }
    const std::vector<int> &tabStops() const { return m_tabStops; }
    int scrollTop() const { return m_areaSet ? m_top : 0; }
    int scrollBottom() const { return m_areaSet ? m_bottom : m_height - 1; }
    // The last column was written and the next character starts a new row first.
    bool wrapPending() const { return m_wrapPending; }

    void home();
    void carriageReturn() { setX(0); }
    void moveUp(int n);
    void moveDown(int n);
    void moveBack(int n);
    void moveForward(int n);
    void moveTo(int column, int line);
    void moveToLine(int line);
    void moveToColumn(int column);
    void nextTabStop();
    void setTabStop();
    void clearTabStop();
    void clearAllTabStops() { m_tabStops.clear(); }
    void lineFeed();
    void reverseIndex();
    // SU and SD: the scrolling area moves up (rows go to the scrollback from the top of the
    // screen) or down by n; the cursor stays.
    void scrollUp(int n);
    void scrollDown(int n);
    // ECH: n characters from the cursor become blanks; nothing moves.
    void eraseCharacters(int n);
    void previousTabStop(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void eraseToEndOfLine();
    void eraseToStartOfLine();
    void eraseLine();
    void eraseToEndOfScreen();
    void eraseToStartOfScreen();
    void eraseScreen();
    void deleteCharacters(int n);
    void insertBlanks(int n);
    // Writes decoded text (char32_t) or ASCII straight from the input (unsigned char).
    template<typename Char>
    void write(const Char *text, int n);
    // False (and nothing changed) for an area of fewer than two rows.
    bool setScrollArea(int top, int bottom);
    void resetScrollArea();
    // Memory lock and unlock: the scrolling area starts at the cursor's line, or at the top
    // again; its bottom and the cursor stay.
    void lockRowsAbove();
    void unlockRows();
    void setOriginMode(bool on);
    void setAutoWrap(bool on) { m_autoWrap = on; }
    void setInsertMode(bool insert) { m_insert = insert; }
    void setVisible(bool visible);
    void setBlinking(bool blinking);

    // Character sets: G0..G3 designations (null means UTF-8) and the set shifted in (SI, SO,
    // LS2, LS3).
    void designate(int set, CharacterSetCodec *codec);
    void shiftTo(int set);
    CharacterSetCodec *codec() const { return m_sets[m_shift]; }
    // The set designated as G0..G3 (null: UTF-8).
    CharacterSetCodec *codecOf(int set) const { return m_sets[set & 3]; }

    void resetStyle();
    void setStyleFlag(quint16 flag, bool on);
    void setForegroundIndex(int paletteIndex);
    void setBackgroundIndex(int paletteIndex);
    void setForeground(QRgb color) { m_style.foreground = color; }
    void setBackground(QRgb color) { m_style.background = color; }

    // Screen size changes: the new size and where the cursor now stands.
    void resized(int width, int height, QPoint position);

    // Publishes the working state to QML (once per screen dispatch). Only the active cursor
    // of the stack is shown.
    void dispatchChanges(bool active);

signals:
    void xChanged();
    void yChanged();
    void visibilityChanged();
    void blinkingChanged();

private:
    ScreenData *data() const;
    void resetTabStops();
    void setX(int x);
    void setY(int y);
    void clampToScreen();
    template<typename Char>
    void writeNarrow(const Char *text, int n);
    void writeWide(char32_t character);
    void combine(char32_t mark);

    Screen *m_screen;
    TextStyle m_style;
    int m_x = 0;
    int m_y = 0;
    int m_publishedX = 0;
    int m_publishedY = 0;
    int m_width;
    int m_height;
    int m_top = 0;
    int m_bottom = 0;
    bool m_areaSet = false;
    bool m_origin = false;
    bool m_visible = true;
    bool m_publishedVisible = true;
    bool m_blinking = false;
    bool m_publishedBlinking = false;
    bool m_autoWrap = true;
    bool m_insert = false;
    // The last column was written: the next character starts a new row first.
    bool m_wrapPending = false;
    std::vector<int> m_tabStops;
    CharacterSetCodec *m_sets[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_shift = 0;
};

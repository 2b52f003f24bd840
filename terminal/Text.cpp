/*
 * Setters of Text that store a value and emit its change signal only when the value really
 * differs, so QML bindings re-evaluate only on real changes.
 */
#include "terminal/Text.h"

Text::Text(QObject *parent)
    : QObject(parent)
{
}

namespace {
// Stores a new value and emits the change signal only when it differs.
template<typename T, typename Signal>
void assign(Text *object, T &field, const T &value, Signal signal)
{
    // Compared with the type's ==, so setting the same text or number again emits nothing.
    if (field == value)
        return;
    field = value;
    // Calls the signal through its member pointer on the given object.
    emit(object->*signal)();
}
}

void Text::setText(const QString &text) { assign(this, m_text, text, &Text::textChanged); }
void Text::setIndex(int index) { assign(this, m_index, index, &Text::indexChanged); }
void Text::setLine(int line) { assign(this, m_line, line, &Text::lineChanged); }
void Text::setLatin(bool latin) { assign(this, m_latin, latin, &Text::latinChanged); }
void Text::setVisible(bool visible) { assign(this, m_visible, visible, &Text::visibleChanged); }

void Text::setColors(QRgb foreground, QRgb background)
{
    // Each colour is compared and signalled on its own: a foreground-only change emits only
    // foregroundColorChanged.
    assign(this, m_foreground, foreground, &Text::foregroundColorChanged);
    assign(this, m_background, background, &Text::backgroundColorChanged);
}

void Text::setStyle(bool bold, bool underline, bool blinking)
{
    assign(this, m_bold, bold, &Text::boldChanged);
    assign(this, m_underline, underline, &Text::underlineChanged);
    assign(this, m_blinking, blinking, &Text::blinkingChanged);
}

void Text::setAttributes(bool faint, bool italic, bool strikeOut)
{
    // The three attributes share one signal, so it is emitted once when any of them differs.
    if (faint == m_faint && italic == m_italic && strikeOut == m_strikeOut)
        return;
    m_faint = faint;
    m_italic = italic;
    m_strikeOut = strikeOut;
    emit attributesChanged();
}

void Text::setWide(bool wide) { assign(this, m_wide, wide, &Text::wideChanged); }

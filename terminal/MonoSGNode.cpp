#include "terminal/MonoSGNode.h"

#include "terminal/CharacterWidth.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGTexture>
#include <QtMath>

MonoSGNode::MonoSGNode()
{
    setOwnsTexture(true);
    // The image is drawn at its own size: no filtering, so the renderer copies its pixels
    // instead of sampling them.
    setFiltering(QSGTexture::Nearest);
}

namespace {

// Calls `cell(start, length)` for every character that takes a cell of its own, and
// `mark(start, length)` for a combining mark that joins the cell before it.
template<typename Cell, typename Mark>
void splitIntoCells(const QString &text, Cell cell, Mark mark)
{
    bool first = true;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is one character.
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const char32_t c = length == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        // A combining mark is drawn over the character before it, in its cell. Text of
        // Latin-1 characters has none, and is counted without looking them up.
        if (c >= 0x300 && CharacterWidth::of(c) == 0 && !first)
            mark(i, length);
        else
            cell(i, length);
        first = false;
        i += length;
    }
}

}

QStringList MonoSGNode::characters(const QString &text)
{
    QStringList out;
    splitIntoCells(
        text, [&](int start, int length) { out << text.mid(start, length); },
        [&](int start, int length) { out.last() += text.mid(start, length); });
    return out;
}

int MonoSGNode::cellCount(const QString &text)
{
    int cells = 0;
    splitIntoCells(
        text, [&](int, int) { ++cells; }, [](int, int) {});
    return cells;
}

bool MonoSGNode::drawLatin(QPainter *painter, const QString &text, const QFont &font, qreal advance, qreal ascent)
{
    // Latin-1 text has one character per cell and no combining marks: its glyphs are looked
    // up once and placed on the cells in one call, instead of a text layout per character.
    for (const QChar c : text) {
        if (c.unicode() >= 0x100)
            return false;
    }
    if (!m_rawFont.isValid() || font != m_rawFontOf) {
        m_rawFont = QRawFont::fromFont(font);
        m_rawFontOf = font;
    }
    if (!m_rawFont.isValid())
        return false;
    const QVector<quint32> glyphs = m_rawFont.glyphIndexesForString(text);
    if (glyphs.size() != text.size())
        return false;
    QVector<QPointF> positions(glyphs.size());
    for (int i = 0; i < glyphs.size(); ++i) {
        // A character the font lacks is drawn by a fallback font, as text.
        if (glyphs.at(i) == 0 && text.at(i) != QLatin1Char(' '))
            return false;
        positions[i] = QPointF(i * advance, ascent);
    }
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(font.underline());
    run.setStrikeOut(font.strikeOut());
    painter->drawGlyphRun(QPointF(0, 0), run);
    return true;
}

void MonoSGNode::update(QQuickWindow *window, const QString &text, const QFont &font, const QColor &color,
                        const QColor &background, qreal advance, const QSizeF &size)
{
    if (texture() && text == m_text && font == m_font && color == m_color && background == m_background
        && size == m_size && advance == m_advance)
        return;
    m_text = text;
    m_font = font;
    m_color = color;
    m_background = background;
    m_size = size;
    m_advance = advance;
    const qreal ratio = window->effectiveDevicePixelRatio();
    const bool opaque = background.alpha() == 255;
    QImage image(qMax(1, qCeil(size.width() * ratio)), qMax(1, qCeil(size.height() * ratio)),
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(opaque ? background : QColor(Qt::transparent));
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetricsF metrics(font);
        const qreal ascent = metrics.ascent();
        // A wide character is centred in its two cells: the glyph of a fallback font need not
        // be exactly that wide.
        const bool wide = advance > 1.5 * metrics.horizontalAdvance(QLatin1Char('B'));
        if (wide || !drawLatin(&painter, text, font, advance, ascent)) {
            int column = 0;
            for (const QString &character : characters(text)) {
                const qreal offset = wide ? qMax<qreal>(0, (advance - metrics.horizontalAdvance(character)) / 2) : 0;
                painter.drawText(QPointF(column * advance + offset, ascent), character);
                ++column;
            }
        }
    }
    setTexture(window->createTextureFromImage(image));
    // Whole pixels: a rectangle of another size than the image would have every frame scale
    // the image, pixel by pixel, for all the text on the screen.
    setRect(QRectF(0, 0, image.width() / ratio, image.height() / ratio));
}

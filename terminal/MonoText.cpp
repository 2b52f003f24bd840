/*
 * Keeps a run's properties and the font's measured cell width and line height. relayout turns them
 * into the painted and implicit size, and updatePaintNode hands everything to a MonoSGNode, which
 * redraws only when an input changed. Colour and background changes only schedule a repaint, since
 * the size does not depend on them. Setting latin changes nothing that is drawn or measured here.
 */
#include "terminal/MonoText.h"

#include "terminal/MonoSGNode.h"

#include <QFontMetricsF>

MonoText::MonoText(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // Measured before relayout, which reads m_cellWidth and m_lineHeight; both start at 0.
    setFontMetrics();
    relayout();
}

void MonoText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    relayout();
    emit textChanged();
}

void MonoText::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    // Measured again before relayout, so the new size uses the new font's cell width and line
    // height.
    setFontMetrics();
    relayout();
    emit fontChanged();
}

void MonoText::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void MonoText::setBackground(const QColor &background)
{
    if (background == m_background)
        return;
    m_background = background;
    update();
    emit backgroundChanged();
}

void MonoText::setLatin(bool latin)
{
    if (latin == m_latin)
        return;
    m_latin = latin;
    emit latinChanged();
}

void MonoText::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    // Wide doubles the advance: for example, 5 cells of 8 px are 40 px wide, or 80 px when wide.
    relayout();
    emit wideChanged();
}

void MonoText::setFontMetrics()
{
    const QFontMetricsF metrics(m_font);
    m_cellWidth = metrics.horizontalAdvance(QLatin1Char('B'));
    m_lineHeight = metrics.height();
}

void MonoText::relayout()
{
    // Counts cells, not QChars: a character and the combining marks after it take one cell, and a
    // surrogate pair takes one.
    const qreal width = MonoSGNode::cellCount(m_text) * advance();
    const qreal height = m_lineHeight;
    if (width != m_paintedWidth) {
        m_paintedWidth = width;
        emit paintedWidthChanged();
    }
    if (height != m_paintedHeight) {
        m_paintedHeight = height;
        emit paintedHeightChanged();
    }
    setImplicitSize(width, height);
    update();
}

QSGNode *MonoText::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Deleting the old node also frees its texture; a later call builds a fresh node.
    if (m_text.isEmpty() || m_paintedWidth <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    // Only this method creates the node, so any old node is a MonoSGNode.
    MonoSGNode *node = static_cast<MonoSGNode *>(old);
    if (!node)
        node = new MonoSGNode;
    node->update(window(), m_text, m_font, m_color, m_background, advance(), QSizeF(m_paintedWidth, m_paintedHeight));
    return node;
}

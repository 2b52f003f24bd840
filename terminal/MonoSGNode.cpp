#include "terminal/MonoSGNode.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGTexture>
#include <QtMath>

MonoSGNode::MonoSGNode()
{
    setOwnsTexture(true);
    setFiltering(QSGTexture::Linear);
}

void MonoSGNode::update(QQuickWindow *window, const QString &text, const QFont &font, const QColor &color,
                        qreal cellWidth, const QSizeF &size)
{
    if (texture() && text == m_text && font == m_font && color == m_color && size == m_size)
        return;
    m_text = text;
    m_font = font;
    m_color = color;
    m_size = size;
    const qreal ratio = window->effectiveDevicePixelRatio();
    QImage image(qMax(1, qCeil(size.width() * ratio)), qMax(1, qCeil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(color);
        const qreal ascent = QFontMetricsF(font).ascent();
        int column = 0;
        for (int i = 0; i < text.size(); ++i, ++column) {
            // A surrogate pair is one character in one cell.
            int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            painter.drawText(QPointF(column * cellWidth, ascent), text.mid(i, length));
            i += length - 1;
        }
    }
    setTexture(window->createTextureFromImage(image));
    setRect(QRectF(QPointF(0, 0), size));
}

#pragma once

#include <QColor>
#include <QFont>
#include <QRawFont>
#include <QSGSimpleTextureNode>
#include <QString>
#include <QStringList>

class QPainter;
class QQuickWindow;

// Scene-graph node of a MonoText: the run rendered once into a texture, one character per
// cell (or two, for wide characters) of the font's "B" width.
class MonoSGNode : public QSGSimpleTextureNode
{
public:
    MonoSGNode();
    // `advance`: the width one character takes (one cell, or two for wide characters).
    // An opaque `background` fills the run's cells: the renderer then copies the image instead
    // of blending it, and skips what lies under it.
    void update(QQuickWindow *window, const QString &text, const QFont &font, const QColor &color,
                const QColor &background, qreal advance, const QSizeF &size);

    // The characters of a run as they take cells: each with the combining marks after it.
    static QStringList characters(const QString &text);
    // How many cells (or pairs of cells, in a wide run) the run takes: the size of the above.
    static int cellCount(const QString &text);

private:
    // Draws a run of Latin-1 text, one glyph per cell; false when it cannot (nothing drawn).
    bool drawLatin(QPainter *painter, const QString &text, const QFont &font, qreal advance, qreal ascent);

    QRawFont m_rawFont;
    QFont m_rawFontOf;
    QString m_text;
    QFont m_font;
    QColor m_color;
    QColor m_background;
    QSizeF m_size;
    qreal m_advance = 0;
};

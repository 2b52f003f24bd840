#pragma once

#include <QColor>
#include <QFont>
#include <QSGSimpleTextureNode>
#include <QString>
#include <QStringList>

class QQuickWindow;

// Scene-graph node of a MonoText: the run rendered once into a texture, one character per
// cell (or two, for wide characters) of the font's "B" width.
class MonoSGNode : public QSGSimpleTextureNode
{
public:
    MonoSGNode();
    // `advance`: the width one character takes (one cell, or two for wide characters).
    void update(QQuickWindow *window, const QString &text, const QFont &font, const QColor &color,
                qreal advance, const QSizeF &size);

    // The characters of a run as they take cells: each with the combining marks after it.
    static QStringList characters(const QString &text);
    // How many cells (or pairs of cells, in a wide run) the run takes: the size of the above.
    static int cellCount(const QString &text);

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    QSizeF m_size;
    qreal m_advance = 0;
};

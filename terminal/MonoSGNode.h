#pragma once

#include <QColor>
#include <QFont>
#include <QSGSimpleTextureNode>
#include <QString>

class QQuickWindow;

// Scene-graph node of a MonoText: the run rendered once into a texture, one character per
// cell of the font's "B" width.
class MonoSGNode : public QSGSimpleTextureNode
{
public:
    MonoSGNode();
    void update(QQuickWindow *window, const QString &text, const QFont &font, const QColor &color,
                qreal cellWidth, const QSizeF &size);

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    QSizeF m_size;
};

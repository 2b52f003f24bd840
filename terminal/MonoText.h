#pragma once

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>

// One run of monospace text: every character takes exactly one cell of the font's "B" width,
// or two in a run of wide characters; combining marks share their character's cell.
class MonoText : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The colour of the cells under the text; transparent (the default) leaves them as they are.
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    Q_PROPERTY(bool latin READ latin WRITE setLatin NOTIFY latinChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)
    Q_PROPERTY(qreal paintedWidth READ paintedWidth NOTIFY paintedWidthChanged)
    Q_PROPERTY(qreal paintedHeight READ paintedHeight NOTIFY paintedHeightChanged)
public:
    explicit MonoText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &background);
    bool latin() const { return m_latin; }
    void setLatin(bool latin);
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    qreal paintedWidth() const { return m_paintedWidth; }
    qreal paintedHeight() const { return m_paintedHeight; }

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void backgroundChanged();
    void latinChanged();
    void wideChanged();
    void paintedWidthChanged();
    void paintedHeightChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    // The font's cell width and line height, measured when the font changes.
    void setFontMetrics();
    void relayout();
    qreal advance() const { return m_wide ? 2 * m_cellWidth : m_cellWidth; }

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::white;
    QColor m_background = Qt::transparent;
    bool m_latin = true;
    bool m_wide = false;
    qreal m_cellWidth = 0;
    qreal m_lineHeight = 0;
    qreal m_paintedWidth = 0;
    qreal m_paintedHeight = 0;
};

#pragma once

#include <QColor>
#include <QObject>

// The terminal's sixteen named colours and the 240 extended colours of the 256-colour form.
class ColorPalette : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor defaultBackground READ defaultBackground NOTIFY defaultBackgroundColorChanged)
public:
    enum Color {
        Black,
        Red,
        Green,
        Yellow,
        Blue,
        Magenta,
        Cyan,
        White,
        DefaultForeground,
        DefaultBackground,
        numberOfColors
    };
    Q_ENUM(Color)

    explicit ColorPalette(QObject *parent = nullptr);

    QRgb color(Color index, bool bright = false) const;
    QRgb normalColor(int index) const { return color(Color(index)); }
    // Colour of the 256-colour form: 0-7 normal, 8-15 bright, 16-255 extended. Out of range
    // answers the default foreground.
    QRgb indexedColor(int index) const;
    QColor defaultBackground() const { return QColor(color(DefaultBackground)); }

    bool inverseVideo() const { return m_inverse; }
    void setInverseVideo(bool inverse);

signals:
    void changed();
    void defaultBackgroundColorChanged();

private:
    bool m_inverse = false;
};

/*
 * Answers RGB values for terminal colours from two fixed tables of normal and bright entries
 * indexed by Color. A 240-entry extended table is shared by every palette and built on first use.
 * Inverse video is stored as a flag and signals when it changes.
 */
#include "terminal/ColorPalette.h"

#include <array>

namespace {

const QRgb kNormal[ColorPalette::numberOfColors] = {
    qRgb(0, 0, 0),       qRgb(194, 54, 33),   qRgb(37, 188, 36),   qRgb(173, 173, 39),
    qRgb(63, 84, 255),   qRgb(211, 56, 211),  qRgb(51, 187, 199),  qRgb(229, 229, 229),
    qRgb(178, 178, 178), qRgb(0, 0, 0),
};
const QRgb kBright[ColorPalette::numberOfColors] = {
    qRgb(129, 131, 131), qRgb(252, 57, 31),   qRgb(49, 231, 34),   qRgb(234, 236, 35),
    qRgb(88, 51, 255),   qRgb(249, 53, 248),  qRgb(20, 240, 240),  qRgb(233, 233, 233),
    qRgb(220, 220, 220), qRgb(50, 50, 50),
};

// Indices 16-255, built once and shared by every palette.
const std::array<QRgb, 240> &extendedColors()
{
    static const std::array<QRgb, 240> table = [] {
        std::array<QRgb, 240> colors{};
        const int levels[6] = {0, 95, 135, 175, 215, 255};
        // The 6x6x6 cube fills entries 0-215, which are indices 16-231, at index 16 + 36r + 6g +
        // b; for example 196 = 16 + 36*5 gives r=5, g=0, b=0, so (255, 0, 0).
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    colors[size_t(36 * r + 6 * g + b)] = qRgb(levels[r], levels[g], levels[b]);
        // Indices 232-255 form a grey ramp in steps of 10: 232 gives level 8, and 255 gives 238.
        for (int i = 232; i < 256; ++i) {
            int level = 8 + 10 * (i - 232);
            colors[size_t(i - 16)] = qRgb(level, level, level);
        }
        return colors;
    }();
    return table;
}

}

ColorPalette::ColorPalette(QObject *parent)
    : QObject(parent)
{
}

QRgb ColorPalette::color(Color index, bool bright) const
{
    // An invalid index falls back to the default foreground instead of reading past the tables.
    if (index < 0 || index >= numberOfColors)
        index = DefaultForeground;
    return bright ? kBright[index] : kNormal[index];
}

QRgb ColorPalette::indexedColor(int index) const
{
    if (index >= 0 && index < 8)
        return kNormal[index];
    if (index >= 8 && index < 16)
        return kBright[index - 8];
    if (index >= 16 && index < 256)
        return extendedColors()[size_t(index - 16)];
    return kNormal[DefaultForeground];
}

void ColorPalette::setInverseVideo(bool inverse)
{
    // Emits nothing when the value is unchanged.
    if (m_inverse == inverse)
        return;
    m_inverse = inverse;
    emit changed();
}

// Fuzzes the escape-sequence parser together with the screen model: any input must be
// handled without memory errors, and feeding it in two pieces must give the same screen
// as feeding it whole.
#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"
#include "terminal/Selection.h"

#include "TerminalFuzzing.h"

#include <cstdint>
#include <cstdlib>

namespace {

QString snapshot(Screen &screen)
{
    ScreenData *data = screen.currentData();
    QString out;
    for (int line = 0; line < data->contentHeight(); ++line)
        out += data->lineText(line) + QLatin1Char('\n');
    out += QString::number(screen.cursor()->column()) + QLatin1Char(',') + QString::number(screen.cursor()->line());
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes choose a screen size and a split position.
    const int width = 1 + data[0] % 100;
    const int height = 1 + data[1] % 40;
    const size_t split = data[2] % (size - 2);
    const char *bytes = reinterpret_cast<const char *>(data + 3);
    const size_t length = size - 3;

    Screen whole;
    whole.setWidth(width);
    whole.setHeight(height);
    whole.parser().parse(bytes, length);

    Screen pieces;
    pieces.setWidth(width);
    pieces.setHeight(height);
    pieces.parser().parse(bytes, split);
    pieces.parser().parse(bytes + split, length - split);

    if (snapshot(whole) != snapshot(pieces))
        abort();

    // Display items, re-wrapping, selection and word lookup on whatever the input left.
    whole.dispatchNow();
    whole.setWidth(1 + (width * 7) % 120);
    whole.setHeight(1 + (height * 3) % 50);
    whole.doubleClicked(width / 2, whole.contentHeight() - 1);
    (void)whole.selection()->text();
    whole.dispatchNow();
    return 0;
}

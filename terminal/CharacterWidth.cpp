#include "terminal/CharacterWidth.h"

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <vector>

const unsigned char *CharacterWidth::table()
{
    static std::vector<unsigned char> widths;
    static std::once_flag built;
    std::call_once(built, [] {
        widths.assign(0x110000 / 4, 0);
        // wcwidth answers for the calling thread's locale; the terminal always speaks UTF-8,
        // whatever locale the application runs in.
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!utf8)
            utf8 = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
        locale_t previous = utf8 ? uselocale(utf8) : locale_t(nullptr);
        for (char32_t c = 0; c < 0x110000; ++c) {
            int w = c < 0x300 ? 1 : ::wcwidth(wchar_t(c));
            if (w < 0 || w > 2)
                w = 1;
            // Surrogates never arrive decoded; keep them one cell like other unprintables.
            widths[c >> 2] |= (unsigned char)(w << ((c & 3) * 2));
        }
        if (utf8) {
            uselocale(previous);
            freelocale(utf8);
        }
    });
    return widths.data();
}

#pragma once

// How many cells a character takes on the terminal screen, as the C library's wcwidth answers
// it in a UTF-8 locale: 2 for wide (East Asian wide and full-width, most emoji), 0 for
// combining marks and other zero-width characters, 1 for the rest. Characters the library
// calls unprintable count as 1, so they still take a visible cell.
class CharacterWidth
{
public:
    static int of(char32_t character)
    {
        if (character < 0x300)
            return 1;
        if (character > 0x10FFFF)
            return 1;
        const unsigned bits = (table()[character >> 2] >> ((character & 3) * 2)) & 3;
        return int(bits);
    }

private:
    // Two bits per code point, built once from wcwidth.
    static const unsigned char *table();
};

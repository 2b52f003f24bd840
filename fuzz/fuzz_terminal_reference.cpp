// Differential fuzzing of the parser and screen model against the reference emulator: the
// same bytes go to both, at a size chosen by the input, in two pieces for us and whole for
// the reference; any difference in a cell, the cursor or the scrollback stops the run (the
// cases where we differ on purpose are accounted for by the comparison, see
// tests/terminal/ReferenceTerminal.h).
//
// Half of the inputs are taken as raw bytes; the other half are read as a program of tokens
// (text in several scripts, wide and combining characters, controls, and escape sequences
// with small parameters), which reaches the interesting states far sooner than raw bytes.
#include "tests/terminal/ReferenceTerminal.h"

#include "TerminalFuzzing.h"
#include "terminal/CharacterSetCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kText[] = {"a", "Z", " ", "0", "~", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "e",
                             "\xef\xbc\xa1", "\xd0\x96", "\xe2\x94\x80", "\xea\xb0\x80", "ab", "xyz"};
const char *const kControls[] = {"\r", "\n", "\b", "\t", "\x0e", "\x0f", "\x0b", "\x0c", "\x07"};
const char *const kEscapes[] = {"\0337", "\0338", "\033D", "\033E", "\033M", "\033H", "\033(0", "\033(B", "\033)0",
                                "\033=", "\033>"};
const char kCsiFinals[] = "@ABCDEFGHIJKLMPSTXZ`acdefghlmnr";
const int kDecModes[] = {1, 6, 7, 25, 47, 1047, 1048, 1049, 2004, 1000, 1002, 1006, 12};

// Valid UTF-8 without combining marks: the two place a mark differently when it does not
// directly follow its character in the middle of a row (after a control, a cursor movement,
// or a character in the last column, where the reference starts a new cell and we join it to
// the character, as xterm does). Marks are covered by the recorded sessions and parser tests.
std::string cleanText(const char *bytes, size_t size)
{
    static ReferenceTerminal widths(2, 10);
    const QVector<uint> text = QString::fromUtf8(bytes, int(size)).toUcs4();
    QVector<uint> kept;
    for (uint c : text) {
        if (CharacterWidth::of(c) == 0)
            continue;
        // Widths are the C library's; the reference has a table of its own, of an older
        // Unicode, and gives unassigned code points in wide blocks two cells (the C library
        // knows no width for them: we give one). Characters whose widths differ are left out.
        if (c >= 0xa0 && widths.width(char32_t(c)) != CharacterWidth::of(c))
            continue;
        // C1 controls sent as UTF-8: we show nothing and do nothing; the reference drops the
        // character before them.
        if (c >= 0x80 && c < 0xa0)
            continue;
        kept.push_back(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size()).toUtf8().toStdString();
}

// After inserting or deleting lines or characters and after erasing, xterm (and we) end a
// pending wrap and IL/DL go to the first column; the reference keeps both. A carriage return
// after each of those sequences makes both agree again without hiding what they did.
const char kRepeat = '\x01';
const char kRepeatEnd = '\x02';

// A control that both carry out (or, DEL, ignore) inside a sequence: not ESC, CAN or SUB, which
// end it.
bool innerControl(unsigned char c)
{
    return c == 0x7f || (c < 0x20 && c != 0x1b && c != 0x18 && c != 0x1a);
}

// The control sequence starting at `at` (ESC [): its controls and its plain parameters (digits
// and ";"), up to the first other byte, whose index is returned.
size_t readControlSequence(const std::string &in, size_t at, std::string *controls, std::string *parameters)
{
    size_t j = at + 2;
    for (; j < in.size(); ++j) {
        const unsigned char c = static_cast<unsigned char>(in[j]);
        if (innerControl(c))
            *controls += in[j];
        else if ((c >= '0' && c <= '9') || c == ';')
            *parameters += in[j];
        else
            break;
    }
    return j;
}

// The count a cursor function takes from its first parameter (1 when absent or 0).
int countOf(const std::string &parameters)
{
    const std::string first = parameters.substr(0, parameters.find(';'));
    return first.size() > 5 ? 99999 : std::max(1, std::atoi(first.c_str()));
}

// Controls and characters beyond ASCII between ESC and the final byte of an escape sequence:
// we (as DEC's parser) carry out the controls and ignore the rest; the reference places the
// text after such a sequence differently. The controls are sent before the sequence, the
// rest dropped.
std::string hoistControls(const std::string &in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\033') {
            out += in[i];
            continue;
        }
        size_t j = i + 1;
        std::string sequence("\033");
        while (j < in.size()) {
            const unsigned char c = static_cast<unsigned char>(in[j]);
            if (c >= 0x20 && c <= 0x2f)
                sequence += in[j];
            else if (c < 0x20 && c != 0x1b && c != 0x18 && c != 0x1a)
                out += in[j];
            else if (c < 0x7f)
                break;
            ++j;
        }
        // An escape sequence cut off by the next ESC is abandoned by both; it is left out, so
        // that it cannot join what follows once a later sequence is dropped below.
        if (j >= in.size() || in[j] != '\033')
            out += sequence;
        i = j - 1;
    }
    return out;
}

// Controls inside a control sequence are carried out by both as they come, before the
// sequence: they are sent before it, so that the rules below see the sequence whole.
std::string controlsBeforeSequences(const std::string &in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in.compare(i, 2, "\033[") != 0) {
            out += in[i];
            continue;
        }
        std::string sequence("\033[");
        size_t j = i + 2;
        for (; j < in.size(); ++j) {
            const unsigned char c = static_cast<unsigned char>(in[j]);
            if (innerControl(c))
                out += in[j];
            else if (c < 0x20 || (c >= 0x40 && c <= 0x7e))
                break;
            else
                sequence += in[j];
        }
        // One cut off by the next ESC is abandoned by both: left out, so that it cannot join
        // what follows once a later sequence is dropped.
        if (j >= in.size() || in[j] != '\033')
            out += sequence;
        i = j - 1; // the final byte (or what ended the sequence) goes on as any byte
    }
    return out;
}

// Every whole control sequence of `in` (after controlsBeforeSequences(): ESC [, parameter
// and intermediate bytes, final byte) replaced by what `rewrite` makes of its bytes between
// ESC [ and the final, and the final; the rest, and sequences cut off, copied as they are.
template<typename Rewrite>
std::string rewriteSequences(const std::string &in, Rewrite rewrite)
{
    std::string out;
    out.reserve(in.size() + 16);
    for (size_t i = 0; i < in.size(); ++i) {
        size_t j = i + 2;
        if (in.compare(i, 2, "\033[") == 0) {
            while (j < in.size() && static_cast<unsigned char>(in[j]) >= 0x20 && !(in[j] >= 0x40 && in[j] <= 0x7e))
                ++j;
        }
        if (in.compare(i, 2, "\033[") != 0 || j >= in.size() || static_cast<unsigned char>(in[j]) < 0x20) {
            out += in[i];
            continue;
        }
        out += rewrite(in.substr(i + 2, j - i - 2), in[j]);
        i = j;
    }
    return out;
}

// Parameters of control sequences over 65535: we count them as 0; the reference keeps them
// (up to its own limit). Sent as 0. Leading zeros are dropped too (both read 047 as 47), so
// that the reference is given mode 1047 for 47 however it is written.
std::string plainParameters(const std::string &in)
{
    return rewriteSequences(in, [](const std::string &body, char final) {
        std::string out("\033[");
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] < '0' || body[i] > '9') {
                out += body[i];
                continue;
            }
            size_t end = i;
            while (end < body.size() && body[end] >= '0' && body[end] <= '9')
                ++end;
            const size_t first = std::min(body.find_first_not_of('0', i), end);
            const bool big = end - first > 5 || (end - first == 5 && body.compare(first, 5, "65535") > 0);
            out += big || first == end ? std::string("0") : body.substr(first, end - first);
            i = end - 1;
        }
        return out + final;
    });
}

// Extended colours (38, 48) with an index beyond the 256 (38;5;300): we (as xterm) ignore
// them; the reference takes the index modulo 256. With an empty value among red, green and
// blue or as the index (48;2;0;2;m): we read 0; the reference 255. SGR sequences with either
// (with any separator) are dropped, as are those with an underline of an empty style (4:).
std::string renditionsReadAlike(const std::string &in)
{
    return rewriteSequences(in, [](const std::string &body, char final) {
        if (final != 'm')
            return "\033[" + body + final;
        std::vector<long> values; // -1 for an empty value
        for (size_t at = 0; at <= body.size();) {
            const size_t end = std::min(body.find_first_of(";:", at), body.size());
            const std::string value = body.substr(at, end - at);
            const bool number = value.find_first_not_of("0123456789") == std::string::npos && value.size() < 9;
            values.push_back(value.empty() ? -1 : number ? std::atol(value.c_str()) : 0);
            at = end + 1;
        }
        // Underline with an empty style (4:): we read style 0, no underline; the reference a
        // single underline.
        const std::string groups = ";" + body + ";";
        if (groups.find(";4:;") != std::string::npos || groups.find(";4::") != std::string::npos)
            return std::string();
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k] != 38 && values[k] != 48)
                continue;
            // Without its form or its values the reference reads those of an earlier sequence.
            if (k + 1 == values.size())
                return std::string();
            const size_t arguments = values[k + 1] == 5 ? 1 : values[k + 1] == 2 ? 3 : 0;
            if (k + 2 + arguments > values.size())
                return std::string();
            for (size_t a = k + 2; a < std::min(values.size(), k + 2 + arguments); ++a) {
                if (values[a] < 0 || (arguments == 1 && values[a] > 255))
                    return std::string();
            }
        }
        return "\033[" + body + final;
    });
}

// Control sequences with more than 16 parameters (and sub-parameters): the reference writes
// past the end of its table of them (its behaviour is undefined from there); we keep up to
// 32. Dropped, also where something other than a final byte ends them.
std::string atMostSixteenParameters(const std::string &in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        size_t j = i + 2;
        int separators = 0;
        if (in.compare(i, 2, "\033[") == 0) {
            for (; j < in.size() && in[j] >= 0x20 && in[j] <= 0x3f; ++j)
                separators += in[j] == ';' || in[j] == ':';
        }
        if (separators < 16) {
            out += in[i];
            continue;
        }
        i = j < in.size() && in[j] >= 0x40 && in[j] <= 0x7e ? j : j - 1;
    }
    return out;
}

// Set and reset mode with several parameters (CSI 2;4 h, or 2:4 h): we (as xterm) set every
// mode named; the reference only the first. Sent as one sequence per mode.
std::string oneModePerSequence(const std::string &in)
{
    return rewriteSequences(in, [](const std::string &body, char final) {
        const std::string marker = body.compare(0, 1, "?") == 0 ? "?" : "";
        std::string rest = body.substr(marker.size()) + ";";
        std::replace(rest.begin(), rest.end(), ':', ';'); // we take sub-parameters as modes too
        if ((final != 'h' && final != 'l') || rest.find_first_not_of("0123456789;") != std::string::npos)
            return "\033[" + body + final;
        std::string out;
        for (size_t at = 0, end; (end = rest.find(';', at)) != std::string::npos; at = end + 1) {
            if (end > at)
                out += "\033[" + marker + rest.substr(at, end - at) + final;
        }
        return out;
    });
}

// A wide character that does not fit before the margin while auto-wrap is off: we (as xterm)
// put it in the last two cells; the reference starts a new line with it. Wide characters are
// dropped while auto-wrap is off (with a repeat of them).
std::string wideWithoutWrap(const std::string &in)
{
    std::string out;
    out.reserve(in.size());
    bool wrap = true;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in.compare(i, 4, "\033[?7") == 0 && i + 4 < in.size() && (in[i + 4] == 'h' || in[i + 4] == 'l'))
            wrap = in[i + 4] == 'h';
        else if (in.compare(i, 2, "\033c") == 0)
            wrap = true;
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        if (!wrap && length > 1) {
            const QVector<uint> c = QString::fromUtf8(in.data() + i, int(std::min(length, in.size() - i))).toUcs4();
            if (c.size() == 1 && CharacterWidth::of(c[0]) == 2) {
                i += length;
                if (i < in.size() && in[i] == kRepeat)
                    i = std::min(in.find(kRepeatEnd, i), in.size() - 1);
                else
                    --i;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

std::string returnAfterEdits(const std::string &in, int rows)
{
    std::string out;
    out.reserve(in.size() + 16);
    bool region = false; // a scrolling area was set (see ICH and DCH below)
    bool alternate = false; // the alternate screen shows (see below)
    for (size_t i = 0; i < in.size(); ++i) {
        if (in.compare(i, 2, "\033c") == 0)
            region = alternate = false;
        if (in[i] == '\033' && i + 1 < in.size() && (in[i + 1] == 'X' || in[i + 1] == '^' || in[i + 1] == '_')) {
            // SOS, PM and APC: we (as xterm) skip the string up to its terminator; the
            // reference takes the two bytes for an escape sequence of their own and shows the
            // string. Their start is dropped, so both show it.
            ++i;
            continue;
        }
        if (in[i] == '\033' && i + 1 < in.size() && (in[i + 1] == ']' || in[i + 1] == 'P')) {
            // OSC and DCS strings: we (as DEC's parser) ignore the controls inside them but
            // BEL, CAN, SUB and ESC; the reference carries them out. Dropped from the string.
            out += in.substr(i, 2);
            size_t j = i + 2;
            for (; j < in.size(); ++j) {
                const unsigned char c = static_cast<unsigned char>(in[j]);
                if (c == 0x07 || c == 0x18 || c == 0x1a || c == 0x1b)
                    break;
                if (c >= 0x20)
                    out += in[j];
            }
            // An ESC that starts another sequence ends the string for both: an explicit
            // terminator, so that the string stays ended when that sequence is dropped below.
            if (j + 1 < in.size() && in[j] == '\033' && in[j + 1] != '\\')
                out += "\033\\";
            i = j - 1; // the terminator goes on as any byte
            continue;
        }
        if (in[i] == '\033') {
            // ESC, intermediates, then "[", "]" or "P": we (as xterm, by ECMA-35) take the
            // final byte as the end of an escape sequence we do not know; the reference starts
            // a control sequence, a command string or a device control string with it.
            // Dropped, but the controls inside (which both carry out) are kept.
            size_t j = i + 1;
            std::string controls;
            bool intermediate = false;
            while (j < in.size()) {
                const unsigned char c = static_cast<unsigned char>(in[j]);
                if (c >= 0x20 && c <= 0x2f)
                    intermediate = true;
                else if (innerControl(c))
                    controls += in[j];
                else if (c < 0x80) // bytes from 0x80 on are ignored inside by both
                    break;
                ++j;
            }
            if (intermediate && j < in.size() && (in[j] == '[' || in[j] == ']' || in[j] == 'P')) {
                for (char c : controls) {
                    out += c;
                    if (c == '\n' || c == '\v' || c == '\f')
                        out += '\r'; // as below
                }
                i = j;
                continue;
            }
        }
        if (alternate && (in.compare(i, 2, "\0337") == 0 || in.compare(i, 2, "\0338") == 0)) {
            // Save and restore cursor on the alternate screen: we (as xterm) keep one saved
            // state per screen, the reference one for both. Dropped there.
            ++i;
            continue;
        }
        if (in.compare(i, 2, "\0338") == 0) {
            // Restore cursor: we (as xterm) bring back the character sets saved with the
            // cursor; the reference keeps the current ones. Both are given ASCII afterwards.
            out += "\0338\033(B\033)B\017";
            ++i;
            continue;
        }
        if (in.compare(i, 2, "\033#") == 0 && i + 2 < in.size() && in[i + 2] >= '3' && in[i + 2] <= '6') {
            // Double-height and double-width lines: not part of the terminal type, so we keep
            // lines single; the reference halves the line's columns. Dropped.
            i += 2;
            continue;
        }
        if (in.compare(i, 2, "\033M") == 0 || in.compare(i, 2, "\033D") == 0) {
            // RI and IND end a pending wrap for us as a line feed does; the reference keeps it.
            out += in.substr(i, 2);
            out += '\r';
            ++i;
            continue;
        }
        if (in[i] == '\033' && i + 2 < in.size() && in[i + 1] && std::strchr("()*+", in[i + 1]) && in[i + 2]
            && std::strchr("45C6E7H=KQRYZ", in[i + 2])) {
            // National replacement sets but the British one: we replace the ASCII characters
            // they name; the reference does not know them and keeps ASCII. Both are given
            // ASCII in that slot.
            out += in.substr(i, 2) + "B";
            i += 2;
            continue;
        }
        if (in.compare(i, 2, "\033l") == 0 || in.compare(i, 2, "\033m") == 0) {
            // Memory lock and unlock: we (as xterm) keep the rows above the cursor out of the
            // scrolling area, and give them back; the reference ignores both. Dropped.
            ++i;
            continue;
        }
        if (in.compare(i, 3, "\033#8") == 0) {
            // DECALN: we fill with E in the default colours, the reference in the pen's. Dropped.
            i += 2;
            continue;
        }
        out += in[i];
        if (in[i] == '\n' || in[i] == '\v' || in[i] == '\f') {
            // A line feed ends a pending wrap for us (DEC, xterm); the reference keeps it.
            out += '\r';
            continue;
        }
        if (in[i] != '\033' || i + 1 >= in.size() || in[i + 1] != '[')
            continue;
        // Up to the final byte: parameter and intermediate bytes, and the controls that both
        // carry out (or, DEL, ignore) inside the sequence.
        size_t j = i + 2;
        bool malformed = false;
        bool first = true;
        bool intermediate = false;
        while (j < in.size()) {
            const unsigned char c = static_cast<unsigned char>(in[j]);
            if (innerControl(c)) {
                ++j;
                continue;
            }
            if (c < 0x20 || c > 0x3f)
                break;
            malformed = malformed || (!first && c >= '<' && c <= '?') || (intermediate && c >= 0x30);
            intermediate = intermediate || c < 0x30;
            first = false;
            ++j;
        }
        if (j < in.size() && in[j] == '\033') {
            // A control sequence cut off by ESC is abandoned by both: left out (the controls
            // inside it kept), for the reason given in hoistControls().
            out.pop_back();
            for (size_t k = i + 2; k < j; ++k) {
                if (static_cast<unsigned char>(in[k]) < 0x20) {
                    out += in[k];
                    if (in[k] == '\n' || in[k] == '\v' || in[k] == '\f')
                        out += '\r';
                }
            }
            i = j - 1;
            continue;
        }
        if (malformed) {
            // A private marker after the first parameter byte (controls before it do not
            // count), or a parameter byte after an intermediate: xterm (and we) ignore the
            // sequence up to its final byte, as DEC's parser does; the reference abandons it
            // there and shows the final byte as text. Dropped, with the controls inside it.
            out.pop_back();
            i = j;
            continue;
        }
        if (j < in.size() && (in[j] == 'h' || in[j] == 'l')) {
            const std::string mode = in.substr(i + 2, j - i - 2);
            if (mode == "?47" || mode == "?1047" || mode == "?1049") {
                // The alternate screen asked for again where it already shows (or left where
                // it does not): the reference, given mode 1047 for 47, clears it again. Dropped.
                if ((in[j] == 'h') == alternate) {
                    out.pop_back();
                    i = j;
                    continue;
                }
                alternate = in[j] == 'h';
            }
            // Save and restore cursor in their mode forms, as ESC 7 and ESC 8 above.
            if (mode == "?1048" && alternate) {
                out.pop_back();
                i = j;
                continue;
            }
            if ((mode == "?1048" || mode == "?1049") && in[j] == 'l') {
                out.append(in, i + 1, j - i);
                out += "\033(B\033)B\017";
                i = j;
                continue;
            }
        }
        if (j < in.size() && in[j] == 'm') {
            // SGR 58 (underline colour): we take its colour arguments with it (and show no
            // underline colour); the reference knows no 58 and reads them as attributes.
            // Sequences with a 58 anywhere are dropped.
            const std::string parameters = ";" + in.substr(i + 2, j - i - 2) + ";";
            std::string normal = parameters;
            std::replace(normal.begin(), normal.end(), ':', ';');
            if (normal.find(";58;") != std::string::npos) {
                out.pop_back();
                i = j;
                continue;
            }
        }
        if (j < in.size() && in[j] == 'r') {
            // A scrolling area of fewer than two rows: we (as xterm) refuse it, leaving the
            // area and the cursor as they were; the reference sets it. Dropped.
            std::string parameters = in.substr(i + 2, j - i - 2);
            std::replace(parameters.begin(), parameters.end(), ':', ';'); // we read sub-parameters as parameters
            if (parameters.find_first_not_of("0123456789;") == std::string::npos) {
                const size_t semicolon = parameters.find(';');
                const int top = std::max(1, std::atoi(parameters.substr(0, semicolon).c_str()));
                int bottom = semicolon == std::string::npos ? 0 : std::atoi(parameters.substr(semicolon + 1).c_str());
                if (bottom <= 0 || bottom > rows)
                    bottom = rows;
                if (bottom <= top && !(parameters.empty() || parameters == ";")) {
                    out.pop_back();
                    i = j;
                    continue;
                }
            }
        }
        if (j < in.size() && in[j] == 'r')
            region = std::any_of(in.begin() + long(i) + 2, in.begin() + long(j), [](char c) { return c >= '1' && c <= '9'; });
        if (region && j < in.size() && (in[j] == '@' || in[j] == 'P')) {
            // ICH and DCH on a line outside the scrolling area: we (as xterm) insert and
            // delete there too; the reference does nothing. Dropped once an area was set.
            out.pop_back();
            i = j;
            continue;
        }
        if (j < in.size() && in[j] == 'g') {
            // TBC 5 (all tab stops, in ECMA-48): we (as xterm) know only 0 and 3 and ignore
            // it; the reference clears every tab stop. Dropped.
            std::string parameters = in.substr(i + 2, j - i - 2);
            parameters.erase(std::remove_if(parameters.begin(), parameters.end(), innerControl), parameters.end());
            if (parameters.substr(0, parameters.find_first_of(";:")) == "5") {
                out.pop_back();
                i = j;
                continue;
            }
        }
        if (j < in.size() && (in[j] == 'j' || in[j] == 'k')) {
            // HPB and VPB (character and line position backward): not in the terminal type,
            // ignored by us (as by xterm); the reference moves the cursor. Dropped.
            out.pop_back();
            i = j;
            continue;
        }
        if (j < in.size() && (in[j] == 's' || in[j] == 'u' || in[j] == 'b')) {
            // CSI s and CSI u: we (as xterm without left and right margins) save and restore
            // the cursor; the reference sets margins and homes the cursor. CSI b (repeat the
            // last character) hangs the reference when nothing was written before it and
            // stops at the margin: it is compared only where the tokens put it right after a
            // character (see repeats()). Dropped.
            out.pop_back();
            i = j;
            continue;
        }
        if (j < in.size() && std::strchr("LM@PXJK", in[j]) && in[j] != 0) {
            out.append(in, i + 1, j - i);
            out += '\r';
            i = j;
        }
    }
    return out;
}

// REP right after a character, written by the tokens as kRepeat, the count, kRepeatEnd (bytes
// that no token sends otherwise). We get REP itself; the reference, which stops repeating at
// the margin where xterm (and we) wrap, gets the character sent again as often.

void repeats(const std::string &in, std::string *ours, std::string *reference)
{
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != kRepeat) {
            *ours += in[i];
            *reference += in[i];
            continue;
        }
        const size_t end = in.find(kRepeatEnd, i);
        const std::string count = in.substr(i + 1, end - i - 1);
        *ours += "\033[" + count + "b";
        // The character before it: its UTF-8 lead byte and what follows.
        size_t start = i;
        while (start > 0 && (static_cast<unsigned char>(in[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0)
            --start;
        const std::string character = in.substr(start, i - start);
        for (int k = std::max(1, count.empty() ? 1 : std::stoi(count)); k > 0; --k)
            *reference += character;
        i = end;
    }
}

// Differences that depend on the state of the screen, found by running the input so far
// through a screen of our own:
//  - cursor up and down (CUU, CPL; CUD, CNL, VPR) from inside the scrolling area stop at its
//    margin for us, as for xterm; the reference goes on to the edge of the screen (unless
//    origin mode is set). A move that would cross the margin is sent to both as a move to the
//    line where it stops (VPA, and a carriage return for CNL and CPL).
//  - the alternate screen shown without clearing it (47, 1047): we (as xterm) show what it
//    kept from its last use; the reference's is blank each time. Where something was kept,
//    both are given an erase of it (and a carriage return where a wrap is pending, which
//    the erase ends for us only, see returnAfterEdits()).
//  - full reset (ESC c) while the alternate screen shows: we (as xterm) show the primary
//    screen again; the reference stays on the alternate one. Both leave it first.
//    A full reset also forgets the saved cursor for us (restore then goes home); the
//    reference keeps it. Both save the cursor right after the reset. And it ends reverse
//    video of the screen for us; the reference keeps that too. Both end it first.
//  - restore cursor (ESC 8, and with modes 1048 and 1049) where the cursor was saved with a
//    wrap pending: we (as xterm) bring the pending wrap back; the reference keeps the one
//    the cursor has when restored, if it stays in place. A pending wrap is ended before and
//    after the restore by moving the cursor to where it stands (CUP).
//    Restore also brings back origin mode for us (as xterm); the reference keeps the current
//    mode. Where it changes, both are given the mode and then the cursor's place.
//  - ICH and DCH that cut a wide character in two (at its second half, or DCH up to its
//    first): we (as xterm) blank the half left; the reference keeps it, and a later delete
//    can bring a stray first half and a stray second half together as one character again.
//    Dropped.
//  - "_" in line graphics: a blank for us (as for DEC's terminals and xterm); the reference
//    keeps "_". Sent as a space there.
//  - a wide character written in insert mode: we (as xterm) insert two cells for it; the
//    reference inserts one and writes the second half over the next character. Wide
//    characters are dropped while insert mode is on (with a repeat of them).
std::string followScreenState(const std::string &in, int columns, int rows, bool tokens)
{
    Screen probe;
    probe.setWidth(columns);
    probe.setHeight(rows);
    std::string out, pending;
    out.reserve(in.size() + 16);
    auto catchUp = [&]() {
        probe.parser().parse(pending.data(), pending.size());
        pending.clear();
    };
    for (size_t i = 0; i < in.size(); ++i) {
        if (tokens && in[i] == kRepeat) {
            const size_t end = in.find(kRepeatEnd, i);
            out.append(in, i, end - i + 1);
            pending += "\033[" + in.substr(i + 1, end - i - 1) + "b";
            i = end;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(in[i]);
        if (lead >= 0xe0 && lead < 0xf8 && i + (lead >= 0xf0 ? 4 : 3) <= in.size()) {
            const size_t length = lead >= 0xf0 ? 4 : 3;
            const QVector<uint> c = QString::fromUtf8(in.data() + i, int(length)).toUcs4();
            if (c.size() == 1 && CharacterWidth::of(c[0]) == 2) {
                catchUp();
                // Inside a sequence it is not shown by either (it abandons the sequence): kept,
                // so that the sequence is not joined to what follows.
                if (probe.cursor()->insertMode() && probe.parser().state() == Parser::PlainText) {
                    i += length;
                    if (i < in.size() && in[i] == kRepeat && tokens)
                        i = in.find(kRepeatEnd, i);
                    else
                        --i;
                    continue;
                }
            }
        }
        if (in[i] == '_') {
            catchUp();
            const CharacterSetCodec *codec = probe.cursor()->codec();
            if (probe.parser().state() == Parser::PlainText && codec && codec->map('_') == ' ') {
                out += ' ';
                pending += ' ';
                continue;
            }
        }
        if (in.compare(i, 2, "\033c") == 0) {
            catchUp();
            pending = probe.isAlternateScreen() ? "\033[?1047l" : "";
            pending += probe.inverseVideo() ? "\033[?5l\033c\0337" : "\033c\0337";
            out += pending;
            ++i;
            continue;
        }
        const size_t restore = in.compare(i, 2, "\0338") == 0 ? 2
            : in.compare(i, 8, "\033[?1048l") == 0 || in.compare(i, 8, "\033[?1049l") == 0 ? 8 : 0;
        if (restore) {
            auto endWrap = [&](bool originBefore) {
                catchUp();
                const Cursor *cursor = probe.cursor();
                const bool origin = cursor->originMode();
                if (!cursor->wrapPending() && origin == originBefore)
                    return;
                const int row = cursor->line() + 1 - (origin ? cursor->scrollTop() : 0);
                pending = origin == originBefore ? "" : origin ? "\033[?6h" : "\033[?6l";
                pending += "\033[" + std::to_string(row) + ";" + std::to_string(cursor->column() + 1) + "H";
                out += pending;
            };
            catchUp();
            const bool origin = probe.cursor()->originMode();
            endWrap(origin);
            out.append(in, i, restore);
            pending.append(in, i, restore);
            endWrap(origin);
            i += restore - 1;
            continue;
        }
        const size_t show = in.compare(i, 6, "\033[?47h") == 0 ? 6 : in.compare(i, 8, "\033[?1047h") == 0 ? 8 : 0;
        if (show)
            catchUp();
        if (show && !probe.isAlternateScreen()) {
            out.append(in, i, show);
            pending.append(in, i, show);
            catchUp();
            i += show - 1;
            const ScreenComparison compared(probe);
            bool kept = false;
            for (int r = 0; r < rows && !kept && probe.isAlternateScreen(); ++r) {
                for (int c = 0; c < columns && !kept; ++c)
                    kept = !(compared.fromOurs(&probe.currentData()->row(r), c) == compared.blank());
            }
            if (kept) {
                pending = probe.cursor()->wrapPending() ? "\033[2J\r" : "\033[2J";
                out += pending;
            }
            continue;
        }
        if (in.compare(i, 2, "\033[") == 0) {
            std::string controls, parameters;
            const size_t j = readControlSequence(in, i, &controls, &parameters);
            const char final = j < in.size() ? in[j] : 0;
            if (final == 'P' || final == '@') {
                pending += controls;
                catchUp();
                const Cursor *cursor = probe.cursor();
                const Row &row = probe.currentData()->row(cursor->line());
                auto tail = [&](int column) {
                    return column >= 0 && column < int(row.cells.size()) && row.cells[size_t(column)].isWideTail();
                };
                const int n = countOf(parameters);
                const int x = cursor->column();
                if (tail(x) || (final == 'P' && x + n < columns && tail(x + n))) {
                    out += controls;
                    i = j;
                    continue;
                }
                pending += "\033[" + parameters + final;
                out.append(in, i, j + 1 - i);
                i = j;
                continue;
            }
            if (final && std::strchr("ABEFe", final)) {
                pending += controls;
                catchUp();
                const Cursor *cursor = probe.cursor();
                const int n = countOf(parameters);
                const int y = cursor->line();
                const int top = cursor->scrollTop();
                const int bottom = cursor->scrollBottom();
                const bool up = final == 'A' || final == 'F';
                int stop = -1;
                if (!cursor->originMode() && up && top > 0 && y >= top && y - n < top)
                    stop = top;
                else if (!cursor->originMode() && !up && bottom < rows - 1 && y <= bottom && y + n > bottom)
                    stop = bottom;
                // The controls inside have been run by the probe already.
                std::string move = "\033[" + parameters + final;
                if (stop >= 0) {
                    move = "\033[" + std::to_string(stop + 1) + "d" + (final == 'E' || final == 'F' ? "\r" : "");
                    out += controls + move;
                } else {
                    out.append(in, i, j + 1 - i);
                }
                pending += move;
                i = j;
                continue;
            }
        }
        out += in[i];
        pending += in[i];
    }
    return out;
}

// A single shift (SS2, SS3) taken by a character beyond ASCII: we (as xterm) show the
// character as it is; the reference reads its first byte through the shifted set (a British
// "o" for the lead byte 0xef). The shifts that such a character takes are dropped; the bytes
// are followed one by one through a screen of our own while a shift waits.
std::string shiftsTakenAsIs(const std::string &in, int columns, int rows)
{
    Screen probe;
    probe.setWidth(columns);
    probe.setHeight(rows);
    std::string out;
    out.reserve(in.size());
    std::vector<size_t> shifts; // where the shifts not yet taken stand in `out`
    size_t parsed = 0; // bytes of `in` the probe has seen
    auto parseTo = [&](size_t end) {
        probe.parser().parse(in.data() + parsed, end - parsed);
        parsed = end;
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const bool shift = in.compare(i, 2, "\033N") == 0 || in.compare(i, 2, "\033O") == 0;
        if (!shift && shifts.empty()) {
            out += in[i];
            continue;
        }
        parseTo(i);
        const bool waiting = probe.parser().singleShift() != 0;
        if (!waiting)
            shifts.clear();
        if (shift) {
            shifts.push_back(out.size());
            out.append(in, i, 2);
            parseTo(++i + 1);
            continue;
        }
        parseTo(i + 1);
        if (waiting && !probe.parser().singleShift()) {
            if (static_cast<unsigned char>(in[i]) >= 0x80) {
                for (auto at = shifts.rbegin(); at != shifts.rend(); ++at)
                    out.erase(*at, 2);
            }
            shifts.clear();
        }
        out += in[i];
    }
    return out;
}

// The reference stops translating ASCII through the designated set (line graphics) after a
// character beyond ASCII in the same run of text; we, as xterm, translate every ASCII
// character. For the reference a NUL (ignored by both) ends the run there.
std::string endRunsAfterNonAscii(const std::string &in)
{
    std::string out;
    out.reserve(in.size() + 16);
    for (size_t i = 0; i < in.size(); ++i) {
        out += in[i];
        const unsigned char c = static_cast<unsigned char>(in[i]);
        const unsigned char next = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        if (c >= 0x80 && next >= 0x20 && next < 0x7f)
            out += '\0';
    }
    return out;
}

std::string tokens(const uint8_t *data, size_t size)
{
    std::string out;
    size_t i = 0;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
    while (i < size) {
        const unsigned kind = next() % 9;
        switch (kind) {
        case 0: case 1: case 2: {
            const unsigned n = 1 + next() % 6;
            const char *text = kText[next() % (sizeof kText / sizeof *kText)];
            for (unsigned k = 0; k < n; ++k)
                out += text;
            break;
        }
        case 3:
            out += kControls[next() % (sizeof kControls / sizeof *kControls)];
            break;
        case 4:
            out += kEscapes[next() % (sizeof kEscapes / sizeof *kEscapes)];
            break;
        case 5: case 6: {
            out += "\033[";
            const unsigned count = next() % 3;
            for (unsigned k = 0; k < count; ++k) {
                if (k)
                    out += ';';
                const unsigned v = next();
                if (v % 5)
                    out += std::to_string(v % 30);
            }
            out += kCsiFinals[next() % (sizeof kCsiFinals - 1)];
            break;
        }
        case 8: {
            // A character, then REP of it (kRepeat ... kRepeatEnd, see repeats()).
            const char *text = kText[next() % (sizeof kText / sizeof *kText)];
            out += text;
            const unsigned count = next() % 12;
            out += kRepeat;
            if (count)
                out += std::to_string(count - 1);
            out += kRepeatEnd;
            break;
        }
        default: {
            const unsigned v = next();
            if (v % 3 == 0) {
                out += "\033[?" + std::to_string(kDecModes[next() % (sizeof kDecModes / sizeof *kDecModes)]) + (v & 8 ? 'h' : 'l');
            } else if (v % 3 == 1) {
                out += "\033[" + std::to_string(next() % 110) + ";" + std::to_string(next() % 110) + "m";
            } else {
                out += "\033[38;5;" + std::to_string(next()) + (v & 8 ? ";48:2:1:2:3m" : "m");
            }
            break;
        }
        }
    }
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int columns = 3 + data[0] % 30;
    const int rows = 2 + data[1] % 12;
    const bool raw = data[2] & 1;
    // Raw bytes are made valid UTF-8 first: both sides show broken sequences as U+FFFD, but
    // not always as many of them (the parser tests cover broken input on their own).
    // A save cursor first: restoring what was never saved gives the reference black text.
    const std::string input = raw ? cleanText(reinterpret_cast<const char *>(data + 4), size - 4) : tokens(data + 4, size - 4);
    std::string bytes, referenceBytes;
    const std::string normal = followScreenState("\0337" + shiftsTakenAsIs(returnAfterEdits(wideWithoutWrap(oneModePerSequence(atMostSixteenParameters(renditionsReadAlike(plainParameters(controlsBeforeSequences(hoistControls(input))))))), rows), columns, rows), columns, rows, !raw);
    if (raw)
        bytes = referenceBytes = normal;
    else
        repeats(normal, &bytes, &referenceBytes);
    const size_t split = bytes.empty() ? 0 : data[3] % (bytes.size() + 1);

    Screen ours;
    ours.setWidth(columns);
    ours.setHeight(rows);
    ours.parser().parse(bytes.data(), split);
    ours.parser().parse(bytes.data() + split, bytes.size() - split);
    ReferenceTerminal reference(rows, columns);
    referenceBytes = endRunsAfterNonAscii(referenceBytes);
    reference.feed(referenceBytes.data(), referenceBytes.size());

    const QString difference = ScreenComparison(ours).firstDifference(reference, false, false);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "%dx%d input:", columns, rows);
        for (unsigned char c : bytes)
            std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
        if (referenceBytes != bytes) {
            std::fprintf(stderr, "\nreference input:");
            for (unsigned char c : referenceBytes)
                std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
        }
        std::fprintf(stderr, "\ndifference: %s\n", qPrintable(difference));
        // Both screens as text, ours on the left (second halves of wide characters left out).
        const ScreenComparison compared(ours);
        for (int r = 0; r < rows; ++r) {
            QString mine, theirs;
            for (int c = 0; c < columns; ++c) {
                const ComparedCell a = compared.fromOurs(&ours.currentData()->row(r), c);
                mine += a.text == QLatin1String("<tail>") ? QString() : a.text.left(1);
                const VTermScreenCell cell = reference.cell(r, c);
                theirs += cell.chars[0] == uint32_t(-1) ? QString() : cell.chars[0] ? ScreenComparison::textOf(cell.chars, 1) : QStringLiteral(" ");
            }
            std::fprintf(stderr, "|%s|  |%s|\n", qPrintable(mine), qPrintable(theirs));
        }
        std::fprintf(stderr, "cursor: ours %d,%d reference %d,%d\n", ours.cursor()->column(), ours.cursor()->line(),
                     reference.cursor().col, reference.cursor().row);
        std::abort();
    }
    return 0;
}

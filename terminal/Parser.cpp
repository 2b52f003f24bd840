#include "terminal/Parser.h"

#include "terminal/CharacterSetCodec.h"
#include "terminal/CharacterWidth.h"
#include "terminal/ColorPalette.h"
#include "terminal/Cursor.h"
#include "terminal/Screen.h"
#include "terminal/TerminalLogging.h"

#include <QTextCodec>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char32_t kReplacement = 0xFFFD;

// Where the run of printable ASCII (0x20-0x7E) that starts at `i` ends: sixteen bytes at a
// time, as most output is such runs.
size_t printableRunEnd(const unsigned char *p, size_t i, size_t length)
{
#if defined(__SSE2__)
    const __m128i belowSpace = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (i + 16 <= length) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        // Compared as signed bytes: 0x80 and above are negative, so below 0x20 too.
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, del));
        const unsigned mask = unsigned(_mm_movemask_epi8(printable));
        if (mask != 0xFFFFu)
            return i + size_t(__builtin_ctz(~mask));
        i += 16;
    }
#endif
    while (i < length && p[i] >= 0x20 && p[i] < 0x7F)
        ++i;
    return i;
}

const char *codecNameFor(unsigned char final)
{
    switch (final) {
    case '0': return "dec_special_graphics";
    case 'A': return "nrc_british";
    case 'B': return "utf-8";
    case '4': return "nrc_dutch";
    case '5': case 'C': return "nrc_finnish";
    case '6': case 'E': return "nrc_norwegian_danish";
    case '7': case 'H': return "nrc_swedish";
    case '=': return "nrc_swiss";
    case 'K': return "nrc_german";
    case 'Q': return "nrc_french_canadian";
    case 'R': return "nrc_french";
    case 'Y': return "nrc_italian";
    case 'Z': return "nrc_spanish";
    default: return nullptr;
    }
}

}

Parser::Parser(Screen *screen)
    : m_screen(screen)
{
    m_text.reserve(4096);
    m_parameters.reserve(kMaxParameters);
}

void Parser::reset()
{
    m_state = PlainText;
    m_parameters.clear();
    m_subParameters = 0;
    m_nextIsSub = false;
    m_number = 0;
    m_numberInProgress = false;
    m_decPrivate = m_secondary = m_otherPrivate = false;
    m_intermediates = 0;
    m_firstParameterByte = true;
    m_oscKind = -1;
    m_oscSelectorDone = false;
    m_oscSelectorValid = true;
    m_oscText.clear();
    m_stringEscape = false;
}

void Parser::flushText()
{
    if (m_text.empty())
        return;
    // A combining mark is not repeated on its own.
    m_lastGraphic = CharacterWidth::of(m_text.back()) > 0 ? m_text.back() : 0;
    m_screen->cursor()->write(m_text.data(), int(m_text.size()));
    m_text.clear();
}

void Parser::repeatLastGraphic(int count)
{
    // As if the character had been sent `count` more times: it wraps and scrolls like text.
    if (!m_lastGraphic)
        return;
    const int kBlock = 256;
    char32_t block[kBlock];
    std::fill(block, block + std::min(count, kBlock), m_lastGraphic);
    while (count > 0) {
        const int n = std::min(count, kBlock);
        m_screen->cursor()->write(block, n);
        count -= n;
    }
}

void Parser::appendUtf8(unsigned char byte)
{
    if (byte < 0xC0) {
        if (byte >= 0x80 && m_utf8Expected > 0) {
            m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
            if (--m_utf8Expected > 0)
                return;
            // Reject overlong forms, surrogates, values beyond Unicode and the two
            // noncharacters U+FFFE and U+FFFF (as xterm does).
            static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            char32_t c = m_codePoint;
            if (m_utf8Length > 4 || c < minimum[m_utf8Length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)
                || c == 0xFFFE || c == 0xFFFF)
                c = kReplacement;
            // C1 controls sent as UTF-8 end the text and are not shown.
            if (c >= 0x80 && c < 0xA0) {
                flushText();
                m_lastGraphic = 0;
                return;
            }
            m_text.push_back(c);
            return;
        }
        qCDebug(lcTermParser) << "Utf8Decoder: invalid decoder character";
        m_text.push_back(kReplacement);
        return;
    }
    if (m_utf8Expected > 0)
        m_text.push_back(kReplacement);
    if (byte >= 0xFE) {
        // Never part of UTF-8, not even of its old five- and six-byte forms: shown as a
        // replacement at once.
        m_utf8Expected = 0;
        m_text.push_back(kReplacement);
        return;
    }
    if (byte < 0xE0) {
        m_utf8Expected = 1;
        m_codePoint = byte & 0x1F;
    } else if (byte < 0xF0) {
        m_utf8Expected = 2;
        m_codePoint = byte & 0x0F;
    } else if (byte < 0xF8) {
        m_utf8Expected = 3;
        m_codePoint = byte & 0x07;
    } else if (byte < 0xFC) {
        m_utf8Expected = 4;
        m_codePoint = byte & 0x03;
    } else {
        m_utf8Expected = 5;
        m_codePoint = byte & 0x01;
    }
    m_utf8Length = m_utf8Expected + 1;
}

void Parser::parse(const char *bytes, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    size_t i = 0;
    while (i < length) {
        if (m_state == PlainText) {
            CharacterSetCodec *codec = m_screen->cursor()->codec();
            while (i < length) {
                const unsigned char byte = p[i];
                if (m_singleShift && byte >= 0x20 && byte != 0x7F) {
                    // SS2, SS3: the next character comes from G2 or G3 when it is ASCII; one
                    // beyond ASCII takes the shift and shows as it is (as in xterm).
                    const int set = m_singleShift;
                    m_singleShift = 0;
                    if (byte < 0x80 && m_utf8Expected == 0) {
                        const CharacterSetCodec *shifted = m_screen->cursor()->codecOf(set);
                        m_text.push_back(shifted ? shifted->map(byte) : char32_t(byte));
                        ++i;
                        continue;
                    }
                }
                if (byte < 0x80) {
                    if (byte < 0x20 || byte == 0x7F)
                        break;
                    if (m_utf8Expected > 0) {
                        m_utf8Expected = 0;
                        m_text.push_back(kReplacement);
                    }
                    if (codec) {
                        m_text.push_back(codec->map(byte));
                        ++i;
                        continue;
                    }
                    const size_t end = printableRunEnd(p, i, length);
                    // ASCII goes straight from the input into the cells.
                    flushText();
                    m_screen->cursor()->write(p + i, int(end - i));
                    m_lastGraphic = p[end - 1];
                    i = end;
                    continue;
                }
                // Character sets replace ASCII only; UTF-8 text shows as it is, as in xterm.
                appendUtf8(byte);
                ++i;
            }
            if (i == length)
                break;
            flushText();
            const unsigned char control = p[i++];
            if (control == 0x7F)
                continue;
            // A control inside a UTF-8 sequence is carried out; the sequence goes on after it.
            m_state = DecodeC0;
            handleC0(control);
            continue;
        }
        const unsigned char byte = p[i++];
        if ((m_state == DecodeFontSize || m_state == DecodeCharacterSet || m_state == DecodeEscapeIntermediate)
            && (byte < 0x20 || byte >= 0x80 || byte == 0x7F)) {
            // Inside an escape sequence controls are carried out (ESC, CAN and SUB end it)
            // and DEL and bytes from 0x80 on are ignored; the sequence waits for its final byte.
            if (byte < 0x20) {
                const DecodeState state = m_state;
                handleC0(byte);
                if (m_state == PlainText && byte != 0x18 && byte != 0x1A)
                    m_state = state;
            }
            continue;
        }
        switch (m_state) {
        case PlainText:
        case DecodeC0:
            break;
        case DecodeC1_7bit:
            handleEscape(byte);
            break;
        case DecodeCSI:
            handleCsiByte(byte);
            break;
        case DecodeOSC:
            handleOscByte(byte);
            break;
        case DecodeCharacterSet:
            handleCharacterSet(byte);
            break;
        case DecodeEscapeIntermediate:
            // Intermediate bytes go on to the final byte, which ends the sequence.
            if (byte >= 0x30)
                reset();
            break;
        case DecodeFontSize:
            if (byte < 0x30) {
                m_state = DecodeEscapeIntermediate;
                break;
            }
            if (byte == '8') {
                qCDebug(lcTermParser) << "Filling screen with 'E'";
                m_screen->fillScreen(U'E');
            } else {
                qCDebug(lcTermParser) << "Failed to decode font size for" << byte;
            }
            reset();
            break;
        case DecodeString:
            handleStringByte(byte);
            break;
        }
        // A control function came between the last character and what follows.
        if (m_state == PlainText)
            m_lastGraphic = 0;
    }
    flushText();
}

void Parser::handleC0(unsigned char byte)
{
    Cursor *cursor = m_screen->cursor();
    switch (byte) {
    case 0x07:
        m_screen->bell();
        break;
    case 0x08:
        cursor->moveBack(1);
        break;
    case 0x09:
        cursor->nextTabStop();
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        if (m_newlineMode)
            cursor->carriageReturn();
        cursor->lineFeed();
        break;
    case 0x0D:
        cursor->carriageReturn();
        break;
    case 0x0E:
        cursor->shiftTo(1);
        break;
    case 0x0F:
        cursor->shiftTo(0);
        break;
    case 0x1B:
        // An escape inside a sequence abandons it and starts a new one.
        reset();
        m_state = DecodeC1_7bit;
        return;
    case 0x18:
    case 0x1A:
        // CAN and SUB cancel a sequence.
        break;
    default:
        qCDebug(lcTermParser) << "Unhandled C0" << byte;
        break;
    }
    m_lastGraphic = 0;
    if (m_state == DecodeC0)
        m_state = PlainText;
    else if (byte == 0x18 || byte == 0x1A)
        reset();
}

void Parser::handleEscape(unsigned char byte)
{
    Cursor *cursor = m_screen->cursor();
    switch (byte) {
    case '#':
        m_state = DecodeFontSize;
        return;
    case '(': case ')': case '*': case '+':
        m_graphicsSet = byte == '(' ? 0 : byte == ')' ? 1 : byte == '*' ? 2 : 3;
        m_state = DecodeCharacterSet;
        return;
    case '7':
        m_screen->saveCursor();
        break;
    case 'N':
    case 'O':
        m_singleShift = byte == 'N' ? 2 : 3;
        break;
    case 'n':
    case 'o':
        // LS2, LS3: G2 or G3 into GL until the next shift. (The shifts into GR, ESC ~ } |,
        // change nothing: bytes from 0x80 on are UTF-8.)
        cursor->shiftTo(byte == 'n' ? 2 : 3);
        break;
    case 'c':
        m_newlineMode = false;
        m_singleShift = 0;
        m_screen->resetTerminal();
        break;
    case '8':
        m_screen->restoreCursor();
        break;
    case '=':
        qCDebug(lcTermParser) << "Application keypad";
        break;
    case '>':
        qCDebug(lcTermParser) << "Normal keypad mode";
        break;
    case 'D':
        cursor->lineFeed();
        break;
    case 'E':
        cursor->carriageReturn();
        cursor->lineFeed();
        break;
    case 'H':
        cursor->setTabStop();
        break;
    case 'l':
        // Memory lock: the rows above the cursor stay put, the area below it scrolls.
        cursor->lockRowsAbove();
        break;
    case 'm':
        cursor->unlockRows();
        break;
    case 'M':
        cursor->reverseIndex();
        break;
    case '[':
        m_state = DecodeCSI;
        return;
    case ']':
        m_state = DecodeOSC;
        return;
    case 'P': case 'X': case '^': case '_':
        // Device control and private strings carry nothing we show; skip them whole so
        // their payload is not printed.
        m_state = DecodeString;
        return;
    case 0x1B:
        // ESC ESC: the second one starts the sequence again.
        reset();
        m_state = DecodeC1_7bit;
        return;
    default:
        if (byte < 0x20 && byte != 0x18 && byte != 0x1A) {
            // A control inside the escape sequence is executed; the sequence goes on.
            handleC0(byte);
            return;
        }
        if (byte >= 0x7F) {
            // DEL and bytes from 0x80 on are ignored inside an escape sequence.
            return;
        }
        if (byte >= 0x20 && byte < 0x30) {
            // An intermediate byte: the sequence goes on to its final byte, which must not
            // be shown.
            qCDebug(lcTermParser) << "Unhandled escape intermediate" << byte;
            m_state = DecodeEscapeIntermediate;
            return;
        }
        qCDebug(lcTermParser) << "Unhandled escape" << byte;
        break;
    }
    reset();
}

void Parser::handleCharacterSet(unsigned char byte)
{
    if (byte >= 0x80)
        return;
    if (byte < 0x30) {
        // A further intermediate: a set we do not have, designated by a longer sequence.
        qCDebug(lcTermParser) << "unsupported character set intermediate" << byte;
        m_state = DecodeEscapeIntermediate;
        return;
    }
    const char *name = codecNameFor(byte);
    if (!name) {
        qCDebug(lcTermParser) << "unsupported character set" << byte;
        reset();
        return;
    }
    CharacterSetCodec *codec = nullptr;
    if (qstrcmp(name, "utf-8") != 0) {
        CharacterSetCodec::registerAll();
        QTextCodec *found = QTextCodec::codecForName(name);
        codec = dynamic_cast<CharacterSetCodec *>(found);
        if (!codec)
            qCWarning(lcTermParser) << "Failed to find codec for" << name << ". Returning utf-8";
    }
    m_screen->cursor()->designate(m_graphicsSet, codec);
    reset();
}

void Parser::pushNumber(bool colonAfter)
{
    if (int(m_parameters.size()) < kMaxParameters) {
        if (m_nextIsSub)
            m_subParameters |= 1u << m_parameters.size();
        m_parameters.push_back(m_numberInProgress ? int(m_number > 0xFFFF ? 0 : m_number) : kDefaultParameter);
    }
    m_nextIsSub = colonAfter;
    m_number = 0;
    m_numberInProgress = false;
}

void Parser::handleCsiByte(unsigned char byte)
{
    if (byte >= 0x80) {
        // A byte from 0x80 on abandons the control sequence; it is not shown.
        reset();
        return;
    }
    if (byte < 0x20) {
        handleC0(byte);
        if (m_state == DecodeC0)
            m_state = DecodeCSI;
        return;
    }
    if (byte == 0x7F)
        return; // DEL is ignored inside a sequence
    const bool first = m_firstParameterByte;
    m_firstParameterByte = false;
    if (byte >= 0x30 && byte <= 0x3F) {
        if (m_intermediates > 0) {
            m_otherPrivate = true; // parameter after an intermediate: malformed, ignore it all
            return;
        }
        if (byte <= '9') {
            // Saturates: anything beyond 16 bits reads as 0.
            if (m_number <= 0xFFFF)
                m_number = m_number * 10 + (byte - '0');
            m_numberInProgress = true;
        } else if (byte == ';') {
            pushNumber();
        } else if (byte == ':') {
            pushNumber(true);
        } else if (byte == '?' && first) {
            m_decPrivate = true;
        } else if (byte == '>' && first) {
            m_secondary = true;
        } else {
            // "<", "=" and misplaced markers select functions we do not implement.
            qCDebug(lcTermParser) << "Parameter decoding INVALID RANGE" << byte;
            m_otherPrivate = true;
        }
        return;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        if (++m_intermediates > 1)
            qCDebug(lcTermParser) << "double intermediate bytes found in CSI";
        return;
    }
    if (m_numberInProgress || !m_parameters.empty())
        pushNumber();
    executeCsi(byte);
    reset();
}

int Parser::parameter(size_t index, int fallback) const
{
    if (index >= m_parameters.size() || m_parameters[index] == kDefaultParameter || m_parameters[index] == 0)
        return fallback;
    return m_parameters[index];
}

void Parser::executeCsi(unsigned char final)
{
    // Sequences with intermediates or unknown markers, and private forms of functions that
    // have none, would do the wrong thing if run as the plain function.
    if (m_intermediates > 0 || m_otherPrivate) {
        qCDebug(lcTermParser) << "unhandled CSI" << char(final);
        return;
    }
    if (m_secondary && final != 'c') {
        qCDebug(lcTermParser) << "unhandled CSI >" << char(final);
        return;
    }
    if (m_decPrivate && final != 'h' && final != 'l' && final != 'J' && final != 'K' && final != 'n') {
        qCDebug(lcTermParser) << "unhandled CSI ?" << char(final);
        return;
    }
    Cursor *cursor = m_screen->cursor();
    const int n = parameter(0, 1);
    const int mode = m_parameters.empty() || m_parameters[0] == kDefaultParameter ? 0 : m_parameters[0];
    switch (final) {
    case '@':
        cursor->insertBlanks(n);
        break;
    case 'A':
        cursor->moveUp(n);
        break;
    case 'B':
        cursor->moveDown(n);
        break;
    case 'C':
        cursor->moveForward(n);
        break;
    case 'D':
        cursor->moveBack(n);
        break;
    case 'G':
        cursor->moveToColumn(n - 1);
        break;
    case 'H':
    case 'f':
        cursor->moveTo(parameter(1, 1) - 1, n - 1);
        break;
    case 'J':
        if (mode == 0)
            cursor->eraseToEndOfScreen();
        else if (mode == 1)
            cursor->eraseToStartOfScreen();
        else if (mode == 2)
            cursor->eraseScreen();
        else
            qCDebug(lcTermParser) << "Invalid parameter value for FinalBytesNoIntermediate::ED" << mode;
        break;
    case 'K':
        if (mode == 0)
            cursor->eraseToEndOfLine();
        else if (mode == 1)
            cursor->eraseToStartOfLine();
        else if (mode == 2)
            cursor->eraseLine();
        else
            qCDebug(lcTermParser) << "Fault when processing FinalBytesNoIntermediate::EL" << mode;
        break;
    case 'L':
        cursor->insertLines(n);
        break;
    case 'M':
        cursor->deleteLines(n);
        break;
    case 'P':
        cursor->deleteCharacters(n);
        break;
    case 'c':
        if (mode != 0)
            break;
        m_screen->reportAttributes(m_secondary);
        break;
    case 'd':
        cursor->moveToLine(n - 1);
        break;
    case 's':
        // Save cursor in the older form (left and right margins are not supported, so its
        // parameters mean nothing).
        m_screen->saveCursor();
        break;
    case 'u':
        m_screen->restoreCursor();
        break;
    case 'E':
        cursor->moveDown(n);
        cursor->carriageReturn();
        break;
    case 'F':
        cursor->moveUp(n);
        cursor->carriageReturn();
        break;
    case 'I':
        for (int i = 0; i < std::min(n, m_screen->width()); ++i)
            cursor->nextTabStop();
        break;
    case 'Z':
        cursor->previousTabStop(std::min(n, m_screen->width()));
        break;
    case 'S':
        cursor->scrollUp(std::min(n, m_screen->height()));
        break;
    case 'T':
        // Five parameters would start highlight mouse tracking, which is not supported.
        if (m_parameters.size() < 5)
            cursor->scrollDown(std::min(n, m_screen->height()));
        break;
    case 'X':
        cursor->eraseCharacters(n);
        break;
    case '`':
        cursor->moveToColumn(n - 1);
        break;
    case 'b':
        repeatLastGraphic(n);
        break;
    case 'a':
        cursor->moveForward(n);
        break;
    case 'e':
        cursor->moveDown(n);
        break;
    case 'g':
        if (mode == 0)
            cursor->clearTabStop();
        else if (mode == 3)
            cursor->clearAllTabStops();
        break;
    case 'h':
    case 'l':
        if (m_parameters.empty())
            qCDebug(lcTermParser) << "called without parameter";
        for (int value : m_parameters) {
            if (value == kDefaultParameter)
                continue;
            if (m_decPrivate)
                setDecMode(value, final == 'h');
            else
                setMode(value, final == 'h');
        }
        break;
    case 'm':
        selectGraphicRendition();
        break;
    case 'n':
        m_screen->reportStatus(mode, m_decPrivate);
        break;
    case 'r': {
        // A refused area leaves everything as it was, the cursor too.
        bool valid = true;
        if (m_parameters.size() >= 1 && m_parameters[0] != kDefaultParameter)
            valid = cursor->setScrollArea(n - 1, parameter(1, m_screen->height()) - 1);
        else if (m_parameters.size() >= 2 && m_parameters[1] != kDefaultParameter)
            valid = cursor->setScrollArea(0, parameter(1, m_screen->height()) - 1);
        else
            cursor->resetScrollArea();
        if (valid)
            cursor->home();
        break;
    }
    default:
        qCDebug(lcTermParser) << "Unhandled CSI" << char(final);
        break;
    }
}

void Parser::setMode(int mode, bool on)
{
    switch (mode) {
    case 4:
        m_screen->cursor()->setInsertMode(on);
        break;
    case 20:
        m_newlineMode = on;
        break;
    default:
        qCDebug(lcTermParser) << (on ? "Unhandled setMode" : "Unhandled resetMode") << mode;
        break;
    }
}

void Parser::setDecMode(int mode, bool on)
{
    Cursor *cursor = m_screen->cursor();
    switch (mode) {
    case 1:
        m_screen->setApplicationCursorKeys(on);
        break;
    case 3:
        // Column mode changes are ignored, as xterm does by default: the window keeps its
        // size and nothing is cleared.
        break;
    case 4:
        m_screen->setSmoothScroll(on);
        break;
    case 5:
        m_screen->palette()->setInverseVideo(on);
        break;
    case 6:
        cursor->setOriginMode(on);
        break;
    case 7:
        cursor->setAutoWrap(on);
        break;
    case 12:
        cursor->setBlinking(on);
        break;
    case 25:
        cursor->setVisible(on);
        break;
    case 9:
        m_screen->setMouseTracking(Screen::MouseX10, on);
        break;
    case 1000:
        m_screen->setMouseTracking(Screen::MouseButtons, on);
        break;
    case 1002:
        m_screen->setMouseTracking(Screen::MouseDrag, on);
        break;
    case 1003:
        m_screen->setMouseTracking(Screen::MouseAnyMotion, on);
        break;
    case 1006:
        m_screen->setSgrMouse(on);
        break;
    case 47:
        if (on)
            m_screen->useAlternateScreen(false);
        else
            m_screen->usePrimaryScreen();
        break;
    case 1047:
        // The alternate screen is cleared when it is left.
        if (on)
            m_screen->useAlternateScreen(false);
        else
            m_screen->usePrimaryScreen(true);
        break;
    case 1048:
        if (on)
            m_screen->saveCursor();
        else
            m_screen->restoreCursor();
        break;
    case 1049:
        if (on) {
            m_screen->saveCursor();
            m_screen->useAlternateScreen(true);
        } else {
            m_screen->usePrimaryScreen();
            m_screen->restoreCursor();
        }
        break;
    case 2004:
        m_screen->setBracketedPaste(on);
        break;
    default:
        qCDebug(lcTermParser) << (on ? "Unhandled setDecMode" : "Unhandled resetDecMode") << mode;
        break;
    }
}

void Parser::selectGraphicRendition()
{
    Cursor *cursor = m_screen->cursor();
    if (m_parameters.empty())
        m_parameters.push_back(0);
    const size_t count = m_parameters.size();
    auto at = [&](size_t k) { return k < count && m_parameters[k] != kDefaultParameter ? m_parameters[k] : 0; };
    ColorPalette *palette = m_screen->palette();
    for (size_t i = 0; i < count;) {
        const int value = at(i);
        // A value with sub-parameters ("38:2::r:g:b", "4:3") is one group; in the older form
        // the colour values follow as ordinary parameters.
        size_t next = i + 1;
        while (next < count && isSubParameter(next))
            ++next;
        const bool grouped = next > i + 1;
        switch (value) {
        case 0: cursor->resetStyle(); break;
        case 1: cursor->setStyleFlag(TextStyle::Bold, true); break;
        case 2: cursor->setStyleFlag(TextStyle::Faint, true); break;
        case 3: cursor->setStyleFlag(TextStyle::Italic, true); break;
        case 4: cursor->setStyleFlag(TextStyle::Underline, !grouped || at(i + 1) != 0); break;
        case 5: cursor->setStyleFlag(TextStyle::Blinking, true); break; // 6 (rapid blink): not in xterm
        case 7: cursor->setStyleFlag(TextStyle::Inverse, true); break;
        case 9: cursor->setStyleFlag(TextStyle::StrikeOut, true); break;
        case 21: cursor->setStyleFlag(TextStyle::Underline, true); break;
        case 22:
            cursor->setStyleFlag(TextStyle::Bold, false);
            cursor->setStyleFlag(TextStyle::Faint, false);
            break;
        case 23: cursor->setStyleFlag(TextStyle::Italic, false); break;
        case 24: cursor->setStyleFlag(TextStyle::Underline, false); break;
        case 25: cursor->setStyleFlag(TextStyle::Blinking, false); break;
        case 27: cursor->setStyleFlag(TextStyle::Inverse, false); break;
        case 29: cursor->setStyleFlag(TextStyle::StrikeOut, false); break;
        case 8:
        case 28:
            break;
        case 39: cursor->setForegroundIndex(ColorPalette::DefaultForeground); break;
        case 49: cursor->setBackgroundIndex(ColorPalette::DefaultBackground); break;
        case 38:
        case 48:
        case 58: {
            // Extended colour: 5 and an index of the 256 colours, or 2 and red, green, blue
            // (in the grouped form optionally after a colour-space number).
            size_t k = i + 1;
            const int form = k < count ? at(k) : -1;
            QRgb color = 0;
            bool valid = false;
            if (form == 5) {
                if (k + 1 < (grouped ? next : count)) {
                    const int index = at(k + 1);
                    valid = index >= 0 && index < 256;
                    color = palette->indexedColor(index);
                } else {
                    qCDebug(lcTermParser) << "8-bit color bytes unexpected";
                }
                if (!grouped)
                    next = std::min(count, k + 2);
            } else if (form == 2) {
                size_t first = k + 1;
                if (grouped && next - first >= 4)
                    ++first; // colour space
                const size_t end = grouped ? next : count;
                if (first + 2 < end) {
                    auto channel = [&](size_t c) { return std::min(at(c), 255); };
                    color = qRgb(channel(first), channel(first + 1), channel(first + 2));
                    valid = true;
                } else {
                    qCDebug(lcTermParser) << "24-bit color bytes unexpected";
                }
                if (!grouped)
                    next = std::min(count, first + 3);
            } else if (!grouped) {
                // An unknown form takes only its own number with it (xterm): what follows
                // is read as attributes again.
                qCDebug(lcTermParser) << "Unknown SGR" << value << form;
                next = std::min(count, k + 1);
            }
            if (valid && value == 38)
                cursor->setForeground(color);
            else if (valid && value == 48)
                cursor->setBackground(color);
            break;
        }
        default:
            if (value >= 30 && value <= 37)
                cursor->setForegroundIndex(value - 30);
            else if (value >= 40 && value <= 47)
                cursor->setBackgroundIndex(value - 40);
            else if (value >= 90 && value <= 97)
                cursor->setForeground(palette->indexedColor(value - 90 + 8));
            else if (value >= 100 && value <= 107)
                cursor->setBackground(palette->indexedColor(value - 100 + 8));
            else
                qCDebug(lcTermParser) << "Unknown SGR" << value;
            break;
        }
        // Sub-parameters of the last value taken (a colour channel "3:" in the older form)
        // belong to it: never a value of their own.
        i = next;
        while (i < count && isSubParameter(i))
            ++i;
    }
}

void Parser::handleOscByte(unsigned char byte)
{
    if (m_stringEscape) {
        // ESC \ (string terminator) ends the string; any other escape ends it too and starts
        // a new sequence.
        m_stringEscape = false;
        finishOsc();
        if (byte != '\\') {
            m_state = DecodeC1_7bit;
            handleEscape(byte);
        }
        return;
    }
    if (byte == 0x07) {
        finishOsc();
        return;
    }
    if (byte == 0x1B) {
        m_stringEscape = true;
        return;
    }
    if (byte == 0x18 || byte == 0x1A) {
        reset();
        return;
    }
    if (!m_oscSelectorDone) {
        if (byte >= '0' && byte <= '9' && m_number <= 0xFFFF) {
            m_number = m_number * 10 + (byte - '0');
            m_numberInProgress = true;
        } else if (byte == ';') {
            m_oscSelectorDone = true;
            m_oscKind = m_numberInProgress ? int(m_number) : -1;
            if (m_oscKind != 0 && m_oscKind != 1 && m_oscKind != 2 && m_oscKind != 7)
                qCDebug(lcTermParser) << "Unhandled OSC" << m_oscKind;
        } else {
            m_oscSelectorValid = false;
        }
        return;
    }
    if (byte < 0x20)
        return;
    // A string that never ends must not grow without bound: the surplus is dropped.
    if (m_oscText.size() < kMaxOscLength)
        m_oscText.append(char(byte));
}

void Parser::finishOsc()
{
    if (m_oscSelectorDone && m_oscSelectorValid) {
        const QString text = QString::fromUtf8(m_oscText);
        if (m_oscKind == 0 || m_oscKind == 2) {
            m_screen->setTitle(text);
        } else if (m_oscKind == 7 && text.startsWith(QLatin1String("file:/"))) {
            const int slash = text.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0 && slash + 1 < text.size())
                m_screen->setTitle(text.mid(slash + 1));
        }
    }
    reset();
}

void Parser::handleStringByte(unsigned char byte)
{
    if (m_stringEscape) {
        m_stringEscape = false;
        reset();
        if (byte != '\\') {
            m_state = DecodeC1_7bit;
            handleEscape(byte);
        }
        return;
    }
    if (byte == 0x1B)
        m_stringEscape = true;
    else if (byte == 0x07 || byte == 0x18 || byte == 0x1A)
        reset();
}

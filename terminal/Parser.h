#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <vector>

class Screen;

// Splits the shell's byte stream into printable text and control functions (C0 controls,
// ESC, CSI and OSC sequences) and applies them to its screen. State carries over between
// calls, so a sequence split across reads acts as if it had arrived whole.
class Parser
{
public:
    enum DecodeState {
        PlainText,
        DecodeC0,
        DecodeC1_7bit,
        DecodeCSI,
        DecodeOSC,
        DecodeCharacterSet,
        DecodeFontSize,
        DecodeString, // DCS, SOS, PM, APC: consumed and ignored up to their terminator
        DecodeEscapeIntermediate, // an escape sequence we do not implement, up to its final byte
    };

    // Limits that keep hostile input from growing the parser's buffers.
    static constexpr int kMaxParameters = 32;
    static constexpr int kMaxOscLength = 4096;
    static constexpr int kDefaultParameter = int(0x80000000);

    explicit Parser(Screen *screen);

    void parseBytes(const QByteArray &bytes) { parse(bytes.constData(), size_t(bytes.size())); }
    void parse(const char *bytes, size_t length);

    DecodeState state() const { return m_state; }
    bool newlineMode() const { return m_newlineMode; }
    // The set (2 or 3) that the next character is taken from (SS2, SS3); 0 when none.
    int singleShift() const { return m_singleShift; }

private:
    void reset();
    void flushText();
    void repeatLastGraphic(int count);
    void appendUtf8(unsigned char byte);
    void handleC0(unsigned char byte);
    void handleEscape(unsigned char byte);
    void handleCharacterSet(unsigned char byte);
    void handleCsiByte(unsigned char byte);
    void handleOscByte(unsigned char byte);
    void handleStringByte(unsigned char byte);
    void finishOsc();
    // Ends the number in progress; `colonAfter`: the next value is a sub-parameter of it.
    void pushNumber(bool colonAfter = false);
    bool isSubParameter(size_t index) const { return index < 32 && (m_subParameters >> index) & 1u; }
    int parameter(size_t index, int fallback) const;
    void executeCsi(unsigned char final);
    void setMode(int mode, bool on);
    void setDecMode(int mode, bool on);
    void selectGraphicRendition();

    Screen *m_screen;
    DecodeState m_state = PlainText;
    std::vector<char32_t> m_text;

    // UTF-8 bookkeeping of the text being collected.
    char32_t m_codePoint = 0;
    int m_utf8Expected = 0;
    int m_utf8Length = 0;

    // CSI
    std::vector<int> m_parameters;
    // Bit i: parameter i was joined to the one before it by ":" (as in 38:2:r:g:b).
    quint32 m_subParameters = 0;
    bool m_nextIsSub = false;
    unsigned m_number = 0;
    bool m_numberInProgress = false;
    bool m_decPrivate = false;
    bool m_secondary = false;
    bool m_otherPrivate = false;
    int m_intermediates = 0;
    bool m_firstParameterByte = true;

    // OSC and ignored strings
    int m_oscKind = -1;
    bool m_oscSelectorDone = false;
    bool m_oscSelectorValid = true;
    QByteArray m_oscText;
    bool m_stringEscape = false;

    int m_graphicsSet = 0;
    int m_singleShift = 0;
    bool m_newlineMode = false;
    // The graphic character written last, for REP; 0 once a control function came after it.
    char32_t m_lastGraphic = 0;
};

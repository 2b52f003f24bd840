#pragma once

#include <QByteArray>
#include <QTextCodec>

// A 7-bit national replacement or DEC graphics character set, registered with Qt as a text
// codec under its name ("dec_special_graphics", "nrc_german", ...). Bytes below 0x80 map to
// the listed replacement or to themselves; bytes from 0x80 on produce no character.
class CharacterSetCodec : public QTextCodec
{
public:
    struct Replacement
    {
        unsigned char byte;
        char16_t codePoint;
    };

    CharacterSetCodec(const char *name, std::initializer_list<Replacement> replacements);

    QByteArray name() const override { return m_name; }
    int mibEnum() const override { return -1; }
    // Maps one byte below 0x80; 0 for bytes from 0x80 on.
    char16_t map(unsigned char byte) const { return byte < 0x80 ? m_table[byte] : 0; }

    // Creates and registers all character sets once (Qt owns registered codecs).
    static void registerAll();

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override;

private:
    QByteArray m_name;
    char16_t m_table[128];
};

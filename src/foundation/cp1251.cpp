/*
 * Converts between UTF-16 text and Windows-1251 bytes through one mapping. highHalf gives the code
 * point of each byte from 0x80 to 0xFF. Decoding uses it directly, and encoding uses a 65536-entry
 * table built from it at compile time, so both directions share the same mapping.
 */
#include "foundation/cp1251.h"

#include <QStringDecoder>

#include <array>

namespace orva {

namespace {

// Unicode code points of the bytes 0x80..0xFF.
constexpr char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    // C0..FF are А..я in alphabetical order, filled in below.
};

// Indexes below 0x40 come from the listed table, and the rest count up from U+0410. Byte 0xC0
// (index 0x40) gives U+0410, and byte 0xFF (index 0x7F) gives U+044F.
constexpr char16_t highHalf(int index)
{
    return index < 0x40 ? kHighHalf[index] : char16_t(0x0410 + (index - 0x40));
}

// The byte of every UTF-16 unit, made at compile time.
constexpr std::array<char, 65536> makeEncodeTable()
{
    // Every unit starts as '?', ASCII as itself; then the 128 high-half code points overwrite
    // their entries with their bytes.
    std::array<char, 65536> table {};
    for (int unit = 0; unit < 65536; ++unit)
        table[std::size_t(unit)] = unit < 0x80 ? char(unit) : '?';
    for (int i = 0; i < 128; ++i)
        table[highHalf(i)] = char(0x80 + i);
    return table;
}

constexpr std::array<char, 65536> kEncodeTable = makeEncodeTable();

} // namespace

char cp1251Byte(char16_t unit)
{
    return kEncodeTable[unit];
}

QByteArray toCp1251(const QString &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit < 0x80) {
            result.append(char(unit));
            continue;
        }
        // A valid surrogate pair is consumed as one character, and the lookup on its high
        // surrogate yields the single '?'.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // one character, one "?"
        }
        result.append(kEncodeTable[unit]);
    }
    return result;
}

QString fromCp1251(const QByteArray &bytes)
{
    QString result;
    // Each byte gives exactly one UTF-16 unit, so the result is sized up front and filled in
    // place.
    result.resize(bytes.size());
    QChar *out = result.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = QChar(value < 0x80 ? char16_t(value) : highHalf(value - 0x80));
    }
    return result;
}

QString decodeUtf8OrCp1251(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The whole buffer is decoded in one stateless pass, so an invalid or cut-off UTF-8 sequence
    // sets the error and the bytes are decoded again as Windows-1251. Empty input gives empty
    // text.
    return utf8.hasError() ? fromCp1251(bytes) : text;
}

} // namespace orva

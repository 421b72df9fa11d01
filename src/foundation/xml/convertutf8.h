#pragma once
// Conversion between UTF-8 bytes and text, as the XML model reads and writes files.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orva {

class TConvertUTF8
{
public:
    // Standard UTF-8. An unpaired surrogate cannot be encoded and becomes U+FFFD.
    static QByteArray Encode(const QString &text);

    // Standard UTF-8. Every malformed sequence (bad lead byte, missing continuation byte,
    // overlong form, encoded surrogate, value above U+10FFFF, a sequence cut short by the end)
    // becomes one U+FFFD; decoding never fails.
    static QString Decode(QByteArrayView bytes);

    // Appends the UTF-8 form of one code point (callers pass only valid scalar values).
    static void appendCodePoint(QByteArray &out, char32_t codePoint);

private:
    static QString decodeByCodePoint(QByteArrayView bytes);
};

} // namespace orva

#include "foundation/xml/convertutf8.h"

namespace orva {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendToText(QString &out, char32_t codePoint)
{
    if (codePoint > 0xFFFF) {
        out += QChar(char16_t(0xD800 + ((codePoint - 0x10000) >> 10)));
        out += QChar(char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
        out += QChar(char16_t(codePoint));
    }
}

} // namespace

void TConvertUTF8::appendCodePoint(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

QByteArray TConvertUTF8::Encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t codePoint = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            codePoint = kReplacement;
        }
        appendCodePoint(out, codePoint);
    }
    return out;
}

QString TConvertUTF8::Decode(QByteArrayView bytes)
{
    // The platform's decoder is several times faster; it marks malformed input with U+FFFD
    // too, but cuts some sequences into a different number of them. Text that needed a
    // replacement (or held one) is decoded again below, character by character.
    QString fast = QString::fromUtf8(bytes);
    if (!fast.contains(QChar(kReplacement)))
        return fast;
    fast.clear();
    return decodeByCodePoint(bytes);
}

QString TConvertUTF8::decodeByCodePoint(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out += QChar(char16_t(lead));
            ++i;
            continue;
        }
        // Lead bytes and the range their second byte must lie in (Unicode table 3-7), so that
        // overlong forms, surrogates and values above U+10FFFF are refused at once and every
        // maximal ill-formed subsequence becomes exactly one U+FFFD.
        int length;
        char32_t codePoint;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            appendToText(out, kReplacement);
            ++i;
            continue;
        }
        int taken = 1;
        while (taken < length && i + taken < size) {
            const unsigned char next = data[i + taken];
            if (taken == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        i += taken;
        if (taken < length) {
            appendToText(out, kReplacement);
            continue;
        }
        appendToText(out, codePoint);
    }
    return out;
}

} // namespace orva

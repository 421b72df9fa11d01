#include "foundation/xml/xmlescape.h"

#include "foundation/xml/xmlchars.h"

namespace orva {

namespace {

// Writes one code point as UTF-8 and answers the position after it.
char *putUtf8(char *p, char32_t c)
{
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

char *put(char *p, const char *ascii)
{
    while (*ascii)
        *p++ = *ascii++;
    return p;
}

bool isSpace(char16_t c)
{
    return xmlchars::isSpace(c);
}

// An ASCII unit that is markup, white space or a control character: its reference or itself
// (`plain`: not among the white space at the ends that must be kept as references); null for a
// control character XML cannot carry.
inline char *putSpecialAscii(char *p, char16_t unit, bool attribute, bool plain)
{
    switch (unit) {
    case '&':
        return put(p, "&amp;");
    case '<':
        return put(p, "&lt;");
    case '>':
        return put(p, "&gt;");
    case '"':
        return attribute ? put(p, "&quot;") : put(p, "\"");
    case '\'':
        return attribute ? put(p, "&apos;") : put(p, "'");
    case '\r':
        return put(p, "&#13;");
    case ' ':
        return plain ? put(p, " ") : put(p, "&#32;");
    case '\n':
        return attribute || !plain ? put(p, "&#10;") : put(p, "\n");
    case '\t':
        return attribute || !plain ? put(p, "&#9;") : put(p, "\t");
    default:
        return nullptr;
    }
}

} // namespace

bool appendEscapedXml(QByteArray &out, QStringView text, XmlEscape mode)
{
    const qsizetype size = text.size();
    if (size == 0)
        return true;
    const char16_t *data = text.utf16();
    const bool attribute = mode == XmlEscape::Attribute;

    // White space at the ends that must be written as references.
    qsizetype plainFrom = 0, plainTo = size;
    if (mode == XmlEscape::TrimmedText) {
        while (plainFrom < size && isSpace(data[plainFrom]))
            ++plainFrom;
        while (plainTo > plainFrom && isSpace(data[plainTo - 1]))
            --plainTo;
    }

    // No unit takes more than six bytes ("&quot;", "&#13;", three for the rest of the BMP, four
    // for a pair of two units).
    const qsizetype start = out.size();
    out.resize(start + 6 * size);
    char *p = out.data() + start;
    bool ok = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != '&' && unit != '<' && unit != '>' && unit != '"'
                && unit != '\'' && unit != ' ') {
                *p++ = char(unit);
                continue;
            }
            char *next = putSpecialAscii(p, unit, attribute, i >= plainFrom && i < plainTo);
            if (!next) {
                ok = false; // other control characters
                break;
            }
            p = next;
            continue;
        }
        char32_t c = unit;
        if (QChar::isSurrogate(unit)) {
            if (!QChar::isHighSurrogate(unit) || i + 1 >= size
                || !QChar::isLowSurrogate(data[i + 1])) {
                ok = false;
                break;
            }
            c = QChar::surrogateToUcs4(unit, data[i + 1]);
            ++i;
        } else if (unit >= 0xFFFE) {
            ok = false;
            break;
        }
        p = putUtf8(p, c);
    }
    out.truncate(p - out.constData());
    return ok;
}

QString firstCharacterXmlCannotCarry(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        }
        if (!xmlchars::isXmlChar(c)) // a lone surrogate is not a character either
            return QStringLiteral("U+")
                + QString::number(uint(c), 16).rightJustified(4, u'0').toUpper();
    }
    return {};
}

void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + 3 * text.size());
    char *p = out.data() + start;
    const char16_t *data = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = data[i];
        if (unit < 0x80) {
            *p++ = char(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
            && QChar::isLowSurrogate(data[i + 1])) {
            p = putUtf8(p, QChar::surrogateToUcs4(unit, data[i + 1]));
            ++i;
        } else {
            p = putUtf8(p, QChar::isSurrogate(unit) ? 0xFFFD : unit);
        }
    }
    out.truncate(p - out.constData());
}

} // namespace orva

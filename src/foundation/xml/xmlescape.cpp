#include "foundation/xml/xmlescape.h"

#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlchars.h"

namespace orva {

int appendEscapedXml(QByteArray &out, const QString &text, bool attribute)
{
    int replaced = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < size
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += attribute ? "&quot;" : "\"";
            continue;
        case '\'':
            out += attribute ? "&apos;" : "'";
            continue;
        case '\r':
            out += "&#13;";
            continue;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            continue;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            continue;
        default:
            break;
        }
        if (!xmlchars::isXmlChar(c)) {
            c = 0xFFFD;
            ++replaced;
        }
        TConvertUTF8::appendCodePoint(out, c);
    }
    return replaced;
}

} // namespace orva

#include "document/documentchecksum.h"

#include "foundation/cp1251.h"
#include "foundation/xml/xmlchars.h"
#include "repository/adler32.h"

#include <QList>

namespace orva {

DocumentChecksum::DocumentChecksum(const QString &type, const QString &version)
    : m_value(kAdler32Initial)
{
    add(xmlWritableText(type + QLatin1Char('.') + version));
}

void DocumentChecksum::addValue(const QString &text)
{
    // Blank is judged on what the file holds, as a reader sees it.
    const QString written = xmlWritableText(text);
    for (const QChar c : written) {
        if (!c.isSpace()) {
            add(written);
            return;
        }
    }
}

void DocumentChecksum::add(const QString &text)
{
    m_value = LibAdler32Update(m_value, toCp1251(text));
}

QString xmlWritableText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Most values need no change: look for the first character that does.
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (!xmlchars::isXmlChar(c) || QChar::isSurrogate(c))
            break;
    }
    if (i == n)
        return text;
    QString result;
    result.reserve(n);
    for (const uint c : text.toUcs4()) {
        if (xmlchars::isXmlChar(c) && !(c >= 0xD800 && c <= 0xDFFF))
            result.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        else
            result.append(QChar(0xFFFD));
    }
    return result;
}

} // namespace orva

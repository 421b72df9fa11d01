#include "document/documentchecksum.h"

#include "foundation/cp1251.h"
#include "foundation/xml/xmlchars.h"
#include "repository/adler32.h"

#include <QList>

#include <cstring>


namespace orva {

namespace {

constexpr qsizetype kFlushBytes = 16 * 1024;

} // namespace

DocumentChecksum::DocumentChecksum(const QString &type, const QString &version)
    : m_value(kAdler32Initial)
{
    m_pending.reserve(kFlushBytes);
    add(xmlWritableText(type + QLatin1Char('.') + version));
}

std::uint32_t DocumentChecksum::value() const
{
    flush();
    return m_value;
}

void DocumentChecksum::flush() const
{
    if (m_pending.isEmpty())
        return;
    m_value = LibAdler32Update(m_value, m_pending.constData(), std::size_t(m_pending.size()));
    m_pending.resize(0);
}

namespace {

// The code page's byte of a unit below the surrogates: ASCII and the basic Cyrillic letters,
// nearly all a return holds, without the table look-up.
inline char pageByte(char16_t c)
{
    if (c < 0x80)
        return char(c);
    if (c >= 0x0410 && c <= 0x044F)
        return char(0xC0 + (c - 0x0410));
    return cp1251Byte(c);
}

} // namespace

void DocumentChecksum::addValue(const QString &text)
{
    // Most values hold only characters a file carries as they are: one pass converts them and
    // answers whether the value is blank; the bytes of a blank one are taken back.
    const qsizetype start = m_pending.size();
    const qsizetype n = text.size();
    m_pending.resize(start + n);
    char *out = m_pending.data() + start;
    const QChar *chars = text.constData();
    bool blank = true;
    qsizetype i = 0;
    // Printable ASCII, four units at a time: the byte is the unit.
    for (; i + 4 <= n; i += 4) {
        quint64 units;
        std::memcpy(&units, chars + i, sizeof units);
        constexpr quint64 kLanes = 0x0001000100010001ull;
        if ((units & (kLanes * 0xFF80)) != 0
            || ((units + kLanes * 0x60) & (kLanes * 0x80)) != kLanes * 0x80)
            break;
        for (int k = 0; k < 4; ++k)
            out[i + k] = char(units >> (16 * (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? k : 3 - k)));
        blank = blank && units == kLanes * ' ';
    }
    for (; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c < 0x20 || c >= 0xD800)
            break;
        out[i] = pageByte(c);
        blank = blank && QChar::isSpace(c);
    }
    if (i == n && !blank) {
        if (m_pending.size() >= kFlushBytes)
            flush();
        return;
    }
    m_pending.resize(start);
    if (i == n)
        return;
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
    const qsizetype start = m_pending.size();
    m_pending.resize(start + text.size());
    char *out = m_pending.data() + start;
    qsizetype n = 0;
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        // A pair of surrogates is one character outside the code page: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(chars[i + 1].unicode()))
            ++i;
        out[n++] = cp1251Byte(c);
    }
    m_pending.resize(start + n);
    if (m_pending.size() >= kFlushBytes)
        flush();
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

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
    m_pending.resize(kFlushBytes);
    add(xmlWritableText(type + QLatin1Char('.') + version));
}

std::uint32_t DocumentChecksum::value() const
{
    flush();
    return m_value;
}

void DocumentChecksum::flush() const
{
    if (m_fill == 0)
        return;
    m_value = LibAdler32Update(m_value, m_pending.constData(), std::size_t(m_fill));
    m_fill = 0;
}

char *DocumentChecksum::room(qsizetype bytes)
{
    if (m_fill + bytes > m_pending.size()) {
        flush();
        if (bytes > m_pending.size())
            m_pending.resize(bytes);
    }
    return m_pending.data() + m_fill;
}

void DocumentChecksum::commit(qsizetype bytes)
{
    m_fill += bytes;
    if (m_fill >= kFlushBytes)
        flush();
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

// Printable ASCII, four units at a time, into their bytes; answers how many units were taken.
qsizetype takePrintableAscii(const QChar *chars, qsizetype n, char *out)
{
    constexpr quint64 kLanes = 0x0001000100010001ull;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 units;
        std::memcpy(&units, chars + i, sizeof units);
        if ((units & (kLanes * 0xFF80)) != 0
            || ((units + kLanes * 0x60) & (kLanes * 0x80)) != kLanes * 0x80)
            break;
        for (int k = 0; k < 4; ++k)
            out[i + k] = char(units >> (16 * (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? k : 3 - k)));
    }
    return i;
}

} // namespace

void DocumentChecksum::addValue(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *chars = text.constData();
    // Most values begin with what is not a blank, and hold only characters a file carries as
    // they are: one pass then turns them into bytes.
    qsizetype lead = 0;
    while (lead < n && chars[lead].isSpace())
        ++lead;
    if (lead < n) {
        char *out = room(n);
        qsizetype i = takePrintableAscii(chars, n, out);
        for (; i < n; ++i) {
            const char16_t c = chars[i].unicode();
            if (c < 0x20 || c >= 0xD800)
                break;
            out[i] = pageByte(c);
        }
        if (i == n) {
            commit(n);
            return;
        }
    }
    // Blank, or with characters a file cannot carry as they are: blank is judged on what the
    // file holds, as a reader sees it.
    bool plain = true;
    bool blank = true;
    for (const QChar c : text) {
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0xD800;
        blank = blank && c.isSpace();
    }
    if (plain) {
        if (!blank)
            add(text);
        return;
    }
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
    char *out = room(text.size());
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
    commit(n);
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

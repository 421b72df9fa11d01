#include "document/documentchecksum.h"
#include "document/spaceunit.h"

#include "foundation/cp1251.h"
#include "foundation/xml/xmlchars.h"
#include "repository/adler32.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace orva {

namespace {

constexpr std::uint32_t kAdlerModulus = 65521;

// The code page's byte of a unit from U+0020 below the surrogates: ASCII and the basic
// Cyrillic letters, nearly all a return holds, without the table look-up.
inline unsigned pageByte(char16_t c)
{
    if (c < 0x80)
        return c;
    if (char16_t(c - 0x0410) < 0x40)
        return 0xC0u + (c - 0x0410u);
    return static_cast<unsigned char>(cp1251Byte(c));
}

} // namespace

DocumentChecksum::DocumentChecksum(const QString &type, const QString &version)
    : m_a(kAdler32Initial & 0xFFFF)
    , m_b(kAdler32Initial >> 16)
{
    add(xmlWritableText(type + QLatin1Char('.') + version));
}

std::uint32_t DocumentChecksum::value() const
{
    return ((m_b % kAdlerModulus) << 16) | (m_a % kAdlerModulus);
}

void DocumentChecksum::reduce()
{
    m_a %= kAdlerModulus;
    m_b %= kAdlerModulus;
    m_unreduced = 0;
}

void DocumentChecksum::addBytes(const unsigned char *bytes, qsizetype n)
{
    while (n > 0) {
        if (m_unreduced == kMaxUnreduced)
            reduce();
        const qsizetype take = std::min(n, kMaxUnreduced - m_unreduced);
        for (qsizetype i = 0; i < take; ++i) {
            m_a += bytes[i];
            m_b += m_a;
        }
        m_unreduced += take;
        bytes += take;
        n -= take;
    }
}

void DocumentChecksum::addValue(const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    // Most values begin with what is not a blank, and hold only characters a file carries as
    // they are, one byte each: they are summed in one pass, committed once the pass is through.
    qsizetype lead = 0;
    while (lead < n && isSpaceUnit(units[lead]))
        ++lead;
    if (lead < n && n <= kMaxUnreduced) {
        if (m_unreduced + n > kMaxUnreduced)
            reduce();
        std::uint32_t a = m_a;
        std::uint32_t b = m_b;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = units[i];
            if (c < 0x20 || c >= 0xD800)
                break;
            a += pageByte(c);
            b += a;
        }
        if (i == n) {
            m_a = a;
            m_b = b;
            m_unreduced += n;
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
    QByteArray bytes;
    bytes.reserve(text.size());
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        // A pair of surrogates is one character outside the code page: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && QChar::isLowSurrogate(chars[i + 1].unicode()))
            ++i;
        bytes.append(cp1251Byte(c));
    }
    addBytes(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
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

/*
 * Extracts the first common-name value from a distinguished-name string. CommonNameOf walks the
 * relative names left to right, takes each type up to the next '=', and lets readValue unquote and
 * unescape the value. readValue leaves the position on the separator, so the walk resumes just
 * after it.
 */
#include "foundation/commonname.h"

namespace orva {

namespace {

// The value of one hexadecimal digit in either case, or -1 for anything else.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isCommonNameType(const QString &type)
{
    return type.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0
        || type == QLatin1String("2.5.4.3")
        || type.compare(QLatin1String("OID.2.5.4.3"), Qt::CaseInsensitive) == 0;
}

// Reads one value starting at `pos` up to the next unquoted, unescaped separator; leaves `pos`
// on that separator (or the end).
QString readValue(const QString &dn, qsizetype &pos)
{
    QString value;
    // Consecutive \XX pairs decode together, so a multi-byte UTF-8 character written as several
    // pairs becomes one character. Any other character flushes them first, and decoded bytes
    // always count as kept text.
    QByteArray pendingBytes; // \XX pairs, decoded together as UTF-8
    qsizetype keepUpTo = 0; // blanks after this length are trailing, unless escaped or quoted
    const auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            value += QString::fromUtf8(pendingBytes);
            pendingBytes.clear();
            keepUpTo = value.size();
        }
    };
    bool inQuotes = false;
    while (pos < dn.size()) {
        const QChar c = dn.at(pos);
        if (!inQuotes && (c == QLatin1Char(',') || c == QLatin1Char(';')))
            break;
        // A backslash followed by two hex digits is one byte. Followed by anything else, that
        // character is taken literally and kept even when it is a blank ("\," gives ","). A lone
        // backslash at the end is taken as an ordinary character.
        if (c == QLatin1Char('\\') && pos + 1 < dn.size()) {
            const int high = hexValue(dn.at(pos + 1));
            const int low = pos + 2 < dn.size() ? hexValue(dn.at(pos + 2)) : -1;
            if (high >= 0 && low >= 0) {
                pendingBytes.append(char(high * 16 + low));
                pos += 3;
                continue;
            }
            flushBytes();
            value += dn.at(pos + 1);
            keepUpTo = value.size();
            pos += 2;
            continue;
        }
        flushBytes();
        ++pos;
        // Quote marks toggle quoting and are dropped; blanks inside quotes are kept.
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            keepUpTo = value.size();
            continue;
        }
        if (!inQuotes && value.isEmpty() && c.isSpace())
            continue; // blanks before the value
        value += c;
        if (inQuotes || !c.isSpace())
            keepUpTo = value.size();
    }
    flushBytes();
    // Drops trailing blanks that were neither quoted nor escaped: " Ivan  " gives "Ivan".
    value.truncate(keepUpTo);
    return value;
}

} // namespace

QString CommonNameOf(const QString &distinguishedName)
{
    const QString &dn = distinguishedName;
    qsizetype pos = 0;
    while (pos < dn.size()) {
        const qsizetype equals = dn.indexOf(QLatin1Char('='), pos);
        // This raw scan ignores quotes and escapes. It only decides whether the part has an '='
        // before its first ',' or ';'.
        qsizetype separator = pos;
        while (separator < dn.size() && dn.at(separator) != QLatin1Char(',')
            && dn.at(separator) != QLatin1Char(';'))
            ++separator;
        // A part whose '=' is missing or lies beyond that separator is skipped whole.
        if (equals < 0 || equals > separator) {
            pos = separator + 1; // a part without "=" names nothing
            continue;
        }
        const QString type = dn.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        const QString value = readValue(dn, pos);
        if (isCommonNameType(type))
            return value;
        // readValue stopped on the quote-aware separator, which may lie beyond the raw one; an
        // unmatched part ends the loop when it runs past the end.
        ++pos; // past the separator
    }
    return {};
}

} // namespace orva

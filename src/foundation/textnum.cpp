/*
 * Converts numbers and dates to and from text without using the process locale, and supplies the
 * clock that dates without a full year are read against. A number's text is first brought to a
 * plain ASCII form and then read with std::from_chars. For output, toDecimal rounds a value once
 * to a fixed count of significant digits, and formatGeneral and formatFixed lay those digits out
 * by hand. Date-time format strings written in the data-file letters are translated to Qt's
 * letters once each and kept in a cache that a mutex guards for all threads.
 */
#include "foundation/textnum.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

namespace orva {

bool isAsciiDigits(const QString &text)
{
    return !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isAsciiDigit(c); });
}

// ---------------------------------------------------------------------------------- clock

namespace {

// Built on first use. Clock::current falls back to it whenever no clock is installed.
const Clock &systemClock()
{
    static const Clock clock;
    return clock;
}

// Holds the installed clock, or null for the system clock. Stores use release and loads use
// acquire, so a thread that sees a newly installed clock also sees it fully constructed.
std::atomic<const Clock *> g_clock { nullptr };

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

const Clock &Clock::current()
{
    const Clock *clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock();
}

void Clock::setCurrent(const Clock *clock)
{
    g_clock.store(clock, std::memory_order_release);
}

// Reads g_clock directly rather than through Clock::current, so a null slot, meaning the system
// clock, is restored as null.
ScopedClock::ScopedClock(const Clock &clock)
    : m_previous(g_clock.load(std::memory_order_acquire))
{
    Clock::setCurrent(&clock);
}

ScopedClock::~ScopedClock()
{
    // Nested ScopedClocks restore the right clock only when they are destroyed in reverse order of
    // construction.
    Clock::setCurrent(m_previous);
}

// -------------------------------------------------------------------------------- numbers

namespace {

// The trimmed text in the form "-ddd.ddd" when it is a number, else nothing.
std::optional<std::string> normalizedNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The separator is '.' whenever the text contains one. So in "1,5" the comma is the decimal
    // point, but "1.2,3" meets a comma that is not the separator and is rejected.
    const QChar separator
        = trimmed.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
    std::string result;
    result.reserve(trimmed.size());
    bool seenSeparator = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        // A '-' is accepted only at index 0 of the trimmed text, so "--1" and "1-" fail.
        if (i == 0 && c == QLatin1Char('-')) {
            result += '-';
        } else if (isAsciiDigit(c)) {
            result += char(c.unicode());
            seenDigit = true;
        } else if (c == separator && !seenSeparator) {
            // A comma separator is written as '.', the form from_chars reads.
            result += '.';
            seenSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    // An empty text, "-", or a bare separator has no digit and gives nothing.
    if (!seenDigit)
        return std::nullopt;
    return result;
}

// The value rounded to `precision` significant decimal digits: value = (-)d.ddd × 10^exponent.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(long double value, int precision)
{
    char buffer[128];
    // Scientific notation with precision-1 fraction digits yields exactly `precision` significant
    // digits, rounded by to_chars. For example 1234.5 at precision 3 prints "1.23e+03", which
    // gives digits "123" and exponent 3.
    const auto [end, error] = std::to_chars(
        buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision - 1);
    Decimal result;
    if (error != std::errc())
        return result;
    const char *p = buffer;
    if (*p == '-') {
        result.negative = true;
        ++p;
    }
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            result.digits += *p;
    }
    // from_chars does not take a leading '+', so it is skipped; a '-' is read as part of the
    // exponent.
    if (p != end)
        std::from_chars(p + 1 + (p[1] == '+'), end, result.exponent);
    return result;
}

// Trailing zeros of the significand are dropped. Digits "150" with exponent 20 give "1.5E20", and
// digits "100" with exponent -7 give "1E-7".
QString scientific(const Decimal &decimal)
{
    std::string digits = decimal.digits;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    QString text = decimal.negative ? QStringLiteral("-") : QString();
    text += QLatin1Char(digits[0]);
    if (digits.size() > 1)
        text += QLatin1Char('.') + QString::fromLatin1(digits.substr(1));
    text += QLatin1Char('E') + QString::number(decimal.exponent);
    return text;
}

QString nonFinite(long double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

} // namespace

bool IsNumber(const QString &text)
{
    // normalizedNumber's rule without building its text: every value read is tested.
    const QStringView trimmed = QStringView(text).trimmed();
    const QChar separator
        = trimmed.contains(QLatin1Char('.')) ? QLatin1Char('.') : QLatin1Char(',');
    bool seenSeparator = false;
    bool seenDigit = false;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (isAsciiDigit(c))
            seenDigit = true;
        else if (c == separator && !seenSeparator)
            seenSeparator = true;
        else if (i != 0 || c != QLatin1Char('-'))
            return false;
    }
    return seenDigit;
}

std::optional<long double> parseNumber(const QString &text)
{
    const std::optional<std::string> normalized = normalizedNumber(text);
    if (!normalized)
        return std::nullopt;
    long double value = 0;
    const char *first = normalized->data();
    const char *last = first + normalized->size();
    // chars_format::fixed accepts no exponent. A value out of range sets an error, and parseNumber
    // then returns nothing.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

long double TextToFloatSafe(const QString &text)
{
    return parseNumber(text).value_or(0.0L);
}

QString formatGeneral(long double value, int precision)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Negative zero also compares equal to 0 and prints as "0", with no sign.
    if (value == 0)
        return QStringLiteral("0");
    precision = std::clamp(precision, 1, 18);
    const Decimal decimal = toDecimal(value, precision);
    // 1.5e20 at precision 18 has exponent 20 and goes scientific. 0.000001 has exponent -6 and
    // gives "1E-6". 0.00001 has exponent -5 and stays "0.00001".
    if (decimal.exponent >= precision || decimal.exponent < -5)
        return scientific(decimal);

    std::string digits = decimal.digits;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string text;
    if (decimal.exponent >= 0) {
        const size_t integerDigits = size_t(decimal.exponent) + 1;
        // The value is a whole number, so zeros fill up to the exponent: digits "12" with exponent
        // 3 give "1200".
        if (digits.size() <= integerDigits) {
            text = digits + std::string(integerDigits - digits.size(), '0');
        } else {
            text = digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
        }
    } else {
        // The value is below 1: exponent -2 with digits "5" gives "0.05", with one zero between
        // the point and the digits.
        text = "0." + std::string(size_t(-decimal.exponent - 1), '0') + digits;
    }
    if (decimal.negative)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text);
}

QString formatFixed(long double value, int decimals, bool dropTrailingZeros)
{
    constexpr int precision = 18;
    if (!std::isfinite(value))
        return nonFinite(value);
    decimals = std::clamp(decimals, 0, 18);
    // This early return covers zero only when trailing zeros are kept, giving "0.00" for 2
    // decimals. With dropTrailingZeros, zero goes through the layout below from digits "0": the
    // padded "000" becomes "0.00" and is trimmed to "0".
    if (value == 0 && !dropTrailingZeros && decimals > 0)
        return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));

    std::string digits = "0";
    bool negative = false;
    if (value != 0) {
        const Decimal decimal = toDecimal(value, precision);
        // With 18 significant digits, more than 18 integer digits cannot be shown in fixed form,
        // so the general format's scientific text is returned.
        if (decimal.exponent >= precision)
            return formatGeneral(value);
        negative = decimal.negative;
        // digits × 10^-fraction is the value; bring it to exactly `decimals` fraction digits.
        digits = decimal.digits;
        // toDecimal always returns 18 digits, so 1.25 gives "125000000000000000" with exponent 0
        // and fraction 17. Rounding to 1 decimal drops 16 digits; the first dropped digit is '5',
        // so "12" becomes "13", shown as "1.3".
        int fraction = int(digits.size()) - 1 - decimal.exponent;
        if (fraction < decimals) {
            // Only a value with a large exponent has fewer fraction digits than asked. For example
            // exponent 17 gives fraction 0, and 2 decimals append "00".
            digits.append(size_t(decimals - fraction), '0');
        } else if (fraction > decimals) {
            const size_t drop = size_t(fraction - decimals);
            bool roundUp = false;
            // When drop equals the digit count, the first digit decides the rounding. For 0.005 at
            // 2 decimals, fraction is 20 and drop is 18; the '5' rounds the empty digits up to
            // "1", which prints as "0.01". When drop exceeds the count, as for 1e-30, no digit
            // survives and nothing rounds up.
            if (drop <= digits.size()) {
                // Only the first dropped digit decides the rounding, and the magnitude is rounded.
                // The sign is added at the end, so rounding goes half away from zero.
                roundUp = digits[digits.size() - drop] >= '5';
                digits.erase(digits.size() - drop);
            } else {
                digits.clear();
            }
            if (roundUp) {
                int i = int(digits.size()) - 1;
                // The carry runs through nines, so "199" becomes "200". A run of all nines becomes
                // zeros with an inserted leading 1.
                for (; i >= 0 && digits[size_t(i)] == '9'; --i)
                    digits[size_t(i)] = '0';
                if (i >= 0)
                    ++digits[size_t(i)];
                else
                    digits.insert(digits.begin(), '1');
            }
            if (digits.empty())
                digits.assign(1, '0');
        }
    }
    // Leading zeros keep at least one integer digit: "7" at 2 decimals becomes "007", shown as
    // "0.07".
    if (digits.size() <= size_t(decimals))
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - size_t(decimals));
    if (decimals > 0)
        text += '.' + digits.substr(digits.size() - size_t(decimals));
    if (dropTrailingZeros && decimals > 0) {
        // The text holds a '.' whenever decimals > 0, so this loop stops at the point at the
        // latest.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A result that rounds to zero gets no minus sign: -0.001 at 2 decimals gives "0.00".
    if (negative && text.find_first_not_of("0.") != std::string::npos)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text);
}

// ---------------------------------------------------------------------------------- dates

QString formatDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Written by hand: documents format a date per value read, and the locale machinery of
    // QDate::toString costs more than the rest of reading the value.
    const int year = date.year();
    // A year outside 1..9999 does not fit four digits, so Qt formats it instead.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    const int day = date.day();
    const int month = date.month();
    // Each field is written at a fixed width, so a day or month below 10 and a year below 1000 get
    // leading zeros.
    const char16_t text[10] = { char16_t(u'0' + day / 10), char16_t(u'0' + day % 10), u'.',
        char16_t(u'0' + month / 10), char16_t(u'0' + month % 10), u'.',
        char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
        char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10) };
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

// centuryBase is the first year of the 100-year window. The two digits are placed in its century
// and moved up one century when they fall before it. With currentYear 2060 the base is 2010: 10
// gives 2010, and 5 gives 2005, then 2105.
int expandTwoDigitYear(int twoDigitYear, int currentYear)
{
    const int centuryBase = currentYear - 50;
    int year = twoDigitYear + centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return year;
}

QDate parseDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    int numbers[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Day and month take one or two digits, and the year up to four. A three-digit year is
        // refused just below.
        const qsizetype maxLength = i < 2 ? 2 : 4;
        if (part.isEmpty() || part.size() > maxLength
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return isAsciiDigit(c); })) {
            return {};
        }
        // Each part holds at most four ASCII digits here, so toInt cannot fail or overflow.
        numbers[i] = part.toInt();
    }
    const qsizetype yearDigits = parts.size() == 3 ? parts[2].size() : 0;
    if (yearDigits == 3)
        return {};
    // Asking the clock costs a time-zone look-up: only dates without a full year need it.
    int year = yearDigits == 4 ? numbers[2] : Clock::current().today().year();
    // A one- or two-digit year is expanded against the clock's year. Without a year part, the
    // clock's year is used as it is.
    if (yearDigits > 0 && yearDigits <= 2)
        year = expandTwoDigitYear(numbers[2], year);
    if (year < 1)
        return {};
    // QDate takes year, month, day and gives an invalid date for a day that does not exist, so
    // "31.02" fails.
    return QDate(year, numbers[1], numbers[0]);
}

// ---------------------------------------------------------------------- date-time formats

namespace {

QString quotedLiteral(const QString &literal)
{
    // Letters are format letters in Qt; quote every run that holds one.
    bool needsQuotes = false;
    for (const QChar c : literal)
        needsQuotes = needsQuotes || c.isLetter() || c == QLatin1Char('\'');
    if (!needsQuotes)
        return literal;
    QString escaped = literal;
    // A quote inside the literal is doubled, which is Qt's escape within a quoted run: it's
    // becomes 'it''s'.
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// An am/pm marker at the start of `rest`: Qt's token and the letters it takes; none for a
// plain "a".
std::optional<std::pair<QString, qsizetype>> ampmMarker(QStringView rest, bool lowerCase)
{
    // The case of the first letter picks Qt's marker: "am/pm" gives "ap" and "AM/PM" gives "AP".
    // "ampm" gives "AP" in either case.
    const QString marker = lowerCase ? QStringLiteral("ap") : QStringLiteral("AP");
    if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive))
        return std::pair { marker, qsizetype(5) };
    if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive))
        return std::pair { marker, qsizetype(3) };
    if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive))
        return std::pair { QStringLiteral("AP"), qsizetype(4) };
    return std::nullopt;
}

// Qt's token for a run of `count` format letters `upper`; empty when the letters are no
// token. `count` shrinks to the letters the token takes.
QString letterToken(QChar upper, qsizetype &count, QChar lastToken)
{
    switch (upper.unicode()) {
    case 'C':
        // Count is forced to 1, so "cc" becomes two full date-times in a row.
        count = 1;
        return QStringLiteral("dd.MM.yyyy h:mm:ss");
    case 'D':
        // Six or more d's take six. Five give the short numeric date, six the long date with the
        // month name, and 1 to 4 map to Qt's d to dddd.
        count = std::min<qsizetype>(count, 6);
        return count == 5 ? QStringLiteral("dd.MM.yyyy")
            : count == 6  ? QStringLiteral("d MMMM yyyy")
                          : QString(count, QLatin1Char('d'));
    case 'M':
        // lastToken changes only at tokens, so a literal such as ':' between them keeps "hh:mm"
        // reading as minutes. mmm and longer stay month names.
        if (lastToken == QLatin1Char('H') && count <= 2)
            return QString(count, QLatin1Char('m')); // minutes right after hours
        count = std::min<qsizetype>(count, 4);
        return QString(count, QLatin1Char('M'));
    case 'N':
        return count == 1 ? QStringLiteral("m") : QStringLiteral("mm");
    case 'Y':
        // The whole run is consumed: one or two y's give yy, and three or more give yyyy.
        return count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case 'H':
        return count == 1 ? QStringLiteral("h") : QStringLiteral("hh");
    case 'S':
        return count == 1 ? QStringLiteral("s") : QStringLiteral("ss");
    case 'Z':
        return count == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
    case 'T':
        count = std::min<qsizetype>(count, 2);
        // Runs longer than two are cut to two, and the rest of the run is read again as new
        // tokens.
        return count == 1 ? QStringLiteral("h:mm") : QStringLiteral("h:mm:ss");
    default:
        return {};
    }
}

QString translate(const QString &format)
{
    QString result;
    QString literal;
    // The pending literal text is flushed, quoted only if needed, before each token. This way
    // neighbouring literal characters form one quoted run.
    const auto emitToken = [&](const QString &token) {
        result += quotedLiteral(literal);
        literal.clear();
        result += token;
    };
    QChar lastToken;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar upper = c.toUpper();
        qsizetype count = 1;
        // Counts a run of the same letter in either case. Signs and digits always count 1.
        while (i + count < format.size() && format.at(i + count).toUpper() == upper
            && upper.isLetter())
            ++count;

        // Text in double or single quotes is copied without the quotes. An unclosed quote takes
        // the rest of the string.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? format.size() : close;
            literal += format.mid(i + 1, end - i - 1);
            i = close < 0 ? end : end + 1;
            continue;
        }
        if (upper == QLatin1Char('A')) {
            if (const auto marker = ampmMarker(QStringView(format).mid(i), c == QLatin1Char('a'))) {
                emitToken(marker->first);
                i += marker->second;
            } else {
                literal += c;
                ++i;
            }
            lastToken = upper;
            continue;
        }
        const QString token = letterToken(upper, count, lastToken);
        if (!token.isEmpty()) {
            emitToken(token);
            lastToken = upper;
        } else if (c == QLatin1Char('/')) {
            literal += QLatin1Char('.');
        } else {
            literal += QStringView(format).mid(i, count);
        }
        i += count;
    }
    // Flushes any literal text after the last token.
    emitToken({});
    return result;
}

} // namespace

QString qtDateTimeFormat(const QString &delphiFormat)
{
    // The cache is shared by all threads and never shrinks. The lock is also held while a new
    // string is translated.
    static QMutex mutex;
    static QHash<QString, QString> cache;
    const QMutexLocker locker(&mutex);
    const auto found = cache.constFind(delphiFormat);
    if (found != cache.constEnd())
        return *found;
    const QString translated = translate(delphiFormat);
    cache.insert(delphiFormat, translated);
    return translated;
}

QString formatDateTime(const QString &delphiFormat, const QDateTime &value)
{
    // Month and day names come from this fixed locale, whatever the process locale is.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(value, qtDateTimeFormat(delphiFormat));
}

} // namespace orva

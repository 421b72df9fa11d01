#include "formula/calcvalue.h"

#include "foundation/textnum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace orva {

namespace {

// 10^k for k up to 27, every one exact in long double.
constexpr long double kPowersOfTen[28] = { 1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L,
    1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L,
    1e23L, 1e24L, 1e25L, 1e26L, 1e27L };

// Whether a value is a short decimal m / 10^k (k from 1 to 18, |m| below 10^18) whose text, m
// with a point k digits from the right, reads back as exactly this value (one correctly rounded
// division of two exact numbers). Answers a k that does, 0 when there is none; the fewest
// digits are m at that k without its trailing zeros.
//
// Only the most decimals K that keep m below 10^18 need a test: when m / 10^k reads back as the
// value for some k <= K, then value * 10^K lies within 0.11 of m * 10^(K-k) (two roundings of
// 2^-64 on a number below 10^18), so it rounds to that whole number, whose division by 10^K is
// the same quotient.
int shortDecimalPlaces(const long double &value)
{
    static_assert(std::numeric_limits<long double>::digits >= 64, "the bound above needs 2^-64");
    const long double magnitude = std::fabs(value);
    if (!(magnitude < 1e17L && magnitude >= 1e-5L))
        return 0;
    // magnitude < 10^d for the smallest such d >= 0; m then stays below 10^18 up to k = 18 - d.
    int d = 0;
    while (magnitude >= kPowersOfTen[d])
        ++d;
    int k = d > 0 ? 18 - d : 18;
    long double m = CalcValue::roundToWhole(value * kPowersOfTen[k]);
    while (std::fabs(m) >= 1e18L) {
        if (--k == 0)
            return 0;
        m = CalcValue::roundToWhole(value * kPowersOfTen[k]);
    }
    return m / kPowersOfTen[k] == value ? k : 0;
}

// The places of a value that is an exact short decimal: an odd whole number n over 2^j is
// n * 5^j / 10^j exactly, so with j from 1 to 18 and n * 5^j below 10^18 its text has j places
// and reads back as exactly the value. 0 when the value is not of that form (or is whole), which
// leaves the question to shortDecimalPlaces. Reads the bits of the x87 extended format.
int exactPlaces(const long double &value)
{
    if constexpr (std::numeric_limits<long double>::digits == 64
        && std::numeric_limits<long double>::max_exponent == 16384) {
        // floor((10^18 - 1) / 5^j): the largest odd part with j places that stays below 10^18.
        static constexpr std::uint64_t kLargestOdd[19] = { 999999999999999999ULL,
            199999999999999999ULL, 39999999999999999ULL, 7999999999999999ULL, 1599999999999999ULL,
            319999999999999ULL, 63999999999999ULL, 12799999999999ULL, 2559999999999ULL,
            511999999999ULL, 102399999999ULL, 20479999999ULL, 4095999999ULL, 819199999ULL,
            163839999ULL, 32767999ULL, 6553599ULL, 1310719ULL, 262143ULL };
        std::uint64_t mantissa = 0;
        std::uint16_t signAndExponent = 0;
        std::memcpy(&mantissa, &value, sizeof mantissa);
        std::memcpy(
            &signAndExponent, reinterpret_cast<const char *>(&value) + 8, sizeof signAndExponent);
        if (mantissa == 0)
            return 0;
        // value = mantissa * 2^(exponent - 16383 - 63)
        const int exponent = signAndExponent & 0x7fff;
        const int zeros = __builtin_ctzll(mantissa);
        const int places = 16383 + 63 - exponent - zeros;
        if (places < 1 || places > 18 || (mantissa >> zeros) > kLargestOdd[places])
            return 0;
        return places;
    } else {
        return 0;
    }
}

// A whole number from 0 to 2^63 as an integer, read from its bits: the conversion the compiler
// emits switches the x87 rounding mode twice, which costs more than writing the digits.
unsigned long long wholeMagnitude(long double whole)
{
#if defined(__x86_64__) || defined(__i386__)
    // The x87 unit stores it as an integer itself (exact for a whole number, whatever the
    // rounding mode): no reading of its bits back through memory, which stalls.
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        long long integer = 0;
        asm("fistpll %0" : "=m"(integer) : "t"(whole) : "st");
        return static_cast<unsigned long long>(integer);
    }
#endif
    if constexpr (std::numeric_limits<long double>::digits == 64
        && std::numeric_limits<long double>::max_exponent == 16384) {
        std::uint64_t mantissa = 0;
        std::uint16_t signAndExponent = 0;
        std::memcpy(&mantissa, &whole, sizeof mantissa);
        std::memcpy(
            &signAndExponent, reinterpret_cast<const char *>(&whole) + 8, sizeof signAndExponent);
        const int exponent = (signAndExponent & 0x7fff) - 16383;
        if (mantissa == 0 || exponent < 0)
            return 0;
        return mantissa >> (63 - exponent);
    } else {
        return static_cast<unsigned long long>(whole);
    }
}

// The text of a kept number with `decimals` places (0 for a whole number), written in one go
// without the trailing zeros of its fraction, into `text` (its memory kept where it has room
// and is not shared).
void writeKeptNumber(QString &text, long double value, int decimals)
{
    const long double scaled = CalcValue::roundToWhole(value * kPowersOfTen[decimals]);
    unsigned long long magnitude = wholeMagnitude(std::fabs(scaled));
    while (decimals > 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        --decimals;
    }
    char16_t buffer[48];
    char16_t *end = buffer + 48;
    char16_t *at = end;
    int written = 0;
    while (magnitude > 0 || written <= decimals) {
        if (written == decimals && written > 0)
            *--at = u'.';
        *--at = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++written;
    }
    if (scaled < 0)
        *--at = u'-';
    const qsizetype length = end - at;
    if (text.isDetached() && text.capacity() >= length) {
        if (text.size() != length)
            text.resize(length);
        // A few characters: copied one by one, not by a call.
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < length; ++i)
            out[i] = at[i];
    } else {
        text = QString(reinterpret_cast<const QChar *>(at), length);
    }
}

// A number text the exact path cannot take (an exponent, many digits): the library's
// correctly rounded reading; NaN when it is out of range.
long double readByLibrary(QStringView text)
{
    const qsizetype n = text.size();
    std::string ascii;
    ascii.reserve(size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        const char c = char(text[k].unicode());
        if (k == 0 && c == '+')
            continue;
        ascii += c;
    }
    long double value = 0;
    const auto [end, error] = std::from_chars(
        ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return std::numeric_limits<long double>::quiet_NaN();
    return value;
}

// The arithmetic reading, NaN for none (a reading is finite). `*written` tells whether the text is
// exactly what fromNumber writes for the value it reads as (so the value can be kept as that
// number): no "+", no leading or trailing zeros, no exponent, not "-0", at most 18 significant
// digits, and a fraction only on a short decimal's magnitude.
long double readNumber(QStringView text, bool *written)
{
    constexpr long double none = std::numeric_limits<long double>::quiet_NaN();
    *written = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    bool plus = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        plus = !negative;
        ++i;
    }
    // Mantissa digits, collected for the exact path while there are few enough.
    std::uint64_t mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool exact = true;
    bool point = false;
    const qsizetype firstDigit = i;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isAsciiDigit(c)) {
            ++digits;
            if (point)
                ++fractionDigits;
            if (mantissa != 0 || c != '0')
                ++significant;
            if (significant > 19)
                exact = false;
            else
                mantissa = mantissa * 10 + (c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return none;
    bool exponent = false;
    if (i < n) {
        if (text[i] != u'e' && text[i] != u'E')
            return none;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && isAsciiDigit(text[i].unicode()))
            ++i;
        if (i == exponentStart || i != n)
            return none;
        exponent = true;
    }
    // Both operands exact, one correctly rounded division: the value strtold would give.
    if (!exponent && exact && fractionDigits <= 27 && mantissa < (std::uint64_t(1) << 63)) {
        const long double magnitude = fractionDigits == 0
            ? (long double)mantissa
            : (long double)mantissa / kPowersOfTen[fractionDigits];
        const int integerDigits = digits - fractionDigits;
        // Here the text ends with its last digit or the point.
        *written = !plus && significant <= 18 && integerDigits > 0
            && (integerDigits == 1 || text[firstDigit] != u'0') && !(negative && mantissa == 0)
            && (!point
                || (fractionDigits > 0 && fractionDigits <= 18 && text[n - 1] != u'0'
                    && magnitude < 1e17L && magnitude >= 1e-5L));
        return negative ? -magnitude : magnitude;
    }

    return readByLibrary(text);
}

} // namespace

std::optional<long double> parseCalcNumber(QStringView text)
{
    bool written = false;
    const long double value = readNumber(text, &written);
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

bool CalcValue::keepsFraction(const long double &value)
{
    // Short decimals (between 10^-5 and 10^17): the common exact ones told by their bits, the
    // others by a test of their text.
    const long double magnitude = std::fabs(value);
    if (!(magnitude < 1e17L && magnitude >= 1e-5L))
        return false;
    return exactPlaces(value) > 0 || shortDecimalPlaces(value) > 0;
}

CalcValue CalcValue::fromNumber(const long double &value)
{
    // Whole numbers below 10^18 and short decimals read back as exactly themselves: kept as
    // numbers. Any other value is what its written text reads as.
    return keeps(value) ? kept(value) : CalcValue(formatGeneral(value));
}

CalcValue CalcValue::literal(QString text)
{
    return read(std::move(text), false);
}

CalcValue CalcValue::bound(QString text)
{
    return read(std::move(text), true);
}

CalcValue CalcValue::read(QString text, bool keepText)
{
    bool written = false;
    const long double number = readNumber(text, &written);
    const bool arithmetic = !std::isnan(number);
    if (arithmetic && written) {
        // The text is what the number writes.
        CalcValue value = kept(number);
        if (keepText) {
            value.m_text = std::move(text);
            value.m_written = true;
        }
        return value;
    }
    CalcValue value;
    value.m_text = std::move(text);
    value.m_arithmeticState = arithmetic ? Yes : No;
    value.m_arithmetic = arithmetic ? number : 0;
    return value;
}

const QString &CalcValue::text() const
{
    if (m_number && !m_written) {
        int places = 0;
        if (CalcValue::roundToWhole(m_arithmetic) != m_arithmetic) {
            places = exactPlaces(m_arithmetic);
            if (places == 0)
                places = shortDecimalPlaces(m_arithmetic);
        }
        writeKeptNumber(m_text, m_arithmetic, places);
        m_written = true;
    }
    return m_text;
}

QString CalcValue::takeText() &&
{
    text();
    return std::move(m_text);
}

std::optional<long double> CalcValue::arithmetic() const
{
    if (m_arithmeticState == Unknown) {
        const std::optional<long double> value = parseCalcNumber(m_text);
        m_arithmeticState = value ? Yes : No;
        if (value)
            m_arithmetic = *value;
    }
    if (m_arithmeticState == No)
        return std::nullopt;
    return m_arithmetic;
}

std::optional<long double> CalcValue::comparable() const
{
    if (m_number)
        return m_arithmetic;
    if (m_comparableState == Unknown) {
        // "-", digits and "." only: both readings accept the same texts and give the same
        // correctly rounded value, so the arithmetic one (often known already) serves.
        const bool plain = std::all_of(m_text.cbegin(), m_text.cend(), [](QChar c) {
            return isAsciiDigit(c.unicode()) || c == u'.' || c == u'-';
        }) && m_text.lastIndexOf(QLatin1Char('-')) <= 0;
        const std::optional<long double> value = plain ? arithmetic() : parseNumber(m_text);
        m_comparableState = value ? Yes : No;
        if (value)
            m_arithmetic = *value;
    }
    if (m_comparableState == No)
        return std::nullopt;
    return m_arithmetic;
}

bool CalcValue::isTrueText() const
{
    return !m_text.isEmpty() && m_text != QLatin1String("0");
}

} // namespace orva

#include "formula/calcvalue.h"

#include "foundation/textnum.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace orva {

namespace {

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// 10^k for the exact fast path: every power up to 10^27 is exact in long double.
long double powerOfTen(int k)
{
    static const auto table = [] {
        std::array<long double, 28> powers {};
        long double p = 1;
        for (long double &entry : powers) {
            entry = p;
            p *= 10;
        }
        return powers;
    }();
    return table[size_t(k)];
}

} // namespace

std::optional<long double> parseCalcNumber(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Mantissa digits, collected for the exact path while there are few enough.
    std::uint64_t mantissa = 0;
    int significant = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool exact = true;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isDigit(c)) {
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
        return std::nullopt;
    bool exponent = false;
    if (i < n) {
        if (text[i] != u'e' && text[i] != u'E')
            return std::nullopt;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && isDigit(text[i].unicode()))
            ++i;
        if (i == exponentStart || i != n)
            return std::nullopt;
        exponent = true;
    }
    // Both operands exact, one correctly rounded division: the value strtold would give.
    if (!exponent && exact && fractionDigits <= 27 && mantissa < (std::uint64_t(1) << 63)) {
        const long double value = (long double)mantissa / powerOfTen(fractionDigits);
        return negative ? -value : value;
    }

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
        return std::nullopt;
    return value;
}

namespace {

// The general format of values that are short decimals, without going through text
// conversion: m / 10^k with the fewest fraction digits k that reads back as exactly this
// value, and at most 18 digits in m. Rounding the value to 18 significant digits gives that
// same decimal (the value lies far closer to it than half a unit of the 18th digit), so the
// text equals formatGeneral's. Nothing for other values.
std::optional<QString> shortDecimal(long double value)
{
    const long double magnitude = std::fabs(value);
    if (magnitude >= 1e17L || magnitude < 1e-5L)
        return std::nullopt;
    for (int k = 1; k <= 18; ++k) {
        const long double scaled = std::rint(value * powerOfTen(k));
        if (std::fabs(scaled) >= 1e18L)
            return std::nullopt;
        if (scaled / powerOfTen(k) != value)
            continue;
        const auto digits = static_cast<long long>(std::fabs(scaled));
        QString text = QString::number(digits).rightJustified(k + 1, QLatin1Char('0'));
        text.insert(text.size() - k, QLatin1Char('.'));
        if (value < 0)
            text.prepend(QLatin1Char('-'));
        return text;
    }
    return std::nullopt;
}

} // namespace

CalcValue CalcValue::fromNumber(long double value)
{
    // Whole numbers below 10^18 have at most 18 digits: written as they are.
    if (value == std::trunc(value) && std::fabs(value) < 1e18L)
        return CalcValue(QString::number(static_cast<long long>(value)));
    if (std::optional<QString> text = shortDecimal(value))
        return CalcValue(std::move(*text));
    return CalcValue(formatGeneral(value));
}

std::optional<long double> CalcValue::arithmetic() const
{
    if (m_arithmeticState == Unknown) {
        const std::optional<long double> value = parseCalcNumber(m_text);
        m_arithmeticState = value ? Yes : No;
        m_arithmetic = value.value_or(0);
    }
    if (m_arithmeticState == No)
        return std::nullopt;
    return m_arithmetic;
}

std::optional<long double> CalcValue::comparable() const
{
    if (m_comparableState == Unknown) {
        // "-", digits and "." only: both readings accept the same texts and give the same
        // correctly rounded value, so the arithmetic one (often known already) serves.
        const bool plain = std::all_of(m_text.cbegin(), m_text.cend(), [](QChar c) {
            return isDigit(c.unicode()) || c == u'.' || c == u'-';
        }) && m_text.lastIndexOf(QLatin1Char('-')) <= 0;
        const std::optional<long double> value = plain ? arithmetic() : parseNumber(m_text);
        m_comparableState = value ? Yes : No;
        m_comparable = value.value_or(0);
    }
    if (m_comparableState == No)
        return std::nullopt;
    return m_comparable;
}

bool CalcValue::isTrue() const
{
    return !m_text.isEmpty() && m_text != QLatin1String("0");
}

} // namespace orva

#include "formula/calcvalue.h"

#include "foundation/textnum.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace orva {

namespace {

// 10^k for k up to 27, every one exact in long double.
const std::array<long double, 28> &powersOfTen()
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
    return table;
}

// A value that is a short decimal m / 10^k (k from 1 to 18, |m| below 10^18, the fewest digits
// that read back as exactly this value): its text is m with a point k digits from the right,
// and that text reads back as exactly this value (one correctly rounded division of two exact
// numbers). `*scaled` is m, `*decimals` is k.
bool shortDecimal(long double value, long long *scaled, int *decimals)
{
    const long double magnitude = std::fabs(value);
    if (magnitude >= 1e17L || magnitude < 1e-5L)
        return false;
    const auto &powers = powersOfTen();
    for (int k = 1; k <= 18; ++k) {
        const long double m = std::rint(value * powers[size_t(k)]);
        if (std::fabs(m) >= 1e18L)
            return false;
        if (m / powers[size_t(k)] != value)
            continue;
        *scaled = static_cast<long long>(m);
        *decimals = k;
        return true;
    }
    return false;
}

// The text of a short decimal, written in one go.
QString shortDecimalText(long long scaled, int decimals)
{
    char16_t buffer[48];
    char16_t *end = buffer + 48;
    char16_t *at = end;
    unsigned long long magnitude
        = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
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
    return QString(reinterpret_cast<const QChar *>(at), end - at);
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
        return std::nullopt;
    bool exponent = false;
    if (i < n) {
        if (text[i] != u'e' && text[i] != u'E')
            return std::nullopt;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentStart = i;
        while (i < n && isAsciiDigit(text[i].unicode()))
            ++i;
        if (i == exponentStart || i != n)
            return std::nullopt;
        exponent = true;
    }
    // Both operands exact, one correctly rounded division: the value strtold would give.
    if (!exponent && exact && fractionDigits <= 27 && mantissa < (std::uint64_t(1) << 63)) {
        const long double value = (long double)mantissa / powersOfTen()[size_t(fractionDigits)];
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

CalcValue CalcValue::fromNumber(long double value)
{
    long long scaled = 0;
    int decimals = 0;
    // Whole numbers below 10^18 and short decimals read back as exactly themselves: kept as
    // numbers. (Zero is kept positive: "-0" is not what the general format writes.)
    if ((value == std::trunc(value) && std::fabs(value) < 1e18L)
        || shortDecimal(value, &scaled, &decimals)) {
        CalcValue number;
        number.m_hasText = false;
        number.m_arithmeticState = Yes;
        number.m_comparableState = Yes;
        number.m_arithmetic = value == 0 ? 0.0L : value;
        number.m_comparable = number.m_arithmetic;
        return number;
    }
    // Any other value is what its written text reads as.
    return CalcValue(formatGeneral(value));
}

CalcValue CalcValue::literal(const QString &text)
{
    CalcValue value(text);
    const std::optional<long double> number = value.arithmetic();
    value.comparable();
    if (number) {
        CalcValue kept = fromNumber(*number);
        if (!kept.m_hasText && kept.text() == text) {
            kept.m_text = QString();
            kept.m_hasText = false;
            return kept;
        }
    }
    return value;
}

const QString &CalcValue::text() const
{
    if (!m_hasText) {
        const long double value = m_arithmetic;
        long long scaled = 0;
        int decimals = 0;
        if (value == std::trunc(value))
            m_text = QString::number(static_cast<long long>(value));
        else if (shortDecimal(value, &scaled, &decimals))
            m_text = shortDecimalText(scaled, decimals);
        else
            m_text = formatGeneral(value);
        m_hasText = true;
    }
    return m_text;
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
            return isAsciiDigit(c.unicode()) || c == u'.' || c == u'-';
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
    if (!m_hasText)
        return m_arithmetic != 0;
    return !m_text.isEmpty() && m_text != QLatin1String("0");
}

} // namespace orva

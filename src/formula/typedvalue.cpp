#include "formula/typedvalue.h"

#include "formula/calcoperators.h"
#include "formula/calcvalue.h"
#include "formula/ecalcexcept.h"

#include "foundation/textnum.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>

namespace orva {

namespace {

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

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

const TypedValue &truth(bool value)
{
    static const TypedValue yes = TypedValue::fromNumber(1);
    static const TypedValue no = TypedValue::fromNumber(0);
    return value ? yes : no;
}

TypedValue numeric(long double value)
{
    if (!std::isfinite(value))
        throw CalcFault { ECalcExcept::kOverflow };
    return TypedValue::fromNumber(value);
}

// Dates for "<" and ">": both must read as dates; a text with "-" or an empty one never does.
bool compareAsDates(const QString &a, const QString &b, QDate *dateA, QDate *dateB)
{
    if (a.isEmpty() || b.isEmpty() || a.contains(QLatin1Char('-')))
        return false;
    *dateA = parseDate(a);
    if (!dateA->isValid())
        return false;
    *dateB = parseDate(b);
    return dateB->isValid();
}

TypedValue compare(CalcOp op, const TypedValue &a, const TypedValue &b)
{
    const std::optional<long double> x = a.comparable();
    const std::optional<long double> y = x ? b.comparable() : std::nullopt;
    if (x && y) {
        const long double p = *x * 10000.0L;
        const long double q = *y * 10000.0L;
        switch (op) {
        case CalcOp::Eq:
            return truth(p == q);
        case CalcOp::Ne:
            return truth(p != q);
        case CalcOp::Le:
            return truth(!(p > q));
        case CalcOp::Ge:
            return truth(p >= q);
        case CalcOp::Lt:
            return truth(!(p >= q));
        case CalcOp::Gt:
            return truth(p > q);
        default:
            break;
        }
    }
    const QString &s = a.text();
    const QString &t = b.text();
    switch (op) {
    case CalcOp::Eq:
        return truth(s == t);
    case CalcOp::Ne:
        return truth(s != t);
    case CalcOp::Le:
        return truth(CalcOperators::compareOrdinal(s, t) <= 0);
    case CalcOp::Ge:
        return truth(CalcOperators::compareOrdinal(s, t) >= 0);
    case CalcOp::Lt:
    case CalcOp::Gt: {
        QDate dateA;
        QDate dateB;
        if (compareAsDates(s, t, &dateA, &dateB))
            return truth(op == CalcOp::Lt ? dateA < dateB : dateA > dateB);
        const int order = CalcOperators::compareOrdinal(s, t);
        return truth(op == CalcOp::Lt ? order < 0 : order > 0);
    }
    default:
        break;
    }
    return truth(false);
}

// "a" repeated n + 1 times when n is a whole number from 0 up; otherwise "a".
TypedValue repeat(const TypedValue &a, long double n)
{
    if (n < 0 || n != std::trunc(n) || a.text().isEmpty())
        return a;
    const long double length = (n + 1) * (long double)a.text().size();
    if (length > (long double)CalcOperators::kMaxTextLength)
        throw CalcFault { ECalcExcept::kTextTooLong };
    return TypedValue(a.text().repeated(qsizetype(n) + 1));
}

TypedValue removeLast(const TypedValue &a, const TypedValue &b)
{
    if (b.text().isEmpty())
        return a;
    const qsizetype at = a.text().lastIndexOf(b.text());
    if (at < 0)
        return a;
    QString text = a.text();
    text.remove(at, b.text().size());
    return TypedValue(std::move(text));
}

TypedValue removeAll(const TypedValue &a, const TypedValue &b)
{
    if (b.text().isEmpty() || !a.text().contains(b.text()))
        return a;
    QString text = a.text();
    text.remove(b.text());
    return TypedValue(std::move(text));
}

TypedValue joined(const TypedValue &a, const TypedValue &b)
{
    const QString &s = a.text();
    const QString &t = b.text();
    if (s.size() + t.size() > CalcOperators::kMaxTextLength)
        throw CalcFault { ECalcExcept::kTextTooLong };
    return TypedValue(s + t);
}

} // namespace

TypedValue TypedValue::fromNumber(long double value)
{
    long long scaled = 0;
    int decimals = 0;
    // Whole numbers below 10^18 and short decimals read back as exactly themselves: kept as
    // numbers. (Zero is kept positive: "-0" is not what the general format writes.)
    if ((value == std::trunc(value) && std::fabs(value) < 1e18L)
        || shortDecimal(value, &scaled, &decimals)) {
        TypedValue number;
        number.m_hasText = false;
        number.m_arithmeticState = Yes;
        number.m_comparableState = Yes;
        number.m_arithmetic = value == 0 ? 0.0L : value;
        number.m_comparable = number.m_arithmetic;
        return number;
    }
    // Any other value is what its written text reads as.
    return TypedValue(formatGeneral(value));
}

TypedValue TypedValue::literal(const QString &text)
{
    TypedValue value(text);
    const std::optional<long double> number = value.arithmetic();
    value.comparable();
    if (number) {
        TypedValue kept = fromNumber(*number);
        if (!kept.m_hasText && kept.text() == text) {
            kept.m_text = QString();
            kept.m_hasText = false;
            return kept;
        }
    }
    return value;
}

const QString &TypedValue::text() const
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

std::optional<long double> TypedValue::arithmetic() const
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

std::optional<long double> TypedValue::comparable() const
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

bool TypedValue::isTrue() const
{
    if (!m_hasText)
        return m_arithmetic != 0;
    return !m_text.isEmpty() && m_text != QLatin1String("0");
}

TypedValue TypedOperators::apply(CalcOp op, const TypedValue &a, const TypedValue &b)
{
    switch (op) {
    case CalcOp::Amp:
        return joined(a, b);
    case CalcOp::Eq:
    case CalcOp::Ne:
    case CalcOp::Lt:
    case CalcOp::Gt:
    case CalcOp::Le:
    case CalcOp::Ge:
        return compare(op, a, b);
    default:
        break;
    }

    const std::optional<long double> x = a.arithmetic();
    const std::optional<long double> y = b.arithmetic();
    if (x && y) {
        switch (op) {
        case CalcOp::Plus:
            return numeric(*x + *y);
        case CalcOp::Minus:
            return numeric(*x - *y);
        case CalcOp::Star:
            return numeric(*x * *y);
        case CalcOp::Slash:
            if (*y == 0)
                throw CalcFault { ECalcExcept::kDivisionByZero };
            return numeric(*x / *y);
        case CalcOp::Bar:
            if (*y == 0)
                throw CalcFault { ECalcExcept::kDivisionByZero };
            // rintl in the default rounding mode: halves go to the even neighbour.
            return numeric(std::rint(*x / *y));
        default:
            break;
        }
    }
    switch (op) {
    case CalcOp::Plus:
        return joined(a, b);
    case CalcOp::Minus:
        return removeLast(a, b);
    case CalcOp::Star:
        return y ? repeat(a, *y) : a;
    case CalcOp::Slash:
    case CalcOp::Bar:
        return removeAll(a, b);
    default:
        break;
    }
    return a;
}

TypedValue TypedOperators::negate(const TypedValue &value)
{
    if (!value.isArithmetic())
        return value;
    if (!value.hasText()) {
        // The written text of a computed number is symmetric in its sign; only zero, written
        // "0", becomes the text "-0".
        const long double number = *value.arithmetic();
        if (number == 0)
            return TypedValue(QStringLiteral("-0"));
        return TypedValue::fromNumber(-number);
    }
    const QString &text = value.text();
    // The sign changes in the text, so "5.50" stays "-5.50"; "+5" becomes "-5".
    if (text.startsWith(QLatin1Char('-')))
        return TypedValue(text.mid(1));
    if (text.startsWith(QLatin1Char('+')))
        return TypedValue(QLatin1Char('-') + text.mid(1));
    return TypedValue(QLatin1Char('-') + text);
}

} // namespace orva

/*
 * Carries out the expression language's binary operators and its sign on CalcValue operands. apply
 * first tries applyToNumbers when both sides are kept numbers. If that does not apply, "&" joins
 * texts, the comparisons go to compare, and the other operators work on both sides' arithmetic
 * readings. A division by zero or a non-finite result is thrown as a CalcFault. When either side
 * has no arithmetic reading, "+" joins, "-" removes the last match, "*" repeats, and "/" or "|"
 * remove every match. Text order comes from compareOrdinal, which switches to Windows-1251 bytes
 * once a character at or above 0x80 takes part.
 */
#include "formula/calcoperators.h"

#include "formula/ecalcexcept.h"

#include "foundation/cp1251.h"
#include "foundation/textnum.h"

#include <QDate>

#include <cmath>

namespace orva {

namespace {

// Every comparison result is a copy of one of these two values, which are built once on first use.
const CalcValue &truth(bool value)
{
    static const CalcValue yes = CalcValue::fromNumber(1);
    static const CalcValue no = CalcValue::fromNumber(0);
    return value ? yes : no;
}

CalcValue numeric(long double value)
{
    // Infinity or NaN from "+", "-", "*", "/" or "|" is reported as an overflow and never becomes
    // a value.
    if (!std::isfinite(value))
        throw CalcFault { ECalcExcept::kOverflow };
    return CalcValue::fromNumber(value);
}

// Dates for "<" and ">": both must read as dates; a text with "-" or an empty one never does.
bool compareAsDates(const QString &a, const QString &b, QDate *dateA, QDate *dateB)
{
    if (a.isEmpty() || b.isEmpty() || a.contains(QLatin1Char('-')))
        return false;
    *dateA = parseDate(a);
    // The right text is parsed only when the left one is a date, and the caller uses dateA and
    // dateB only when this returns true.
    if (!dateA->isValid())
        return false;
    *dateB = parseDate(b);
    return dateB->isValid();
}

CalcValue compare(CalcOp op, const CalcValue &a, const CalcValue &b)
{
    // The right reading is taken only when the left one exists, because both are needed for the
    // number path.
    const std::optional<long double> x = a.comparable();
    const std::optional<long double> y = x ? b.comparable() : std::nullopt;
    if (x && y) {
        // Both readings are scaled by 10000 before comparing, as applyToNumbers does, so the two
        // paths give the same answer; "<=" and "<" are written as negations to match
        // compareNumbers.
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
    // This point is reached when either side has no comparable reading. "=" and "<>" compare
    // characters exactly, "<=" and ">=" use ordinal order, and only "<" and ">" try dates first.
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
        // Example: "abc" < "abd" gives an order of -1, so the result is 1.
        const int order = CalcOperators::compareOrdinal(s, t);
        return truth(op == CalcOp::Lt ? order < 0 : order > 0);
    }
    default:
        break;
    }
    return truth(false);
}

// "a" repeated n + 1 times when n is a whole number from 0 up; otherwise "a".
CalcValue repeat(const CalcValue &a, long double n)
{
    // Negative, fractional or empty inputs return the left value as it is. For example, "ab" * 2
    // gives "ababab", which is n + 1 = 3 copies.
    if (n < 0 || n != std::trunc(n) || a.text().isEmpty())
        return a;
    // The length is checked in long double before repeating, so a huge n is refused without
    // allocating. For example, n = 1e9 with "ab" gives 2e9, which is over the limit.
    const long double length = (n + 1) * (long double)a.text().size();
    if (length > (long double)CalcOperators::kMaxTextLength)
        throw CalcFault { ECalcExcept::kTextTooLong };
    // Because of the length bound, n + 1 is at most the text limit here, so the conversion to
    // qsizetype cannot overflow.
    return CalcValue(a.text().repeated(qsizetype(n) + 1));
}

// Text "-" removes only the last match: "abcabc" - "bc" gives "abca". An empty or absent right
// text leaves the left one unchanged.
CalcValue removeLast(const CalcValue &a, const CalcValue &b)
{
    if (b.text().isEmpty())
        return a;
    const qsizetype at = a.text().lastIndexOf(b.text());
    if (at < 0)
        return a;
    QString text = a.text();
    text.remove(at, b.text().size());
    return CalcValue(std::move(text));
}

// Text "/" and "|" remove every match: "a,b,c" / "," gives "abc".
CalcValue removeAll(const CalcValue &a, const CalcValue &b)
{
    if (b.text().isEmpty() || !a.text().contains(b.text()))
        return a;
    QString text = a.text();
    text.remove(b.text());
    return CalcValue(std::move(text));
}

CalcValue joined(const CalcValue &a, const CalcValue &b)
{
    const QString &s = a.text();
    const QString &t = b.text();
    // The combined size is checked before concatenating, so an over-long result is never built.
    if (s.size() + t.size() > CalcOperators::kMaxTextLength)
        throw CalcFault { ECalcExcept::kTextTooLong };
    return CalcValue(s + t);
}

} // namespace

CalcValue CalcOperators::apply(CalcOp op, const CalcValue &a, const CalcValue &b)
{
    long double result = 0;
    if (a.isNumber() && b.isNumber() && takesNumbers(op)
        && applyToNumbers(op, a.number(), b.number(), result))
        return CalcValue::fromNumber(result);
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

    // Operands reach this point when they are not both kept numbers, or when applyToNumbers
    // refused them. A zero divisor or non-finite result is then thrown here.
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
        // When only the right side has a reading, it is used as the repeat count; otherwise the
        // left value comes back unchanged.
        return y ? repeat(a, *y) : a;
    case CalcOp::Slash:
    case CalcOp::Bar:
        return removeAll(a, b);
    default:
        break;
    }
    // Any other operator returns the left operand.
    return a;
}

CalcValue CalcOperators::negate(const CalcValue &value)
{
    // A value with no arithmetic reading comes back unchanged.
    if (!value.isArithmetic())
        return value;
    if (value.isNumber()) {
        // The written text of a computed number is symmetric in its sign; only zero, written
        // "0", becomes the text "-0".
        const long double number = *value.arithmetic();
        if (number == 0)
            return CalcValue(QStringLiteral("-0"));
        return CalcValue::fromNumber(-number);
    }
    // A number kept as text has its sign changed by editing the text, so its written form
    // survives.
    const QString &text = value.text();
    // The sign changes in the text, so "5.50" stays "-5.50"; "+5" becomes "-5".
    if (text.startsWith(QLatin1Char('-')))
        return CalcValue(text.mid(1));
    if (text.startsWith(QLatin1Char('+')))
        return CalcValue(QLatin1Char('-') + text.mid(1));
    return CalcValue(QLatin1Char('-') + text);
}

int CalcOperators::compareOrdinal(const QString &a, const QString &b)
{
    // Below 0x80 the characters are their own bytes; beyond that the code page decides.
    const qsizetype n = std::min(a.size(), b.size());
    // Characters are compared one by one while both are below 0x80, and the first difference
    // decides. Once a pair includes a higher character, the whole texts are compared as bytes from
    // that point on.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x >= 0x80 || y >= 0x80) {
            const QByteArray bytesA = toCp1251(a);
            const QByteArray bytesB = toCp1251(b);
            const int order = bytesA.compare(bytesB);
            if (order != 0)
                return order;
            // Equal bytes can come from different characters, so the characters then break the
            // tie.
            return a.compare(b);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter comes first: "a" before "ab" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace orva

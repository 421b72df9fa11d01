#pragma once
// A value of the expression language: a text, or a number an operator computed, whose text (the
// general format, 18 significant digits) is written only when something asks for it. A number
// result is kept exactly as its text reads back, so a run gives the same results as if every
// result were written and read again.

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace orva {

class CalcValue
{
public:
    CalcValue() = default; // the empty text
    explicit CalcValue(QString text)
        : m_text(std::move(text))
    {
    }

    // A numeric result (finite), as the general format writes it. (Numbers are taken by
    // reference: a long double passed by value is copied through memory in halves, which
    // stalls the x87 store before it.)
    static CalcValue fromNumber(const long double &value);
    // Whether fromNumber keeps `value` as a number: a whole number below 10^18, or a short
    // decimal (at most 18 decimals and 18 digits) whose text reads back as exactly the value.
    static bool keeps(const long double &value)
    {
        return isWholeBelow1e18(value) || keepsFraction(value);
    }
    // keeps(value), worked out in registers for the evaluator's inner loop (a long double
    // passed through memory stalls): the same tests, in the same arithmetic.
    __attribute__((always_inline)) static bool keepsInline(long double value)
    {
        constexpr long double shift = 9223372036854775808.0L; // 2^63: see roundToWhole
        const long double magnitude = std::fabs(value);
        // Whole numbers, halves, quarters and eighths (n / 2^j, n odd, j <= 3, written with j
        // places, which any value below 10^15 has room for: see below) first, in one test.
        const long double eightfold = magnitude * 8;
        if (magnitude < 1e15L && (eightfold + shift) - shift == eightfold)
            return true;
        if (!(magnitude < 1e18L))
            return false;
        if ((magnitude + shift) - shift == magnitude)
            return true;
        if (!(magnitude < 1e17L && magnitude >= 1e-5L))
            return false;
        static constexpr long double kTens[19] = { 1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L,
            1e7L, 1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L };
        static constexpr long double kTwos[19] = { 0x1p0L, 0x1p1L, 0x1p2L, 0x1p3L, 0x1p4L,
            0x1p5L, 0x1p6L, 0x1p7L, 0x1p8L, 0x1p9L, 0x1p10L, 0x1p11L, 0x1p12L, 0x1p13L, 0x1p14L,
            0x1p15L, 0x1p16L, 0x1p17L, 0x1p18L };
        // magnitude < 10^d for the least such d >= 0: a text of k places then has at most 18
        // digits for k up to 18 - d (18 when d is 0).
        int d = magnitude >= 1e8L ? (magnitude >= 1e12L ? 13 : 9) : (magnitude >= 1e4L ? 5 : 0);
        while (magnitude >= kTens[d])
            ++d;
        int k = d > 0 ? 18 - d : 18;
        // A binary fraction n / 2^j (n odd) is written with exactly j places, so it is kept
        // when j <= k: when magnitude * 2^k is whole (exact, below 2^63 as magnitude < 10^17).
        const long double binary = magnitude * kTwos[k];
        if ((binary + shift) - shift == binary)
            return true;
        // Any other short decimal: m / 10^k reads back as the value (see shortDecimalPlaces).
        long double m = roundToWhole(value * kTens[k]);
        while (std::fabs(m) >= 1e18L) {
            if (--k == 0)
                return false;
            m = roundToWhole(value * kTens[k]);
        }
        return m / kTens[k] == value;
    }
    // rint in the default rounding mode (halves to the even neighbour) for |x| below 2^63.
    // With the 64-bit mantissa of x87 long double the spacing at 2^63 is 1, so adding 2^63
    // rounds to a whole number and taking it away again is exact: no call of rintl.
    static long double roundToWhole(const long double &x)
    {
        if constexpr (std::numeric_limits<long double>::digits == 64) {
            constexpr long double shift = 9223372036854775808.0L; // 2^63
            return x >= 0 ? (x + shift) - shift : (x - shift) + shift;
        } else {
            return std::rint(x);
        }
    }
    // fromNumber of a value it keeps.
    static CalcValue kept(long double value)
    {
        CalcValue number;
        number.m_number = true;
        // Zero is kept positive: "-0" is not what the general format writes.
        number.m_arithmetic = value == 0 ? 0.0L : value;
        number.m_arithmeticState = Yes;
        number.m_comparableState = Yes;
        return number;
    }
    // Becomes kept(value), in place; its text, when asked for, is written into `buffer`'s
    // memory where it has room (a text of a number that clearSparing handed over).
    void setKept(long double value, QString &&buffer = {})
    {
        m_text = std::move(buffer);
        m_number = true;
        m_written = false;
        m_arithmetic = value == 0 ? 0.0L : value;
        m_arithmeticState = Yes;
        m_comparableState = Yes;
    }
    // Becomes the empty text; the memory of a number's written text goes to `spare`.
    void clearSparing(QString &spare)
    {
        if (m_number && m_written)
            spare = std::move(m_text);
        else if (!m_text.isNull())
            m_text = QString();
        m_arithmetic = 0;
        m_number = false;
        m_written = false;
        m_arithmeticState = Unknown;
        m_comparableState = Unknown;
    }
    // A text that is read again and again (a literal of a script, a bound value): its number
    // reading worked out now, and a number written exactly as a result would be kept as one.
    // A literal's number drops its text (copying a value with a text costs a reference count);
    // a bound value keeps it, as the host's texts are often joined as they are.
    static CalcValue literal(QString text);
    static CalcValue bound(QString text);

    // The text; a computed number is written now, once.
    const QString &text() const;
    // The text, moved out of a value that is no longer needed.
    QString takeText() &&;
    // True when the value is a text of its own, not a number kept with both readings exact.
    bool hasText() const { return !m_number; }
    // A kept number: both readings are number(), and its text is what fromNumber writes.
    bool isNumber() const { return m_number; }
    long double number() const { return m_arithmetic; }
    // False for a kept number whose text has not been written yet.
    bool hasWrittenText() const { return !m_number || m_written; }

    // The arithmetic reading: the whole text is a floating-point number (optional sign,
    // digits with an optional "." fraction, optional exponent; nothing else, no blanks).
    bool isArithmetic() const { return arithmetic().has_value(); }
    std::optional<long double> arithmetic() const;

    // The comparison reading: IsNumber ("-", digits, one "." or ","), and the value converts.
    std::optional<long double> comparable() const;

    // False for "0" and the empty text, true otherwise.
    bool isTrue() const { return m_number ? m_arithmetic != 0 : isTrueText(); }

private:
    enum State : std::uint8_t { Unknown, No, Yes };

    bool isTrueText() const;
    static CalcValue read(QString text, bool keepText);
    static bool isWholeBelow1e18(const long double &value)
    {
        return std::fabs(value) < 1e18L && roundToWhole(value) == value;
    }
    static bool keepsFraction(const long double &value);

    // Of a kept number: unspecified until written (perhaps memory to write it into).
    mutable QString m_text;
    // The number of either reading: a text that has both is plain ("-", digits, "."), and then
    // both give the same correctly rounded value.
    mutable long double m_arithmetic = 0;
    bool m_number = false;
    mutable bool m_written = false; // a kept number's text is in m_text
    mutable State m_arithmeticState = Unknown;
    mutable State m_comparableState = Unknown;
};

// The arithmetic reading of a text (CalcValue::arithmetic without the cache).
std::optional<long double> parseCalcNumber(QStringView text);

} // namespace orva

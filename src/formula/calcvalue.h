#pragma once
// A value of the expression language: a text, or a number an operator computed, whose text (the
// general format, 18 significant digits) is written only when something asks for it. A number
// result is kept exactly as its text reads back, so a run gives the same results as if every
// result were written and read again.

#include <QString>

#include <cstdint>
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

    // A numeric result (finite), as the general format writes it.
    static CalcValue fromNumber(long double value);
    // A text that is read again and again (a literal of a script, a bound value): its number
    // readings worked out now, and a number written exactly as a result would be kept as one.
    static CalcValue literal(const QString &text);

    // The text; a computed number is written now, once.
    const QString &text() const;
    // True when the value is a text of its own, not (yet) a written number.
    bool hasText() const { return m_hasText; }

    // The arithmetic reading: the whole text is a floating-point number (optional sign,
    // digits with an optional "." fraction, optional exponent; nothing else, no blanks).
    bool isArithmetic() const { return arithmetic().has_value(); }
    std::optional<long double> arithmetic() const;

    // The comparison reading: IsNumber ("-", digits, one "." or ","), and the value converts.
    std::optional<long double> comparable() const;

    // False for "0" and the empty text, true otherwise.
    bool isTrue() const;

private:
    enum State : std::uint8_t { Unknown, No, Yes };

    mutable QString m_text;
    mutable bool m_hasText = true;
    mutable State m_arithmeticState = Unknown;
    mutable State m_comparableState = Unknown;
    // A computed number: the value both readings give (its text is plain: digits, "-", ".").
    mutable long double m_arithmetic = 0;
    mutable long double m_comparable = 0;
};

// The arithmetic reading of a text (CalcValue::arithmetic without the cache).
std::optional<long double> parseCalcNumber(QStringView text);

} // namespace orva

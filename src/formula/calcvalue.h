#pragma once
// A value of the expression language: always a text, with the two number readings that the
// operators ask of it worked out once, when first needed.

#include <QString>

#include <cstdint>
#include <optional>

namespace orva {

class CalcValue
{
public:
    CalcValue() = default;
    explicit CalcValue(QString text)
        : m_text(std::move(text))
    {
    }

    // A numeric result, written in the general format (18 significant digits).
    static CalcValue fromNumber(long double value);

    const QString &text() const { return m_text; }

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

    QString m_text;
    mutable State m_arithmeticState = Unknown;
    mutable State m_comparableState = Unknown;
    mutable long double m_arithmetic = 0;
    mutable long double m_comparable = 0;
};

// The arithmetic reading of a text (CalcValue::arithmetic without the cache).
std::optional<long double> parseCalcNumber(QStringView text);

} // namespace orva

#pragma once
// Exact decimal arithmetic on number texts for element values: canonical forms, rounding at a
// number of decimals, comparison and sums that keep every digit (long amounts and account
// numbers lose digits in binary floating point).

#include <QString>

#include <optional>

namespace orva::decimal {

// A number text split into its parts: "-0012.500" is negative, "12", "500".
struct Parts
{
    bool negative = false;
    QString integer; // digits, never empty
    QString fraction; // digits, may be empty
};

// Parts of a text that passes IsNumber ("," read as the decimal point when there is no ".").
std::optional<Parts> split(const QString &text);

// The canonical text: no leading zeros, no trailing fractional zeros, no bare ".", no "-0".
QString canonical(const Parts &parts);
// canonical(split(text)); nothing for a text that is not a number.
std::optional<QString> canonical(const QString &text);
// True for a text canonical() gives back unchanged (never the empty text).
bool isCanonical(const QString &text);

// A number text, or one in exponent notation ("1E18", "-2.5e-3"), in canonical fixed
// notation, every digit kept; nothing for a text that is neither or whose exponent is beyond
// any field (|exponent| > 400).
std::optional<QString> fixedNotation(const QString &text);

// Rounded to `decimals` places, halves to the even digit, in canonical form.
std::optional<QString> rounded(const QString &text, int decimals);

// Compares two texts of digits (a leading "-" allowed) by value: <0, 0, >0.
int compareIntegers(const QString &a, const QString &b);

// A running exact sum of number texts. Texts that are not numbers are skipped.
class Sum
{
public:
    void add(const QString &text);
    // The sum in canonical form ("0" when nothing was added).
    QString text() const;
    int count() const { return m_count; }

private:
    void rescale(int scale);
    // The common case of a plain number text; false when the general reading must decide.
    bool addPlain(const QString &text);

    __int128 m_value = 0;
    int m_scale = 0;
    bool m_overflow = false;
    long double m_fallback = 0;
    int m_count = 0;
};

// An exact sum that values can be taken out of again: the running total of a column, adjusted
// by the old and the new value of each store. It gives the same text as a Sum of the values it
// holds as long as it stays exact(); a value too large or too finely divided to be summed safely
// makes it inexact for good, and the caller sums afresh instead.
class RunningSum
{
public:
    void add(const QString &text) { change(text, false); }
    void remove(const QString &text) { change(text, true); }
    bool exact() const { return !m_inexact; }
    // The sum in canonical form ("0" when it holds nothing); meaningful only while exact.
    QString text() const;

private:
    void change(const QString &text, bool negate);

    __int128 m_value = 0;
    // Every value ever given, without its sign: bounds what the sum can grow to.
    __int128 m_magnitude = 0;
    int m_scale = 0;
    bool m_inexact = false;
};

} // namespace orva::decimal

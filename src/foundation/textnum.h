#pragma once
// Numbers and dates as text, the same way everywhere: the number test, the forgiving number
// parser, the general and fixed formats, "dd.mm.yyyy" dates, date-time format strings in the
// letters the data files use ("yyyymmddhhnnss"), and the clock every "today" comes from.
//
// Nothing here depends on the process locale: "." is always the decimal separator, there is no
// thousands separator, and dates are "dd.mm.yyyy". Nothing ever changes process-wide formats, so
// there is no ApplyProcessFormats: the start-up step that would set them, and the calls before
// edits, printing and file operations that would re-apply them, are unnecessary.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orva {

// A digit 0-9 of ASCII. Stored numbers, dates, codes and sheet numbers hold no other script's
// digits, which QChar::isDigit would also accept.
constexpr bool isAsciiDigit(int c)
{
    return c >= '0' && c <= '9';
}
inline bool isAsciiDigit(QChar c)
{
    return isAsciiDigit(int(c.unicode()));
}
// A non-empty text of ASCII digits only.
bool isAsciiDigits(const QString &text);

// Where "now" and "today" come from. The process-wide instance is the system clock unless a
// test installs another one (ScopedClock).
class Clock
{
public:
    virtual ~Clock() = default;
    // Local date and time.
    virtual QDateTime now() const;
    QDate today() const { return now().date(); }

    static const Clock &current();
    // Installs `clock` for the whole process; nullptr restores the system clock. The caller
    // keeps ownership and must keep it alive while it is installed.
    static void setCurrent(const Clock *clock);
};

// A clock that shows the time it is set to.
class FixedClock : public Clock
{
public:
    explicit FixedClock(QDateTime now)
        : m_now(std::move(now))
    {
    }
    QDateTime now() const override { return m_now; }
    void set(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now;
};

// Installs a clock for its own lifetime and then restores the one before.
class ScopedClock
{
public:
    explicit ScopedClock(const Clock &clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    const Clock *m_previous;
};

// The number test: after trimming, an optional leading "-", then digits (at least one) and at
// most one decimal separator. The separator is "." when the text contains a ".", else ",".
// "1,5", "-.5", "1." and " 7 " are numbers; "", "-", ".", "1.2.3", "1.2,3", "+1", "1e5" are not.
bool IsNumber(const QString &text);

// The value of a text that passes IsNumber ("," read as the decimal point when the text has no
// "."), computed directly in long double; nothing when it is not a number or out of range.
std::optional<long double> parseNumber(const QString &text);

// parseNumber, or 0 for a text that is not a number.
long double TextToFloatSafe(const QString &text);

// The general format: the shortest text with at most `precision` significant digits ("0.3",
// "12", "-1.25"), scientific ("1.5E20", "1E-7") only when the value has more integer digits
// than `precision` or is below 0.00001. The value is first rounded to `precision` decimal
// digits, so the binary noise beyond them (0.1 + 0.2) never shows.
QString formatGeneral(long double value, int precision = 18);

// Fixed notation with `decimals` digits after ".", from the value rounded to 18 significant
// decimal digits and then half away from zero at the last decimal (2.675 gives "2.68"). With
// `dropTrailingZeros`, zeros at the end of the fraction and then a bare "." are removed.
// Values with more than 18 integer digits fall back to the general format.
QString formatFixed(long double value, int decimals, bool dropTrailingZeros = false);

// "dd.mm.yyyy"; an invalid date gives an empty text.
QString formatDate(const QDate &date);

// Reads "d.m.yyyy", "d.m.yy" (two-digit years by expandTwoDigitYear against the clock's year)
// and "d.m" (the clock's current year). Anything else, or a day that does not exist, gives an
// invalid date.
QDate parseDate(const QString &text);

// The century of a two-digit year: the result lies in the 100 years that start 50 years
// before `currentYear` (in 2025: 75 is 1975, 74 is 2074, 25 is 2025).
int expandTwoDigitYear(int twoDigitYear, int currentYear);

// Translates a date-time format string in the letters of the data files and settings
// (d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after h), yy yyyy, h hh, n nn,
// s ss, z zzz, t tt, c, am/pm, a/p, ampm, "/" date separator, ":" time separator, quoted
// literals) into a QDateTime format string ("yyyymmddhhnnss" -> "yyyyMMddhhmmss"). Each
// distinct string is translated once and cached.
QString qtDateTimeFormat(const QString &delphiFormat);

// `value` in a format string of those letters; month and day names in Russian.
QString formatDateTime(const QString &delphiFormat, const QDateTime &value);

} // namespace orva

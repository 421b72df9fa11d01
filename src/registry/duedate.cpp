/*
 * Works out due dates from expressions "day.month.year", optionally followed by "+" and an
 * increment in the same order. computeDueDate runs one Evaluation, which splits parts with
 * NextToken, replaces "@" references through the context's resolver and letter tokens through
 * TokenValue, and settles one date (plain, incremented, or spread into monthly instalments). A
 * part after the first dot may then override it, and today's date stands in when nothing valid
 * results. Problems are collected as texts in the result instead of stopping the evaluation.
 */
#include "registry/duedate.h"

#include "foundation/textnum.h"
#include "registry/nalcalendar.h"
#include "registry/reestrrules.h"

#include <array>

namespace orva {

namespace duedate {

namespace {

std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString number(int value)
{
    return QString::number(value);
}

// Offsets beyond this many days or years are typing errors, not dates.
constexpr int kMaxOffset = 100000;

// The days since 30.12.1899, the day numbering some rules read as a date.
constexpr qint64 kEpochJulianDay = 2415019; // 30.12.1899

} // namespace

// Cuts the first part off `text` and returns it: up to the first dot, or a bracketed part. "(3).5"
// gives "3" and leaves "5"; "W(@p.t).5" gives "W(@p.t)" and leaves "5", so dots inside brackets do
// not split. With nothing left it returns "error", a token no rule reads.
QString NextToken(QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("error");
    QString token;
    const bool opens = text.startsWith(QLatin1Char('('));
    if (opens || (text.size() > 1 && text.at(1) == QLatin1Char('('))) {
        const qsizetype close = text.indexOf(QLatin1Char(')'));
        if (close < 0) {
            // Nothing closes the bracket: the rest is the part.
            token = opens ? text.mid(1) : text;
            text.clear();
            return token;
        }
        token = opens ? text.mid(1, close - 1) : text.left(close + 1);
        // close + 2 also drops the dot expected after the bracket.
        text.remove(0, close + 2);
        return token;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        token = text;
        text.clear();
        return token;
    }
    token = text.left(dot);
    text.remove(0, dot + 1);
    return token;
}

namespace {

// One token of a position: how it starts, and what it is worth.
struct TokenRule
{
    // 1 is the day, 2 the month, 3 the year, the positions TokenValue's callers pass.
    int position; // 0: any
    const char *prefix;
    bool takesNumber; // the prefix is followed by n
    // Gets the number read after the prefix (0 when none is taken), the base date, and the year
    // and month a day token falls in.
    QString (*value)(int n, const QDate &base, int year, int month, const NalCalendar *calendar);
};

QString today(int part)
{
    // Part 1 gives the day, 2 the month, any other the year of the current date.
    const QDate date = Clock::current().today();
    return number(part == 1 ? date.day() : part == 2 ? date.month() : date.year());
}

QString lastDay(int, const QDate &, int year, int month, const NalCalendar *)
{
    // An invalid year or month gives "0"; February 2024 gives "29".
    const QDate first(year, month, 1);
    return first.isValid() ? number(first.daysInMonth()) : QStringLiteral("0");
}

QString workingDays(int n, const QDate &base, int, int, const NalCalendar *calendar)
{
    // The count is capped before the calendar adds its shift from `base`; with no calendar, "W5"
    // is just 5.
    n = qMin(n, NalCalendar::kMaxWorkingDays);
    return number(n + (calendar ? calendar->WorkingDaysShift(n, base) : 0));
}

QString quarterMonth(int k, int offsetOfFirst)
{
    // K k gives k - 2 and KR k gives k - 3: "K1" is -1, "K3" 1, "KR1" -2, "KR3" 0; any other k
    // gives 0.
    if (k < 1 || k > 3)
        return QStringLiteral("0");
    return number(k - 1 + offsetOfFirst);
}

// Checked in order: "KR" before "K", and "LAST" before any other day token.
const TokenRule kTokenRules[] = {
    { 1, "D", false, [](int, const QDate &, int, int, const NalCalendar *) { return today(1); } },
    { 1, "LAST", false, lastDay },
    { 1, "W", true, workingDays },
    { 1, "A", true,
        [](int n, const QDate &base, int, int, const NalCalendar *) {
            // The offset that moves `base` to day n when added: base on the 10th and "A25" give
            // 15.
            return base.isValid() ? QString::number(qint64(n) - base.day()) : QStringLiteral("0");
        } },
    { 2, "M", false, [](int, const QDate &, int, int, const NalCalendar *) { return today(2); } },
    { 2, "KR", true,
        [](int k, const QDate &, int, int, const NalCalendar *) { return quarterMonth(k, -2); } },
    { 2, "K", true,
        [](int k, const QDate &, int, int, const NalCalendar *) { return quarterMonth(k, -1); } },
    { 2, "A", true,
        [](int n, const QDate &base, int, int, const NalCalendar *) {
            // The same for the month: base in March and "A5" give 2.
            return base.isValid() ? QString::number(qint64(n) - base.month()) : QStringLiteral("0");
        } },
    { 3, "Y", false, [](int, const QDate &, int, int, const NalCalendar *) { return today(3); } },
};

} // namespace

QString TokenValue(const QString &token, int position, const QDate &base, int year, int month,
    const NalCalendar *calendar)
{
    // Upper-cased, so "last" and "kr1" match too; the first rule with this position and prefix
    // decides.
    const QString text = token.trimmed().toUpper();
    for (const TokenRule &rule : kTokenRules) {
        if (rule.position != position || !text.startsWith(QLatin1String(rule.prefix)))
            continue;
        const QString rest = text.mid(qstrlen(rule.prefix));
        if (!rule.takesNumber) {
            // A token such as "DX" is not "D": the search goes on to later rules.
            if (!rest.isEmpty())
                continue;
            return rule.value(0, base, year, month, calendar);
        }
        // "KR" + k and "K" + k read one digit; "W" and "A" a whole number.
        const auto n
            = wholeNumber(qstrlen(rule.prefix) == 2 || rule.prefix[0] == 'K' ? rest.left(1) : rest);
        // Once a numbered prefix matches, an unreadable number ends the search with "0" instead of
        // trying later rules.
        if (!n)
            return QStringLiteral("0");
        return rule.value(*n, base, year, month, calendar);
    }
    // Unknown tokens, NextToken's "error" among them, give "0".
    return QStringLiteral("0");
}

// Text not starting with "#" gets the current year's number appended. Otherwise the number from
// the third character up to the first dot is added to the date after that dot, less one day: 10
// and 1 April give 10 April. No dot, an unreadable part or an offset beyond kMaxOffset give an
// empty result.
QString DateFromOffset(const QString &text)
{
    if (!text.startsWith(QLatin1Char('#')))
        return text + number(Clock::current().today().year());
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const auto n = wholeNumber(text.mid(2, dot - 2));
    const QDate date = parseDate(text.mid(dot + 1).trimmed());
    if (!n || !date.isValid() || *n < -kMaxOffset || *n > kMaxOffset)
        return {};
    return formatDate(date.addDays(*n - 1));
}

// Invalid dates, or a last date at most one day after the first (or before it), count 1. 400 days
// read as a date fall on 3 February 1901, giving 14 before the bound to the instalment maximum.
int monthCount(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return 1;
    // The month of the difference read as a day number, counted on from January 1900 instead
    // of wrapping after December: differences of 2 to 32 days give 1, 33 to 60 give 2, ...
    const qint64 days = first.daysTo(last);
    if (days < 2)
        return 1;
    const QDate asDate = QDate::fromJulianDay(kEpochJulianDay + days);
    const qint64 months = qint64(asDate.year() - 1900) * 12 + asDate.month();
    return int(qBound(qint64(1), months, qint64(DueDate::kMaxInstalments)));
}

} // namespace duedate

namespace {

using duedate::NextToken;
using duedate::TokenValue;

bool isWhole(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// Unreadable text counts as 0.
int whole(const QString &text)
{
    return text.trimmed().toInt();
}

QDate dateOf(const QString &day, const QString &month, const QString &year)
{
    if (!isWhole(day) || !isWhole(month) || !isWhole(year))
        return {};
    return QDate(whole(year), whole(month), whole(day));
}

// A day of a month, the month's last day when it has fewer days.
QDate clampedDate(int year, int month, int day)
{
    // clampedDate(2023, 2, 31) gives 28 February 2023; a day below 1 or a bad month give an
    // invalid date.
    const QDate first(year, month, 1);
    if (!first.isValid() || day < 1)
        return {};
    return QDate(year, month, qMin(day, first.daysInMonth()));
}

// The three parts of a text that is a whole date "dd.mm.yyyy".
std::optional<std::array<QString, 3>> wholeDateParts(const QString &token)
{
    // Only a text with exactly two dots, all of it consumed by three NextToken calls, counts as a
    // whole date.
    if (token.count(QLatin1Char('.')) != 2)
        return std::nullopt;
    QString rest = token;
    std::array<QString, 3> parts;
    for (QString &part : parts)
        part = NextToken(rest);
    if (!rest.isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    return parts;
}

// Carries out one evaluation. It holds references to the expression, context, calendar and result,
// so it must not outlive them, and keeps refined instalment dates in m_instalments until run
// copies them into the result.
class Evaluation
{
public:
    Evaluation(const QString &expression, const DueDateContext &context,
        const NalCalendar &calendar, DueDate &result)
        : m_expression(expression)
        , m_context(context)
        , m_calendar(calendar)
        , m_result(result)
    {
    }

    void run()
    {
        // Expressions starting with "#" take their date only from the part after the dot.
        if (!m_expression.startsWith(QLatin1Char('#')))
            fromParts();
        // Today stands in for any date not settled so far; afterDot may still replace it and clear
        // the flag.
        if (!m_result.date.isValid()) {
            m_result.date = Clock::current().today();
            m_result.fellBackToToday = true;
        }
        // Padding makes at(k) valid for every k, whatever length spreadBack or betweenDates left.
        m_instalments.resize(DueDate::kMaxInstalments);
        if (afterDot()) // a date named after the first "." replaces the computed one
            m_instalments.fill(QDate());
        m_result.instalments.clear();
        for (int k = 0; k < DueDate::kMaxInstalments; ++k) {
            // The first instalment is always the settled date; later ones are the refined dates,
            // or the settled date where none was found.
            const QDate refined = k == 0 ? QDate() : m_instalments.at(k);
            m_result.instalments.append(refined.isValid() ? refined : m_result.date);
        }
    }

private:
    QString resolved(const QString &token, const QString &fallback) const
    {
        // Tokens not starting with "@" come back untouched and untrimmed; no resolver, no value or
        // an empty value give `fallback`.
        if (!token.startsWith(QLatin1Char('@')))
            return token;
        const std::optional<QString> value
            = m_context.resolve ? m_context.resolve(token) : std::nullopt;
        if (!value || value->isEmpty())
            return fallback;
        return *value;
    }

    void problem(const QString &text) { m_result.problems.append(text); }

    // The parts of the expression before "+" (a date) and after it (an increment).
    void fromParts()
    {
        QString base = m_expression;
        QString increment;
        // Only the first "+" splits; the increment is everything after it.
        const qsizetype plus = m_expression.indexOf(QLatin1Char('+'));
        if (plus >= 0) {
            base = m_expression.left(plus);
            increment = m_expression.mid(plus + 1).trimmed();
        }
        // An increment wins over instalments, and instalments over a plain date.
        const DateParts parts = datePartsOf(base.trimmed());
        if (!increment.isEmpty())
            settleIncremented(parts, increment);
        else if (m_context.instalments)
            settleInstalments(parts, *m_context.instalments);
        else
            settle(parts);
    }

    struct DateParts
    {
        QString day;
        QString month;
        QString year;
    };

    // Day, month and year of the date part, tokens worked out; a quarter sets the month.
    DateParts datePartsOf(QString base)
    {
        // Quarter q sets the month to its last one, q * 3: quarter 2 gives June.
        int quarterMonth = 0;
        if (ReestrRules::quarterSetsMonth(m_context.formCode) && !m_context.notchangeM
            && m_context.quarter >= 1 && m_context.quarter <= 4)
            quarterMonth = m_context.quarter * 3;

        DateParts parts;
        // Unresolved references count as 1 in each part.
        parts.day = resolved(NextToken(base), QStringLiteral("1"));
        parts.month = resolved(NextToken(base), QStringLiteral("1"));
        parts.year = resolved(NextToken(base), QStringLiteral("1"));
        const DateParts written = parts; // the tokens as written, before the quarter's month
        if (quarterMonth > 0)
            parts.month = number(quarterMonth);
        // A part that is itself a whole date, as a reference may yield, replaces all three parts,
        // the quarter's month included.
        for (const QString &token : { parts.day, parts.month, parts.year }) {
            if (const auto date = wholeDateParts(token)) {
                parts = { date->at(0), date->at(1), date->at(2) };
                break;
            }
        }
        // Year first, then month, so day tokens such as LAST and W see the year and month they
        // fall in; day tokens get no base date here, so "A" gives 0.
        if (!IsNumber(parts.year))
            parts.year = TokenValue(parts.year, 3);
        if (!IsNumber(parts.month))
            parts.month = TokenValue(parts.month, 2);
        if (!IsNumber(parts.day))
            parts.day
                = TokenValue(parts.day, 1, {}, whole(parts.year), whole(parts.month), &m_calendar);
        if (!IsNumber(parts.month))
            parts.month = QStringLiteral("1");
        // The "kr" token itself was overwritten by the quarter's month above; it only shifts the
        // date.
        if (quarterMonth > 0 && written.month.contains(QLatin1String("kr"), Qt::CaseInsensitive))
            shiftByQuarter(parts, written);
        return parts;
    }

    // A "kr" month token moves the quarter's date by that many months.
    void shiftByQuarter(DateParts &parts, const DateParts &written)
    {
        // Example: quarter 1 gives March 2024; day 31 and "KR2" shift by -1 month to 29 February,
        // and the number 31 becomes 29, while "LAST" would be worked out again for February.
        const QDate first(whole(parts.year), whole(parts.month), 1);
        const QDate moved = clampedDate(whole(parts.year), whole(parts.month), whole(parts.day))
                                .addMonths(whole(TokenValue(written.month, 2)));
        // A day below 1, such as "0" from an unknown token, leaves `moved` invalid.
        if (!first.isValid() || !moved.isValid()) {
            problem(QStringLiteral("нет даты %1.%2.%3 для сдвига квартала")
                        .arg(parts.day, parts.month, parts.year));
            return;
        }
        parts.month = number(moved.month());
        parts.year = number(moved.year());
        // A number stays the day it is (within the new month); only a token such as LAST is
        // worked out again for the new month.
        parts.day = IsNumber(written.day)
            ? number(moved.day())
            : TokenValue(written.day, 1, {}, moved.year(), moved.month(), &m_calendar);
    }

    // The month before endMonth, kept within 1 to 12: endMonth 1 gives 1, 13 gives 12.
    int lastInstalmentMonth() const { return qBound(1, m_context.endMonth - 1, 12); }

    void settleIncremented(const DateParts &parts, const QString &increment)
    {
        QDate date = dateOf(parts.day, parts.month, parts.year);
        // The problem is recorded, but the increment still applies, to today.
        if (!date.isValid()) {
            problem(QStringLiteral("дата %1.%2.%3 недействительна, взята сегодняшняя")
                        .arg(parts.day, parts.month, parts.year));
            date = Clock::current().today();
            m_result.fellBackToToday = true;
        }
        date = incremented(date, increment);
        // An offset out of range leaves result.date unset, and run falls back to today.
        if (!date.isValid())
            return;
        // With instalments the incremented date keeps its year and day but moves, clamped, to
        // lastInstalmentMonth, and the others are counted back from it.
        if (const std::optional<int> count = m_context.instalments) {
            date = clampedDate(date.year(), lastInstalmentMonth(), date.day());
            spreadBack(date, *count);
        }
        m_result.date = date;
    }

    void settleInstalments(const DateParts &parts, int count)
    {
        // Forms whose rules spread between dates use only the expression's day and year.
        if (ReestrRules::spreadsInstalmentsBetweenDates(m_context.formCode, m_context.version)) {
            betweenDates(parts.day, parts.year);
            return;
        }
        // The expression's month is not used: the date is its day, clamped, in lastInstalmentMonth
        // of its year.
        const QDate date = isWhole(parts.day) && isWhole(parts.year)
            ? clampedDate(whole(parts.year), lastInstalmentMonth(), whole(parts.day))
            : QDate();
        if (!date.isValid()) {
            problem(QStringLiteral("дата %1.%2.%3 недействительна")
                        .arg(parts.day, parts.month, parts.year));
            return;
        }
        spreadBack(date, count);
        m_result.date = date;
    }

    void settle(const DateParts &parts)
    {
        // An invalid date is recorded; run then puts today in its place.
        m_result.date = dateOf(parts.day, parts.month, parts.year);
        if (!m_result.date.isValid()) {
            problem(QStringLiteral("дата %1.%2.%3 недействительна")
                        .arg(parts.day, parts.month, parts.year));
        }
    }

    // Instalment k (from 2) falls k - 1 months before the first.
    void spreadBack(const QDate &first, int count)
    {
        // Instalment k sits at index k - 1, the index run reads. From 31 December, count 3 gives
        // 30 November and 31 October, addMonths clamping the day; a count of 1 or less adds none.
        m_instalments.resize(DueDate::kMaxInstalments);
        for (int k = 2; k <= qMin(count, DueDate::kMaxInstalments); ++k)
            m_instalments[k - 1] = first.addMonths(-(k - 1));
    }

    // The part after "+": years, months and days added to `date`.
    QDate incremented(QDate date, QString increment)
    {
        std::array<QString, 3> parts; // day, month, year
        for (QString &part : parts) {
            // A missing part comes back as "error", which no rule reads, so it adds 0: "1" alone
            // adds one day.
            QString token = NextToken(increment);
            if (token.startsWith(QLatin1Char('@'))) {
                token = resolved(token, QStringLiteral("0"));
            } else if (token.size() > 2 && token.at(2) == QLatin1Char('@')) {
                // "W(@page.tag)": the letter and the value of the element
                QString reference = token.mid(2);
                if (reference.endsWith(QLatin1Char(')')))
                    reference.chop(1);
                token = token.left(1) + resolved(reference, QStringLiteral("0"));
            } else {
                token = token.trimmed();
                if (token.isEmpty())
                    token = QStringLiteral("0");
            }
            part = token;
        }
        // The copy lets `parts` be replaced inside the loop; a whole date as any part replaces all
        // three.
        for (const QString &token : std::array<QString, 3>(parts)) {
            if (const auto whole = wholeDateParts(token)) {
                parts = *whole;
                break;
            }
        }
        // whole() makes unreadable text 0; a value beyond kMaxOffset is recorded and ends the
        // increment with an invalid date.
        const auto offset = [this](const QString &text) -> std::optional<int> {
            const int n = whole(text);
            if (n < -duedate::kMaxOffset || n > duedate::kMaxOffset) {
                problem(QStringLiteral("слишком большое смещение \"%1\"").arg(text));
                return std::nullopt;
            }
            return n;
        };
        // Years, then months, then days, each worked out against the date moved so far: from 15
        // January 2024, "A20.1.0" adds one month to 15 February, then A20 gives 20 - 15 = 5 days,
        // reaching 20 February.
        QString years = parts[2];
        if (!IsNumber(years))
            years = TokenValue(years, 3, date);
        const auto addedYears = offset(years);
        if (!addedYears)
            return {};
        date = date.addYears(*addedYears);
        QString months = parts[1];
        if (!IsNumber(months))
            months = TokenValue(months, 2, date);
        const auto addedMonths = offset(months);
        if (!addedMonths)
            return {};
        date = date.addMonths(*addedMonths);
        QString days = parts[0];
        if (!IsNumber(days))
            days = TokenValue(days, 1, date, date.year(), date.month(), &m_calendar);
        const auto addedDays = offset(days);
        if (!addedDays)
            return {};
        return date.addDays(*addedDays);
    }

    // Instalments month by month between a begin and an end date, on the expression's day.
    void betweenDates(const QString &day, const QString &year)
    {
        const QDate begin = m_context.beginDate;
        QDate end = m_context.endDate;
        // Reset first, so every early return leaves no counted instalments.
        m_result.counts = false;
        m_result.instalmentCount = 0;
        // Dates 20 days or less apart give none.
        if (!begin.isValid() || !end.isValid() || begin.daysTo(end) <= 20)
            return;
        // About a month or less from a late begin to an early end.
        const QDate asDate = QDate::fromJulianDay(duedate::kEpochJulianDay + begin.daysTo(end));
        // A gap of at most 32 days from after the 20th to the 20th or before gives none.
        if (asDate.month() == 1 && asDate.year() == 1900 && end.day() <= 20 && begin.day() > 20)
            return;
        if (!isWhole(day) || !isWhole(year))
            return;
        // The last instalment falls in the expression's year and end's month, or the month before
        // when end is on or before the 20th.
        QDate month(whole(year), end.month(), 1);
        if (end.day() <= 20)
            month = month.addMonths(-1);
        end = clampedDate(month.year(), month.month(), whole(day));
        if (!end.isValid())
            return;
        m_result.date = end;
        m_result.counts = true;
        // Dates run back a month at a time; only months are compared with begin's, which is
        // included only when begin is on or before the 20th. Begin 10 January, end 15 April 2024
        // and day 28 give 28 March, 28 February and 28 January: three instalments.
        QList<QDate> dates { end };
        for (int i = 0; i < DueDate::kMaxInstalments - 1; ++i) {
            // When end already lies in begin's month, it is the only date.
            if (end.month() == begin.month() && end == m_result.date)
                break;
            end = end.addMonths(-1);
            if (end.month() == begin.month()) {
                if (begin.day() <= 20)
                    dates.append(end);
                break;
            }
            dates.append(end);
        }
        m_result.instalmentCount = int(dates.size());
        // Index 0 is the settled date itself, matching the order run reads.
        m_instalments = dates;
    }

    // The part after the first ".": a referenced date or the month after the period.
    bool afterDot()
    {
        // Only the text after the first dot counts; anything but an "@" reference or "otper"
        // leaves the settled date.
        const qsizetype dot = m_expression.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        const QString rest = m_expression.mid(dot + 1).trimmed();
        QString text;
        // With a "#" expression the reference is moved on a day because DateFromOffset subtracts
        // one, so the number read there becomes the days after the reference.
        if (rest.startsWith(QLatin1Char('@'))) {
            const QDate referenced = parseDate(resolved(rest, QString()));
            if (!referenced.isValid())
                return false;
            text = m_expression.left(dot + 1) + formatDate(referenced.addDays(1));
        } else if (rest.compare(QLatin1String("otper"), Qt::CaseInsensitive) == 0) {
            // The period's month, else the last month of its quarter.
            const int month = m_context.month > 0 ? m_context.month
                : m_context.quarter > 0           ? m_context.quarter * 3
                                                  : 0;
            const QDate first(m_context.year, month, 1);
            if (month == 0 || month > 12 || !first.isValid())
                return false;
            // The first of the month after the period: for month 12 of 2024 and 15 as the number
            // DateFromOffset reads, the date is 15 January 2025.
            text = m_expression.left(dot) + QLatin1Char('.') + formatDate(first.addMonths(1));
        } else {
            return false;
        }
        const QDate date = parseDate(duedate::DateFromOffset(text));
        if (!date.isValid())
            return false;
        // A date found here wins over both the settled date and today's fallback.
        m_result.date = date;
        m_result.fellBackToToday = false;
        return true;
    }

    static QString number(int value) { return QString::number(value); }

    const QString &m_expression;
    const DueDateContext &m_context;
    const NalCalendar &m_calendar;
    DueDate &m_result;
    // Refined instalment dates, index k - 1 for instalment k; invalid where none was found.
    QList<QDate> m_instalments;
};

} // namespace

DueDate computeDueDate(
    const QString &expression, const DueDateContext &context, const NalCalendar &calendar)
{
    DueDate result;
    // The Evaluation lives only for this statement, so its references to `result` and the
    // arguments stay valid.
    Evaluation(expression, context, calendar, result).run();
    return result;
}

} // namespace orva

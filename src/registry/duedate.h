#pragma once
// Due dates of registry amounts: the small date expressions of the repository ("25.M.Y",
// "1.M.Y+W10.0.0", "#k10.otper", "LAST.kr2.Y") evaluated against the return's period, the
// values of other elements, today's date and the working days of the tax calendar.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orva {

class NalCalendar;

namespace duedate {

// Splits off the next part of an expression: "(x)" gives x and removes it with the character
// after ")"; "L(x)" gives "L(x)" likewise; otherwise the text up to the first "." (removed with
// the "."), or the whole text. A "(" without ")" gives the rest of the text. "error" for an
// empty text.
QString NextToken(QString &text);

// The value of a day (position 1), month (2) or year (3) token as a number text: "D", "LAST",
// "W"+n, "A"+n; "M", "KR"+k, "K"+k, "A"+n; "Y". "0" for anything else and for any failure.
// `base` is the date "W" and "A" count from, `year` and `month` the month "LAST" measures.
QString TokenValue(const QString &token, int position, const QDate &base = {}, int year = 0,
    int month = 0, const NalCalendar *calendar = nullptr);

// "#k" + n + "." + "dd.mm.yyyy" gives that date + (n - 1) days as "dd.mm.yyyy" (empty when
// the text does not have that form); a text not beginning with "#" gets today's year appended.
QString DateFromOffset(const QString &text);

// The instalment count of a "month(F;L)" amount type from the day difference L - F: 1 when a
// date is missing, otherwise the months the difference spans, 1 to 12.
int monthCount(const QDate &first, const QDate &last);

} // namespace duedate

// What a due-date expression is evaluated against.
struct DueDateContext
{
    QString formCode; // the document type without its first letter, "201.07"
    QString version;
    int quarter = 0; // the registry's period
    int month = 0;
    int year = 0;
    bool notchangeM = false; // the element keeps its month whatever the quarter
    // T: the number of instalments when the amount type is a whole number.
    std::optional<int> instalments;
    int endMonth = 13; // V: instalments end in month V - 1
    QDate beginDate; // from the element's `enddate` and `begindate` references
    QDate endDate;
    // The value of a reference "@page.tag"; nothing when it names no element.
    std::function<std::optional<QString>(const QString &reference)> resolve;
};

struct DueDate
{
    static constexpr int kMaxInstalments = 12;

    QDate date; // G
    // I1..I12; I1 is G, and every date no rule refines is G.
    QList<QDate> instalments;
    // Set by the rule of instalments between two dates: the number of dates it found.
    std::optional<int> instalmentCount;
    bool counts = true; // that rule may drop the line
    // Some part gave no valid date and today was taken instead.
    bool fellBackToToday = false;
    QStringList problems; // what went wrong, for the log
};

// Evaluates the due-date expression `expression` (the payment date after its variations).
DueDate computeDueDate(
    const QString &expression, const DueDateContext &context, const NalCalendar &calendar);

} // namespace orva

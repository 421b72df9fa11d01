/*
 * Builds the calendar's captions from the language string table. Month and weekday names are runs
 * of consecutive string ids, indexed by month or weekday minus one. A missing id becomes a visible
 * marker instead of an empty string.
 */
#include "calendar/calendartexts.h"

namespace orva {

namespace {

constexpr StringId kMonthNames = 222; // January .. December, 12 ids
constexpr StringId kMonthNamesOfDay = 241; // "of January" .. "of December"
constexpr StringId kWeekdayNames = 234; // Monday .. Sunday
constexpr StringId kWeekdayShortNames = 731; // Monday .. Sunday
constexpr StringId kYearWord = 437;

} // namespace

// A missing id shows as "#id" so the gap is noticeable in the window.
QString calendarText(const TResourceStr &texts, StringId id)
{
    if (texts.hasString(id))
        return texts.GetString(id);
    return QStringLiteral("#%1").arg(id);
}

QString monthLabel(const TResourceStr &texts, int year, int month)
{
    // Example: month 3 reads id 222 + 3 - 1 = 224, the third name of the run.
    return QStringLiteral(" ") + calendarText(texts, kMonthNames + month - 1) + QStringLiteral(" ")
        + QString::number(year) + QStringLiteral(" ") + calendarText(texts, kYearWord);
}

QString detailsHeader(const TResourceStr &texts, int day, int month, int weekday)
{
    // Weekday 1 (Monday) reads kWeekdayNames itself. Month and weekday are not range-checked, so
    // values outside 1..12 or 1..7 read neighbouring ids.
    return QString::number(day) + QStringLiteral(" ")
        + calendarText(texts, kMonthNamesOfDay + month - 1) + QStringLiteral(", ")
        + calendarText(texts, kWeekdayNames + weekday - 1) + QStringLiteral("   ");
}

QString weekdayShortName(const TResourceStr &texts, int weekday)
{
    return calendarText(texts, kWeekdayShortNames + weekday - 1);
}

// Deadline texts fall back to "[id]", not the "#id" form of calendarText, so a deadline without
// text is told apart from a missing caption.
QString eventText(const TResourceStr &texts, const TAccountancyEvent &event)
{
    if (texts.hasString(event.contentId))
        return texts.GetString(event.contentId);
    return QStringLiteral("[%1]").arg(event.contentId);
}

} // namespace orva

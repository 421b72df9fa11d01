#pragma once
// The texts of the tax calendar from the language files: captions, the month label, the
// details header and the deadline texts.

#include "calendar/accountancyevent.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

constexpr StringId kCalendarCaption = 86;
constexpr StringId kCalendarGridHint = 725;
constexpr StringId kCalendarListHint = 726;
// The whole calendar file could not be read; "%s" is the reason.
constexpr StringId kCalendarUnreadable = 160156;

// " " + month name + " " + year + " " + the word for year: " Март 2008 года".
QString monthLabel(const TResourceStr &texts, int year, int month);

// The header of a day's details: "17 марта, понедельник   " (weekday 1 Monday .. 7 Sunday).
QString detailsHeader(const TResourceStr &texts, int day, int month, int weekday);

// Short weekday name for the weekday row, 1 Monday .. 7 Sunday.
QString weekdayShortName(const TResourceStr &texts, int weekday);

// The deadline's text in the current language; its string id in brackets when the language
// has no such string, so the deadline still shows.
QString eventText(const TResourceStr &texts, const TAccountancyEvent &event);

// A text of the calendar, or "#id" when the language files lack it.
QString calendarText(const TResourceStr &texts, StringId id);

} // namespace orva

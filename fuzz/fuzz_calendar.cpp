// Fuzz target for the reader of calendar.edb: every input reads or is refused as a whole, never
// crashes; what reads holds only events with a real day of a real month, every element of the
// root is either kept or reported as skipped, and every month of a leap and a common year can be
// placed from them.

#include "calendar/calendarfile.h"
#include "calendar/monthplacement.h"

#include <QByteArray>
#include <QDate>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const CalendarFile file = parseCalendar(input, QStringLiteral("calendar.edb"));
    if (!file.isReadable()) {
        if (!file.events.empty() || !file.skipped.isEmpty())
            std::abort();
        return 0;
    }

    int last = 0;
    for (const TAccountancyEvent &event : file.events) {
        if (!QDate::isValid(2000, event.month, event.day) || event.contentId < 0
            || event.position <= last)
            std::abort();
        last = event.position;
    }
    for (const CalendarFileIssue &issue : file.skipped) {
        if (issue.position < 1 || issue.reason.isEmpty())
            std::abort();
    }

    const TCalendarYear calendar(file.events);
    for (int year : { 2008, 2009 }) {
        for (int month = 1; month <= 12; ++month) {
            const MonthPlacement placement(calendar, year, month, ViewMode::List);
            for (int d = 1; d <= 31; ++d) {
                const DayPlacement &day = placement.day(d);
                // Nothing ever lands on a weekend or a day the month lacks.
                if (day.hasEvents
                    && (day.weekday >= 6 || d > placement.dayCount() || day.events.isEmpty()))
                    std::abort();
            }
        }
    }
    return 0;
}

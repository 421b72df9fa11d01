/*
 * Indexes the events by month and day once, keeping pointers into the caller's list. That list
 * must therefore not grow or move while the year is in use.
 */
#include "calendar/calendaryear.h"

namespace orva {

TCalendarYear::TCalendarYear(const TMainAccountancyEventList &events)
{
    for (const TAccountancyEvent &event : events) {
        // Events outside 1..12 / 1..31 are left out without a message. A day such as 31.04 still
        // passes this check.
        if (event.month >= 1 && event.month <= 12 && event.day >= 1 && event.day <= 31)
            m_days[event.month - 1][event.day - 1].append(&event);
    }
}

const TDayAccountancyEventList &TCalendarYear::events(int month, int day) const
{
    // The shared static empty list lets out-of-range lookups return a reference like the in-range
    // ones.
    static const TDayAccountancyEventList none;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return none;
    return m_days[month - 1][day - 1];
}

} // namespace orva

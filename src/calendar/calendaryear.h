#pragma once
// The deadlines of a calendar file sorted into the days of a year: twelve months of 31 days,
// each day with its events in file order. The same structure serves every year shown.

#include "calendar/accountancyevent.h"

#include <array>

namespace orva {

class TCalendarYear
{
public:
    // Refers to the events of `events`, which must outlive the year and not change.
    explicit TCalendarYear(const TMainAccountancyEventList &events);

    // The events of a day; empty for a day without events or outside 1..12 / 1..31.
    const TDayAccountancyEventList &events(int month, int day) const;

private:
    std::array<std::array<TDayAccountancyEventList, 31>, 12> m_days;
};

} // namespace orva

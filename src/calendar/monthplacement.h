#pragma once
// Where the deadlines of one month show: each day view of the month gets the events of its own
// day, except that a Saturday or Sunday passes them on to the next working day, and the
// weekend at the end of the previous month hands its events to the first working day.

#include "calendar/calendaryear.h"

#include <array>

namespace orva {

// The month view's modes: a 7 x 6 grid of days, or a list of the days that have deadlines.
enum class ViewMode { Grid = 0, List = 1 };

// Whether a day view of `weekday` (1 Monday .. 7 Sunday) takes an offer of events. Weekend
// views refuse everything; a grid cell takes every offer, empty ones too; a list row only one
// with events. Only weekends move a deadline: public holidays do not, the calendar does not
// know them.
bool acceptsOffer(int weekday, bool offerHasEvents, ViewMode mode);

// One of the 31 day views of a month.
struct DayPlacement
{
    int day = 0; // 1..31
    int weekday = 0; // 1 Monday .. 7 Sunday
    bool shown = false; // false for the days the month does not have
    TDayAccountancyEventList events; // what the view shows, in order of the offers
    bool hasEvents = false;
};

class MonthPlacement
{
public:
    // Places the events of `calendar` in month `month` (1..12) of `year`. January receives the
    // weekend at the end of December of the year before, with the same events.
    MonthPlacement(const TCalendarYear &calendar, int year, int month, ViewMode mode);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int dayCount() const { return m_dayCount; }
    // Weekday of the 1st, 1 Monday .. 7 Sunday.
    int firstWeekday() const { return m_firstWeekday; }
    // `day` 1..31.
    const DayPlacement &day(int day) const { return m_days.at(size_t(day - 1)); }
    // The grid row of a day, 0 for the week of the 1st (weeks start on Monday).
    int weekRow(int day) const { return (m_firstWeekday - 1 + day - 1) / 7; }
    // Rows of the grid the month uses (4 to 6).
    int weekRows() const { return weekRow(m_dayCount) + 1; }

private:
    // Offers `events` to the day views from `from` on until one takes them or the month ends,
    // in which case they show in no view of this month.
    void offer(int from, const TDayAccountancyEventList &events);

    ViewMode m_mode;
    int m_year;
    int m_month;
    int m_dayCount = 0;
    int m_firstWeekday = 0;
    std::array<DayPlacement, 31> m_days;
};

} // namespace orva

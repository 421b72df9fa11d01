/*
 * Decides which day view of a month shows each deadline. Each day offers its events to views from
 * itself forward; the first view that accepts them keeps them. The weekend that ends the previous
 * month is then offered from the 1st. Offers that reach the month's end are dropped for this
 * month.
 */
#include "calendar/monthplacement.h"

#include <QDate>

namespace orva {

bool acceptsOffer(int weekday, bool offerHasEvents, ViewMode mode)
{
    if (weekday == Qt::Saturday || weekday == Qt::Sunday)
        return false;
    return mode == ViewMode::Grid || offerHasEvents;
}

MonthPlacement::MonthPlacement(const TCalendarYear &calendar, int year, int month, ViewMode mode)
    : m_mode(mode)
    , m_year(year)
    , m_month(month)
{
    const QDate first(year, month, 1);
    m_dayCount = first.daysInMonth();
    m_firstWeekday = first.dayOfWeek();
    for (int i = 1; i <= 31; ++i) {
        DayPlacement &view = m_days[size_t(i - 1)];
        view.day = i;
        // Example: the 1st is a Wednesday (3), so day 6 gets (3 + 6 - 2) % 7 + 1 = 1, a Monday.
        view.weekday = (m_firstWeekday + i - 2) % 7 + 1;
        view.shown = i <= m_dayCount;
    }
    // Every day offers its events, empty lists too. In grid mode a working day accepts its own
    // empty offer and the walk stops there. A Saturday or Sunday passes its events on to the
    // following Monday.
    for (int d = 1; d <= m_dayCount; ++d)
        offer(d, calendar.events(month, d));

    // Deadlines of a weekend that ends the previous month: the month they belong to has no
    // working day left for them.
    const QDate last = first.addDays(-1);
    // For January, `last` is 31 December of the year before; TCalendarYear has no year, so its
    // events are the same. These events are appended after whatever the receiving view already
    // holds. If the month ends on a Sunday, that Sunday's events are offered before the
    // Saturday's.
    if (last.dayOfWeek() == Qt::Saturday || last.dayOfWeek() == Qt::Sunday)
        offer(1, calendar.events(last.month(), last.day()));
    if (last.dayOfWeek() == Qt::Sunday) {
        const QDate saturday = last.addDays(-1);
        offer(1, calendar.events(saturday.month(), saturday.day()));
    }
}

void MonthPlacement::offer(int from, const TDayAccountancyEventList &events)
{
    for (int d = from; d <= m_dayCount; ++d) {
        DayPlacement &view = m_days[size_t(d - 1)];
        // Weekend views refuse every offer. In list mode an empty offer is refused by all views
        // and so changes nothing.
        if (!acceptsOffer(view.weekday, !events.isEmpty(), m_mode))
            continue;
        if (!events.isEmpty()) {
            view.events += events;
            view.hasEvents = true;
        }
        // The walk stops at the first accepting view, so an offer shows in one view at most.
        return;
    }
}

} // namespace orva

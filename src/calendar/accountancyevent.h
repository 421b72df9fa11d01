#pragma once
// One deadline of the tax calendar and the lists that hold deadlines: the file's own list, which
// owns them, and the lists of one day, which only refer to them.

#include <QList>

#include <vector>

namespace orva {

// How often a deadline comes back. Kept with the event for whoever needs it; where a deadline
// shows does not depend on it: every event shows on its own day and month of the year shown.
enum class RecurrenceClass { Monthly = 0, Quarterly = 1, Yearly = 2 };

struct TAccountancyEvent
{
    int day = 0; // 1..31, a day that exists in the month (29.02 included)
    int month = 0; // 1..12
    RecurrenceClass recurrence = RecurrenceClass::Yearly;
    int icon = 0; // n-th icon, 1-based; below 1 or above the icons there are: no icon
    int contentId = 0; // string id of the deadline's text
    int position = 0; // 1-based position of its <event> in the file, for messages
};

// Every event of a calendar file in file order. Events are never added after the day lists are
// built, so the day lists' pointers stay valid for the list's lifetime.
using TMainAccountancyEventList = std::vector<TAccountancyEvent>;

// The events of one day or one day view, in order; the main list owns them.
using TDayAccountancyEventList = QList<const TAccountancyEvent *>;

} // namespace orva

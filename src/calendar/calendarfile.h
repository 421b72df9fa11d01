#pragma once
// Reader of calendar.edb, the file of recurring reporting and payment deadlines, and the places
// of the calendar's files in the home folder.

#include "calendar/accountancyevent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orva {

// An event the reader left out, and why.
struct CalendarFileIssue
{
    int position = 0; // 1-based position of the <event> among the root's elements
    QString field; // child element at fault ("day", "type" ...), empty for the event as a whole
    QString value; // its text as read
    QString reason;

    // "событие 3: поле day = "32": ..." for logs and messages.
    QString text() const;
};

struct CalendarFile
{
    TMainAccountancyEventList events;
    QList<CalendarFileIssue> skipped;
    // Why the file as a whole could not be read (missing, unreadable, not XML); the events are
    // then empty. Empty when it was read.
    QString error;

    bool isReadable() const { return error.isEmpty(); }
};

// Reads the calendar file. Never throws: an event with a field that is missing, not a whole
// number, out of range or a day the month never has (31.04, 30.02; 29.02 is kept for leap
// years) is skipped, and the rest is kept; every skipped event and a file that cannot be read
// give a log line.
CalendarFile readCalendarFile(const QString &path);

// The same for the file's bytes; `fileName` is what messages call the file.
CalendarFile parseCalendar(const QByteArray &bytes, const QString &fileName);

// <home>/calendar.edb
QString calendarFilePath(const QString &homeFolder);

// The icon with number `icon`: <home>/calendar/<icon>.png; empty for a number below 1, which
// has no icon. The file need not exist: a missing one draws nothing.
QString calendarIconPath(const QString &homeFolder, int icon);

} // namespace orva

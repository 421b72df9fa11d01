#pragma once
// The "calendar" command of orva-cli: the tax calendar's deadlines of one month.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "calendar": [--month M] [--year Y] [--json]; month and year
// default to today's. Prints the month label, then each deadline on the day the calendar window
// shows it (weekends shifted to the next working day) with its own date, recurrence class,
// icon and text in the current language; events the file gets wrong are reported on `err` and
// left out. Answers 0, or 2 for bad usage, a bad month or year, or a calendar file that does
// not read.
int runCalendarCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

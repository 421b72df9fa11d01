/*
 * Loads the PNG files named by their number from the calendar icon folder into a map, which the
 * calendar views ask by a deadline's icon number.
 */
#include "ui/calendar/calendaricons.h"

#include "calendar/calendarfile.h"

#include <QDir>
#include <QFileInfo>

namespace orva {

namespace {

// A stray folder full of files must not make the calendar load for ages.
constexpr int kMostIcons = 1000;

} // namespace

CalendarIcons CalendarIcons::load(const QString &homeFolder)
{
    CalendarIcons icons;
    // The folder is the directory of icon 1's path, so it follows whatever layout calendarIconPath
    // uses.
    const QDir folder(QFileInfo(calendarIconPath(homeFolder, 1)).path());
    if (!folder.exists())
        return icons;
    const QStringList names = folder.entryList({ QStringLiteral("*.png") }, QDir::Files);
    for (const QString &name : names) {
        bool ok = false;
        // The round trip through the number skips names that toInt accepts but that are not the
        // plain form, e.g. "07.png" gives 7, and "7.png" differs.
        const int number = name.chopped(4).toInt(&ok);
        if (!ok || number < 1 || number > kMostIcons
            || name != QStringLiteral("%1.png").arg(number))
            continue;
        QPixmap pixmap;
        // An unreadable file is skipped, so its number answers a null pixmap.
        if (pixmap.load(folder.filePath(name)))
            icons.m_icons.insert(number, pixmap);
    }
    return icons;
}

} // namespace orva

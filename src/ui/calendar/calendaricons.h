#pragma once
// The deadline icons of the tax calendar: the numbered PNG files of the home's calendar folder.

#include <QMap>
#include <QPixmap>
#include <QString>

namespace orva {

class CalendarIcons
{
public:
    CalendarIcons() = default;

    // Loads <home>/calendar/<n>.png for every n from 1 that has a readable file. A missing
    // folder gives no icons; deadlines then show without them.
    static CalendarIcons load(const QString &homeFolder);

    // Icon `number`, or a null pixmap for a number below 1 or one without a file.
    QPixmap icon(int number) const { return m_icons.value(number); }
    int count() const { return int(m_icons.size()); }

private:
    QMap<int, QPixmap> m_icons;
};

} // namespace orva

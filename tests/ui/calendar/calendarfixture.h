#pragma once
// A tax calendar window over a fresh demo home with the clock at a chosen day.

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "temphome.h"
#include "testfiles.h"
#include "ui/calendar/calendarwindow.h"
#include "ui/calendar/monthview.h"
#include "windowtest.h"

#include <QTest>

#include <memory>

namespace orva::test {

struct CalendarFixture
{
    // `calendarFile` replaces the demo calendar.edb when not empty.
    explicit CalendarFixture(QDate today = QDate(2008, 3, 10), const QByteArray &calendarFile = {})
        : clock(QDateTime(today, QTime(12, 0)))
        , scoped(clock)
    {
        if (!calendarFile.isEmpty())
            writeFile(home.filePath(QStringLiteral("calendar.edb")), calendarFile);
        texts.setFolder(home.path());
        texts.SetLanguage(1251);
    }

    TForm1 &open()
    {
        window = std::make_unique<TForm1>(home.path(), texts);
        return *window;
    }

    TMonthDayRepresentation *day(int d) const { return window->monthView()->dayView(d); }

    TempHome home;
    FixedClock clock;
    ScopedClock scoped;
    TResourceStr texts;
    std::unique_ptr<TForm1> window;
};

// A calendar file of the given <event> elements.
inline QByteArray calendarOf(const QByteArray &events)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<calendar>" + events + "</calendar>\n";
}

inline QByteArray eventXml(int day, int month, int icon = 1, int content = 160150)
{
    return QStringLiteral("<event><type>Y</type><day>%1</day><month>%2</month>"
                          "<content>%3</content><section>%4</section></event>")
        .arg(day)
        .arg(month)
        .arg(content)
        .arg(icon)
        .toUtf8();
}

} // namespace orva::test

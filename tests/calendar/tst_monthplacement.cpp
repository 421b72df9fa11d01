// Where deadlines show in a month (weekend shifting, the previous month's weekend), the grid
// arithmetic and the month and details texts.

#include "calendar/calendartexts.h"
#include "calendar/calendaryear.h"
#include "calendar/monthlayout.h"
#include "calendar/monthplacement.h"
#include "temphome.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;

namespace {

TAccountancyEvent deadline(int day, int month, int contentId = 160150)
{
    TAccountancyEvent event;
    event.day = day;
    event.month = month;
    event.contentId = contentId;
    event.icon = 1;
    return event;
}

// "dd.mm" of every event a day view shows, in order.
QStringList shownOn(const MonthPlacement &placement, int day)
{
    QStringList result;
    for (const TAccountancyEvent *event : placement.day(day).events)
        result << QStringLiteral("%1.%2")
                      .arg(event->day, 2, 10, QLatin1Char('0'))
                      .arg(event->month, 2, 10, QLatin1Char('0'));
    return result;
}

// The days of a month whose views show events.
QList<int> daysWithEvents(const MonthPlacement &placement)
{
    QList<int> days;
    for (int d = 1; d <= placement.dayCount(); ++d) {
        if (placement.day(d).hasEvents)
            days << d;
    }
    return days;
}

} // namespace

class TestMonthPlacement : public QObject
{
    Q_OBJECT

private slots:
    void offers_data()
    {
        QTest::addColumn<int>("weekday");
        QTest::addColumn<bool>("hasEvents");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("grid, Monday, events") << 1 << true << int(ViewMode::Grid) << true;
        QTest::newRow("grid, Friday, nothing") << 5 << false << int(ViewMode::Grid) << true;
        QTest::newRow("grid, Saturday") << 6 << true << int(ViewMode::Grid) << false;
        QTest::newRow("grid, Sunday") << 7 << true << int(ViewMode::Grid) << false;
        QTest::newRow("list, Monday, events") << 1 << true << int(ViewMode::List) << true;
        QTest::newRow("list, Monday, nothing") << 1 << false << int(ViewMode::List) << false;
        QTest::newRow("list, Sunday") << 7 << true << int(ViewMode::List) << false;
    }

    void offers()
    {
        QFETCH(int, weekday);
        QFETCH(bool, hasEvents);
        QFETCH(int, mode);
        QFETCH(bool, accepts);
        QCOMPARE(acceptsOffer(weekday, hasEvents, ViewMode(mode)), accepts);
    }

    void placement_data()
    {
        QTest::addColumn<QList<QPoint>>("events"); // (day, month)
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("daysWithEvents");

        QTest::newRow("Saturday 15.03.2008 on Monday 17")
            << QList<QPoint> { { 15, 3 } } << 2008 << 3 << 17 << QStringList { "15.03" }
            << QList<int> { 17 };
        QTest::newRow("working day stays") << QList<QPoint> { { 14, 3 } } << 2008 << 3 << 14
                                           << QStringList { "14.03" } << QList<int> { 14 };
        QTest::newRow("Saturday 1st on Monday 3rd") << QList<QPoint> { { 1, 3 } } << 2008 << 3 << 3
                                                    << QStringList { "01.03" } << QList<int> { 3 };
        QTest::newRow("weekend ending August: not in August") << QList<QPoint> { { 30, 8 },
            { 31, 8 } } << 2008 << 8 << 29 << QStringList {} << QList<int> {};
        QTest::newRow("weekend ending August: on Monday 01.09, Sunday's first")
            << QList<QPoint> { { 30, 8 }, { 31, 8 }, { 1, 9 } } << 2008 << 9 << 1
            << QStringList { "01.09", "31.08", "30.08" } << QList<int> { 1 };
        QTest::newRow("Saturday 31.05 with Sunday 01.06 on 02.06")
            << QList<QPoint> { { 31, 5 } } << 2008 << 6 << 2 << QStringList { "31.05" }
            << QList<int> { 2 };
        QTest::newRow("Friday before a month-end weekend is not carried")
            << QList<QPoint> { { 29, 8 } } << 2008 << 9 << 1 << QStringList {} << QList<int> {};
        QTest::newRow("December's last Sunday in January")
            << QList<QPoint> { { 30, 12 }, { 31, 12 } } << 2007 << 1 << 1
            << QStringList { "31.12", "30.12" } << QList<int> { 1 };
        QTest::newRow("29.02 in a leap year") << QList<QPoint> { { 29, 2 } } << 2008 << 2 << 29
                                              << QStringList { "29.02" } << QList<int> { 29 };
        QTest::newRow("29.02 shows nowhere in 2009")
            << QList<QPoint> { { 29, 2 } } << 2009 << 2 << 27 << QStringList {} << QList<int> {};
    }

    void placement()
    {
        QFETCH(QList<QPoint>, events);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, daysWithEvents);
        TMainAccountancyEventList list;
        for (QPoint date : events)
            list.push_back(deadline(date.x(), date.y()));
        const TCalendarYear calendar(list);
        for (ViewMode mode : { ViewMode::Grid, ViewMode::List }) {
            const MonthPlacement placement(calendar, year, month, mode);
            QCOMPARE(shownOn(placement, day), shown);
            QCOMPARE(::daysWithEvents(placement), daysWithEvents);
        }
    }

    void monthShape_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("firstWeekday");
        QTest::addColumn<int>("dayCount");
        QTest::addColumn<int>("rows");
        QTest::newRow("March 2009 fills six rows") << 2009 << 3 << 7 << 31 << 6;
        QTest::newRow("February 2010 fits four") << 2010 << 2 << 1 << 28 << 4;
        QTest::newRow("March 2008") << 2008 << 3 << 6 << 31 << 6;
        QTest::newRow("February 2008") << 2008 << 2 << 5 << 29 << 5;
    }

    void monthShape()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, firstWeekday);
        QFETCH(int, dayCount);
        QFETCH(int, rows);
        const TMainAccountancyEventList none;
        const TCalendarYear calendar(none);
        const MonthPlacement placement(calendar, year, month, ViewMode::Grid);
        QCOMPARE(placement.firstWeekday(), firstWeekday);
        QCOMPARE(placement.dayCount(), dayCount);
        QCOMPARE(placement.weekRows(), rows);
        QCOMPARE(placement.day(dayCount).shown, true);
        QCOMPARE(placement.day(31).shown, dayCount == 31);
        QCOMPARE(placement.day(1).weekday, firstWeekday);
        QCOMPARE(placement.day(8).weekday, firstWeekday);
    }

    void gridTracks()
    {
        QCOMPARE(gridTrackSizes(250, 7), (QList<int> { 35, 35, 35, 35, 35, 34, 34 }));
        QCOMPARE(gridTrackSizes(184, 6), (QList<int> { 30, 30, 30, 30, 29, 29 }));
        QCOMPARE(gridTrackSizes(3, 7), (QList<int>(7, 0)));
        // Each track is followed by its one-pixel line.
        QCOMPARE(gridCellRect(QSize(250, 184), 0, 0), QRect(0, 0, 35, 30));
        QCOMPARE(gridCellRect(QSize(250, 184), 6, 5), QRect(215, 154, 34, 29));
        QCOMPARE(gridCellRect(QSize(250, 184), 5, 4), QRect(180, 124, 34, 29));
    }

    void listScroll()
    {
        QCOMPARE(listScrollRange(0, 184), 0);
        QCOMPARE(listScrollRange(184, 184), 0);
        QCOMPARE(listScrollRange(300, 184), 116);
    }

    void texts_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Russian") << 1251;
        QTest::newRow("Kazakh") << 1252;
    }

    void texts()
    {
        QFETCH(int, language);
        TResourceStr strings(test::TempHome::bundledHome());
        strings.SetLanguage(language);
        QCOMPARE(monthLabel(strings, 2008, 3),
            QStringLiteral(" ") + strings.GetString(224) + QStringLiteral(" 2008 ")
                + strings.GetString(437));
        QCOMPARE(detailsHeader(strings, 17, 3, 1),
            QStringLiteral("17 ") + strings.GetString(243) + QStringLiteral(", ")
                + strings.GetString(234) + QStringLiteral("   "));
        QCOMPARE(weekdayShortName(strings, 7), strings.GetString(737));
        QCOMPARE(eventText(strings, deadline(15, 3, 160157)), strings.GetString(160157));
        QCOMPARE(eventText(strings, deadline(15, 3, 999999)), QStringLiteral("[999999]"));
    }
};

ORVA_REGISTER_TEST(TestMonthPlacement)
#include "tst_monthplacement.moc"

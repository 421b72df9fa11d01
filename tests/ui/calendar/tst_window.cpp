// The tax calendar window: today's month and its label, navigation within the year, the grid
// and list layouts, icons (also when they are missing or wrong), hover, click, language change
// and a calendar file that does not read.

#include "calendarfixture.h"
#include "testregistry.h"

#include "calendar/monthlayout.h"
#include "ui/calendar/eventsdetails.h"
#include "ui/calendar/popupwindow.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// Whether anything but white is painted in `area` of the cell.
bool paintedIn(QWidget *cell, QRect area)
{
    // The loops stop at the image's edges, so any part of the area outside the grabbed cell is
    // skipped; an area wholly outside gives false.
    const QImage image = cell->grab().toImage();
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
        }
    }
    return false;
}

} // namespace

class TestCalendarWindow : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTodaysMonth()
    {
        CalendarFixture f;
        TForm1 &window = f.open();
        QCOMPARE(window.year(), 2008);
        QCOMPARE(window.month(), 3);
        const TResourceStr &t = f.texts;
        // The label is a space, the month text, the year between spaces, then a further string.
        QCOMPARE(window.monthLabelText(),
            QStringLiteral(" ") + t.GetString(224) + QStringLiteral(" 2008 ") + t.GetString(437));
        QCOMPARE(window.windowTitle(), t.GetString(86));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.gridButton()->toolTip(), t.GetString(725));
        QCOMPARE(window.listButton()->toolTip(), t.GetString(726));
        QCOMPARE(window.weekdayLabels().size(), 7);
        QCOMPARE(window.weekdayLabels().first()->text(), t.GetString(731));
        QCOMPARE(window.weekdayLabels().last()->text(), t.GetString(737));
        QCOMPARE(window.size(), QSize(252, 251));
        QVERIFY(window.loadError().isEmpty());
    }

    void navigationStaysInTheYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("month");
        // At the year's edges the click leaves the month unchanged rather than moving into another
        // year.
        QTest::newRow("next in December") << QDate(2008, 12, 10) << true << 12;
        QTest::newRow("previous in January") << QDate(2008, 1, 10) << false << 1;
        QTest::newRow("next in March") << QDate(2008, 3, 10) << true << 4;
        QTest::newRow("previous in March") << QDate(2008, 3, 10) << false << 2;
    }

    void navigationStaysInTheYear()
    {
        QFETCH(QDate, today);
        QFETCH(bool, next);
        QFETCH(int, month);
        CalendarFixture f(today);
        TForm1 &window = f.open();
        const QString before = window.monthLabelText();
        QTest::mouseClick(next ? window.nextButton() : window.previousButton(), Qt::LeftButton);
        QCOMPARE(window.month(), month);
        QCOMPARE(window.year(), 2008);
        // The label must stay the same exactly when the month did; for example, next in December
        // keeps 12, so the label matches.
        QCOMPARE(window.monthLabelText() == before, month == today.month());
        // The month view must follow the window's month.
        QCOMPARE(window.monthView()->month(), month);
    }

    void gridLayout()
    {
        // March 2009: the 1st is a Sunday and the 31st lies in the sixth row.
        CalendarFixture f(QDate(2009, 3, 10));
        TForm1 &window = f.open();
        QCOMPARE(window.monthView()->size(), QSize(250, 184));
        QVERIFY(window.weekdayRow()->isVisibleTo(&window));
        // gridCellRect is given the column then the row: the Sunday 1st sits in the last column of
        // the first row, and the Tuesday 31st in column 1 of row 5.
        QCOMPARE(f.day(1)->geometry(), gridCellRect(QSize(250, 184), 6, 0));
        QCOMPARE(f.day(31)->geometry(), gridCellRect(QSize(250, 184), 1, 5));
        QList<int> widths;
        // The 2nd to the 8th of March 2009 run Monday to Sunday, one full row; the last two
        // columns are one pixel narrower.
        for (int d = 2; d <= 8; ++d)
            widths << f.day(d)->width();
        QCOMPARE(widths, (QList<int> { 35, 35, 35, 35, 35, 34, 34 }));
        QVERIFY(f.day(31)->isVisibleTo(&window));

        // The same views, reused: February has no 29th to 31st.
        QTest::mouseClick(window.previousButton(), Qt::LeftButton);
        QVERIFY(f.day(28)->isVisibleTo(&window));
        QVERIFY(!f.day(29)->isVisibleTo(&window));
        QVERIFY(!f.day(31)->isVisibleTo(&window));
    }

    void deadlinesWithAndWithoutIcons_data()
    {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<bool>("iconFolder");
        QTest::addColumn<bool>("icon");

        // 15.03.2008 is a Saturday: every row's deadline shows on Monday 17.
        QTest::newRow("icon 1") << eventXml(15, 3, 1) << true << true;
        QTest::newRow("no icon folder") << eventXml(15, 3, 1) << false << false;
        QTest::newRow("icon 0") << eventXml(15, 3, 0) << true << false;
        QTest::newRow("icon above the count") << eventXml(15, 3, 99) << true << false;
        // The day "1x" does not read as a number; that event is dropped while the valid one beside
        // it still loads.
        QTest::newRow("beside a malformed event")
            << QByteArray("<event><type>Y</type><day>1x</day><month>3</month><content>1"
                          "</content><section>1</section></event>")
                + eventXml(15, 3, 1)
            << true << true;
    }

    void deadlinesWithAndWithoutIcons()
    {
        QFETCH(QByteArray, events);
        QFETCH(bool, iconFolder);
        QFETCH(bool, icon);
        CalendarFixture f(QDate(2008, 3, 10), calendarOf(events));
        if (!iconFolder)
            QVERIFY(QDir(f.home.filePath(QStringLiteral("calendar"))).removeRecursively());
        TForm1 &window = f.open();
        QVERIFY(window.loadError().isEmpty());
        // The cast holds because the window opens in the grid layout, where day views are cells.
        auto *cell = static_cast<TCalendarCellRepresentation *>(f.day(17));
        QVERIFY(cell->hasEvents());
        QCOMPARE(cell->events().size(), 1);
        // The event keeps its own day, 15, although it is shown on the 17th; the 15th itself has
        // none.
        QCOMPARE(cell->events().first()->day, 15);
        QVERIFY(!f.day(15)->hasEvents());
        QCOMPARE(cell->numberText(), QStringLiteral("17"));
        // The first icon slot, 16 by 8, is checked for anything painted other than white.
        const QRect iconArea(cellIconPosition(0), QSize(16, 8));
        QCOMPARE(paintedIn(cell, iconArea), icon);
    }

    void hoverAndClick()
    {
        CalendarFixture f;
        TForm1 &window = f.open();
        show(window);
        auto *withEvents = static_cast<TCalendarCellRepresentation *>(f.day(17));
        auto *without = static_cast<TCalendarCellRepresentation *>(f.day(18));

        // The local, scene and global positions are all set to the same point inside the cell.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(withEvents, &enter);
        QVERIFY(withEvents->isHighlighted());
        // While highlighted, a pixel near the cell's top-right corner is mid grey.
        QCOMPARE(withEvents->grab().toImage().pixelColor(withEvents->width() - 2, 2),
            QColor(128, 128, 128));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(withEvents, &leave);
        QVERIFY(!withEvents->isHighlighted());
        QApplication::sendEvent(without, &enter);
        // Hovering a day without deadlines does not highlight it.
        QVERIFY(!without->isHighlighted());

        // A day without deadlines shows nothing; one with them its details, also when the
        // press lands on the day's number.
        QTest::mouseClick(without, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!window.popup()->isVisible());
        QTest::mouseClick(withEvents, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(window.popup()->isVisible());
        // The header is the day number, two further strings joined by a comma, and three trailing
        // spaces.
        QCOMPARE(window.popup()->details()->headerText(),
            QStringLiteral("17 ") + f.texts.GetString(243) + QStringLiteral(", ")
                + f.texts.GetString(234) + QStringLiteral("   "));
        QCOMPARE(
            window.popup()->details()->eventTexts(), QStringList { f.texts.GetString(160157) });
    }

    void listMode()
    {
        CalendarFixture f(QDate(2008, 1, 10));
        TForm1 &window = f.open();
        show(window);
        QTest::mouseClick(window.listButton(), Qt::LeftButton);
        QCOMPARE(window.monthView()->mode(), ViewMode::List);
        QVERIFY(window.listButton()->isChecked());
        QVERIFY(!window.gridButton()->isChecked());
        QVERIFY(!window.weekdayRow()->isVisible());

        // The demo calendar has nothing in January 2008.
        QCOMPARE(window.monthView()->stackedHeight(), 0);
        QCOMPARE(window.monthView()->scrollBar()->maximum(), 0);
        for (int d = 1; d <= 31; ++d)
            QVERIFY(!f.day(d)->isVisible());

        // March: 15.03 on the 17th, then the 31st, stacked from the top.
        QTest::mouseClick(window.nextButton(), Qt::LeftButton);
        QTest::mouseClick(window.nextButton(), Qt::LeftButton);
        QVERIFY(f.day(17)->isVisible());
        QVERIFY(f.day(31)->isVisible());
        QVERIFY(!f.day(15)->isVisible());
        // Only days with deadlines are listed, stacked from y 0 with each row directly under the
        // one before.
        QCOMPARE(f.day(17)->y(), 0);
        QCOMPARE(f.day(31)->y(), f.day(17)->height());
        // Rows are as wide as the view minus the scroll bar.
        const int rowWidth = window.monthView()->width() - window.monthView()->scrollBar()->width();
        QCOMPARE(f.day(17)->width(), rowWidth);
        // In list mode the day views are rows, which carry their own details.
        auto *row = static_cast<TCalendarRowRepresentation *>(f.day(17));
        QCOMPARE(row->details()->headerText(),
            QStringLiteral("17 ") + f.texts.GetString(243) + QStringLiteral(", ")
                + f.texts.GetString(234) + QStringLiteral("   "));

        QTest::mouseClick(window.gridButton(), Qt::LeftButton);
        QVERIFY(window.weekdayRow()->isVisible());
        // Back in the grid, the 17th of March 2008, a Monday, takes the first-column cell of the
        // fourth row.
        QCOMPARE(f.day(17)->size(), gridCellRect(QSize(250, 184), 0, 3).size());
    }

    void listScrollsWhenTaller()
    {
        QByteArray events;
        // 26 events on the 3rd to the 28th, with content cycling through six values; for d = 3 it
        // is 160153.
        for (int d = 3; d <= 28; ++d)
            events += eventXml(d, 3, 1, 160150 + d % 6);
        CalendarFixture f(QDate(2008, 3, 10), calendarOf(events));
        TForm1 &window = f.open();
        show(window);
        window.setViewMode(ViewMode::List);
        TMonthRepresentation &view = *window.monthView();
        QVERIFY(view.stackedHeight() > view.height());
        // The scroll range is the stacked height minus the visible height.
        QCOMPARE(view.scrollBar()->maximum(), view.stackedHeight() - view.height());
        const int top = f.day(3)->y();
        view.scrollBar()->setValue(40);
        // Rows shift by the scroll value itself: after 40 and then 10, the 3rd sits 10 above its
        // first position, not 50.
        QCOMPARE(f.day(3)->y(), top - 40);
        view.scrollBar()->setValue(10);
        QCOMPARE(f.day(3)->y(), top - 10);
        // A new month starts at the top again.
        QTest::mouseClick(window.previousButton(), Qt::LeftButton);
        // Going to another month resets the scroll to the top.
        QCOMPARE(view.scrollBar()->value(), 0);
    }

    void languageChangeRetranslates()
    {
        CalendarFixture f;
        TForm1 &window = f.open();
        show(window);
        window.setViewMode(ViewMode::List);
        QTest::mouseClick(f.day(17), Qt::LeftButton);
        // Changing the language alone does not update the window; the LanguageChange event sent
        // next makes it retranslate, including the open list row's details.
        f.texts.SetLanguage(1252);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        QCOMPARE(window.windowTitle(), f.texts.GetString(86));
        QCOMPARE(window.monthLabelText(),
            QStringLiteral(" ") + f.texts.GetString(224) + QStringLiteral(" 2008 ")
                + f.texts.GetString(437));
        // The third weekday label follows on from 731 for the first and 737 for the last.
        QCOMPARE(window.weekdayLabels().at(2)->text(), f.texts.GetString(733));
        QCOMPARE(window.listButton()->toolTip(), f.texts.GetString(726));
        auto *row = static_cast<TCalendarRowRepresentation *>(f.day(17));
        QCOMPARE(row->details()->eventTexts(), QStringList { f.texts.GetString(160157) });
    }

    void escapeCloses()
    {
        CalendarFixture f;
        TForm1 &window = f.open();
        show(window);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void unreadableFileShowsAnEmptyCalendarAndSaysWhy()
    {
        CalendarFixture f;
        // With calendar.edb removed, loading fails, and the error must name the file.
        QVERIFY(QFile::remove(f.home.filePath(QStringLiteral("calendar.edb"))));
        TForm1 &window = f.open();
        QVERIFY(window.loadError().contains(QStringLiteral("calendar.edb")));
        show(window);
        QMessageBox *box = nullptr;
        // The message box is looked up by its object name once the window is shown; QTRY_VERIFY
        // allows for it appearing after show returns.
        QTRY_VERIFY((box = window.findChild<QMessageBox *>(QStringLiteral("calendarFileError"))));
        QVERIFY(box->text().contains(window.loadError()));
        // A failed load leaves every day without deadlines, so the calendar is shown empty.
        for (int d = 1; d <= 31; ++d)
            QVERIFY(!f.day(d)->hasEvents());
        box->close();
    }
};

ORVA_REGISTER_TEST(TestCalendarWindow)
#include "tst_window.moc"

// The popup of a day's deadlines: where it goes at the screen's edges, its shape, and that it
// goes away on a click elsewhere, a key or when the application loses the focus. Runs offscreen
// and on a virtual X display.

#include "calendarfixture.h"
#include "testregistry.h"

#include "ui/calendar/eventsdetails.h"
#include "ui/calendar/popupwindow.h"

#include <QApplication>
#include <QScreen>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

class TestCalendarPopup : public QObject
{
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("view");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("below");
        const QRect screen(0, 0, 1024, 768);
        // The popup is 302 by 150 on a 1024 by 768 screen; with room on both sides it takes the
        // view's top-left and the details go below.
        QTest::newRow("room everywhere") << QRect(100, 100, 35, 30) << QPoint(100, 100) << true;
        // 302 x 150 does not fit right of 900: it ends at the view's right edge instead.
        QTest::newRow("right edge") << QRect(900, 100, 35, 30) << QPoint(633, 100) << true;
        // 700 + 150 = 850 passes 768, so the popup ends at the view's bottom: 700 + 30 - 150 =
        // 580, with the details above.
        QTest::newRow("bottom edge") << QRect(100, 700, 35, 30) << QPoint(100, 580) << false;
        // Both edges apply at once: x 935 - 302 = 633 and y 580, details above.
        QTest::newRow("corner") << QRect(900, 700, 35, 30) << QPoint(633, 580) << false;
        // 722 + 302 = 1024 and 618 + 150 = 768; ending exactly on the screen's edges still counts
        // as fitting.
        QTest::newRow("just fits") << QRect(722, 618, 35, 30) << QPoint(722, 618) << true;
    }

    void placement()
    {
        QFETCH(QRect, view);
        QFETCH(QPoint, at);
        QFETCH(bool, below);
        // The flag starts as the opposite of the expected value, so the test shows that placement
        // writes it.
        bool detailsBelow = !below;
        QCOMPARE(
            TPopupWindow::placement(view, QSize(302, 150), QRect(0, 0, 1024, 768), &detailsBelow),
            at);
        QCOMPARE(detailsBelow, below);
    }

    void shapeAndContents()
    {
        CalendarFixture f;
        TForm1 &window = f.open();
        show(window);
        window.move(40, 40);
        QWidget *cell = f.day(17);
        QTest::mouseClick(cell, Qt::LeftButton);
        TPopupWindow &popup = *window.popup();
        QVERIFY(popup.isVisible());
        // Opening the popup must not take activation away from the calendar window.
        QVERIFY(!popup.isActiveWindow());
        const int detailsHeight = popup.details()->height();
        // The width is fixed at 302; the height is the day image plus the details plus 2 for the
        // frame, with the details set in by one pixel.
        QCOMPARE(popup.size(), QSize(302, cell->height() + detailsHeight + 2));
        QCOMPARE(popup.imageRect(), QRect(QPoint(0, 0), cell->size()));
        QCOMPARE(popup.details()->pos(), QPoint(1, cell->height() + 1));
        // The mask is the union of the two rectangles, so only the day image and the details are
        // shown.
        QCOMPARE(popup.mask(), QRegion(popup.imageRect()) | QRegion(popup.detailsRect()));
        // The popup's top-left lands on the clicked cell's top-left in screen coordinates, so its
        // image covers the cell.
        QCOMPARE(popup.pos(), cell->mapToGlobal(QPoint(0, 0)));
        // Framed in black, white inside.
        const QImage image = popup.grab().toImage();
        // The sampled pixels are the left and right frame lines beside the details, the
        // bottom-right corner, and a point inside.
        QCOMPARE(image.pixelColor(0, cell->height() + 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(popup.width() - 1, cell->height() + 5), QColor(Qt::black));
        QCOMPARE(image.pixelColor(popup.width() - 1, popup.height() - 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(5, popup.height() - 5), QColor(Qt::white));
        QVERIFY(popup.details()->headerText().startsWith(QStringLiteral("17 ")));
    }

    void goesAwayOnAnythingElse_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("click on the window") << "click";
        QTest::newRow("right click on the window") << "right";
        QTest::newRow("key") << "key";
        QTest::newRow("Escape, the window stays") << "escape";
        QTest::newRow("application deactivated") << "deactivate";
        QTest::newRow("another month") << "next";
    }

    void goesAwayOnAnythingElse()
    {
        QFETCH(QString, what);
        CalendarFixture f;
        TForm1 &window = f.open();
        show(window);
        QTest::mouseClick(f.day(17), Qt::LeftButton);
        TPopupWindow &popup = *window.popup();
        QVERIFY(popup.isVisible());
        // A click inside the popup leaves it open.
        QTest::mouseClick(popup.details(), Qt::LeftButton);
        QVERIFY(popup.isVisible());

        if (what == QLatin1String("click")) {
            QTest::mouseClick(f.day(18), Qt::LeftButton);
        } else if (what == QLatin1String("right")) {
            QTest::mouseClick(window.gridButton(), Qt::RightButton);
        } else if (what == QLatin1String("key")) {
            QTest::keyClick(&window, Qt::Key_A);
        } else if (what == QLatin1String("escape")) {
            QTest::keyClick(&window, Qt::Key_Escape);
            QVERIFY(window.isVisible());
        } else if (what == QLatin1String("deactivate")) {
            QEvent deactivate(QEvent::ApplicationDeactivate);
            QApplication::sendEvent(qApp, &deactivate);
        } else {
            QTest::mouseClick(window.nextButton(), Qt::LeftButton);
        }
        // QTRY_VERIFY retries until its timeout, since the popup may hide through a later event
        // rather than at once.
        QTRY_VERIFY(!popup.isVisible());

        // And it comes back at the next day with deadlines, now at that day.
        if (window.month() == 3) {
            QTest::mouseClick(f.day(31), Qt::LeftButton);
            QVERIFY(popup.isVisible());
            QVERIFY(popup.details()->headerText().startsWith(QStringLiteral("31 ")));
        }
    }
};

ORVA_REGISTER_TEST(TestCalendarPopup)
#include "tst_popup.moc"

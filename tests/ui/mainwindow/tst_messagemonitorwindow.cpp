// The window of requests that may not be repeated yet: its grid follows the monotonic clock
// once a second while it is shown, drops what expired, and stops when hidden.

#include "delivery/messagemonitor.h"
#include "foundation/logging/logging.h"
#include "foundation/steadytime.h"
#include "foundation/textnum.h"
#include "ui/mainwindow/messagemonitorwindow.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

// A manual monotonic clock and a fixed wall clock are installed, so the grid's once-a-second
// refresh and the times it shows move only with time.advance().
class TestMessageMonitorWindow : public QObject
{
    Q_OBJECT

private slots:
    void gridFollowsTheClock()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("messages.xml"));
        // Intervals are in seconds and shown as mm:ss: 60 for b shows as 01:00, and a blocks for 2
        // s.
        writeFile(table, "<messages><request type=\"a\" name_ru=\"Запрос А\" interval=\"2\"/>"
                         "<request type=\"b\" name_ru=\"Запрос Б\" interval=\"60\"/></messages>");
        ManualTime time;
        ScopedManualTime scopedTime(time);
        FixedClock wall(QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
        ScopedClock scopedWall(wall);
        TMessageMonitor monitor;
        // LoadIntervals returns the number of request types read, 2 here.
        QCOMPARE(monitor.LoadIntervals(table), 2);
        TfmMessageMonitor window(monitor);
        window.show();
        QCOMPARE(window.grid()->rowCount(), 0);
        QCOMPARE(window.grid()->horizontalHeaderItem(3)->text(), QStringLiteral("Оставшееся время блокировки, мин."));
        QVERIFY(window.statusText().startsWith(QStringLiteral("Повторная отправка данных запросов заблокирована.")));

        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("a")));
        QVERIFY(monitor.RegisterSentRequest(QStringLiteral("b")));
        // One second on, row 0 is b, sent at the fixed wall time, with 60 − 1 = 59 s shown as
        // 00:59; a has 2 − 1 = 1 s left, shown as 00:01.
        time.advance(1000);
        QCOMPARE(window.grid()->rowCount(), 2);
        QCOMPARE(window.grid()->item(0, 0)->text(), QStringLiteral("Запрос Б"));
        QCOMPARE(window.grid()->item(0, 1)->text(), QStringLiteral("14.12.2026 10:00:00"));
        QCOMPARE(window.grid()->item(0, 2)->text(), QStringLiteral("01:00"));
        QCOMPARE(window.grid()->item(0, 3)->text(), QStringLiteral("00:59"));
        QCOMPARE(window.grid()->item(1, 3)->text(), QStringLiteral("00:01"));
        // At 3 s, a's 2 s block has expired and its row is dropped, while b shows 60 − 3 = 57 s.
        time.advance(2000);
        QCOMPARE(window.grid()->rowCount(), 1);
        QCOMPARE(window.grid()->item(0, 3)->text(), QStringLiteral("00:57"));

        // Hidden, it is left as it was.
        window.hide();
        // Sixty more seconds expire b in the monitor, yet the hidden window's grid keeps its last
        // row because it no longer refreshes.
        time.advance(60000);
        QCOMPARE(window.grid()->rowCount(), 1);
        QVERIFY(monitor.Requests().empty());
    }
};

// Registers the class with the test runner; the moc include is needed for the Q_OBJECT class
// declared in this .cpp.
ORVA_REGISTER_TEST(TestMessageMonitorWindow)
#include "tst_messagemonitorwindow.moc"

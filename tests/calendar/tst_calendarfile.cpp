// Reading calendar.edb: good events kept with their recurrence class, bad ones skipped alone,
// impossible dates refused, a missing or broken file an empty calendar with its reason.

#include "calendar/calendarfile.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orva;

namespace {

// Wraps event elements in an XML declaration and a `calendar` root, as a calendar file holds them.
QByteArray calendarWith(const QByteArray &events)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<calendar>\n" + events + "</calendar>\n";
}

// The default content and section make a valid event, so each row changes only the field it tests.
QByteArray eventXml(const QByteArray &type, const QByteArray &day, const QByteArray &month,
    const QByteArray &content = "160150", const QByteArray &section = "1")
{
    return "<event><type>" + type + "</type><day>" + day + "</day><month>" + month
        + "</month><content>" + content + "</content><section>" + section + "</section></event>\n";
}

} // namespace

class TestCalendarFile : public QObject
{
    Q_OBJECT

private slots:
    // Spaces around the day are ignored, `Quarter` is read like `Q` and `N` as Monthly; 29
    // February is accepted because events carry no year.
    void readsEveryField()
    {
        const CalendarFile file = parseCalendar(
            calendarWith(eventXml("Y", " 15 ", "3", "160157", "4") + eventXml("Quarter", "25", "5")
                + eventXml("N", "1", "12", "0", "-2") + eventXml("M", "29", "2")),
            QStringLiteral("calendar.edb"));
        QVERIFY(file.isReadable());
        QVERIFY(file.skipped.isEmpty());
        QCOMPARE(file.events.size(), size_t(4));
        const TAccountancyEvent &first = file.events.at(0);
        QCOMPARE(first.day, 15);
        QCOMPARE(first.month, 3);
        QCOMPARE(first.recurrence, RecurrenceClass::Yearly);
        QCOMPARE(first.contentId, 160157);
        QCOMPARE(first.icon, 4);
        // `position` is the event's 1-based place among the file's elements.
        QCOMPARE(first.position, 1);
        QCOMPARE(file.events.at(1).recurrence, RecurrenceClass::Quarterly);
        QCOMPARE(file.events.at(2).recurrence, RecurrenceClass::Monthly);
        // A negative icon number is no reason to drop the deadline; it just has no icon.
        QCOMPARE(file.events.at(2).icon, -2);
        QCOMPARE(file.events.at(3).day, 29);
    }

    // Each row is one bad element and the field its skip record must name; an element that is not
    // an event is skipped with an empty field name.
    void skipsOnlyTheBadEvent_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("field");

        QTest::newRow("unknown class") << eventXml("X", "10", "4") << "type";
        QTest::newRow("empty class") << eventXml("", "10", "4") << "type";
        QTest::newRow("day 0") << eventXml("Y", "0", "4") << "day";
        QTest::newRow("day 32") << eventXml("Y", "32", "4") << "day";
        QTest::newRow("day not a number") << eventXml("Y", "1O", "4") << "day";
        QTest::newRow("day with a fraction") << eventXml("Y", "10.5", "4") << "day";
        QTest::newRow("day too long to be a number") << eventXml("Y", "99999999999", "4") << "day";
        QTest::newRow("month 13") << eventXml("Y", "10", "13") << "month";
        QTest::newRow("month empty") << eventXml("Y", "10", "") << "month";
        QTest::newRow("negative content") << eventXml("Y", "10", "4", "-1") << "content";
        QTest::newRow("icon not a number") << eventXml("Y", "10", "4", "160150", "a") << "section";
        // Days are checked against the month's length, so 31 April and 30 February fail on `day`
        // even though each number alone is in range.
        QTest::newRow("31 April") << eventXml("Y", "31", "4") << "day";
        QTest::newRow("30 February") << eventXml("Y", "30", "2") << "day";
        QTest::newRow("field missing")
            << QByteArray("<event><type>Y</type><day>10</day><content>1</content>"
                          "<section>1</section></event>\n")
            << "month";
        QTest::newRow("not an event") << QByteArray("<note>10.04</note>\n") << "";
    }

    // The bad element sits second between two good ones; positions count skipped elements too, so
    // the last event keeps position 3 and the skip text starts with its position.
    void skipsOnlyTheBadEvent()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, field);
        const CalendarFile file
            = parseCalendar(calendarWith(eventXml("Y", "15", "3") + bad + eventXml("Q", "25", "5")),
                QStringLiteral("calendar.edb"));
        QVERIFY(file.isReadable());
        QCOMPARE(file.events.size(), size_t(2));
        QCOMPARE(file.events.at(0).day, 15);
        QCOMPARE(file.events.at(1).day, 25);
        QCOMPARE(file.events.at(1).position, 3);
        QCOMPARE(file.skipped.size(), 1);
        QCOMPARE(file.skipped.at(0).position, 2);
        QCOMPARE(file.skipped.at(0).field, field);
        QVERIFY2(file.skipped.at(0).text().startsWith(QStringLiteral("событие 2")),
            qPrintable(file.skipped.at(0).text()));
    }

    void unreadableFileGivesAnEmptyCalendarAndItsReason_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not XML") << QByteArray("<calendar><event>") << "calendar.edb";
        QTest::newRow("empty") << QByteArray() << "calendar.edb";
    }

    // A file that exists but holds no readable calendar is reported with its name in `error`, and
    // no events are returned.
    void unreadableFileGivesAnEmptyCalendarAndItsReason()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir home;
        QFile out(calendarFilePath(home.path()));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        const CalendarFile file = readCalendarFile(calendarFilePath(home.path()));
        QVERIFY(!file.isReadable());
        QVERIFY2(file.error.contains(reason), qPrintable(file.error));
        QVERIFY(file.events.empty());
    }

    void missingFileGivesAnEmptyCalendarAndItsReason()
    {
        QTemporaryDir home;
        // Nothing is written into the new directory, so the file is absent.
        const CalendarFile file = readCalendarFile(calendarFilePath(home.path()));
        QVERIFY(!file.isReadable());
        QVERIFY2(file.error.contains(QStringLiteral("calendar.edb")), qPrintable(file.error));
        QVERIFY(file.events.empty());
    }

    void fixtureKeepsEverythingButTheMalformedEvent()
    {
        // The fixture holds four events, one of them with the day value `2x`.
        const CalendarFile file = readCalendarFile(QStringLiteral(ORVA_TEST_FIXTURES "/mixed.edb"));
        QVERIFY(file.isReadable());
        QCOMPARE(file.events.size(), size_t(3));
        QCOMPARE(file.skipped.size(), 1);
        QCOMPARE(file.skipped.at(0).value, QStringLiteral("2x"));
    }

    void iconPaths()
    {
        // The path is `<home>/calendar/<n>.png` only for positive numbers; 0 and negative numbers
        // give an empty string, which is how a negative icon ends up with no icon.
        QCOMPARE(calendarIconPath(QStringLiteral("/h"), 3), QStringLiteral("/h/calendar/3.png"));
        QCOMPARE(calendarIconPath(QStringLiteral("/h"), 0), QString());
        QCOMPARE(calendarIconPath(QStringLiteral("/h"), -1), QString());
    }
};

ORVA_REGISTER_TEST(TestCalendarFile)
#include "tst_calendarfile.moc"

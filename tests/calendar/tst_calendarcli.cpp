// orva-cli calendar: a month's deadlines as the window shows them, in the current language,
// with its exit codes for bad arguments and unreadable files.

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orva::test;

namespace {

// Path of the calendar file inside the temporary home; `failures` uses it to delete the file or
// overwrite it with its own content.
QString calendarPath(const TempHome &home)
{
    return home.filePath(QStringLiteral("calendar.edb"));
}

// Runs the CLI as `--home <temp home> calendar <arguments>`, so every call reads only the files
// placed in that home; `--home` comes before the subcommand name.
CliResult calendar(const TempHome &home, const QStringList &arguments)
{
    return runOrvaCli(
        QStringList { QStringLiteral("--home"), home.path(), QStringLiteral("calendar") }
        + arguments);
}

} // namespace

class TestCalendarCli : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the value written as `DEFAULT` in `locale.ini`, the month heading expected on
    // the first line and the deadline text expected on the second.
    void listsShiftedDeadlinesInTheCurrentLanguage_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("Russian")
            << QByteArray("1251") << "Март 2008 года"
            << "Декларация по корпоративному подоходному налогу (форма 100.00)";
        QTest::newRow("Kazakh") << QByteArray("1252") << "Наурыз 2008 жыл"
                                << "Корпоративтік табыс салығы бойынша декларация (100.00 нысаны)";
    }

    // Only `locale.ini` is written here, so the March 2008 deadline comes from the calendar the
    // temporary home already holds; the language alone changes the heading and the text.
    void listsShiftedDeadlinesInTheCurrentLanguage()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, label);
        QFETCH(QString, text);
        TempHome home;
        QVERIFY(home.isValid());
        writeFile(
            home.filePath(QStringLiteral("locale.ini")), "[LANG]\nDEFAULT=" + language + "\n");
        const CliResult result = calendar(home, { "--month", "3", "--year", "2008" });
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        // Empty parts are skipped so a trailing newline does not add a line to the count.
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.at(0), label);
        // Saturday 15.03.2008 shows on Monday 17.03.
        QCOMPARE(lines.at(1), QStringLiteral("17.03.2008\t15.03\tY\t4\t") + text);
    }

    // 30.08.2008 is a Saturday and 31.08.2008 a Sunday, so both deadlines move to Monday
    // 01.09.2008: August lists none and September lists both.
    void jsonCarriesTheMonthEndWeekend()
    {
        TempHome home;
        writeFile(calendarPath(home),
            "<calendar>"
            "<event><type>Q</type><day>30</day><month>8</month><content>160152</content>"
            "<section>3</section></event>"
            "<event><type>M</type><day>31</day><month>8</month><content>160155</content>"
            "<section>0</section></event>"
            "</calendar>");
        CliResult result = calendar(home, { "--month", "8", "--year", "2008", "--json" });
        QCOMPARE(result.exitCode, 0);
        // Both August events have moved into September, so August's `deadlines` array is empty.
        QCOMPARE(QJsonDocument::fromJson(result.out.toUtf8())
                     .object()
                     .value(QStringLiteral("deadlines"))
                     .toArray()
                     .size(),
            0);
        result = calendar(home, { "--month", "9", "--year", "2008", "--json" });
        QCOMPARE(result.exitCode, 0);
        const QJsonObject month = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(month.value(QStringLiteral("month")).toInt(), 9);
        const QJsonArray deadlines = month.value(QStringLiteral("deadlines")).toArray();
        QCOMPARE(deadlines.size(), 2);
        QStringList due;
        for (const QJsonValue &deadline : deadlines) {
            QCOMPARE(deadline[QStringLiteral("date")].toString(), QStringLiteral("01.09.2008"));
            due << deadline[QStringLiteral("due")].toString();
        }
        // The Monthly event due 31.08 comes before the Quarterly one due 30.08, the opposite of
        // their order in the file.
        QCOMPARE(due, (QStringList { "31.08", "30.08" }));
        // `icon` carries the event's `section` value, 0 here, and `type` its letter as written.
        QCOMPARE(deadlines.at(0)[QStringLiteral("icon")].toInt(), 0);
        QCOMPARE(deadlines.at(0)[QStringLiteral("type")].toString(), QStringLiteral("M"));
    }

    // The first event's day `3l` cannot be read; the run still exits 0, names event 1 and the bad
    // value on stderr, and lists the second event.
    void malformedEventIsReportedAndTheRestListed()
    {
        TempHome home;
        writeFile(calendarPath(home),
            "<calendar>"
            "<event><type>Y</type><day>3l</day><month>3</month><content>160150</content>"
            "<section>1</section></event>"
            "<event><type>Y</type><day>31</day><month>3</month><content>160150</content>"
            "<section>1</section></event>"
            "</calendar>");
        const CliResult result = calendar(home, { "--month", "3", "--year", "2008" });
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains(QStringLiteral("событие 1")), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("3l")), qPrintable(result.err));
        // 31.03.2008 is a Monday, so the shown date and the due date agree.
        QVERIFY(result.out.contains(QStringLiteral("31.03.2008\t31.03\t")));
    }

    // Each row gives the arguments, the calendar file content and a text stderr must contain,
    // which is either the offending argument or value, or the file name.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("file"); // "-": no calendar file
        QTest::addColumn<QString>("message");
        const QByteArray good = "<calendar/>";
        QTest::newRow("month 0") << QStringList { "--month", "0" } << good << "--month";
        QTest::newRow("month 13") << QStringList { "--month", "13" } << good << "--month";
        QTest::newRow("month not a number") << QStringList { "--month", "III" } << good << "III";
        QTest::newRow("year 0") << QStringList { "--year", "0" } << good << "--year";
        QTest::newRow("year not a number") << QStringList { "--year", "20o8" } << good << "20o8";
        QTest::newRow("value missing") << QStringList { "--year" } << good << "--year";
        QTest::newRow("unknown argument") << QStringList { "--week" } << good << "--week";
        QTest::newRow("no calendar file") << QStringList {} << QByteArray("-") << "calendar.edb";
        QTest::newRow("not XML") << QStringList {} << QByteArray("<calendar><event>")
                                 << "calendar.edb";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        TempHome home;
        // Removal is verified, so the temporary home must already hold a `calendar.edb` for this
        // row to delete.
        if (file == "-")
            QVERIFY(QFile::remove(calendarPath(home)));
        else
            writeFile(calendarPath(home), file);
        const CliResult result = calendar(home, arguments);
        // Every failure exits with 2, writes nothing to stdout and explains itself on stderr.
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }
};

ORVA_REGISTER_TEST(TestCalendarCli)
#include "tst_calendarcli.moc"

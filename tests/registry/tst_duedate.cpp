// Due dates of registry amounts: the parts of a date expression, working days and the due-date
// rule with its instalments, with the clock at 10.03.2008.

#include "foundation/textnum.h"
#include "registry/duedate.h"
#include "registry/nalcalendar.h"
#include "temphome.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;

namespace {

// Holiday fixture that most calendars below read; ORVA_TEST_FIXTURES is pasted in front of the
// literal at compile time, so the fixture directory is fixed when the test is built.
const QString kHolidays = QStringLiteral(ORVA_TEST_FIXTURES "/spr/nc_holiday.xml");
// Marker meaning "leave context.instalments untouched" in dueDate rows; it works only because no
// row passes -999 as a real count (rows pass 3 and 100).
constexpr int kNoCount = -999;

// Turns literals like "01.03.2008" into QDate through parseDate; expected values elsewhere are
// compared after formatDate, in the same day.month.year form.
QDate d(const char *text)
{
    return parseDate(QString::fromLatin1(text));
}

} // namespace

// Every test function runs at noon on 10.03.2008, so D, M and Y resolve to 10, 3 and 2008, and any
// fallback to today gives 10.03.2008.
class TestDueDate : public QObject
{
    Q_OBJECT

    FixedClock m_clock { QDateTime(QDate(2008, 3, 10), QTime(12, 0)) };
    // init creates the guard before each test function and cleanup destroys it after, so each
    // function gets its own ScopedClock over m_clock and none outlives the function.
    std::unique_ptr<ScopedClock> m_scoped;

private slots:
    void init() { m_scoped = std::make_unique<ScopedClock>(m_clock); }
    void cleanup() { m_scoped.reset(); }

    // Each expected list ends in "error", which NextToken gives once the text holds no more parts.
    // Dots separate parts. A leading bracket pair around a reference is stripped, but after a
    // letter such as W the brackets stay in the token. An unclosed bracket takes the rest of the
    // text, dots included, as one token, and empty input gives "error" at once.
    void nextToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("plain parts") << "25.M.Y" << QStringList { "25", "M", "Y", "error" };
        QTest::newRow("bracketed reference")
            << "(@page_1.d).M.Y" << QStringList { "@page_1.d", "M", "Y", "error" };
        QTest::newRow("letter and reference")
            << "W(@page_1.n).0.0" << QStringList { "W(@page_1.n)", "0", "0", "error" };
        QTest::newRow("bracket never closed") << "(abc.d" << QStringList { "abc.d", "error" };
        QTest::newRow("letter, bracket never closed")
            << "W(abc.d" << QStringList { "W(abc.d", "error" };
        QTest::newRow("empty") << "" << QStringList { "error" };
    }
    // NextToken is called repeatedly on the same QString and returns successive parts, so it
    // advances through text between calls. The loop runs once per expected token, which makes the
    // last call the one that must report "error".
    void nextToken()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QStringList got;
        for (int i = 0; i < tokens.size(); ++i)
            got << duedate::NextToken(text);
        QCOMPARE(got, tokens);
    }

    // position selects day (1), month (2) or year (3). A token in the wrong place, an unknown
    // token or W without digits yields "0". year and month feed LAST: February 2008 is a leap
    // month, so 29, and month 0 gives 0. Month tokens are relative to today's March: KR1 to KR3
    // give -2, -1 and 0, KR4 gives 0, K1 gives -1 and K3 gives 1. A subtracts the base from its
    // number: A15 on the 10th gives 15 - 10 = 5, and A5 in March gives 5 - 3 = 2. Case and blanks
    // are ignored.
    void tokenValue_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("position");
        QTest::addColumn<QDate>("base");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("value");
        // A null QDate means no base date. With a base, W gives calendar days to add rather than a
        // day number: W10 from 01.03.2008 is 10 plus the fixture shift of 6, so 16, and 01.03 + 16
        // is 17.03. Without a base, W10 is plain 10, and a huge count comes back as 366.
        const QDate none;
        QTest::newRow("D: today's day") << "D" << 1 << none << 0 << 0 << "10";
        QTest::newRow("LAST of February 2008") << "LAST" << 1 << none << 2008 << 2 << "29";
        QTest::newRow("LAST of no month") << "LAST" << 1 << none << 2008 << 0 << "0";
        QTest::newRow("W10 from 01.03.2008") << "W10" << 1 << d("01.03.2008") << 0 << 0 << "16";
        QTest::newRow("W10 without a base date") << "W10" << 1 << none << 0 << 0 << "10";
        QTest::newRow("W is capped") << "W100000" << 1 << none << 0 << 0 << "366";
        QTest::newRow("A15 from the 10th") << "A15" << 1 << d("10.03.2008") << 0 << 0 << "5";
        QTest::newRow("lower case, blanks") << " last " << 1 << none << 2008 << 4 << "30";
        QTest::newRow("M: today's month") << "M" << 2 << none << 0 << 0 << "3";
        QTest::newRow("KR1") << "KR1" << 2 << none << 0 << 0 << "-2";
        QTest::newRow("KR2") << "kr2" << 2 << none << 0 << 0 << "-1";
        QTest::newRow("KR3") << "KR3" << 2 << none << 0 << 0 << "0";
        QTest::newRow("KR4 is no quarter month") << "KR4" << 2 << none << 0 << 0 << "0";
        QTest::newRow("K1") << "K1" << 2 << none << 0 << 0 << "-1";
        QTest::newRow("K3") << "K3" << 2 << none << 0 << 0 << "1";
        QTest::newRow("A5 month from March") << "A5" << 2 << d("10.03.2008") << 0 << 0 << "2";
        QTest::newRow("Y: today's year") << "Y" << 3 << none << 0 << 0 << "2008";
        QTest::newRow("M is no day token") << "M" << 1 << none << 0 << 0 << "0";
        QTest::newRow("unknown token") << "Q7" << 2 << none << 0 << 0 << "0";
        QTest::newRow("W without a number") << "Wx" << 1 << none << 0 << 0 << "0";
    }
    void tokenValue()
    {
        QFETCH(QString, token);
        QFETCH(int, position);
        QFETCH(QDate, base);
        QFETCH(int, year);
        QFETCH(int, month);
        const NalCalendar calendar(kHolidays);
        // TokenValue returns text, so QTEST compares it with the "value" column as a string, "-2"
        // included.
        QTEST(duedate::TokenValue(token, position, base, year, month, &calendar), "value");
    }

    // date + n + shift is the n-th working day after the date; a holiday on a weekend counts
    // twice.
    void workingDaysShift_data()
    {
        // With no holidays, the tenth working day after Saturday 01.03.2008 is Friday 14.03, 13
        // days on, so the shift is 3. With the fixture it is Monday 17.03, so the shift is 6. In
        // 2007 the holiday falls on Thursday 08.03, and the tenth working day after 01.03.2007 is
        // 16.03, shift 5. From Friday 07.03.2008, one working day is Tuesday 11.03, shift 3, so
        // the fixture also takes 10.03 off. Zero days or a null date give 0.
        QTest::addColumn<bool>("holidays");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("shift");
        QTest::newRow("2007: 08.03 on a Thursday") << true << 10 << d("01.03.2007") << 5;
        QTest::newRow("2008: 08.03 on a Saturday") << true << 10 << d("01.03.2008") << 6;
        QTest::newRow("no holiday file: weekends still count")
            << false << 10 << d("01.03.2008") << 3;
        QTest::newRow("from a Friday") << true << 1 << d("07.03.2008") << 3;
        QTest::newRow("no days") << true << 0 << d("01.03.2008") << 0;
        QTest::newRow("no date") << true << 10 << QDate() << 0;
    }
    void workingDaysShift()
    {
        QFETCH(bool, holidays);
        QFETCH(int, n);
        QFETCH(QDate, date);
        // An empty path gives a calendar with no holiday list; the matching row expects weekends
        // to be skipped all the same.
        const NalCalendar calendar(holidays ? kHolidays : QString());
        QTEST(calendar.WorkingDaysShift(n, date), "shift");
    }

    // The holiday file of the demo installation, as a fresh home gets it.
    void demoHolidays()
    {
        // Expects the bundled file to give the same March 2008 shift as the fixture (6) and also
        // to list 22.03.2009.
        const NalCalendar calendar(
            test::TempHome::bundledHome() + QStringLiteral("/Repository/spr/nc_holiday.xml"));
        QCOMPARE(calendar.WorkingDaysShift(10, d("01.03.2008")), 6);
        QVERIFY(calendar.isHoliday(d("22.03.2009")));
    }

    void workingDaysAreCapped()
    {
        const NalCalendar calendar(kHolidays);
        const QDate from = d("01.01.2008");
        // Counts above NalCalendar::kMaxWorkingDays are clamped: a million days from 01.01.2008
        // must shift exactly as far as the cap itself.
        QCOMPARE(calendar.WorkingDaysShift(1000000, from),
            calendar.WorkingDaysShift(NalCalendar::kMaxWorkingDays, from));
    }

    // "#kN.date" is the N-th day counting the date as day 1: #k1.15.03.2007 is 15.03.2007, and
    // #k10.01.01.2008 is 01.01 + 9 = 10.01.2008. A non-numeric N, or text that is no date, gives
    // an empty string. Without "#", an incomplete "25.03." is read as a date and completed with
    // the clock's year, 2008.
    void dateFromOffset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::newRow("first day") << "#k1.15.03.2007" << "15.03.2007";
        QTest::newRow("tenth day of January") << "#k10.01.01.2008" << "10.01.2008";
        QTest::newRow("no number") << "#kx.01.01.2008" << "";
        QTest::newRow("no date") << "#k10.otper" << "";
        QTest::newRow("without #: the current year") << "25.03." << "25.03.2008";
    }
    void dateFromOffset()
    {
        QFETCH(QString, text);
        QTEST(duedate::DateFromOffset(text), "date");
    }

    // Span from 01.01.2007 to first + days. Up to 32 days is one month, 33 days is two and 366
    // days is twelve. The count stays at 12 beyond that (367 days) and bottoms out at 1, which is
    // also the answer for an end before the begin or for a missing date.
    void monthCount_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<int>("count");
        QTest::newRow("1 day") << 1 << false << 1;
        QTest::newRow("2 days") << 2 << false << 1;
        QTest::newRow("32 days") << 32 << false << 1;
        QTest::newRow("33 days") << 33 << false << 2;
        QTest::newRow("366 days") << 366 << false << 12;
        QTest::newRow("367 days stay 12") << 367 << false << 12;
        QTest::newRow("end before begin") << -40 << false << 1;
        QTest::newRow("a date missing") << 0 << true << 1;
    }
    void monthCount()
    {
        QFETCH(int, days);
        QFETCH(bool, missing);
        const QDate first = d("01.01.2007");
        // missing replaces only the end date with a null QDate; days is then unused.
        QTEST(duedate::monthCount(first, missing ? QDate() : first.addDays(days)), "count");
    }

    // Each row evaluates one expression against a context: quarter, month and year describe the
    // period, instalments the count, holidays whether the fixture calendar is used, and fellBack
    // whether the rule gave up and used today.
    void dueDate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("formCode");
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("instalments");
        QTest::addColumn<bool>("holidays");
        QTest::addColumn<QString>("reference"); // the value of @page_x.s_d
        QTest::addColumn<QStringList>("dates"); // G, then I2 ...
        QTest::addColumn<bool>("fellBack");

        // Defaults cover the common case: no instalment count, empty reference, fixture holidays,
        // no fallback, no period month or year, and form code 101.01. formCode comes last among
        // the parameters but second among the columns, so the stream order in newRow follows the
        // columns, not the parameters.
        const auto row = [&](const char *name, const char *expression, int quarter,
                             QStringList dates, int instalments = kNoCount,
                             const char *reference = "", bool holidays = true,
                             bool fellBack = false, int month = 0, int year = 0,
                             const QString &formCode = QStringLiteral("101.01")) {
            QTest::newRow(name) << QString::fromLatin1(expression) << formCode << quarter << month
                                << year << instalments << holidays
                                << QString::fromUtf8(reference) << dates << fellBack;
        };
        row("25.M.Y", "25.M.Y", 0, { "25.03.2008" });
        // With a quarter, M becomes the quarter's last month, June for quarter 2.
        row("25.M.Y, quarter 2", "25.M.Y", 2, { "25.06.2008" });
        // Form code 700.00 keeps today's March despite quarter 2.
        row("series 7 keeps its month", "25.M.Y", 2, { "25.03.2008" }, kNoCount, "", true, false,
            0, 0, QStringLiteral("700.00"));
        row("LAST.M.Y", "LAST.M.Y", 0, { "31.03.2008" });
        // kr2 is one month before the quarter's last month, so February for quarter 1, and LAST
        // there is 29 in leap 2008.
        row("LAST.kr2.Y, quarter 1", "LAST.kr2.Y", 1, { "29.02.2008" });
        row("25.kr2.Y keeps its day", "25.kr2.Y", 1, { "25.02.2008" });
        row("W10 without a base date", "W10.M.Y", 0, { "10.03.2008" });
        // Adding W10 to 01.03.2008 steps ten working days: 17.03 with the fixture holidays and
        // 14.03 with none, the same dates the workingDaysShift rows give.
        row("1.M.Y+W10.0.0", "1.M.Y+W10.0.0", 0, { "17.03.2008" });
        row("1.M.Y+W10.0.0 without holidays", "1.M.Y+W10.0.0", 0, { "14.03.2008" }, kNoCount,
            "", false);
        // The bracketed reference resolves through context.resolve to "10", so it must match the
        // W10 row.
        row("increment by an element", "1.M.Y+W(@page_x.s_d).0.0", 0, { "17.03.2008" },
            kNoCount, "10");
        // An increment adds field by field: 0.1.0 adds one month.
        row("a month on", "1.M.Y+0.1.0", 0, { "01.04.2008" });
        // Instalments run backwards from December of the year, and G (due.date) equals the first
        // of them, not the March date the expression alone gives.
        row("three instalments", "25.M.Y", 0, { "25.12.2008", "25.11.2008", "25.10.2008" }, 3);
        // Day 31 is clamped to the month's length: November gives 30.11.2008.
        row("instalments on the 31st", "31.M.Y", 0, { "31.12.2008", "30.11.2008", "31.10.2008" },
            3);
        // A count above twelve is cut to twelve, December back to January.
        row("a hundred instalments stop at twelve", "25.M.Y", 0,
            { "25.12.2008", "25.11.2008", "25.10.2008", "25.09.2008", "25.08.2008",
                "25.07.2008", "25.06.2008", "25.05.2008", "25.04.2008", "25.03.2008",
                "25.02.2008", "25.01.2008" },
            100);
        // A reference holding a whole date replaces day, month and year, so neither quarter 2 nor
        // M.Y has any effect.
        row("a whole date from an element", "(@page_x.s_d).M.Y", 2, { "15.04.2007" }, kNoCount,
            "15.04.2007");
        // otper stands for the first day after the period, and #k10 counts ten days from it:
        // quarter 4 of 2007 ends 31.12.2007, which gives 10.01.2008; month 2 of 2008 gives
        // 10.03.2008.
        row("after the period, quarter 4", "#k10.otper", 4, { "10.01.2008" }, kNoCount, "",
            true, false, 0, 2007);
        row("after the period, month 2", "#k10.otper", 0, { "10.03.2008" }, kNoCount, "", true,
            false, 2, 2008);
        // Five days on from the element's 10.03.2007 is 15.03.2007; with instalments every entry
        // repeats that date instead of stepping back month by month.
        row("days after an element's date", "#k5.@page_x.s_d", 0, { "15.03.2007" }, kNoCount,
            "10.03.2007");
        row("every instalment takes the element's date", "#k5.@page_x.s_d", 0,
            { "15.03.2007", "15.03.2007", "15.03.2007" }, 3, "10.03.2007");
        // An empty reference, or an impossible day such as 32, gives today, 10.03.2008, with
        // fellBackToToday set.
        row("no element date: today", "#k5.@page_x.s_d", 0, { "10.03.2008" }, kNoCount, "",
            true, true);
        row("no such day: today", "32.M.Y", 0, { "10.03.2008" }, kNoCount, "", true, true);
    }
    void dueDate()
    {
        QFETCH(QString, expression);
        QFETCH(QString, formCode);
        QFETCH(int, quarter);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, instalments);
        QFETCH(bool, holidays);
        QFETCH(QString, reference);
        QFETCH(QStringList, dates);

        // Version is fixed at "1". instalments is written only when the row names a count,
        // otherwise it keeps DueDateContext's default.
        DueDateContext context;
        context.formCode = formCode;
        context.version = QStringLiteral("1");
        context.quarter = quarter;
        context.month = month;
        context.year = year;
        if (instalments != kNoCount)
            context.instalments = instalments;
        // Answers only @page_x.s_d and yields nullopt for any other name. It captures reference by
        // reference, which stays valid because computeDueDate is called within this scope.
        context.resolve = [&](const QString &name) -> std::optional<QString> {
            if (name == QLatin1String("@page_x.s_d"))
                return reference;
            return std::nullopt;
        };
        const NalCalendar calendar(holidays ? kHolidays : QString());
        const DueDate due = computeDueDate(expression, context, calendar);
        // The instalment list has kMaxInstalments entries in every row, whatever the count, so
        // indexing up to dates.size() (at most 12) stays in range.
        QCOMPARE(due.instalments.size(), DueDate::kMaxInstalments);
        // due.date must equal the first expected date, which is the first instalment when there
        // are several.
        QCOMPARE(formatDate(due.date), dates.first());
        QStringList got;
        for (int k = 0; k < dates.size(); ++k)
            got << formatDate(due.instalments.at(k));
        QCOMPARE(got, dates);
        QTEST(due.fellBackToToday, "fellBack");
    }

    // Instalments month by month between the begin and end dates of the return.
    void betweenDates_data()
    {
        // Form 201.07 version 4, with one instalment and a begin and end date, places an
        // instalment on the 20th of each month of the span, newest first. A begin after the 20th
        // drops its own month, and an end before the 20th stops at the month before. A span of
        // twenty days or less, 25.01 to 15.02, or a missing begin gives counts false.
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<bool>("counts");
        QTest::addColumn<QStringList>("dates");
        QTest::newRow("January to March")
            << d("01.01.2008") << d("31.03.2008") << true
            << QStringList { "20.03.2008", "20.02.2008", "20.01.2008" };
        QTest::newRow("late begin: its month has no instalment")
            << d("25.01.2008") << d("31.03.2008") << true
            << QStringList { "20.03.2008", "20.02.2008" };
        QTest::newRow("early end: the month before")
            << d("01.01.2008") << d("10.03.2008") << true
            << QStringList { "20.02.2008", "20.01.2008" };
        QTest::newRow("twenty days or less") << d("01.03.2008") << d("21.03.2008") << false
                                             << QStringList();
        QTest::newRow("about a month from late to early")
            << d("25.01.2008") << d("15.02.2008") << false << QStringList();
        QTest::newRow("no begin date") << QDate() << d("31.03.2008") << false << QStringList();
    }
    void betweenDates()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QStringList, dates);
        DueDateContext context;
        context.formCode = QStringLiteral("201.07");
        context.version = QStringLiteral("4");
        context.instalments = 1;
        context.beginDate = begin;
        context.endDate = end;
        const DueDate due
            = computeDueDate(QStringLiteral("20.M.Y"), context, NalCalendar(kHolidays));
        QTEST(due.counts, "counts");
        // instalmentCount must hold the number of dates, 0 included: rows with counts false still
        // expect it set, since value_or(-1) would otherwise give -1 and fail against 0.
        QCOMPARE(due.instalmentCount.value_or(-1), int(dates.size()));
        QStringList got;
        for (int k = 0; k < dates.size(); ++k)
            got << formatDate(due.instalments.at(k));
        QCOMPARE(got, dates);
    }
};

ORVA_REGISTER_TEST(TestDueDate)
#include "tst_duedate.moc"

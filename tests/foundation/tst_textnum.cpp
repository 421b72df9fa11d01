/*
 * Table-driven Qt tests pin down the text-to-number, number-to-text, date and date-format helpers.
 * Most slots come in pairs: a _data slot lists rows, and the slot of the same name fetches one row
 * at a time, runs the helpers and compares the result. Numbers go from text to long double through
 * TextToFloatSafe and back through formatGeneral or formatFixed, so each row checks a parse and a
 * format together. Date rows that depend on today run under a FixedClock. ScopedClock installs
 * that clock as Clock::current() only while the guard is alive.
 */
#include "foundation/textnum.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

class TestTextNum : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // IsNumber and TextToFloatSafe side by side: what passes the test is what gets a value.
    // Readers of numbers, dates, codes and sheet numbers take ASCII digits only; other
    // scripts' digits are letters to them.
    void asciiDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digits");
        QTest::newRow("digits") << "0123456789" << true;
        // isAsciiDigits returns false on empty text, so a blank field never counts as a digit
        // string.
        QTest::newRow("empty") << "" << false;
        // '/' and ':' are the code points right below '0' and right above '9', so these rows catch
        // an off-by-one range check.
        QTest::newRow("below zero") << "/" << false;
        QTest::newRow("above nine") << ":" << false;
        // A valid ASCII digit followed by one foreign digit still fails: every character must be
        // in range, not only the first.
        QTest::newRow("arabic-indic three") << QStringLiteral("1\u0663") << false;
        QTest::newRow("fullwidth one") << QStringLiteral("\uFF11") << false;
        QTest::newRow("superscript two") << QStringLiteral("\u00B2") << false;
    }
    void asciiDigits()
    {
        QFETCH(QString, text);
        QFETCH(bool, digits);
        QCOMPARE(isAsciiDigits(text), digits);
    }

    void numberTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<QString>("value"); // TextToFloatSafe in the general format
        QTest::newRow("comma decimal") << "1,5" << true << "1.5";
        QTest::newRow("point decimal") << "1.5" << true << "1.5";
        // A minus may stand before the separator with no integer digits; the missing integer part
        // reads as 0, giving -0.5.
        QTest::newRow("minus without integer part") << "-.5" << true << "-0.5";
        QTest::newRow("minus comma") << "-,25" << true << "-0.25";
        // Every row that IsNumber rejects expects the value 0, so TextToFloatSafe gives zero
        // rather than a partial parse, and 1.2.3 never becomes 1.2.
        QTest::newRow("two points") << "1.2.3" << false << "0";
        QTest::newRow("point then comma") << "1.2,3" << false << "0";
        QTest::newRow("two commas") << "1,2,3" << false << "0";
        QTest::newRow("empty") << "" << false << "0";
        // Blanks are trimmed first, and what remains must be non-empty, so whitespace alone is not
        // a number.
        QTest::newRow("blanks only") << "   " << false << "0";
        QTest::newRow("surrounding blanks") << "  7 " << true << "7";
        QTest::newRow("tab and blanks") << "\t 12 " << true << "12";
        QTest::newRow("negative integer") << "-1" << true << "-1";
        // One separator with digits on at least one side is enough: 1. parses, while the point
        // alone, the minus alone and minus point below have no digit at all.
        QTest::newRow("trailing point") << "1." << true << "1";
        QTest::newRow("minus alone") << "-" << false << "0";
        QTest::newRow("point alone") << "." << false << "0";
        QTest::newRow("minus point") << "-." << false << "0";
        // Only a leading minus is allowed. A plus sign, a trailing or doubled minus, an exponent
        // and an inner blank each reject the whole text.
        QTest::newRow("plus sign") << "+1" << false << "0";
        QTest::newRow("minus not first") << "1-" << false << "0";
        QTest::newRow("double minus") << "--1" << false << "0";
        QTest::newRow("exponent") << "1e5" << false << "0";
        QTest::newRow("inner blank") << "1 000" << false << "0";
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢") << false << "0";
        // Eighteen significant digits go through long double and come back exactly.
        QTest::newRow("18 digits exact") << "123456789012345678" << true << "123456789012345678";
        // Leading integer zeros and trailing decimal zeros are dropped on output: 007.50 gives
        // 7.5.
        QTest::newRow("leading zeros") << "007.50" << true << "7.5";
    }

    void numberTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(QString, value);
        // Both helpers see the same text, so any text IsNumber accepts must parse to its value,
        // and any text it rejects must give 0.
        QCOMPARE(IsNumber(text), isNumber);
        QCOMPARE(formatGeneral(TextToFloatSafe(text)), value);
    }

    void generalFormat_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QChar>("op");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("expected");
        // Binary floating point cannot hold 0.1 or 0.2 exactly. Printing the long double sum to 18
        // significant digits hides that error, so the output is 0.3 rather than a long tail of
        // digits.
        QTest::newRow("0.1 + 0.2") << "0.1" << QChar('+') << "0.2"
                                   << "0.3";
        QTest::newRow("0.7 + 0.1") << "0.7" << QChar('+') << "0.1"
                                   << "0.8";
        QTest::newRow("1.1 - 1") << "1.1" << QChar('-') << "1"
                                 << "0.1";
        QTest::newRow("0.1 * 3") << "0.1" << QChar('*') << "3"
                                 << "0.3";
        // Sixteen integer digits plus one decimal make 17 significant digits, within the 18 kept,
        // so the tenth survives.
        QTest::newRow("amount + kopecks") << "1000000000000000" << QChar('+') << "0.1"
                                          << "1000000000000000.1";
        // 1/3 shows 18 significant digits; in 2/3 the eighteenth digit is rounded up because of
        // the 6 that follows, giving ...667.
        QTest::newRow("one third") << "1" << QChar('/') << "3"
                                   << "0.333333333333333333";
        QTest::newRow("two thirds rounded") << "2" << QChar('/') << "3"
                                            << "0.666666666666666667";
        // A sum that cancels to zero prints as plain 0, with no minus sign.
        QTest::newRow("to zero") << "-0.1" << QChar('+') << "0.1"
                                 << "0";
        QTest::newRow("negative") << "-2.5" << QChar('*') << "1"
                                  << "-2.5";
        QTest::newRow("integer") << "100" << QChar('*') << "1"
                                 << "100";
        // Up to 18 integer digits print in fixed notation. At 19 digits the value switches to
        // exponent form with 18 significant digits, the last one rounded: 1234567890123456789
        // becomes 1.23456789012345679E18.
        QTest::newRow("18 integer digits") << "999999999999999999" << QChar('*') << "1"
                                           << "999999999999999999";
        QTest::newRow("19 integer digits") << "1234567890123456789" << QChar('*') << "1"
                                           << "1.23456789012345679E18";
        // Exponent form drops trailing zeros of the mantissa and writes a capital E with no plus
        // sign or padding: 15 times 10^19 is 1.5E20.
        QTest::newRow("large") << "15" << QChar('*') << "10000000000000000000"
                               << "1.5E20";
        // 0.00001 is the smallest magnitude still printed in fixed form; 0.000001 switches to
        // 1E-6, and the sign carries over, as in -1.5E-6.
        QTest::newRow("smallest fixed") << "0.00001" << QChar('*') << "1"
                                        << "0.00001";
        QTest::newRow("small") << "0.000001" << QChar('*') << "1"
                               << "1E-6";
        QTest::newRow("small negative") << "-0.0000015" << QChar('*') << "1"
                                        << "-1.5E-6";
    }

    void generalFormat()
    {
        QFETCH(QString, a);
        QFETCH(QChar, op);
        QFETCH(QString, b);
        QFETCH(QString, expected);
        // Both operands go through the same parser as in numberTest, so the arithmetic runs on
        // parsed long doubles rather than on literals rounded by the compiler.
        const long double x = TextToFloatSafe(a);
        const long double y = TextToFloatSafe(b);
        // Any op other than +, - and * divides; the rows use '/' for that.
        const long double result = op == '+' ? x + y
            : op == '-'                      ? x - y
            : op == '*'                      ? x * y
                                             : x / y;
        QCOMPARE(formatGeneral(result), expected);
    }

    void generalFormatPrecision()
    {
        // The second argument sets the number of significant digits: 15 gives 0.666666666666667,
        // and 0.1 + 0.2 still prints as 0.3.
        QCOMPARE(formatGeneral(TextToFloatSafe("2") / 3, 15), QString("0.666666666666667"));
        QCOMPARE(
            formatGeneral(TextToFloatSafe("0.1") + TextToFloatSafe("0.2"), 15), QString("0.3"));
    }

    void fixedFormat_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("expected");
        // 2.675 and 1.005 both round up in the expected values, so rounding is half up on the
        // decimal digits as written, even where the binary value lies just below the half.
        QTest::newRow("half up on the decimal digits") << "2.675" << 2 << false << "2.68";
        // 0.125 is exact in binary, and it rounds away from zero for both signs.
        QTest::newRow("exact binary half") << "0.125" << 2 << false << "0.13";
        QTest::newRow("negative half") << "-0.125" << 2 << false << "-0.13";
        QTest::newRow("1.005") << "1.005" << 2 << false << "1.01";
        // Rounding 999.995 carries through every digit into a new integer digit.
        QTest::newRow("carry into integer") << "999.995" << 2 << false << "1000.00";
        // A negative value that rounds to zero prints without a minus sign.
        QTest::newRow("rounds to zero, no minus") << "-0.004" << 2 << false << "0.00";
        QTest::newRow("below every digit") << "0.0000001" << 2 << false << "0.00";
        QTest::newRow("pads zeros") << "12.5" << 3 << false << "12.500";
        QTest::newRow("no decimals rounds") << "0.5" << 0 << false << "1";
        QTest::newRow("zero") << "0" << 2 << false << "0.00";
        QTest::newRow("amount") << "1234567.891" << 2 << false << "1234567.89";
        // With drop set, trailing decimal zeros go, then the point if nothing follows it, but
        // zeros in the integer part stay, so 100 stays 100.
        QTest::newRow("drop zeros") << "12.3400" << 4 << true << "12.34";
        QTest::newRow("drop point") << "12" << 2 << true << "12";
        QTest::newRow("drop keeps integer zeros") << "100" << 2 << true << "100";
    }

    void fixedFormat()
    {
        QFETCH(QString, value);
        QFETCH(int, decimals);
        QFETCH(bool, drop);
        QFETCH(QString, expected);
        // Each value must be a valid number first, so a mistyped row fails here instead of quietly
        // formatting 0.
        QVERIFY(IsNumber(value));
        QCOMPARE(formatFixed(TextToFloatSafe(value), decimals, drop), expected);
    }

    void twoDigitYear_data()
    {
        QTest::addColumn<int>("twoDigits");
        QTest::addColumn<int>("currentYear");
        QTest::addColumn<int>("expected");
        // With current year 2025 the window runs from 50 years back to 49 years ahead: 75 maps to
        // 1975, 74 to 2074 and 0 to 2000.
        QTest::newRow("this year") << 25 << 2025 << 2025;
        QTest::newRow("49 years ahead") << 74 << 2025 << 2074;
        QTest::newRow("50 years back") << 75 << 2025 << 1975;
        QTest::newRow("last century") << 99 << 2025 << 1999;
        QTest::newRow("zero") << 0 << 2025 << 2000;
        // The window follows the current year: in 2026, 75 is 49 years ahead and maps to 2075.
        QTest::newRow("window moves") << 75 << 2026 << 2075;
    }

    void twoDigitYear()
    {
        QFETCH(int, twoDigits);
        QFETCH(int, currentYear);
        QFETCH(int, expected);
        QCOMPARE(expandTwoDigitYear(twoDigits, currentYear), expected);
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("full") << "01.02.2024" << QDate(2024, 2, 1);
        QTest::newRow("short parts") << "1.2.2024" << QDate(2024, 2, 1);
        QTest::newRow("blanks") << " 01.02.2024 " << QDate(2024, 2, 1);
        // Two-digit years follow the same window as expandTwoDigitYear, around the fixed clock's
        // year 2025.
        QTest::newRow("two-digit year") << "15.06.24" << QDate(2024, 6, 15);
        QTest::newRow("two-digit year ahead") << "15.06.74" << QDate(2074, 6, 15);
        QTest::newRow("two-digit year back") << "15.06.75" << QDate(1975, 6, 15);
        // A day and month with no year take the year from the clock, 2025 here.
        QTest::newRow("no year") << "12.05" << QDate(2025, 5, 12);
        // Parts that form no real date give an invalid QDate rather than a rolled-over one.
        QTest::newRow("no such day") << "31.02.2024" << QDate();
        QTest::newRow("month 13") << "01.13.2024" << QDate();
        // The year must have two or four digits; three are refused.
        QTest::newRow("three-digit year") << "01.02.024" << QDate();
        // Only dots separate the parts: slashes, ISO dashes and a trailing dot are all refused.
        QTest::newRow("slashes") << "01/02/2024" << QDate();
        QTest::newRow("iso") << "2024-02-01" << QDate();
        QTest::newRow("letters") << "aa.bb.cccc" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("trailing dot") << "01.02.2024." << QDate();
    }

    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        // The clock is fixed at 15 June 2025 so the no-year and two-digit-year rows do not depend
        // on the real date; scoped must stay alive across both parseDate calls.
        const FixedClock clock(QDateTime(QDate(2025, 6, 15), QTime(12, 0)));
        const ScopedClock scoped(clock);
        QCOMPARE(orva::parseDate(text), expected);
        // Each date that parses must also survive formatDate and parse back to itself.
        if (expected.isValid())
            QCOMPARE(orva::parseDate(orva::formatDate(expected)), expected);
    }

    // Day and month are zero-padded to two digits, with dots between the parts.
    void formatDate() { QCOMPARE(orva::formatDate(QDate(2024, 3, 5)), QString("05.03.2024")); }

    void dateTimeFormats_data()
    {
        // The delphi column is the stored notation, where n and mm after an hour both mean
        // minutes; the qt column is what qtDateTimeFormat must turn it into.
        QTest::addColumn<QString>("delphi");
        QTest::addColumn<QString>("qt");
        QTest::addColumn<QString>("formatted"); // of 05.03.2024 07:08:09.045
        QTest::newRow("backup stamp") << "yyyymmddhhnnss"
                                      << "yyyyMMddhhmmss"
                                      << "20240305070809";
        QTest::newRow("log folder") << "yyyymmdd"
                                    << "yyyyMMdd"
                                    << "20240305";
        QTest::newRow("short date") << "dd.mm.yyyy"
                                    << "dd.MM.yyyy"
                                    << "05.03.2024";
        // The slash is the date separator token and becomes a dot, not a literal slash.
        QTest::newRow("date separator") << "dd/mm/yy"
                                        << "dd.MM.yy"
                                        << "05.03.24";
        // mm right after an hour token means minutes, while mm after a day token means month, as
        // the next row shows.
        QTest::newRow("minutes after hours") << "hh:mm"
                                             << "hh:mm"
                                             << "07:08";
        QTest::newRow("month after hours and date") << "hh:nn dd.mm"
                                                    << "hh:mm dd.MM"
                                                    << "07:08 05.03";
        QTest::newRow("no padding") << "d.m.yyyy h:n:s"
                                    << "d.M.yyyy h:m:s"
                                    << "5.3.2024 7:8:9";
        QTest::newRow("milliseconds") << "ss.zzz"
                                      << "ss.zzz"
                                      << "09.045";
        // Double-quoted text becomes single-quoted literal text in the Qt format.
        QTest::newRow("quoted letters") << "yyyy-mm-dd\"T\"hh:nn"
                                        << "yyyy-MM-dd'T'hh:mm"
                                        << "2024-03-05T07:08";
        // Single-quoted text stays literal, and the blank that follows it moves inside the quotes.
        QTest::newRow("single quotes") << "'day' d"
                                       << "'day 'd"
                                       << "day 5";
        // Letters that are not tokens, and the underscore, are quoted so that Qt prints them as
        // written.
        QTest::newRow("stray letter") << "yyyy_Q"
                                      << "yyyy'_Q'"
                                      << "2024_Q";
        // ddddd stands for the whole short date and tt for the whole long time; each is expanded
        // to a fixed Qt pattern.
        QTest::newRow("short date token") << "ddddd"
                                          << "dd.MM.yyyy"
                                          << "05.03.2024";
        QTest::newRow("long time token") << "tt"
                                         << "h:mm:ss"
                                         << "7:08:09";
        QTest::newRow("month name") << "d mmmm yyyy"
                                    << "d MMMM yyyy" << QString::fromUtf8("5 марта 2024");
    }

    void dateTimeFormats()
    {
        QFETCH(QString, delphi);
        QFETCH(QString, qt);
        QFETCH(QString, formatted);
        QCOMPARE(qtDateTimeFormat(delphi), qt);
        QCOMPARE(qtDateTimeFormat(delphi), qt); // from the cache
        // 45 milliseconds make zzz print 045, which checks the padding of milliseconds.
        const QDateTime value(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
        QCOMPARE(formatDateTime(delphi, value), formatted);
    }

    void clockCanBeSet()
    {
        // A year as early as 2001 can only come from the fixed clock, so the first check shows the
        // guard is in force.
        const FixedClock clock(QDateTime(QDate(2001, 1, 1), QTime(10, 0)));
        {
            const ScopedClock scoped(clock);
            QCOMPARE(Clock::current().today(), QDate(2001, 1, 1));
        }
        // Once the guard's scope has ended, Clock::current() is the real clock again, whose date
        // lies after 2024.
        QVERIFY(Clock::current().today() > QDate(2024, 1, 1));
    }
};

ORVA_REGISTER_TEST(TestTextNum)
#include "tst_textnum.moc"

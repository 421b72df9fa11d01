// Exact sums of number texts: stored amounts read in place and every other spelling of a
// number read by the general rule give the same sums.

#include "document/decimaltext.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

// Each row adds its texts one by one to a decimal::Sum, then checks the exact sum text and how
// many texts counted as numbers.
class TestDecimalSum : public QObject
{
    Q_OBJECT

private slots:
    void sums_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<int>("count");
        QTest::newRow("amounts with two decimals")
            << QStringList { "0.1", "0.2", "1234567.89" } << "1234568.19" << 3;
        // -1.50 + 2.5 + -0 = 1: the result drops trailing zeros, and a negative zero adds nothing.
        QTest::newRow("negatives, trailing and leading zeros")
            << QStringList { "-1.50", "002.5", "-0" } << "1" << 3;
        // Only "3" counts here: blanks, a letter, exponent notation and a bare sign are skipped,
        // so count is 1.
        QTest::newRow("blank, empty and non-numbers are skipped")
            << QStringList { "", "  ", "x", "1e5", "-", "3" } << "3" << 1;
        // A comma reads as a decimal point: 1.5 + 2 + 0.5 + 1 = 5, written without a fraction.
        QTest::newRow("comma, blanks, a bare point") << QStringList { "1,5", " 2 ", ".5", "1." }
                                                     << "5" << 4;
        // Thirty digits exceed both a 64-bit integer and a double's precision, so the sum must be
        // kept as exact decimal.
        QTest::newRow("a 30-digit amount keeps every digit")
            << QStringList { "123456789012345678901234567890", "1" }
            << "123456789012345678901234567891" << 2;
        // Scales three and four decimals deep align to the finest: 0.0010 + 10.0000 + 0.0001 =
        // 10.0011.
        QTest::newRow("different scales") << QStringList { "0.001", "10", "0.0001" } << "10.0011"
                                          << 3;
    }

    void sums()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, sum);
        QFETCH(int, count);
        decimal::Sum total;
        for (const QString &text : texts)
            total.add(text);
        QCOMPARE(total.text(), sum);
        QCOMPARE(total.count(), count);
    }
};

ORVA_REGISTER_TEST(TestDecimalSum)
#include "tst_decimalsum.moc"

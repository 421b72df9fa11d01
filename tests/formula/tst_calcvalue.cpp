// The number readings of values: which texts are numbers for arithmetic, that the quick
// reading gives exactly what the full conversion gives, and how results are written.

#include "testregistry.h"

#include "formula/calcvalue.h"

#include "foundation/textnum.h"

#include <QRandomGenerator>
#include <QTest>

#include <charconv>
#include <cmath>

using namespace orva;

class TestCalcValue : public QObject
{
    Q_OBJECT

private slots:
    void arithmeticReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<QString>("written"); // the value in the general format
        QTest::newRow("integer") << "42" << true << "42";
        QTest::newRow("negative") << "-7.5" << true << "-7.5";
        QTest::newRow("plus sign") << "+3" << true << "3";
        QTest::newRow("point first") << ".5" << true << "0.5";
        QTest::newRow("point last") << "5." << true << "5";
        QTest::newRow("exponent") << "1.5e3" << true << "1500";
        QTest::newRow("negative exponent") << "25E-1" << true << "2.5";
        QTest::newRow("leading zeros") << "007" << true << "7";
        QTest::newRow("long fraction") << "0.1000000000000000000000000001" << true << "0.1";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("sign only") << "-" << false << "";
        QTest::newRow("point only") << "." << false << "";
        QTest::newRow("blank before") << " 5" << false << "";
        QTest::newRow("blank after") << "5 " << false << "";
        QTest::newRow("comma") << "1,5" << false << "";
        QTest::newRow("two points") << "1.2.3" << false << "";
        QTest::newRow("exponent without digits") << "1e" << false << "";
        QTest::newRow("inf") << "inf" << false << "";
        QTest::newRow("nan") << "nan" << false << "";
        QTest::newRow("hex") << "0x1A" << false << "";
        QTest::newRow("out of range") << "1e5000" << false << "";
        QTest::newRow("two signs") << "--5" << false << "";
    }
    void arithmeticReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(QString, written);
        const CalcValue value(text);
        QCOMPARE(value.isArithmetic(), number);
        if (number)
            QCOMPARE(CalcValue::fromNumber(*value.arithmetic()).text(), written);
    }

    // Short decimals take a quick exact path; it must agree with the full conversion.
    void quickReadingIsExact()
    {
        QRandomGenerator random(20261213);
        for (int i = 0; i < 20000; ++i) {
            const int digits = 1 + int(random.bounded(19));
            QString text;
            for (int d = 0; d < digits; ++d)
                text += QChar('0' + int(random.bounded(10)));
            const int point = int(random.bounded(digits + 1));
            text.insert(point, '.');
            if (random.bounded(2))
                text.prepend('-');
            const QByteArray ascii = text.toLatin1();
            long double expected = 0;
            std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), expected);
            const std::optional<long double> actual = parseCalcNumber(text);
            QVERIFY2(actual.has_value(), qPrintable(text));
            QVERIFY2(*actual == expected, qPrintable(text));
        }
    }

    // Results that are short decimals are written without the general formatter; the text
    // must be the one it would write.
    void quickWritingMatchesGeneralFormat()
    {
        QRandomGenerator random(131213);
        auto randomDecimal = [&] {
            const long double mantissa = (long double)random.bounded(2000000) - 1000000;
            return mantissa / powl(10, random.bounded(8));
        };
        const long double fixed[] = { 0.1L + 0.2L, 1e-5L, 0.00001234L, 99999999999999999.5L,
            1e17L / 3, 123456789.123456789L, -0.5L, 2.675L };
        for (const long double value : fixed)
            QCOMPARE(CalcValue::fromNumber(value).text(), formatGeneral(value));
        for (int i = 0; i < 20000; ++i) {
            const long double a = randomDecimal();
            const long double b = randomDecimal();
            for (const long double value : { a + b, a - b, a * b, b != 0 ? a / b : a }) {
                QVERIFY2(CalcValue::fromNumber(value).text() == formatGeneral(value),
                    qPrintable(formatGeneral(value, 18)));
            }
        }
    }

    void comparisonReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("comma") << "1,5" << true;
        QTest::newRow("blanks") << " 5 " << true;
        QTest::newRow("plus sign") << "+5" << false;
        QTest::newRow("exponent") << "1e3" << false;
        QTest::newRow("date") << "01.02.2009" << false;
    }
    void comparisonReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QCOMPARE(CalcValue(text).comparable().has_value(), number);
    }
};

ORVA_REGISTER_TEST(TestCalcValue)
#include "tst_calcvalue.moc"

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

namespace {

// What a numeric result is, by definition: a whole number below 10^18 is kept, and so is a
// decimal m / 10^k (k from 1 to 18, |m| below 10^18, between 10^-5 and 10^17) that reads back
// as exactly the value, written with the fewest decimals; any other result is the general
// format's text. Tried k by k, as slowly as it reads.
std::optional<QString> keptText(long double value)
{
    // Whole values come first. 1e17 passes here and is written by the long long cast as
    // "100000000000000000"; 1e18 fails the bound and drops through.
    if (value == std::trunc(value) && std::fabs(value) < 1e18L)
        return QString::number(static_cast<long long>(value));
    const long double magnitude = std::fabs(value);
    // Written as a negated test so that NaN, for which every comparison is false, is also refused.
    if (!(magnitude < 1e17L && magnitude >= 1e-5L))
        return std::nullopt;
    long double power = 1;
    // Each k tries m / 10^k with m the rounded value times 10^k. For 0.5, k=1 gives m=5, and 5/10
    // equals 0.5, so it is kept.
    for (int k = 1; k <= 18; ++k) {
        power *= 10;
        const long double m = std::rint(value * power);
        // m only grows with k, so once it reaches 10^18 no larger k can bring it back under the
        // bound.
        if (std::fabs(m) >= 1e18L)
            return std::nullopt;
        if (m / power != value)
            continue;
        // Padding to k+1 digits leaves at least one digit before the point. m=5 with k=1 gives
        // "05", and inserting at position 1 gives "0.5".
        QString digits
            = QString::number(static_cast<long long>(std::fabs(m))).rightJustified(k + 1, '0');
        digits.insert(digits.size() - k, '.');
        // digits was built from |m|, so the sign is taken back from m.
        return m < 0 ? QLatin1Char('-') + digits : digits;
    }
    return std::nullopt;
}

long double readExactly(const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    long double value = 0;
    // On text from_chars cannot read, value stays at the 0 it was given. The "down" and "up" rows
    // rely on this, since their empty b becomes 0.
    std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    return value;
}

// The value a row of a table describes: two decimals and what is done with them.
long double combined(const QString &a, const QString &op, const QString &b)
{
    const long double x = readExactly(a);
    const long double y = readExactly(b);
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("*"))
        return x * y;
    if (op == QLatin1String("/"))
        return x / y;
    if (op == QLatin1String("down")) // y steps to the next value towards zero
        return std::nextafter(x, 0.0L);
    return std::nextafter(x, x * 2); // "up": the next value away from zero
}

void verifyKept(long double value)
{
    // Each value is held against the slow definition. A number must carry the definition's text,
    // and a non-number must carry the default general format; the 18-digit form is only the
    // failure message.
    const CalcValue result = CalcValue::fromNumber(value);
    const std::optional<QString> expected = keptText(value);
    const QString shown = formatGeneral(value, 18);
    QVERIFY2(result.isNumber() == expected.has_value(), qPrintable(shown));
    QVERIFY2(result.text() == expected.value_or(formatGeneral(value)), qPrintable(shown));
}

} // namespace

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
        // Digits beyond what long double holds still read as a number; the written form is the
        // rounded value.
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
        // An exponent the type cannot hold makes the text non-arithmetic rather than infinite.
        QTest::newRow("out of range") << "1e5000" << false << "";
        QTest::newRow("two signs") << "--5" << false << "";
    }
    void arithmeticReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(QString, written);
        // The text is read for arithmetic and, when it is a number, written back through
        // fromNumber, so the row also fixes the written form.
        const CalcValue value(text);
        QCOMPARE(value.isArithmetic(), number);
        if (number)
            QCOMPARE(CalcValue::fromNumber(*value.arithmetic()).text(), written);
    }

    // Short decimals take a quick exact path; it must agree with the full conversion.
    void quickReadingIsExact()
    {
        // A fixed seed makes every run draw the same 20000 texts, so a failure can be repeated.
        QRandomGenerator random(20261213);
        for (int i = 0; i < 20000; ++i) {
            // The text has 1 to 19 digits and the point goes at any of digits+1 places, so forms
            // like ".5" and "5." occur but a bare "." never does.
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
            // The quick reading must give the same long double as from_chars, bit for bit.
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
            // The mantissa lies in [-1000000, 999999] and is divided by 10^0 to 10^7, giving
            // decimals of up to seven places.
            const long double mantissa = (long double)random.bounded(2000000) - 1000000;
            return mantissa / powl(10, random.bounded(8));
        };
        // These sit near the edges: 1e-5 is the lower bound of what is kept, 99999999999999999.5
        // lies just below 10^17, 1e17/3 and 0.1+0.2 are not short decimals, and 2.675 has no exact
        // binary form.
        const long double fixed[] = { 0.1L + 0.2L, 1e-5L, 0.00001234L, 99999999999999999.5L,
            1e17L / 3, 123456789.123456789L, -0.5L, 2.675L };
        for (const long double value : fixed)
            QCOMPARE(CalcValue::fromNumber(value).text(), formatGeneral(value));
        for (int i = 0; i < 20000; ++i) {
            const long double a = randomDecimal();
            const long double b = randomDecimal();
            // Dividing by a zero b is replaced by a itself, so no infinity enters the comparison.
            for (const long double value : { a + b, a - b, a * b, b != 0 ? a / b : a }) {
                QVERIFY2(CalcValue::fromNumber(value).text() == formatGeneral(value),
                    qPrintable(formatGeneral(value, 18)));
            }
        }
    }

    // Where the quick test of a result meets the edges of what is kept.
    void keptResults_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest whole kept") << "999999999999999999"
                                            << "+"
                                            << "0" << true << "999999999999999999";
        // 10^18 is whole but not below 10^18, so it is not kept and takes the general format
        // "1E18".
        QTest::newRow("10^18 is not kept") << "1e18"
                                           << "+"
                                           << "0" << false << "1E18";
        QTest::newRow("just below 10^18") << "1e18"
                                          << "down"
                                          << "" << false << "1E18";
        QTest::newRow("whole 10^17") << "1e17"
                                     << "+"
                                     << "0" << true << "100000000000000000";
        // 1e17 + 0.5 has magnitude not below 10^17, so the decimal test refuses it; the general
        // format writes it without the half.
        QTest::newRow("half above 10^17") << "1e17"
                                          << "+"
                                          << "0.5" << false << "100000000000000000";
        QTest::newRow("half below 10^17") << "99999999999999999"
                                          << "+"
                                          << "0.5" << true << "99999999999999999.5";
        QTest::newRow("10^-5") << "1"
                               << "/"
                               << "100000" << true << "0.00001";
        // Not kept, so written at 18 digits: the text reads as another value.
        QTest::newRow("just below 10^-5") << "0.00001"
                                          << "down"
                                          << "" << false << "0.00001";
        QTest::newRow("just above 10^-5") << "0.00001"
                                          << "up"
                                          << "" << false << "0.00001";
        // 2^-16 is above 10^-5, and with k=16 m/10^16 reads back exactly, so all sixteen places
        // are written.
        QTest::newRow("2^-16") << "1"
                               << "/"
                               << "65536" << true << "0.0000152587890625";
        // 2^-17 is about 7.6e-6, below 10^-5, so it falls to the general format's exponent form.
        QTest::newRow("2^-17 is below 10^-5") << "1"
                                              << "/"
                                              << "131072" << false << "7.62939453125E-6";
        // No k up to 18 makes m/10^k equal to a third, so it is not kept.
        QTest::newRow("a third") << "1"
                                 << "/"
                                 << "3" << false << "0.333333333333333333";
        QTest::newRow("a third of 10^16") << "1e16"
                                          << "/"
                                          << "3" << false << "3333333333333333.33";
        // 0 * -1 is negative zero; it is whole, and the long long cast writes it as "0".
        QTest::newRow("negative zero") << "0"
                                       << "*"
                                       << "-1" << true << "0";
        QTest::newRow("negative half") << "-5"
                                       << "/"
                                       << "2" << true << "-2.5";
        QTest::newRow("18 digits below one") << "0.123456789012345678"
                                             << "+"
                                             << "0" << true << "0.123456789012345678";
        QTest::newRow("18 digits above one") << "12345678.9012345678"
                                             << "+"
                                             << "0" << true << "12345678.9012345678";
        // Here m/10^k first reads back at k=9, where m=1234567890123456789 is not below 10^18, so
        // the value is not kept.
        QTest::newRow("19 digits") << "1234567890.123456789"
                                   << "+"
                                   << "0" << false << "1234567890.12345679";
        QTest::newRow("sum of tenths") << "0.1"
                                       << "+"
                                       << "0.2" << true << "0.3";
        QTest::newRow("amount times hundred") << "4.35"
                                              << "*"
                                              << "100" << true << "435";
        // For this quotient, 34359738368.000003814697265625, k=7 gives m=343597383680000038, which
        // does not read back. At k=8, m passes 10^18, so the value is not kept.
        QTest::newRow("odd part too long") << "9007199254740993"
                                           << "/"
                                           << "262144" << false << "34359738368.0000038";
    }
    void keptResults()
    {
        QFETCH(QString, a);
        QFETCH(QString, op);
        QFETCH(QString, b);
        QFETCH(bool, kept);
        QFETCH(QString, text);
        // Each row is checked twice: against its own expected flag and text, and against the slow
        // definition through verifyKept.
        const long double value = combined(a, op, b);
        const CalcValue result = CalcValue::fromNumber(value);
        QCOMPARE(result.isNumber(), kept);
        QCOMPARE(result.text(), text);
        verifyKept(value);
    }

    // Values of every magnitude and of few and many digits, against the definition.
    void keptResultsMatchTheDefinition()
    {
        QRandomGenerator random(20261214);
        for (int i = 0; i < 60000; ++i) {
            // Shifting 64 random bits right by 0 to 63 gives mantissas from 64 bits down to 1 bit,
            // so both long and short digit strings occur.
            const long double digits = (long double)(random.generate64() >> random.bounded(64));
            const long double mantissa = random.bounded(2) ? digits : -digits;
            // The scale runs from 10^-24 to 10^19 and is applied by division or multiplication,
            // covering magnitudes well outside the kept range on both sides.
            const long double scale = std::pow(10.0L, int(random.bounded(44)) - 24);
            const long double value = random.bounded(2) ? mantissa / scale : mantissa * scale;
            verifyKept(value);
            // The neighbour towards zero and a third of the value are rarely short decimals, so
            // they test the refusals.
            verifyKept(std::nextafter(value, 0.0L));
            verifyKept(value / 3);
        }
        // 10^k, its reciprocal, 10^18/10^k and 10^-5·10^k land on the bounds of the definition;
        // each is also tried one step below, one step above, tripled and divided by three.
        for (int k = 0; k <= 18; ++k) {
            const long double power = std::pow(10.0L, k);
            for (const long double value : { power, 1 / power, 1e18L / power, 1e-5L * power }) {
                verifyKept(value);
                verifyKept(std::nextafter(value, 0.0L));
                verifyKept(std::nextafter(value, 2 * value));
                verifyKept(value * 3);
                verifyKept(value / 3);
            }
        }
    }

    // A literal or a bound text is kept as a number only when it is exactly what that number
    // writes; otherwise its text stays as it is.
    void literals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("whole") << "42" << true;
        QTest::newRow("zero") << "0" << true;
        // "042" reads as 42, but 42 writes "42", so the literal stays text.
        QTest::newRow("leading zero") << "042" << false;
        QTest::newRow("two zeros") << "00" << false;
        QTest::newRow("negative zero") << "-0" << false;
        QTest::newRow("fraction") << "-7.25" << true;
        QTest::newRow("point first") << ".5" << false;
        QTest::newRow("point last") << "5." << false;
        QTest::newRow("trailing zero") << "5.50" << false;
        QTest::newRow("plus sign") << "+5" << false;
        QTest::newRow("exponent") << "1e3" << false;
        QTest::newRow("18 digits") << "999999999999999999" << true;
        QTest::newRow("19 digits") << "1000000000000000000" << false;
        QTest::newRow("10^-5") << "0.00001" << true;
        QTest::newRow("below 10^-5") << "0.000009" << false;
        QTest::newRow("18 places") << "0.000012345678901234" << true;
        QTest::newRow("more than 18 places") << "0.0000123456789012345678" << false;
        QTest::newRow("half below 10^17") << "99999999999999999.5" << true;
        QTest::newRow("fraction above 10^17") << "100000000000000000.5" << false;
        QTest::newRow("more digits than kept") << "0.1000000000000000000000000001" << false;
        QTest::newRow("comma") << "1,5" << false;
        QTest::newRow("empty") << "" << false;
    }
    void literals()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        // The literal keeps its text whatever it is. Its arithmetic and comparison readings must
        // be those of a plain CalcValue of the same text, and it is a number exactly when
        // fromNumber of its reading writes back that same text.
        const CalcValue value = CalcValue::literal(text);
        QCOMPARE(value.isNumber(), number);
        QCOMPARE(value.text(), text);
        QCOMPARE(value.arithmetic(), parseCalcNumber(text));
        QCOMPARE(value.comparable(), CalcValue(text).comparable());
        const std::optional<long double> reading = parseCalcNumber(text);
        const CalcValue written = reading ? CalcValue::fromNumber(*reading) : CalcValue();
        QCOMPARE(number, reading && written.isNumber() && written.text() == text);
    }

    void comparisonReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        // The comparison reading accepts what arithmetic refuses, namely a comma and surrounding
        // blanks, and refuses some texts arithmetic takes, such as "+5" and "1e3".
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

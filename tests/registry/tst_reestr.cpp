// The payment registry model: period text, kind-of-return code, budget codes, copies and the
// grouping of amount lines by tax office.

#include "registry/multireestr.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;

namespace {

TReestrAmount line(const QString &kno, OfficeIndex office, const QString &tag = {})
{
    TReestrAmount amount(QStringLiteral("25.03.2008"), kno, true, QStringLiteral("100"),
        QStringLiteral("105101"), tag, QStringLiteral("1"));
    amount.officeIndex = office;
    return amount;
}

} // namespace

class TestReestr : public QObject
{
    Q_OBJECT

private slots:
    // Later rows set several fields at once to fix the precedence: quarter, then month, then year,
    // then the from–to range, then the single date. For example "quarter before month" sets
    // everything and still expects K1-2007.
    void periodString_data()
    {
        QTest::addColumn<int>("quarter");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("single");
        QTest::addColumn<QString>("expected");

        const QDate jan1(2007, 1, 1);
        const QDate mar31(2007, 3, 31);
        // A quarter gives "K", the quarter, a dash and the year.
        QTest::newRow("quarter") << 2 << 0 << 2007 << QDate() << QDate() << QDate() << "K2-2007";
        // The month is padded to two digits, so 3 becomes "03".
        QTest::newRow("month, two digits")
            << 0 << 3 << 2007 << QDate() << QDate() << QDate() << "M03-2007";
        // A range gives "P" and both dates as ddMMyyyy joined by a dash.
        QTest::newRow("range") << 0 << 0 << 0 << jan1 << mar31 << QDate() << "P01012007-31032007";
        QTest::newRow("single date") << 0 << 0 << 0 << QDate() << QDate() << mar31 << "P31032007";
        QTest::newRow("year") << 0 << 0 << 2007 << QDate() << QDate() << QDate() << "Y2007";
        // The year is always padded to four digits, so 7 gives Y0007 and a quarter with year 0
        // gives K2-0000.
        QTest::newRow("year in four digits")
            << 0 << 0 << 7 << QDate() << QDate() << QDate() << "Y0007";
        QTest::newRow("quarter without year")
            << 2 << 0 << 0 << QDate() << QDate() << QDate() << "K2-0000";
        QTest::newRow("quarter before month")
            << 1 << 3 << 2007 << jan1 << mar31 << mar31 << "K1-2007";
        QTest::newRow("month before year")
            << 0 << 12 << 2007 << jan1 << mar31 << mar31 << "M12-2007";
        // A year, even without a quarter or month, wins over both the range and the single date.
        QTest::newRow("year before range") << 0 << 0 << 2007 << jan1 << mar31 << mar31 << "Y2007";
        QTest::newRow("range before single date")
            << 0 << 0 << 0 << jan1 << mar31 << jan1 << "P01012007-31032007";
        // A range whose end date is null is not used, and the single date is printed instead.
        QTest::newRow("half a range is the single date")
            << 0 << 0 << 0 << jan1 << QDate() << mar31 << "P31032007";
        // When every number is 0 and every date is null, the period text is empty.
        QTest::newRow("nothing") << 0 << 0 << 0 << QDate() << QDate() << QDate() << "";
    }
    void periodString()
    {
        QFETCH(int, quarter);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, single);
        QFETCH(QString, expected);
        TReestr registry;
        registry.quarter = quarter;
        registry.month = month;
        registry.year = year;
        registry.fromDate = from;
        registry.toDate = to;
        registry.singleDate = single;
        QCOMPARE(registry.PeriodString(), expected);
    }

    // Each row lists the mark names to set; formCode and version are fixed except in the 931.00
    // rows, where the version changes the code.
    void kindCode_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QString>("formCode");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << QStringList() << "101.02"
                              << "1"
                              << "";
        QTest::newRow("primary") << QStringList { "primary" } << "101.02"
                                 << "1"
                                 << "1";
        QTest::newRow("regular") << QStringList { "regular" } << "101.02"
                                 << "1"
                                 << "2";
        // Liquidation alone gives 4, but together with additional it gives 3, so the additional
        // mark takes precedence.
        QTest::newRow("additional after liquidation")
            << QStringList { "liquidation", "additional" } << "101.02"
            << "1"
            << "3";
        QTest::newRow("liquidation") << QStringList { "liquidation" } << "101.02"
                                     << "1"
                                     << "4";
        // The same additional mark gives 11 for 931.00 version 3 but 3 for version 2, so the code
        // depends on the form and version as well as the marks.
        QTest::newRow("additional of 931.00 v3") << QStringList { "additional" } << "931.00"
                                                 << "3"
                                                 << "11";
        QTest::newRow("additional of 931.00 v2") << QStringList { "additional" } << "931.00"
                                                 << "2"
                                                 << "3";
        QTest::newRow("primary and long-term contracts")
            << QStringList { "primary", "longTerm" } << "101.02"
            << "1"
            << "5";
        QTest::newRow("by notice") << QStringList { "primary", "byNotice" } << "101.02"
                                   << "1"
                                   << "6";
        QTest::newRow("changed recalculation") << QStringList { "changedRecalculation" } << "101.02"
                                               << "1"
                                               << "7";
        // Additional together with the changed-recalculation marks gives 9, not the 3 of
        // additional or the 7 of changed recalculation.
        QTest::newRow("additional to changed recalculation")
            << QStringList { "additional", "changedRecalculation", "additionalToChanged" }
            << "101.02"
            << "1"
            << "9";
        QTest::newRow("obligations change")
            << QStringList { "primary", "obligationsChange" } << "101.02"
            << "1"
            << "10";
        QTest::newRow("obligations change, regular")
            << QStringList { "regular", "obligationsChange" } << "101.02"
            << "1"
            << "12";
        QTest::newRow("obligations change, additional")
            << QStringList { "additional", "obligationsChange" } << "101.02"
            << "1"
            << "13";
        // With obligationsChange, regular gives 12 and additional gives 13; with both set the
        // result is 13, so additional beats regular there too.
        QTest::newRow("obligations change, regular and additional")
            << QStringList { "regular", "additional", "obligationsChange" } << "101.02"
            << "1"
            << "13";
    }
    void kindCode()
    {
        QFETCH(QStringList, marks);
        QFETCH(QString, formCode);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        TReestr registry;
        registry.formCode = formCode;
        registry.version = version;
        // This pointer-to-member table maps each mark name used in the data rows to the TReestr
        // field it sets, so a row lists only the marks it needs. A name missing from the table is
        // ignored without error.
        const QList<std::pair<const char *, QString TReestr::*>> fields = {
            { "primary", &TReestr::primaryMark },
            { "regular", &TReestr::regularMark },
            { "liquidation", &TReestr::liquidationMark },
            { "additional", &TReestr::additionalMark },
            { "longTerm", &TReestr::longTermContractsMark },
            { "byNotice", &TReestr::byNoticeMark },
            { "obligationsChange", &TReestr::obligationsChangeMark },
            { "changedRecalculation", &TReestr::changedRecalculationMark },
            { "additionalToChanged", &TReestr::additionalToChangedRecalculationMark },
        };
        for (const auto &[name, field] : fields) {
            // Every set mark gets the same text "set", so the expected codes rely only on a mark
            // being non-empty, not on its exact value.
            if (marks.contains(QLatin1String(name)))
                registry.*field = QStringLiteral("set");
        }
        QCOMPARE(registry.KindCode(), expected);
    }

    // The number column is what KBK() should return after SetKBK; it is 0 whenever the text is not
    // a whole number that fits an int.
    void setKbk_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("number");

        QTest::newRow("whole number") << "105101" << 105101;
        QTest::newRow("letter inside") << "10A101" << 0;
        QTest::newRow("empty") << "" << 0;
        // Blanks around the digits are tolerated for the number, while KBKText keeps the text with
        // its blanks.
        QTest::newRow("blanks around") << " 105101 " << 105101;
        QTest::newRow("decimal") << "105.1" << 0;
        // Eleven digits exceed the int range, so the number is 0 rather than a truncated value.
        QTest::newRow("beyond an integer") << "99999999999" << 0;
    }
    void setKbk()
    {
        QFETCH(QString, code);
        QFETCH(int, number);
        TReestrAmount amount = line(QStringLiteral("6001"), OfficeIndex::First);
        QCOMPARE(amount.KBK(), 105101);
        // A code that is not a number leaves no number of the code before it.
        TReestr::SetKBK(amount, code);
        // The text is stored exactly as given, even when it does not parse as a number.
        QCOMPARE(amount.KBKText(), code);
        QCOMPARE(amount.KBK(), number);
    }

    // Each row gives the input text, the amount text expected back, and the result that setAmount
    // should return.
    void amountIsExactText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("number");

        // Every digit survives, which a double could not hold, so the amount is kept as exact
        // decimal text.
        QTest::newRow("digits beyond a double") << "12345678901234567.89"
                                                << "12345678901234567.89" << true;
        // The comma is read as a decimal point, an exponent is expanded (1.5E3 gives 1500), and a
        // trailing zero is dropped (-0.10 gives -0.1).
        QTest::newRow("decimal comma") << "1234,56"
                                       << "1234.56" << true;
        QTest::newRow("exponent") << "1.5E3"
                                  << "1500" << true;
        QTest::newRow("negative") << "-0.10"
                                  << "-0.1" << true;
        // Text that does not parse makes setAmount return false and leaves the amount at "0", and
        // the empty string is treated the same way.
        QTest::newRow("not a number") << "12a"
                                      << "0" << false;
        QTest::newRow("empty") << ""
                               << "0" << false;
    }
    void amountIsExactText()
    {
        QFETCH(QString, text);
        QFETCH(QString, amount);
        QFETCH(bool, number);
        TReestrAmount line;
        QCOMPARE(line.setAmount(text), number);
        QCOMPARE(line.amount(), amount);
    }

    void lineFromElementTemplate()
    {
        ReestrAmountTemplate source;
        source.paydate = QStringLiteral("25.M.Y");
        source.kno = QStringLiteral("6002");
        source.defaultSumm = true;
        source.value = QStringLiteral("300.50");
        source.kbk = QStringLiteral("101201");
        source.tag = QStringLiteral("_100.00.020");
        source.sumtype = QStringLiteral("3");
        source.officeIndex = OfficeIndex::Second;
        source.isnegative = true;
        source.variations
            = { { QStringLiteral("10.M.Y"), QStringLiteral("25.M.Y"), QStringLiteral("K1") } };
        // The template sets every field of the line, so each check below shows one field carried
        // over or derived.
        const TReestrAmount line = TReestrAmount::fromTemplate(source);
        QCOMPARE(line.KBK(), 101201);
        // The template value "300.50" is normalised like setAmount input, with the trailing zero
        // dropped.
        QCOMPARE(line.amount(), QStringLiteral("300.5"));
        QCOMPARE(line.KNO, QStringLiteral("6002"));
        // The template's kno fills both KNO and taxCommitteeCode.
        QCOMPARE(line.taxCommitteeCode, QStringLiteral("6002"));
        QCOMPARE(line.officeIndex, OfficeIndex::Second);
        // isnegative does not change amountKind, which stays 0; the negative sign shows in the
        // negated flag, while changed is expected to be true alongside it.
        QCOMPARE(line.amountKind, AmountKind(0));
        QVERIFY(line.changed && line.negated);
        QCOMPARE(line.variations, source.variations);
    }

    void copyTakesIdentificationAndResidency()
    {
        TReestr source;
        source.quarter = 1;
        source.year = 2008;
        source.taxOfficeCode = QStringLiteral("6001");
        source.taxOfficeCode2 = QStringLiteral("6003");
        source.secondTaxOfficeCode = QStringLiteral("6002");
        source.rnn = QStringLiteral("600400000000");
        source.additionalMark = reestrmark::additional;
        source.noticeSend = true;
        source.underContract = true;
        source.contractNumber = QStringLiteral("K-1");
        source.agencyCode = QStringLiteral("A");
        source.resid = true;
        source.amounts.append(line(QStringLiteral("6001"), OfficeIndex::First));

        // The source sets both kept and dropped fields, so a single copy shows which side of the
        // line each field falls on.
        const TReestr copy = TReestr::copy(source);
        // The copy's periodText is built from the source's quarter and year, in the same K1-2008
        // form that PeriodString gives.
        QCOMPARE(copy.periodText, QStringLiteral("K1-2008"));
        QCOMPARE(copy.taxOfficeCode, source.taxOfficeCode);
        QCOMPARE(copy.secondTaxOfficeCode, source.secondTaxOfficeCode);
        QCOMPARE(copy.rnn, source.rnn);
        // The additional mark is carried over, so the copy's kind code is 3.
        QCOMPARE(copy.KindCode(), QStringLiteral("3"));
        QCOMPARE(copy.agencyCode, source.agencyCode);
        QVERIFY(copy.resid);
        // Amount lines, taxOfficeCode2, the notice flag and the contract fields are not carried
        // over.
        QVERIFY(copy.amounts.isEmpty());
        QVERIFY(copy.taxOfficeCode2.isEmpty());
        QVERIFY(!copy.noticeSend);
        QVERIFY(!copy.underContract);
        QVERIFY(copy.contractNumber.isEmpty());
    }

    // Each row gives one KNO and one office index per line, the expected groups as lists of line
    // indexes, and the office code of each group.
    void grouping_data()
    {
        QTest::addColumn<QStringList>("knos");
        QTest::addColumn<QList<int>>("offices");
        QTest::addColumn<QList<QList<int>>>("groups");
        QTest::addColumn<QStringList>("codes");

        // Lines with the same KNO but different office indexes form a single group, which is given
        // the first office's code.
        QTest::newRow("equal KNOs go to the first office")
            << QStringList { "6001", "6001" } << QList<int> { 0, 1 }
            << QList<QList<int>> { { 0, 1 } } << QStringList { "first" };
        // Each group keeps its lines in order, and the first office's group comes before the
        // second's.
        QTest::newRow("two offices")
            << QStringList { "6001", "6002", "6001" } << QList<int> { 0, 1, 0 }
            << QList<QList<int>> { { 0, 2 }, { 1 } } << QStringList { "first", "second" };
        // When only second-office lines exist, the result is a single group with the second code,
        // with no empty group for the first office.
        QTest::newRow("second office only, no empty group")
            << QStringList { "6002", "6003" } << QList<int> { 1, 1 }
            << QList<QList<int>> { { 0, 1 } } << QStringList { "second" };
        QTest::newRow("one line keeps its office")
            << QStringList { "6002" } << QList<int> { 1 } << QList<QList<int>> { { 0 } }
            << QStringList { "second" };
        // No lines give zero groups, so only the out-of-range checks below run.
        QTest::newRow("no lines") << QStringList() << QList<int>() << QList<QList<int>>()
                                  << QStringList();
    }
    void grouping()
    {
        QFETCH(QStringList, knos);
        QFETCH(QList<int>, offices);
        QFETCH(QList<QList<int>>, groups);
        QFETCH(QStringList, codes);
        TMultiReestr registry;
        // The office codes are set to the texts "first" and "second" so that OfficeCode shows
        // which field each group took its code from.
        registry.taxOfficeCode = QStringLiteral("first");
        registry.secondTaxOfficeCode = QStringLiteral("second");
        for (int i = 0; i < knos.size(); ++i)
            registry.amounts.append(line(knos.at(i), OfficeIndex(offices.at(i))));
        QCOMPARE(registry.GroupCount(), groups.size());
        for (int i = 0; i < groups.size(); ++i) {
            QCOMPARE(registry.GroupAt(i)->lines, groups.at(i));
            QCOMPARE(registry.OfficeCode(i), codes.at(i));
        }
        // One past the last group, GroupAt returns nullptr, and OfficeCode returns the error text
        // both there and at -1.
        QCOMPARE(registry.GroupAt(int(groups.size())), nullptr);
        QCOMPARE(
            registry.OfficeCode(int(groups.size())), QStringLiteral("ERROR: Index out of bound"));
        QCOMPARE(registry.OfficeCode(-1), QStringLiteral("ERROR: Index out of bound"));
    }

    void groupsFollowRemovedLines()
    {
        TMultiReestr registry;
        registry.amounts = { line(QStringLiteral("6001"), OfficeIndex::First),
            line(QStringLiteral("6002"), OfficeIndex::Second),
            line(QStringLiteral("6001"), OfficeIndex::First) };
        QCOMPARE(registry.GroupCount(), 2);
        // The line is removed straight from amounts, with no other call, before the groups are
        // read again.
        registry.amounts.removeAt(1);
        // Two lines of one KNO remain: one group, and its indexes name the lines that are left.
        QCOMPARE(registry.GroupCount(), 1);
        QCOMPARE(registry.GroupAt(0)->lines, (QList<int> { 0, 1 }));
    }

    void unknownOfficeFailsTheGrouping()
    {
        TMultiReestr registry;
        // Office index 3 is neither first nor second.
        registry.amounts = { line(QStringLiteral("6001"), OfficeIndex::First),
            line(QStringLiteral("6002"), OfficeIndex(3)) };
        // A line with an unknown office makes GroupCount -1, and OfficeCode then reports an
        // out-of-range index even for 0.
        QCOMPARE(registry.GroupCount(), -1);
        QCOMPARE(registry.OfficeCode(0), QStringLiteral("ERROR: Index out of bound"));
    }
};

ORVA_REGISTER_TEST(TestReestr)
#include "tst_reestr.moc"

// Preparing a filled registry and the send's check pass: the rules of particular form versions,
// the merging of lines, and that a pass which fails leaves the registry exactly as it was.

#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "registry/multireestr.h"
#include "registry/reestrpreparation.h"
#include "repository/referencebook.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

struct Line
{
    // The default constructor is needed because Q_DECLARE_METATYPE requires a
    // default-constructible, copyable type, so that QFETCH can hand Line values out of a row's
    // QVariant.
    Line() = default;
    // Brace lists in the data tables fill these parameters in order. For example, { "101101",
    // "25.05.2008", "1", "a" } leaves type, kbkType and owner empty and kind and office at zero.
    // The defaults of 25.05.2008, 100 and e are why so many expected strings read "25.05.2008 100
    // e".
    Line(QString kbk, QString date = QStringLiteral("25.05.2008"),
        QString amount = QStringLiteral("100"), QString element = QStringLiteral("e"),
        QString type = {}, int kind = 0, int office = 0, QString kbkType = {}, QString owner = {})
        : kbk(std::move(kbk))
        , date(std::move(date))
        , amount(std::move(amount))
        , element(std::move(element))
        , type(std::move(type))
        , kind(kind)
        , office(office)
        , kbkType(std::move(kbkType))
        , owner(std::move(owner))
    {
    }
    QString kbk;
    QString date;
    QString amount;
    QString element;
    QString type;
    // Kind and office are plain ints so that rows can write them as literals; make() converts them
    // to AmountKind and OfficeIndex.
    int kind = 0;
    int office = 0;
    QString kbkType;
    QString owner;
};

// Every line gets the same fixed "0302" and true as its second and third constructor arguments.
// The four fields not passed to the constructor are set afterwards from the Line.
TReestrAmount make(const Line &l)
{
    TReestrAmount line(l.date, QStringLiteral("0302"), true, l.amount, l.kbk, l.element, l.type);
    line.amountKind = AmountKind(l.kind);
    line.officeIndex = OfficeIndex(l.office);
    line.kbkType = l.kbkType;
    line.ownerRnn = l.owner;
    return line;
}

// Each test registry starts with rnn 600400123456 and year 2008 unless the test overrides them.
// That rnn matches the taxpayer in kSpecialTaxpayers, so rows that keep it can pick up the special
// codes.
TReestr registry(const QString &form, const QString &version, const QList<Line> &lines)
{
    TReestr r;
    r.formCode = form;
    r.version = version;
    r.rnn = QStringLiteral("600400123456");
    r.year = 2008;
    for (const Line &l : lines)
        r.amounts.append(make(l));
    return r;
}

// kbk date amount element [type] kind office, one text per line.
QStringList show(const TReestr &r)
{
    QStringList out;
    for (const TReestrAmount &line : r.amounts) {
        // An empty amount type leaves two spaces side by side, which is why expected strings
        // contain "e  0 0". The amount is read through amount(), so the expected text follows its
        // formatting, e.g. 69.5 rather than 69.50.
        out << QStringList { line.KBKText(), line.payDate, line.amount(), line.elementCode,
            line.amountType, QString::number(line.amountKind),
            QString::number(int(line.officeIndex)) }
                   .join(QLatin1Char(' '));
    }
    return out;
}

// Written to spr/srkbk.xml before ReferenceBooks is built. The taxpayer's rnn matches the default
// registry rnn, and checkPass expects the kbk attributes 940001 and 907001 to appear for forms
// 940.00 version 3 and 100.00 version 7.
const QByteArray kSpecialTaxpayers = R"(<?xml version="1.0" encoding="utf-8"?>
<srkbk>
    <taxpayer rnn="600400123456">
        <form type="100.00" version="7" rez="1" kbk="907001"/>
        <form type="940.00" version="3" rez="1" kbk="940001"/>
    </taxpayer>
</srkbk>
)";

} // namespace

// Lets QList<Line> serve as a QTest column type. The macro specializes a template at global scope,
// so it sits outside the anonymous namespace.
Q_DECLARE_METATYPE(Line)

class TestPreparation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Built in initTestCase only after srkbk.xml is written, so the books can see the special
    // taxpayer.
    std::unique_ptr<ReferenceBooks> m_books;
    // Today is fixed at 10.03.2008. The "dated amount types from today on go" row depends on it: a
    // type dated 09.03.2008 stays and one dated 10.03.2008 goes.
    FixedClock m_clock { QDateTime(QDate(2008, 3, 10), QTime(12, 0)) };
    std::unique_ptr<ScopedClock> m_scopedClock;

    QString spr() const { return m_home->filePath(QStringLiteral("spr")); }
    // A fresh ReestrPreparation for each call, all sharing the one set of reference books.
    ReestrPreparation preparation() const { return ReestrPreparation(*m_books); }
    QByteArray log() const
    {
        // Returns the whole log file. Tests note its size before a pass and inspect only what was
        // appended afterwards, so entries left by earlier tests cannot satisfy a check.
        return readFile(m_home->filePath(QStringLiteral("Log/") + QLatin1String(kDefaultLogName)));
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>(true);
        // The directory must exist before writeFile puts srkbk.xml into it.
        QVERIFY(QDir().mkpath(spr()));
        writeFile(spr() + QStringLiteral("/srkbk.xml"), kSpecialTaxpayers);
        m_books = std::make_unique<ReferenceBooks>(spr());
        // StartLogging reports success with an empty string; any other text fails the whole test
        // case here.
        QCOMPARE(StartLogging(m_home->path()), QString());
        m_scopedClock = std::make_unique<ScopedClock>(m_clock);
    }
    // Teardown runs in the reverse order of setup: the clock is restored, then logging stops
    // before the temporary home that holds Log/ is released.
    void cleanupTestCase()
    {
        m_scopedClock.reset();
        StopLogging();
        m_home.reset();
    }

    // The layout depends on the version as well as the form. For example, 220.00 gives A, B, C and
    // Standard for versions 3, 4, 7 and 8, and 500.00 gives E for version 7 but Standard for
    // version 4.
    void layouts_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("layout");
        QTest::newRow("220.00 3") << "220.00"
                                  << "3" << int(ReestrLayout::A);
        QTest::newRow("220.00 4") << "220.00"
                                  << "4" << int(ReestrLayout::B);
        QTest::newRow("220.00 7") << "220.00"
                                  << "7" << int(ReestrLayout::C);
        QTest::newRow("220.00 8") << "220.00"
                                  << "8" << int(ReestrLayout::Standard);
        QTest::newRow("601.00 3") << "601.00"
                                  << "3" << int(ReestrLayout::D);
        QTest::newRow("550.00 4") << "550.00"
                                  << "4" << int(ReestrLayout::E);
        QTest::newRow("500.00 7") << "500.00"
                                  << "7" << int(ReestrLayout::E);
        QTest::newRow("500.00 4") << "500.00"
                                  << "4" << int(ReestrLayout::Standard);
        QTest::newRow("201.06 4") << "201.06"
                                  << "4" << int(ReestrLayout::F);
    }
    void layouts()
    {
        QFETCH(QString, form);
        QFETCH(QString, version);
        // The layout is cast to int because the column was declared as int.
        QTEST(int(layoutFor(form, version)), "layout");
    }

    // Registry in, lines out, for the steps of the preparation that keep or change lines.
    void prepare_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("mark"); // changed | additional | liquidation | resid | ""
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QStringList>("expected");

        // Two lines differ only in element, 931.11 against 931.12. The changed recalculation mark
        // selects which one survives.
        const QList<Line> recalculation { { "101101", "25.05.2008", "1", "s_931.11.001" },
            { "101101", "25.05.2008", "2", "s_931.12.001" } };
        QTest::newRow("931.00 3 changed recalculation keeps 931.12")
            << "931.00"
            << "3"
            << "changed" << 0 << recalculation
            << QStringList { "101101 25.05.2008 2 s_931.12.001  0 0" };
        QTest::newRow("931.00 3 without recalculation keeps 931.11")
            << "931.00"
            << "3"
            << "" << 0 << recalculation << QStringList { "101101 25.05.2008 1 s_931.11.001  0 0" };

        // prepare() sets year 2008 for this form. The first line's date becomes 20.01.2009, the
        // January after that year, while the second line keeps 25.05.2006 unchanged.
        QTest::newRow("101.10 4: 20 January after the period's year, not this year")
            << "101.10"
            << "4"
            << "" << 0
            << QList<Line> { { "101101", "25.05.2006", "5" }, { "101101", "25.05.2006", "6" } }
            << QStringList { "101101 20.01.2009 5 e  0 0", "101101 25.05.2006 6 e  0 0" };

        // Both five-character codes, 10410 and 10411, are dropped. Of the two 700.00.008 lines,
        // the one with amount 2 goes and the one with amount 3 stays.
        QTest::newRow("700.00 3: two short codes in a row both go, pairs exclude")
            << "700.00"
            << "3"
            << "" << 0
            << QList<Line> { { "10410" }, { "10411" },
                   { "104101", "25.05.2008", "1", "s_700.00.007" },
                   { "104101", "25.05.2008", "2", "s_700.00.008" },
                   { "104101", "25.05.2008", "3", "s_700.00.008" },
                   { "104101", "25.05.2008", "4", "s_700.00.012" } }
            << QStringList { "104101 25.05.2008 1 s_700.00.007  0 0",
                   "104101 25.05.2008 3 s_700.00.008  0 0",
                   "104101 25.05.2008 4 s_700.00.012  0 0" };

        // Group lines dated August 2008 and May 2007 are dropped in quarter 2. g1 and g4, both in
        // office 0, add up to 10 + 40 = 50 under g1's element. g5 stays apart in office 1. The
        // plain 105102 line is listed first.
        QTest::newRow("300.00 5 quarter 2: May kept after the others, August and May 2007 dropped")
            << "300.00"
            << "5"
            << "" << 2
            << QList<Line> { { "105101", "15.05.2008", "10", "g1", "group" },
                   { "105101", "15.08.2008", "20", "g2", "group" },
                   { "105101", "15.05.2007", "30", "g3", "group" },
                   { "105101", "15.05.2008", "40", "g4", "group" },
                   { "105101", "15.05.2008", "50", "g5", "group", 0, 1 },
                   { "105102", "25.05.2008", "7", "plain" } }
            << QStringList { "105102 25.05.2008 7 plain  0 0", "105101 15.05.2008 50 g1 group 0 0",
                   "105101 15.05.2008 50 g5 group 0 1" };
        // Amount types that read as dates on or after the fixed 10.03.2008 are removed. 09.03.2008
        // and the non-date "x" stay.
        QTest::newRow("300.00 2: dated amount types from today on go")
            << "300.00"
            << "2"
            << "" << 0
            << QList<Line> { { "105101", "25.05.2008", "1", "a", "09.03.2008" },
                   { "105101", "25.05.2008", "2", "b", "10.03.2008" },
                   { "105101", "25.05.2008", "3", "c", "x" } }
            << QStringList { "105101 25.05.2008 1 a 09.03.2008 0 0",
                   "105101 25.05.2008 3 c x 0 0" };
        // Under the liquidation mark, a date in kbkType replaces the pay date. The line marked
        // "notchange" keeps 25.05.2008.
        QTest::newRow("300.00 6 liquidation: due on the date in the KBK type")
            << "300.00"
            << "6"
            << "liquidation" << 0
            << QList<Line> { { "105101", "25.05.2008", "1", "a", "", 0, 0, "14.04.2008" },
                   { "105101", "25.05.2008", "2", "b", "", 0, 0, "notchange" } }
            << QStringList { "105101 14.04.2008 1 a  0 0", "105101 25.05.2008 2 b  0 0" };

        // a and c share type t and add up to 1 + 3 = 4 under c's element. b, with type u, stays
        // separate and comes first.
        QTest::newRow("400.00 5 merges in mode 3")
            << "400.00"
            << "5"
            << "" << 0
            << QList<Line> { { "104402", "10.05.2008", "1", "a", "t" },
                   { "104402", "10.05.2008", "2", "b", "u" },
                   { "104402", "10.05.2008", "3", "c", "t" } }
            << QStringList { "104402 10.05.2008 2 b u 0 0", "104402 10.05.2008 4 c t 0 0" };
        // prepare() sets year 2007 and due date 02.02.2007. The two lines add up to 1 + 2 = 3 and
        // take that due date.
        QTest::newRow("431.00 4 of 2007 merges in mode 6 with the liquidation date")
            << "431.00"
            << "4"
            << "liquidation" << 0
            << QList<Line> { { "101101", "10.05.2007", "1" }, { "101101", "10.05.2007", "2" } }
            << QStringList { "101101 02.02.2007 3 e  0 0" };

        // -250 becomes 250 with kind 2, and 0 gets kind 1.
        QTest::newRow("410.00 4: sign split, zero is to pay")
            << "410.00"
            << "4"
            << "" << 0
            << QList<Line> { { "101101", "10.05.2008", "-250" }, { "101101", "10.05.2008", "0" } }
            << QStringList { "101101 10.05.2008 250 e  2 0", "101101 10.05.2008 0 e  1 0" };
        QTest::newRow("220.00 4: sign split in layout B")
            << "220.00"
            << "4"
            << "" << 0 << QList<Line> { { "101101", "10.05.2008", "-1.5" } }
            << QStringList { "101101 10.05.2008 1.5 e  2 0" };
        // Layout A, as in the layouts table, keeps -1.5 with kind 0.
        QTest::newRow("220.00 3: layout A leaves signs alone")
            << "220.00"
            << "3"
            << "" << 0 << QList<Line> { { "101101", "10.05.2008", "-1.5" } }
            << QStringList { "101101 10.05.2008 -1.5 e  0 0" };

        // The resident row turns code "1" into 101202 and leaves "2" alone. The "resid" mark in
        // the next row gives 101205 instead.
        QTest::newRow("200.00 6 resident")
            << "200.00"
            << "6"
            << "" << 0 << QList<Line> { { "1" }, { "2" } }
            << QStringList { "101202 25.05.2008 100 e  0 0", "2 25.05.2008 100 e  0 0" };
        QTest::newRow("200.00 6 not resident") << "200.00"
                                               << "6"
                                               << "resid" << 0 << QList<Line> { { "1" } }
                                               << QStringList { "101205 25.05.2008 100 e  0 0" };
    }
    void prepare()
    {
        QFETCH(QString, form);
        QFETCH(QString, version);
        QFETCH(QString, mark);
        QFETCH(int, quarter);
        QFETCH(QList<Line>, lines);
        TReestr r = registry(form, version, lines);
        // Only these two forms change the year, to 2007 and 2008; other rows keep registry()'s
        // 2008.
        if (form == QLatin1String("101.10") || form == QLatin1String("431.00"))
            r.year = form == QLatin1String("431.00") ? 2007 : 2008;
        r.quarter = quarter;
        if (mark == QLatin1String("changed"))
            r.changedRecalculationMark = reestrmark::changedRecalculation;
        if (mark == QLatin1String("liquidation")) {
            r.liquidationMark = reestrmark::liquidation;
            // A fixed due date, so the 431.00 row can expect 02.02.2007.
            r.liquidationDueDate = QStringLiteral("02.02.2007");
        }
        // resid is true only for the "resid" mark; every other row runs as resident.
        r.resid = mark == QLatin1String("resid");
        const PreparationOutcome outcome = preparation().prepare(r);
        QVERIFY2(outcome.ok, qPrintable(outcome.failure));
        QTEST(show(r), "expected");
    }

    // The examples of merging, one mode at a time.
    void mergeAmountLines_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QStringList>("expected");
        // 100 and 50 on 10.05.2008 add up to 150 and keep the last element, b. The empty code and
        // "10A101", which has a letter, are dropped.
        QTest::newRow("mode 0: one line per date, the last one carries the sum")
            << 0
            << QList<Line> { { "101101", "10.05.2008", "100", "a" },
                   { "101101", "10.05.2008", "50", "b" }, { "101101", "20.05.2008", "7", "c" },
                   { "", "10.05.2008", "1", "no code" }, { "10A101", "10.05.2008", "1", "bad" } }
            << QStringList { "101101 10.05.2008 150 b  0 0", "101101 20.05.2008 7 c  0 0" };
        // Lines are ordered by code only. The two 101101 lines keep their input order, 11.05
        // before 10.05, ahead of 105101.
        QTest::newRow("codes sorted, equal codes keep their order")
            << 0
            << QList<Line> { { "105101", "10.05.2008", "1", "x" },
                   { "101101", "11.05.2008", "2", "y" }, { "101101", "10.05.2008", "3", "z" } }
            << QStringList { "101101 11.05.2008 2 y  0 0", "101101 10.05.2008 3 z  0 0",
                   "105101 10.05.2008 1 x  0 0" };
        QTest::newRow("two tax offices stay apart")
            << 0
            << QList<Line> { { "101101", "10.05.2008", "1", "a", "", 0, 0 },
                   { "101101", "10.05.2008", "2", "b", "", 0, 1 } }
            << QStringList { "101101 10.05.2008 1 a  0 0", "101101 10.05.2008 2 b  0 1" };
        // Sums past the 32-bit range must still add their cents exactly: 3000000000.01 +
        // 3000000000.02 = 6000000000.03. Kind 2 stays on its own line.
        QTest::newRow("amount kinds stay apart; billions and cents exact")
            << 0
            << QList<Line> { { "101101", "10.05.2008", "3000000000.01", "a", "", 1 },
                   { "101101", "10.05.2008", "3000000000.02", "b", "", 1 },
                   { "101101", "10.05.2008", "5", "c", "", 2 } }
            << QStringList { "101101 10.05.2008 6000000000.03 b  1 0",
                   "101101 10.05.2008 5 c  2 0" };
        QTest::newRow("mode 3: another amount type stays separate")
            << 3
            << QList<Line> { { "101101", "10.05.2008", "1", "a", "t" },
                   { "101101", "10.05.2008", "2", "b", "u" } }
            << QStringList { "101101 10.05.2008 1 a t 0 0", "101101 10.05.2008 2 b u 0 0" };
        // Codes that are empty or only a space are all dropped, leaving an empty list.
        QTest::newRow("no code at all: nothing left")
            << 6 << QList<Line> { { "" }, { " " } } << QStringList {};
    }
    void mergeAmountLines()
    {
        QFETCH(int, mode);
        QFETCH(QList<Line>, lines);
        // The form is fixed at 421.00 version 4. The mode is passed explicitly, so each row picks
        // its own merge mode.
        TReestr r = registry(QStringLiteral("421.00"), QStringLiteral("4"), lines);
        ReestrPreparation::MergeAmountLines(r, mode);
        QTEST(show(r), "expected");
    }

    // A pass that fails leaves every line as it was and says why in the log.
    void failedPassesChangeNothing_data()
    {
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QString>("logged");
        // 31.02.2008 is not a real date. This row runs prepare(), not the check pass, and expects
        // [TfmData.Create] in the log.
        QTest::newRow("300.00 5: a group line whose date is not a date")
            << false << "300.00"
            << "5"
            << "600400123456"
            << ""
            << QList<Line> { { "105101", "15.05.2008", "1", "g1", "group" },
                   { "105101", "31.02.2008", "2", "g2", "group" }, { "105102", "25.05.2008" } }
            << "[TfmData.Create]";
        // The rnn's fifth character is X. Rows marked true run Check_NP with the given entry.
        QTest::newRow("101.02 3: fifth character of the number not a digit")
            << true << "101.02"
            << "3"
            << "6004X0123456"
            << "" << QList<Line> { { "1" }, { "2" } } << "TfmData.Check_NP";
        QTest::newRow("101.02 3: number too short")
            << true << "101.02"
            << "3"
            << "6004"
            << "" << QList<Line> { { "1" } } << "TfmData.Check_NP";
        // The first owner, "2", is a number; the second, "12x", is not, and the pass must fail on
        // it.
        QTest::newRow("601.00 3: an owner that is not a number")
            << true << "601.00"
            << "3"
            << "600400123456"
            << ""
            << QList<Line> { { "1", "25.05.2008", "1", "a", "", 0, 0, "", "2" },
                   { "1", "25.05.2008", "1", "a", "", 0, 0, "", "12x" } }
            << "TfmData.Check_NP";
        QTest::newRow("220.00 3: an entry that is not a number")
            << true << "220.00"
            << "3"
            << "600400123456"
            << "abc" << QList<Line> { { "1" } } << "TfmData.Check_NP";
    }
    void failedPassesChangeNothing()
    {
        QFETCH(bool, check);
        QFETCH(QString, form);
        QFETCH(QString, version);
        QFETCH(QString, rnn);
        QFETCH(QString, entry);
        QFETCH(QList<Line>, lines);
        QFETCH(QString, logged);
        // quarter, resid and rnn are overwritten after construction. rnn replaces the default so
        // the bad numbers above reach the pass.
        TMultiReestr r(registry(form, version, lines));
        r.quarter = 2;
        r.resid = true;
        r.rnn = rnn;
        // A copy taken before the pass, compared through show(), so every line's text must come
        // back unchanged.
        const TReestr before = r;
        // The log size before the pass, so only text appended by this pass is searched.
        const qsizetype logBefore = log().size();
        const PreparationOutcome outcome
            = check ? preparation().Check_NP(r, entry) : preparation().prepare(r);
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.failure.isEmpty());
        QCOMPARE(show(r), show(before));
        const QString added = QString::fromUtf8(log().mid(logBefore));
        // The appended log must hold both the row's marker and the exact failure text that the
        // outcome returned.
        QVERIFY2(added.contains(logged) && added.contains(outcome.failure), qPrintable(added));
    }

    // Version 7 keeps both group lines, including one dated August 2009, and writes "group" in
    // quotes to the log.
    void groupLinesWithoutMonthAreKept()
    {
        TReestr r = registry(QStringLiteral("300.00"), QStringLiteral("7"),
            { { "105101", "15.05.2008", "1", "g1", "group" },
                { "105101", "15.08.2009", "2", "g2", "group" } });
        const qsizetype logBefore = log().size();
        QVERIFY(preparation().prepare(r).ok);
        QCOMPARE(r.amounts.size(), 2);
        QVERIFY(log().mid(logBefore).contains("\"group\""));
    }

    void checkPass_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<bool>("resid");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QStringList>("expected");
        // The second line has kbkType "notchange". In the first three rows it keeps code "1" while
        // the first line gets the derived code.
        const QList<Line> two { { "1", "25.05.2008", "1", "a" },
            { "1", "25.05.2008", "2", "b", "", 0, 0, "notchange" } };
        // The fifth character of 111151111111 is 5, which with a resident taxpayer gives 101202.
        QTest::newRow("101.02 3: fifth character 5, no special code: 101202")
            << "101.02"
            << "3"
            << "111151111111" << false << "" << two
            << QStringList { "101202 25.05.2008 1 a  0 0", "1 25.05.2008 2 b  0 0" };
        QTest::newRow("101.01 2: fifth character 0, not resident: 101102")
            << "101.01"
            << "2"
            << "111101111111" << true << "" << two
            << QStringList { "101102 25.05.2008 1 a  0 0", "1 25.05.2008 2 b  0 0" };
        QTest::newRow("101.04 3: fifth character 9, resident: 101101")
            << "101.04"
            << "3"
            << "111191111111" << false << "" << two
            << QStringList { "101101 25.05.2008 1 a  0 0", "1 25.05.2008 2 b  0 0" };
        // The special taxpayer's 940001 replaces both codes, including the "notchange" line.
        QTest::newRow("940.00 3: the special taxpayer's code wins over the number's")
            << "940.00"
            << "3"
            << "600400123456" << false << "" << two
            << QStringList { "940001 25.05.2008 1 a  0 0", "940001 25.05.2008 2 b  0 0" };
        // The w1 line gets 101105 and the w2 line gets the special 907001.
        QTest::newRow("100.00 7: w1 keeps 101105")
            << "100.00"
            << "7"
            << "600400123456" << false << ""
            << QList<Line> { { "1", "25.05.2008", "1", "w1" }, { "1", "25.05.2008", "2", "w2" } }
            << QStringList { "101105 25.05.2008 1 w1  0 0", "907001 25.05.2008 2 w2  0 0" };
        // With resid set, the special code is not applied and "1" stays.
        QTest::newRow("100.00 7 not resident: no special code")
            << "100.00"
            << "7"
            << "600400123456" << true << "" << QList<Line> { { "1" } }
            << QStringList { "1 25.05.2008 100 e  0 0" };
        // checkPass sets year 2005 and quarter 3 for this form. Only the lok_razn line moves to
        // day 15, giving 15.10.2005.
        QTest::newRow("201.00 4 of quarter 3 2005: day 15 for differences")
            << "201.00"
            << "4"
            << "600400123456" << false << ""
            << QList<Line> { { "1", "25.10.2005", "1", "lok_razn_c_s_201.00.008w" },
                   { "1", "25.10.2005", "2", "other" } }
            << QStringList { "1 15.10.2005 1 lok_razn_c_s_201.00.008w  0 0",
                   "1 25.10.2005 2 other  0 0" };
        // Types "1" are removed. The empty type comes back as "0", so the pass writes 0 into it.
        QTest::newRow("601.00 2: only amount type 0 stays")
            << "601.00"
            << "2"
            << "600400123456" << false << ""
            << QList<Line> { { "1", "25.05.2008", "1", "a", "" },
                   { "1", "25.05.2008", "2", "b", "1" }, { "1", "25.05.2008", "3", "c", "0" } }
            << QStringList { "1 25.05.2008 1 a 0 0 0", "1 25.05.2008 3 c 0 0 0" };
        // The owners "" and "0" come first in input order, then 600900000001 and 600900000002.
        QTest::newRow("601.00 3: sorted by twelve-digit owners, stable")
            << "601.00"
            << "3"
            << "600400123456" << false << ""
            << QList<Line> { { "1", "25.05.2008", "1", "a", "", 0, 0, "", "600900000002" },
                   { "1", "25.05.2008", "2", "b", "", 0, 0, "", "" },
                   { "1", "25.05.2008", "3", "c", "", 0, 0, "", "600900000001" },
                   { "1", "25.05.2008", "4", "d", "", 0, 0, "", "0" } }
            << QStringList { "1 25.05.2008 2 b  0 0", "1 25.05.2008 4 d  0 0",
                   "1 25.05.2008 3 c  0 0", "1 25.05.2008 1 a  0 0" };
        QTest::newRow("220.00 3: nothing entered, nothing subtracted")
            << "220.00"
            << "3"
            << "600400123456" << true << "" << QList<Line> { { "1" } }
            << QStringList { "1 25.05.2008 100 e  0 0" };
        // "30,5", written with a comma, is taken from the first line only: 100 - 30.5 = 69.5. The
        // second line keeps 100.
        QTest::newRow("220.00 3: the entry is subtracted from the first line")
            << "220.00"
            << "3"
            << "600400123456" << true << "30,5" << QList<Line> { { "1" }, { "2" } }
            << QStringList { "1 25.05.2008 69.5 e  0 0", "2 25.05.2008 100 e  0 0" };
    }
    void checkPass()
    {
        QFETCH(QString, form);
        QFETCH(QString, version);
        QFETCH(QString, rnn);
        QFETCH(bool, resid);
        QFETCH(QString, entry);
        QFETCH(QList<Line>, lines);
        TReestr r = registry(form, version, lines);
        r.rnn = rnn;
        r.resid = resid;
        // 2005 only for 201.00, whose row expects October 2005 dates.
        r.year = form == QLatin1String("201.00") ? 2005 : 2008;
        // Every row runs in quarter 3.
        r.quarter = 3;
        const PreparationOutcome outcome = preparation().Check_NP(r, entry);
        QVERIFY2(outcome.ok, qPrintable(outcome.failure));
        QTEST(show(r), "expected");
    }
};

ORVA_REGISTER_TEST(TestPreparation)

#include "tst_preparation.moc"

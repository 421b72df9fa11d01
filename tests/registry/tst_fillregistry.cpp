// Filling a payment registry from a document: identification roles, amount lines with their
// counts, signs, budget codes, instalments and liquidation dates, the rules of particular form
// versions, and the evaluation of recalculated amounts that stores nothing unless asked.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "repository/store.h"
#include "formula/documentformulaengine.h"
#include "foundation/textnum.h"
#include "registry/rwreestrdata.h"
#include "testfiles.h"
#include "temphome.h"
#include "testregistry.h"

#include <QFile>

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Name of the single page every fixture has; element lookups and the written document both use it,
// and amount attributes refer to it as @page or @page_1.
const QString kPage = QStringLiteral("page_1");

// Taxpayers of the special-taxpayer code list: one listed with codes for every form, one listed
// without, and any other number is not listed at all.
const QByteArray kSpecialTaxpayers = R"(<?xml version="1.0" encoding="utf-8"?>
<srkbk>
    <taxpayer rnn="111111111111">
        <form type="100.00" version="5" rez="1" kbk="901001"/>
        <form type="100.00" version="6" rez="1" kbk="906001"/>
        <form type="100.00" version="6" rez="0" kbk="906000"/>
        <form type="100.00" version="7" rez="0" kbk="907000"/>
        <form type="160.00" version="6" rez="1" kbk="916001"/>
        <form type="160.00" version="7" rez="0" kbk="917000"/>
        <form type="170.00" version="6" rez="1" kbk="926001"/>
    </taxpayer>
    <taxpayer rnn="222222222222">
        <form type="999.00" version="1" kbk="999999"/>
    </taxpayer>
</srkbk>
)";

// A string element of length 30 whose reestr attribute gives the role the filler reads it under;
// the tag is only how tests address it through set().
QByteArray text(const char *tag, const char *role)
{
    return element("string", tag, QByteArray("reestr=\"") + role + "\"", "length=\"30\"");
}

// The identification elements every fixture has, then the amounts given.
QByteArray page(const QByteArray &amounts)
{
    // Fifteen identification elements precede the amounts. Tags and roles differ in places: year
    // has role date, kbkref has regndsseries and flag has regndsnumber. Tests also reuse kbkref,
    // flag, cdate and empl as plain value holders that amount attributes point at.
    return text("rnn", "rnn") + text("kv", "kv") + text("month", "month") + text("year", "date")
        + text("nc", "nc-code") + text("ncs", "nc-code-struct") + text("nc2", "nc-code2")
        + text("nc1", "nc-code1") + text("likv", "vidlikv") + text("resid", "resid")
        + text("empl", "authagency_empl") + text("cnum", "nomer_kontrakta")
        + text("cdate", "data_kontrakta") + text("kbkref", "regndsseries")
        + text("flag", "regndsnumber") + amounts;
}

// A return of one simple form in a home of its own that holds nothing else but the demo's
// holidays and the special-taxpayer list above.
class Return
{
public:
    // Each Return gets a new temporary home: a bare repository, a document of the given type and
    // version with one simple form, form_1, holding the page, the special-taxpayer list and a copy
    // of the bundled holiday file. All files are written before the store is opened, and the store
    // is opened before the document that takes it by reference. A missing bundled holiday file
    // throws, so the test fails at construction.
    Return(const QByteArray &amounts, const QString &type, const QString &version)
        : m_home(true)
    {
        writeBareRepository(m_home.path());
        writeDocument(m_home.path(), type, version,
            { { QStringLiteral("form_1"), "simple", {}, false, {}, {},
                { { kPage, page(amounts), {} } } } });
        const QString spr = m_home.filePath(QStringLiteral("Repository/spr/"));
        writeFile(spr + QStringLiteral("srkbk.xml"), kSpecialTaxpayers);
        QFile holidays(TempHome::bundledHome() + QStringLiteral("/Repository/spr/nc_holiday.xml"));
        if (!holidays.open(QIODevice::ReadOnly))
            throw std::runtime_error("no holiday file in the demo home");
        writeFile(spr + QStringLiteral("nc_holiday.xml"), holidays.readAll());
        m_store = std::make_unique<TStore>(m_home.path());
        m_document = std::make_unique<TDocumentData>(*m_store, type, version);
    }

    // Looks the tag up on kPage and throws with the tag's name when it is absent, so a mistyped
    // tag in a row fails loudly instead of dereferencing null.
    BaseElement &element(const QString &tag)
    {
        BaseElement *found = m_document->FindElement(kPage, tag);
        if (!found)
            throw std::runtime_error(("no element " + tag).toStdString());
        return *found;
    }

    // Each entry is split at its first '=', so a value may itself contain '='; entries are applied
    // in the order given.
    void set(const QStringList &values)
    {
        for (const QString &assignment : values) {
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            element(assignment.left(equals)).SetValue(1, -1, assignment.mid(equals + 1));
        }
    }

    TDocumentData &document() { return *m_document; }

    // Builds a new registry on each call, with a filler bound to the document and the given
    // options. Problems are copied out only when a list is passed; nullptr skips that step.
    TReestr fill(TRWReestrData::Options options = {}, QList<ReestrProblem> *problems = nullptr)
    {
        TReestr registry;
        TRWReestrData filler(*m_document, options);
        filler.FillRegistry(registry);
        if (problems)
            *problems = filler.problems();
        return registry;
    }

private:
    // Declared in this order so that destruction runs document, store, home: the document goes
    // before the store it refers to, and the home goes last.
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
};

// date, budget code, amount, element, amount type, office index, amount kind
QStringList lines(const TReestr &registry)
{
    // One line per amount, fields joined by single spaces. An empty amount type leaves two spaces
    // in a row, as in "s1  0", and the last field is KNO.
    QStringList out;
    for (const TReestrAmount &line : registry.amounts) {
        out << QStringList { line.payDate, line.KBKText(), line.amount(), line.elementCode,
                   line.amountType, QString::number(int(line.officeIndex)),
                   QString::number(line.amountKind), line.KNO }
                   .join(QLatin1Char(' '));
    }
    return out;
}

// A currency element of length 15.2 with role sum unless another role is passed; the extra
// attributes follow the role inside the same attribute text.
QByteArray amount(const QByteArray &tag, const QByteArray &attributes, const char *role = "sum")
{
    return element("currency", tag, QByteArray("reestr=\"") + role + "\" " + attributes,
        "length=\"15.2\"");
}

} // namespace

// Same fixed clock as the due-date tests, so M.Y rules resolve against March 2008 and today is
// 10.03.2008.
class TestFillRegistry : public QObject
{
    Q_OBJECT

    FixedClock m_clock { QDateTime(QDate(2008, 3, 10), QTime(12, 0)) };
    std::unique_ptr<ScopedClock> m_scoped;

private slots:
    void init() { m_scoped = std::make_unique<ScopedClock>(m_clock); }
    void cleanup() { m_scoped.reset(); }

    // The leading letter of the document type is dropped in formCode (d101.01 gives 101.01). kv 2
    // becomes quarter 2, nc and nc1 fill the first and second office codes, and PeriodString joins
    // quarter and year as K2-2008.
    void identification()
    {
        Return doc(amount("s1", "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\""),
            QStringLiteral("d101.01"), QStringLiteral("3"));
        doc.set({ "rnn=111111111111", "kv=2", "year=2008", "nc=0302", "nc1=0305", "s1=10" });
        const TReestr registry = doc.fill();
        QCOMPARE(registry.formCode, QStringLiteral("101.01"));
        QCOMPARE(registry.version, QStringLiteral("3"));
        QCOMPARE(registry.rnn, QStringLiteral("111111111111"));
        QCOMPARE(registry.quarter, 2);
        QCOMPARE(registry.year, 2008);
        QCOMPARE(registry.taxOfficeCode, QStringLiteral("0302"));
        QCOMPARE(registry.secondTaxOfficeCode, QStringLiteral("0305"));
        QCOMPARE(registry.PeriodString(), QStringLiteral("K2-2008"));
        QCOMPARE(registry.documentId, doc.document().GetId());
    }

    // The period is known to the amounts whatever place the form gives its fields.
    void periodAfterAmounts()
    {
        // kv_late sits after s1 on the page, yet the line is dated 25.06.2008, the quarter-2 date.
        // year is never set, and Y still gives 2008 from the clock.
        const QByteArray amounts = amount("s1", "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\"");
        Return doc(amounts + text("kv_late", "kv"), QStringLiteral("d101.01"),
            QStringLiteral("3"));
        doc.set({ "kv_late=2", "s1=10" });
        QCOMPARE(lines(doc.fill()), QStringList { "25.06.2008 105101 10 s1  0 0 0302" });
    }

    void amountLines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("amounts");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expected");

        // Attributes shared by most rows: a fixed budget code and office, due on the 25th of the
        // period's month.
        const QByteArray plain = "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\"";
        const auto row = [](const char *name, const char *type, const char *version,
                             const QByteArray &amounts, const QStringList &values,
                             const QStringList &expected) {
            QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(version)
                                << amounts << values << expected;
        };
        // Amounts print without trailing zeros (1500.50 shows as 1500.5), and with no sumtype the
        // amount-type field stays blank.
        row("one line", "d101.01", "1", amount("s1", plain), { "s1=1500.50" },
            { "25.03.2008 105101 1500.5 s1  0 0 0302" });
        // An element never given a value produces no line at all.
        row("no amount, no line", "d101.01", "1", amount("s1", plain), {}, {});
        // defaultSumm lets an explicit zero produce a line.
        row("a default amount counts at zero", "d101.01", "1",
            amount("s1", plain + " defaultSumm=\"1\""), { "s1=0" },
            { "25.03.2008 105101 0 s1  0 0 0302" });
        // isnegative negates the amount whatever its value; the next row expects "0" to negate
        // too.
        row("isnegative", "d101.01", "1", amount("s1", plain + " isnegative=\"1\""),
            { "s1=250" }, { "25.03.2008 105101 -250 s1  0 0 0302" });
        row("isnegative 0 negates too", "d101.01", "1", amount("s1", plain + " isnegative=\"0\""),
            { "s1=250" }, { "25.03.2008 105101 -250 s1  0 0 0302" });
        // isaddnil decides zeros over defaultSumm: 1 keeps a zero line, and 0 drops it even with
        // defaultSumm set.
        row("isaddnil 1: a zero counts", "d101.01", "1",
            amount("s1", plain + " isaddnil=\"1\" defaultSumm=\"1\""), { "s1=0" },
            { "25.03.2008 105101 0 s1  0 0 0302" });
        row("isaddnil 0: a zero does not", "d101.01", "1",
            amount("s1", plain + " isaddnil=\"0\" defaultSumm=\"1\""), { "s1=0" }, {});
        // Role sum1 marks the second office: office index 1, with the amount's own kno.
        row("sum1: the second office", "d101.01", "1",
            amount("s1", "kbk=\"103101\" kno=\"0305\" paydate=\"25.M.Y\"", "sum1"), { "s1=7" },
            { "25.03.2008 103101 7 s1  1 0 0305" });
        row("amount kind", "d101.01", "1", amount("s1", plain + " amountkind=\"2\""),
            { "s1=7" }, { "25.03.2008 105101 7 s1  0 2 0302" });
        // kno and kbk may name an element, as @page. or @page_1., and then take that element's
        // value.
        row("office from an element", "d101.01", "1",
            amount("s1", "kbk=\"105101\" kno=\"@page.nc\" paydate=\"25.M.Y\""),
            { "nc=4501", "s1=7" }, { "25.03.2008 105101 7 s1  0 0 4501" });
        row("budget code from an element", "d101.01", "1",
            amount("s1", "kbk=\"@page_1.kbkref\" kno=\"0302\" paydate=\"25.M.Y\""),
            { "kbkref=104402", "s1=7" }, { "25.03.2008 104402 7 s1  0 0 0302" });
        // addsumm names an element whose value decides the line: 1 keeps it and 0 drops it.
        row("addsumm 1 adds", "d101.01", "1", amount("s1", plain + " addsumm=\"@page.flag\""),
            { "flag=1", "s1=7" }, { "25.03.2008 105101 7 s1  0 0 0302" });
        row("addsumm 0 leaves out", "d101.01", "1", amount("s1", plain + " addsumm=\"@page.flag\""),
            { "flag=0", "s1=7" }, {});
        // d400.00 differs by version. Version 4 drops a zero even with defaultSumm; version 5
        // keeps it and puts the form's name, form_1, in the amount-type field.
        row("d400.00 v4: a zero amount does not count", "d400.00", "4",
            amount("s1", plain + " defaultSumm=\"1\""), { "s1=0" }, {});
        row("d400.00 v5: a zero amount counts, typed by its form", "d400.00", "5",
            amount("s1", plain + " defaultSumm=\"1\""), { "s1=0" },
            { "25.03.2008 105101 0 s1 form_1 0 0 0302" });
        // d101.06 produces no lines until kv holds a quarter.
        row("d101.06 without a quarter: no lines", "d101.06", "1", amount("s1", plain),
            { "s1=7" }, {});
        row("d101.06 with a quarter", "d101.06", "1", amount("s1", plain), { "kv=1", "s1=7" },
            { "25.03.2008 105101 7 s1  0 0 0302" });
        // sumtype is the instalment count and is copied verbatim into the amount-type field. Each
        // instalment carries the whole amount, dated from December backwards. A reference such as
        // @page.flag is resolved for the count but printed as written.
        row("three instalments, each the full amount", "d101.01", "1",
            amount("s1", plain + " sumtype=\"3\""), { "s1=90" },
            { "25.12.2008 105101 90 s1 3 0 0 0302", "25.11.2008 105101 90 s1 3 0 0 0302",
                "25.10.2008 105101 90 s1 3 0 0 0302" });
        row("instalments from an element", "d101.01", "1",
            amount("s1", plain + " sumtype=\"@page.flag\""), { "flag=2", "s1=90" },
            { "25.12.2008 105101 90 s1 @page.flag 0 0 0302",
                "25.11.2008 105101 90 s1 @page.flag 0 0 0302" });
        // Counts of 0, a negative count or 100 each give a single line on 25.12.2008.
        row("T of 0: one line", "d101.01", "1", amount("s1", plain + " sumtype=\"0\""),
            { "s1=90" }, { "25.12.2008 105101 90 s1 0 0 0 0302" });
        row("T of -3: one line", "d101.01", "1", amount("s1", plain + " sumtype=\"-3\""),
            { "s1=90" }, { "25.12.2008 105101 90 s1 -3 0 0 0302" });
        row("T of 100: one line", "d101.01", "1", amount("s1", plain + " sumtype=\"100\""),
            { "s1=90" }, { "25.12.2008 105101 90 s1 100 0 0 0302" });
        // month(F;L) counts months between the dates in two elements, and the counts match
        // monthCount's rows: with empl empty the count is 1, and 01.01.2008 to 03.02.2008, 33
        // days, gives 2.
        row("month(F;L) with a date missing: one line", "d101.01", "1",
            amount("s1", plain + " sumtype=\"month(@page.cdate;@page.empl)\""),
            { "cdate=01.01.2008", "s1=90" },
            { "25.12.2008 105101 90 s1 month(@page.cdate;@page.empl) 0 0 0302" });
        row("month(F;L) of 33 days: two lines", "d101.01", "1",
            amount("s1", plain + " sumtype=\"month(@page.cdate;@page.empl)\""),
            { "cdate=01.01.2008", "empl=03.02.2008", "s1=90" },
            { "25.12.2008 105101 90 s1 month(@page.cdate;@page.empl) 0 0 0302",
                "25.11.2008 105101 90 s1 month(@page.cdate;@page.empl) 0 0 0302" });
        // enddate puts the last instalment in the end date's month: with 15.06.2008, two
        // instalments fall in June and May instead of December and November.
        row("instalments end in the month before the end date", "d101.01", "1",
            amount("s1", plain + " sumtype=\"2\" enddate=\"@page.cdate\""),
            { "cdate=15.06.2008", "s1=90" },
            { "25.06.2008 105101 90 s1 2 0 0 0302", "25.05.2008 105101 90 s1 2 0 0 0302" });
        // enddate may also hold a month name; here one instalment lands in April.
        row("end month by name", "d101.01", "1",
            amount("s1", plain + " sumtype=\"1\" enddate=\"@page.cdate\""),
            { "cdate=Апрель", "s1=90" }, { "25.04.2008 105101 90 s1 1 0 0 0302" });
        // For d810.00 version 4, an amount with budget code 105404 dated in March 2007 moves to
        // 20.04.2007. Another code, or likv 1, keeps 15.03.2007.
        row("810.00 v4: March 2007 moves to 20 April", "d810.00", "4",
            amount("_810.01.009ww", "kbk=\"105404\" kno=\"0302\" paydate=\"15.03.2007\""),
            { "_810.01.009ww=5" }, { "20.04.2007 105404 5 _810.01.009ww  0 0 0302" });
        row("810.00 v4: other budget codes stay", "d810.00", "4",
            amount("_810.01.009ww", "kbk=\"105405\" kno=\"0302\" paydate=\"15.03.2007\""),
            { "_810.01.009ww=5" }, { "15.03.2007 105405 5 _810.01.009ww  0 0 0302" });
        row("810.00 v4: a liquidation return stays", "d810.00", "4",
            amount("_810.01.009ww", "kbk=\"105404\" kno=\"0302\" paydate=\"15.03.2007\""),
            { "likv=1", "_810.01.009ww=5" }, { "15.03.2007 105404 5 _810.01.009ww  0 0 0302" });
        // A payday-variant child picks the date rule whose period matches PeriodString: K2-2008
        // selects 15.M.Y, and quarter 2 turns M into June.
        row("a payment date for the period", "d101.01", "1",
            withChildXml(amount("s1", plain),
                "<payday-variant><alter date=\"15.M.Y\" period=\"K2-2008\"/>"
                "<alter date=\"5.M.Y\" period=\"K3-2008\"/></payday-variant>"),
            { "kv=2", "year=2008", "s1=1" }, { "15.06.2008 105101 1 s1  0 0 0302" });
    }
    void amountLines()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QByteArray, amounts);
        QFETCH(QStringList, values);
        // Every row builds its own home and document, so no values carry over between rows.
        Return doc(amounts, type, version);
        doc.set(values);
        QTEST(lines(doc.fill()), "expected");
    }

    // An unknown month name ends the instalments in December and is reported.
    void unknownEndMonth()
    {
        // The name is not a month, so the two instalments end in December as if no end date were
        // given, and exactly one problem quotes the text.
        Return doc(amount("s1",
                       "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\" sumtype=\"2\" "
                       "enddate=\"@page.cdate\""),
            QStringLiteral("d101.01"), QStringLiteral("1"));
        doc.set({ "cdate=Брюмер", "s1=90" });
        QList<ReestrProblem> problems;
        const TReestr registry = doc.fill({}, &problems);
        QCOMPARE(lines(registry),
            (QStringList { "25.12.2008 105101 90 s1 2 0 0 0302",
                "25.11.2008 105101 90 s1 2 0 0 0302" }));
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().text.contains(QStringLiteral("Брюмер")));
    }

    // A due date that cannot be worked out is today, and says so.
    void fallBackToToday()
    {
        // Day 32 cannot exist, so the line is dated today. One problem records the fallback, the
        // expression, and the element as form.page.tag.
        Return doc(amount("s1", "kbk=\"105101\" kno=\"0302\" paydate=\"32.M.Y\""),
            QStringLiteral("d101.01"), QStringLiteral("1"));
        doc.set({ "s1=90" });
        QList<ReestrProblem> problems;
        QCOMPARE(lines(doc.fill({}, &problems)),
            QStringList { "10.03.2008 105101 90 s1  0 0 0302" });
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().fellBackToToday);
        QCOMPARE(problems.first().expression, QStringLiteral("32.M.Y"));
        QCOMPARE(problems.first().element, QStringLiteral("form_1.page_1.s1"));
    }

    // The residency flag means "not a resident"; the special-taxpayer list answers found (the
    // first taxpayer), 3 (listed, not for this form) or 2 (not listed).
    void budgetCodes_data()
    {
        // The amount keeps its own code, 105101, unless the type, version and tag select a rule.
        // That rule then uses residency and the taxpayer's entry in the list. For example, d100 v5
        // resident takes the version 5 rez 1 entry (901001), d100 v7 .049 non-resident takes
        // version 7 rez 0 (907000), and d100 v6 .045 reads rez 0 (906000) although resident.
        // Unlisted taxpayers, and taxpayers listed without this form, get fixed codes that vary by
        // version and tag.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<bool>("nonResident");
        QTest::addColumn<QString>("kbk");
        const QString found = QStringLiteral("111111111111");
        const QString noForm = QStringLiteral("222222222222");
        const QString unlisted = QStringLiteral("333333333333");
        const auto row = [](const char *name, const char *type, const char *version,
                             const char *tag, const QString &rnn, bool nonResident,
                             const char *kbk) {
            QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(version)
                                << QString::fromLatin1(tag) << rnn << nonResident
                                << QString::fromLatin1(kbk);
        };
        row("d100 v5 resident, found", "d100.00", "5", "s1", found, false, "901001");
        row("d100 v5 resident, 3", "d100.00", "5", "s1", noForm, false, "101105");
        row("d100 v5 resident, 2", "d100.00", "5", "s1", unlisted, false, "101101");
        row("d100 v5 non-resident", "d100.00", "5", "s1", found, true, "101102");
        row("d160 v5 resident, 3", "d160.00", "5", "s1", noForm, false, "101105");
        row("d170 v5 non-resident", "d170.00", "5", "s1", unlisted, true, "101102");
        row("d100 v7 .049 non-resident, found", "d100.00", "7", "s_100.00.049", found, true,
            "907000");
        row("d100 v7 .049 non-resident, 2", "d100.00", "7", "s_100.00.049", unlisted, true,
            "101108");
        row("d100 v7 .049 resident, 3", "d100.00", "7", "s_100.00.049", noForm, false, "101105");
        row("d160 v7 .050 non-resident, found", "d160.00", "7", "s_160.00.050", found, true,
            "917000");
        row("d100 v6 .047 found", "d100.00", "6", "s_100.00.047", found, false, "906001");
        row("d100 v6 .047 non-resident, 2", "d100.00", "6", "s_100.00.047", unlisted, true,
            "101102");
        row("d160 v6 .053 resident, 3", "d160.00", "6", "s_160.00.053", noForm, false, "101101");
        row("d170 v6 .051 found", "d170.00", "6", "s_170.00.051", found, false, "926001");
        row("d160 v6 w1 found", "d160.00", "6", "w1", found, false, "916001");
        row("d170 v6 w1 resident, 3", "d170.00", "6", "w1", noForm, false, "101102");
        row("d100 v6 .045 found as non-resident", "d100.00", "6", "s_100.00.045", found, false,
            "906000");
        row("d160 v6 .051 2", "d160.00", "6", "s_160.00.051", unlisted, false, "101108");
        row("d100 v6 another element: its own", "d100.00", "6", "s1", found, true, "105101");
        row("another form: its own", "d101.01", "5", "s1", found, true, "105101");
    }
    void budgetCodes()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, tag);
        QFETCH(QString, rnn);
        QFETCH(bool, nonResident);
        Return doc(amount(tag.toUtf8(), "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\""), type,
            version);
        // The amount is 1 so that a line exists. resid stays empty for residents and is set to 1
        // only in non-resident rows.
        doc.set({ "rnn=" + rnn, tag + "=1" });
        if (nonResident)
            doc.set({ "resid=1" });
        const TReestr registry = doc.fill();
        // Exactly one line is expected, and its code may have been replaced by a rule.
        QCOMPARE(registry.amounts.size(), 1);
        QTEST(registry.amounts.first().KBKText(), "kbk");
    }

    // The authority's date is 15.03.2007 (characters 5 to 12 of the identifier).
    void liquidation_data()
    {
        // The line's date comes from the liquidationdate mode applied to the authority's date.
        // nolater25.1 is the 25th one month on (25.04.2007), inc10 is ten days on (25.03.2007),
        // datervkid15.1 gives 20.04.2007, and datervkid without a month count gives ten working
        // days (03.04.2007). With no rvkid, the line keeps its ordinary date. d400.00 v6 also
        // keeps it but puts the computed date on the registry, and d300.00 v5 dates the line on
        // the authority's date itself.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("rvkid");
        QTest::addColumn<QByteArray>("liquidationDate");
        QTest::addColumn<QString>("lineDate");
        QTest::addColumn<QString>("registryDate");
        const QString rvkid = QStringLiteral("RVK-15032007-0001");
        QTest::newRow("datervkid: working days from a month on")
            << "d101.01" << "1" << rvkid << QByteArray("datervkid15.1") << "20.04.2007" << "";
        QTest::newRow("datervkid without months: ten working days")
            << "d101.01" << "1" << rvkid << QByteArray("datervkidx") << "03.04.2007" << "";
        QTest::newRow("nolater: a day of a later month")
            << "d101.01" << "1" << rvkid << QByteArray("nolater25.1") << "25.04.2007" << "";
        QTest::newRow("inc: days after") << "d101.01" << "1" << rvkid << QByteArray("inc10")
                                         << "25.03.2007" << "";
        QTest::newRow("no authority date: the payment date")
            << "d101.01" << "1" << "" << QByteArray("inc10") << "25.03.2008" << "";
        QTest::newRow("d400.00 v6: the registry's own date")
            << "d400.00" << "6" << rvkid << QByteArray("datervkid15.1") << "25.03.2008"
            << "20.04.2007";
        QTest::newRow("d300.00 v5: the authority's date")
            << "d300.00" << "5" << rvkid << QByteArray("inc10") << "15.03.2007" << "";
    }
    void liquidation()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, rvkid);
        QFETCH(QByteArray, liquidationDate);
        Return doc(amount("s1",
                       "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\" sumtype=\"2\" "
                       "liquidationdate=\""
                           + liquidationDate + "\""),
            type, version);
        // likv 1 marks the return as a liquidation, and the empl value must reach agencyEmployee
        // unchanged.
        doc.set({ "likv=1", "empl=Иванов И.И.", "s1=10" });
        // rvkid goes on the document's file attributes after construction and before fill.
        doc.document().fileAttributes().rvkid = rvkid;
        const TReestr registry = doc.fill();
        // sumtype 2 gives two lines in every row; only the first line's date is checked.
        QCOMPARE(registry.amounts.size(), 2);
        QFETCH(QString, lineDate);
        // Rows write 25.03.2008 where the line keeps its ordinary date; with two instalments that
        // date is the December one, so it is swapped in before comparing.
        if (lineDate == QLatin1String("25.03.2008"))
            lineDate = QStringLiteral("25.12.2008"); // two instalments: December first
        QCOMPARE(registry.amounts.at(0).payDate, lineDate);
        QFETCH(QString, registryDate);
        QCOMPARE(registry.liquidationDueDate, registryDate);
        QCOMPARE(registry.agencyEmployee, QStringLiteral("Иванов И.И."));
        QCOMPARE(registry.liquidationMark, reestrmark::liquidation);
    }

    void postRules_data()
    {
        // d431.00 v5 replaces nc with the structural office ncs and keeps nc when ncs is empty.
        // d421.00 v8 without ncs takes nc2. underContract on d510.00 v4 needs both the contract
        // number and the contract date.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("office");
        QTest::addColumn<bool>("underContract");
        QTest::newRow("431.00 v5: the structural office")
            << "d431.00" << "5" << QStringList { "nc=0302", "ncs=0310" } << "0310" << false;
        QTest::newRow("431.00 v5: no structural office keeps its own")
            << "d431.00" << "5" << QStringList { "nc=0302" } << "0302" << false;
        QTest::newRow("421.00 v8: no structural office, the second code")
            << "d421.00" << "8" << QStringList { "nc=0302", "nc2=0320" } << "0320" << false;
        QTest::newRow("other forms keep theirs")
            << "d101.01" << "5" << QStringList { "nc=0302", "ncs=0310" } << "0302" << false;
        QTest::newRow("510.00 v4: contract data")
            << "d510.00" << "4" << QStringList { "nc=0302", "cnum=17", "cdate=01.02.2007" }
            << "0302" << true;
        QTest::newRow("510.00 v4: half the contract data")
            << "d510.00" << "4" << QStringList { "nc=0302", "cnum=17" } << "0302" << false;
    }
    void postRules()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, values);
        // No amounts at all: the office code and contract flag are filled even for a registry with
        // no lines.
        Return doc({}, type, version);
        doc.set(values);
        const TReestr registry = doc.fill();
        QTEST(registry.taxOfficeCode, "office");
        QTEST(registry.underContract, "underContract");
    }

    // An amount recalculated for the registry: evaluated, and stored only on request in a
    // document that may change.
    void recalculatedAmount_data()
    {
        // s1 holds 5, and its calc-proc gives flag + 1 = 11. The line carries 11 in every row. The
        // element keeps 5 unless storeRecalculated is on and the document is writable, which is
        // also the only case expected to mark it modified.
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("stored");
        QTest::newRow("evaluated only") << false << false << "5";
        QTest::newRow("stored for the send") << true << false << "11";
        QTest::newRow("read-only: never stored") << true << true << "5";
    }
    void recalculatedAmount()
    {
        QFETCH(bool, store);
        QFETCH(bool, readOnly);
        Return doc(withChild(amount("s1",
                                 "kbk=\"105101\" kno=\"0302\" paydate=\"25.M.Y\" rtsum=\"1\" "
                                 "auto-calc=\"true\""),
                       "calc-proc", QStringLiteral("Res=@page.flag + 1")),
            QStringLiteral("d101.01"), QStringLiteral("1"));
        doc.set({ "flag=10", "s1=5" });
        // engine is a local declared after doc, so it is destroyed first; clearing the document's
        // pointer at the end leaves the document holding no address of it.
        DocumentFormulaEngine engine(doc.document());
        doc.document().setFormulaEngine(&engine);
        doc.document().SetReadOnly(readOnly);
        // Cleared after the values and settings are in place, so isModified afterwards reflects
        // only what fill wrote.
        doc.document().clearModified();
        TRWReestrData::Options options;
        options.storeRecalculated = store;
        const TReestr registry = doc.fill(options);
        QCOMPARE(lines(registry), QStringList { "25.03.2008 105101 11 s1  0 0 0302" });
        QTEST(doc.element(QStringLiteral("s1")).GetValue(1, -1), "stored");
        QCOMPARE(doc.document().isModified(), store && !readOnly);
        doc.document().setFormulaEngine(nullptr);
    }
};

ORVA_REGISTER_TEST(TestFillRegistry)
#include "tst_fillregistry.moc"

// Bulk recalculation of a document and the events that run it: row formulas and totals of a
// list, a header feeding every row of every sheet, totals in other forms, work fields only,
// the repeated work-field runs of some declarations on opening, cycles, and leaving a field.

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/form.h"
#include "formula/documentformulaengine.h"
#include "formula/recalcdocument.h"
#include "formula/recalctriggers.h"
#include "repository/store.h"

#include "docfixture.h"
#include "envfixture.h"
#include "temphome.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// form_m (simple): a total of the list's total, four work fields that each copy the next one,
// a copy of a typed value with and without auto-calc. form_l (multi-row, three rows a sheet):
// header, page and form totals, rows with a label fed by the header and an amount = qty * price.
// `formSum` is the form total's formula: names are read in any letter case.
QList<FixtureForm> recalcForms(const QString &formSum = QStringLiteral("Res=@formula.csum.amount"))
{
    // Each of w1 to w4 copies the next field, and w4 copies src. One run of the work fields moves
    // the value a single step, as the opening test shows: after one run only w4 holds it.
    FixtureForm main;
    main.id = QStringLiteral("form_m");
    // Unlike the others, manual carries its formula as a calc-proc child of a plain element;
    // recalcDocument expects it never to run.
    main.pages.append({ QStringLiteral("page_m"),
        calculated("currency", "grand", QStringLiteral("Res=@page_l.total * 2"))
            + calculated(
                "string", "w1", QStringLiteral("Res=@page.w2"), "work=\"1\"", "length=\"20\"")
            + calculated(
                "string", "w2", QStringLiteral("Res=@page.w3"), "work=\"1\"", "length=\"20\"")
            + calculated(
                "string", "w3", QStringLiteral("Res=@page.w4"), "work=\"1\"", "length=\"20\"")
            + calculated(
                "string", "w4", QStringLiteral("Res=@page.src"), "work=\"1\"", "length=\"20\"")
            + calculated("string", "copy", QStringLiteral("Res=@page.src"), {}, "length=\"20\"")
            + withChild(element("string", "manual", {}, "length=\"20\""), "calc-proc",
                QStringLiteral("Res=@page.src"))
            + element("string", "src", {}, "length=\"20\""),
        {} });

    FixtureForm list;
    list.id = QStringLiteral("form_l");
    list.type = "list";
    list.servertype = "list";
    list.addsheet = true;
    // sheet_no is numbered per sheet and hdr starts as "H". ptotal sums one sheet's amounts, while
    // total sums the whole form. The rowset holds 3 rows per sheet.
    list.pages.append({ QStringLiteral("page_l"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "hdr", "value=\"H\"", "length=\"20\"")
            + calculated("currency", "ptotal", QStringLiteral("Res=@formula.csumpage.amount"))
            + calculated("currency", "total", formSum)
            + rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                         element("string", "name", {}, "length=\"20\""),
                         calculated("string", "label",
                             QStringLiteral("Res=@page.hdr & @page.row.name"), {}, "length=\"40\""),
                         element("currency", "qty", {}, "length=\"15.2\""),
                         element("currency", "price", {}, "length=\"15.2\""),
                         calculated("currency", "amount",
                             QStringLiteral("Res=@page.row.qty * @page.row.price")) },
                3),
        {} });
    return { main, list };
}

// A document of its own type and version in its own home, with an engine.
class VersionedDocument
{
public:
    // The steps run in order: write the declaration files, open the store on them, open the
    // document of that type and version, then attach a new engine to it.
    VersionedDocument(const QList<FixtureForm> &forms, const QString &type, const QString &version)
    {
        writeDocument(m_home.path(), type, version, forms);
        m_store = std::make_unique<TStore>(m_home.path());
        m_document = std::make_unique<TDocumentData>(*m_store, type, version);
        m_engine = std::make_unique<DocumentFormulaEngine>(*m_document);
        m_document->setFormulaEngine(m_engine.get());
    }
    // The engine is detached before the members are destroyed. m_engine, declared last, goes
    // first, so the document never keeps a pointer to a destroyed engine.
    ~VersionedDocument() { m_document->setFormulaEngine(nullptr); }
    TDocumentData &document() { return *m_document; }
    DocumentFormulaEngine &engine() { return *m_engine; }
    // A failed lookup throws instead of using QVERIFY, because QVERIFY returns from the function
    // and this one must return a reference.
    BaseElement &element(const char *page, const char *tag)
    {
        BaseElement *found
            = m_document->FindElement(QString::fromLatin1(page), QString::fromLatin1(tag));
        if (!found)
            throw std::runtime_error(std::string("no element ") + tag);
        return *found;
    }

private:
    // Declared first, the home folder is destroyed last, after the store and document that read
    // its files.
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
    std::unique_ptr<DocumentFormulaEngine> m_engine;
};

// Values typed without any formula running: the recalculation has everything to do.
void typeRows(VersionedDocument &doc)
{
    TDocumentData &document = doc.document();
    auto &list = dynamic_cast<MultiRowForm &>(*document.FindForm(QStringLiteral("form_l")));
    // The true argument is passed to AddSheet, giving the list a second sheet for the row typed on
    // sheet 2.
    list.AddSheet(true);
    const struct
    {
        int sheet, row;
        const char *name, *qty, *price;
    } rows[] = { { 1, 1, "a", "2", "1.5" }, { 1, 2, "b", "3", "0.25" }, { 2, 4, "c", "10", "1" } };
    for (const auto &r : rows) {
        doc.element("page_l", "name").SetValue(r.sheet, r.row, QString::fromLatin1(r.name));
        doc.element("page_l", "qty").SetValue(r.sheet, r.row, QString::fromLatin1(r.qty));
        doc.element("page_l", "price").SetValue(r.sheet, r.row, QString::fromLatin1(r.price));
    }
    // Each sheet gets its own header, so labels should read Xa and Xb on sheet 1 and Yc on sheet
    // 2.
    doc.element("page_l", "hdr").SetValue(1, -1, QStringLiteral("X"));
    doc.element("page_l", "hdr").SetValue(2, -1, QStringLiteral("Y"));
    doc.element("page_m", "src").SetValue(-1, -1, QStringLiteral("v"));
}

} // namespace

class TestRecalcDocument : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the automatic option, the whole document ends up consistent: rows, the totals
    // walked before their rows, and the total in another form.
    void recalcDocument_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("formSum");
        const QString lower = QStringLiteral("Res=@formula.csum.amount");
        QTest::newRow("automatic option on") << true << lower;
        QTest::newRow("automatic option off") << false << lower;
        // The sum is one value of the whole form however its name is written.
        QTest::newRow("form sum in mixed case") << true << QStringLiteral("Res=@Formula.CSum.amount");
    }

    void recalcDocument()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, formSum);
        VersionedDocument doc(recalcForms(formSum), QStringLiteral("t100.00"), QStringLiteral("1"));
        // Automatic recalculation is off while typing and flushing, so the check below confirms
        // that no amount has been computed yet.
        doc.engine().setAutoRecalc(false);
        typeRows(doc);
        doc.document().FlushChanges();
        QCOMPARE(doc.element("page_l", "amount").GetValue(1, 1), QString());

        doc.engine().setAutoRecalc(automatic);
        TReCalcDocument(doc.document()).RecalcDocument();
        // The bulk run leaves the engine's automatic option as it found it.
        QCOMPARE(doc.engine().autoRecalc(), automatic);

        BaseElement &amount = doc.element("page_l", "amount");
        BaseElement &label = doc.element("page_l", "label");
        QCOMPARE(amount.GetValue(1, 1), QStringLiteral("3"));
        QCOMPARE(amount.GetValue(1, 2), QStringLiteral("0.75"));
        QCOMPARE(amount.GetValue(2, 4), QStringLiteral("10"));
        QCOMPARE(label.GetValue(1, 2), QStringLiteral("Xb"));
        QCOMPARE(label.GetValue(2, 4), QStringLiteral("Yc"));
        // Each sheet's page total: 3 + 0.75 = 3.75 on sheet 1, and 10 on sheet 2.
        QCOMPARE(doc.element("page_l", "ptotal").GetValue(1, -1), QStringLiteral("3.75"));
        QCOMPARE(doc.element("page_l", "ptotal").GetValue(2, -1), QStringLiteral("10"));
        // The form total adds both sheets: 3.75 + 10 = 13.75.
        QCOMPARE(doc.element("page_l", "total").GetValue(1, -1), QStringLiteral("13.75"));
        // A form sum is kept on sheet 1 only.
        QCOMPARE(doc.element("page_l", "total").GetValue(2, -1), QString());
        // grand doubles the list's total from another form: 13.75 × 2 = 27.5.
        QCOMPARE(doc.element("page_m", "grand").GetValue(-1, -1), QStringLiteral("27.5"));
        QCOMPARE(doc.element("page_m", "copy").GetValue(-1, -1), QStringLiteral("v"));
        // A formula without auto-calc is never run: the element holds what the user typed.
        QCOMPARE(doc.element("page_m", "manual").GetValue(-1, -1), QString());
    }

    // The read-only amounts of the demo returns follow the values they are made of, also
    // totals of list forms in the main form.
    void demoTotals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("typed"); // "page.tag@sheet:row=value"
        QTest::addColumn<QStringList>("expected"); // "page.tag=value", sheet 1
        // Expected values follow the typed ones: 100 + 20.50 = 120.5, and 300 - 120.5 = 179.5.
        QTest::newRow("d300: value added tax of both registers")
            << "d300.00" << "20"
            << QStringList { "page_300_01_01.vat@1:1=100", "page_300_01_01.vat@1:2=20.50",
                   "page_300_02_01.vat@1:1=300" }
            << QStringList { "page_300_00_02.vat_in=120.5", "page_300_00_02.vat_out=300",
                   "page_300_00_02.vat_pay=179.5" };
        QTest::newRow("d700: average cost of the register")
            << "d700.00" << "15"
            << QStringList { "page_700_01_01.cost_begin@1:1=1000",
                   "page_700_01_01.cost_end@1:1=3000", "page_700_01_01.cost_begin@1:2=500" }
            << QStringList { "page_700_00_02.base=2250", "page_700_00_02.tax=33.75" };
        // Totals add the sheets typed for each employee: 9000 + 18000 = 27000, and 3500 + 7000 =
        // 10500.
        QTest::newRow("d200: every employee's sheet")
            << "d200.00" << "12"
            << QStringList { "page_200_01_01.m_income@1:-1=100000",
                   "page_200_01_01.m_ipn@1:-1=9000", "page_200_01_01.m_so@1:-1=3500",
                   "page_200_01_01.m_income@2:-1=200000", "page_200_01_01.m_ipn@2:-1=18000",
                   "page_200_01_01.m_so@2:-1=7000" }
            << QStringList { "page_200_00_02.ipn_total=27000", "page_200_00_02.so_total=10500",
                   "page_200_00_02.sn_total=18000" };
        QTest::newRow("d200: social tax never below zero")
            << "d200.00" << "12"
            << QStringList { "page_200_01_01.m_income@1:-1=1000", "page_200_01_01.m_so@1:-1=500" }
            << QStringList { "page_200_00_02.sn_total=0" };
        QTest::newRow("d110 v18: taxable income and tax")
            << "d110.00" << "18"
            << QStringList { "page_110_00_02.income@1:-1=500000",
                   "page_110_00_02.deduct@1:-1=100000" }
            << QStringList { "page_110_00_02.taxable=400000", "page_110_00_02.tax=40000" };
        // Values on two pages feed one total: 1000 + 2000 + 300 + 400 = 3700.
        QTest::newRow("d110 v19: deductions of both pages")
            << "d110.00" << "19"
            << QStringList { "page_110_02_01.housing@1:-1=1000",
                   "page_110_02_01.mortgage@1:-1=2000", "page_110_02_02.medical@1:-1=300",
                   "page_110_02_02.education@1:-1=400" }
            << QStringList { "page_110_02_02.deduct_total=3700" };
    }
    void demoTotals()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, expected);
        TempHome home;
        TStore store(home.path());
        TDocumentData document(store, type, version);
        DocumentFormulaEngine engine(document);
        document.setFormulaEngine(&engine);
        engine.setAutoRecalc(false);
        // Splits "page.tag@sheet:row=value". Row -1 addresses an element outside the rows, and the
        // value may be empty.
        static const QRegularExpression entry(
            QStringLiteral("^(\\w+)\\.(\\w+)@(\\d+):(-?\\d+)=(.*)$"));
        for (const QString &value : typed) {
            const QRegularExpressionMatch at = entry.match(value);
            QVERIFY2(at.hasMatch(), qPrintable(value));
            BaseElement *element = document.FindElement(at.captured(1), at.captured(2));
            QVERIFY2(element, qPrintable(value));
            const int sheet = at.captured(3).toInt();
            // Sheets are added until the element's form has the requested one. A form that is not
            // a MultiSheetForm cannot grow, so that row fails.
            while (element->form().sheetCount() < sheet) {
                if (auto *sheets = dynamic_cast<MultiSheetForm *>(&element->form()))
                    sheets->AddSheet();
                else
                    QFAIL(qPrintable(value));
            }
            element->SetValue(sheet, at.captured(4).toInt(), at.captured(5));
        }
        // Automatic recalculation was switched off before typing, so only this bulk run can fill
        // the totals.
        TReCalcDocument(document).RecalcDocument();
        for (const QString &value : expected) {
            const QString place = value.section(QLatin1Char('='), 0, 0);
            BaseElement *element
                = document.FindElement(place.section(QLatin1Char('.'), 0, 0), place.section(QLatin1Char('.'), 1));
            QVERIFY2(element, qPrintable(value));
            // The expected values are read on sheet 1, outside the rows.
            QCOMPARE(element->GetValue(1, -1), value.section(QLatin1Char('='), 1));
        }
        document.setFormulaEngine(nullptr);
    }

    // After the bulk run, one edit still reaches its row, its sheet's total, the form total
    // and, once flushed, the other form.
    void editAfterRecalc()
    {
        VersionedDocument doc(recalcForms(), QStringLiteral("t100.00"), QStringLiteral("1"));
        typeRows(doc);
        TReCalcDocument(doc.document()).RecalcDocument();
        // Automatic recalculation stays as the engine has it. Quantity 20 makes the amount 20 × 1
        // = 20, the sheet total 20, the form total 3.75 + 20 = 23.75, and after the flush grand
        // becomes 23.75 × 2 = 47.5.
        doc.element("page_l", "qty").SetValue(2, 4, QStringLiteral("20"));
        QCOMPARE(doc.element("page_l", "amount").GetValue(2, 4), QStringLiteral("20"));
        QCOMPARE(doc.element("page_l", "ptotal").GetValue(2, -1), QStringLiteral("20"));
        QCOMPARE(doc.element("page_l", "total").GetValue(1, -1), QStringLiteral("23.75"));
        doc.document().FlushChanges();
        QCOMPARE(doc.element("page_m", "grand").GetValue(-1, -1), QStringLiteral("47.5"));
    }

    // A header change on a sheet feeds the row formula of every row of every sheet.
    void headerFeedsEveryRow()
    {
        VersionedDocument doc(recalcForms(), QStringLiteral("t100.00"), QStringLiteral("1"));
        typeRows(doc);
        // No bulk run happens here, so the labels change only through the effect of these header
        // edits.
        doc.element("page_l", "hdr").SetValue(1, -1, QStringLiteral("P"));
        doc.element("page_l", "hdr").SetValue(2, -1, QStringLiteral("Q"));
        QCOMPARE(doc.element("page_l", "label").GetValue(1, 1), QStringLiteral("Pa"));
        QCOMPARE(doc.element("page_l", "label").GetValue(1, 2), QStringLiteral("Pb"));
        QCOMPARE(doc.element("page_l", "label").GetValue(2, 4), QStringLiteral("Qc"));
    }

    // Work fields are the only ones recalculated; with the automatic option off each run
    // moves the value one field further, so the number of runs on opening shows.
    void workFieldRunsOnOpening_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("w1");
        QTest::addColumn<QString>("w3");
        // With four runs, src reaches w4, w3, w2 and w1 in turn, so w1 and w3 both end as v. With
        // one run only w4 has it, and w1 and w3 stay empty.
        QTest::newRow("d201.01 version 6: four runs") << "d201.01"
                                                      << "6"
                                                      << "v"
                                                      << "v";
        QTest::newRow("d201.01 version 4: one run") << "d201.01"
                                                    << "4"
                                                    << ""
                                                    << "";
        QTest::newRow("d101.06 version 5: four runs") << "d101.06"
                                                      << "5"
                                                      << "v"
                                                      << "v";
    }

    void workFieldRunsOnOpening()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, w1);
        QFETCH(QString, w3);
        // These forms are written under a demo declaration's type and version, so only the number
        // of opening runs depends on the row.
        VersionedDocument doc(recalcForms(), type, version);
        doc.engine().setAutoRecalc(false);
        // Automatic recalculation is off, so typing src changes nothing until the opening event
        // runs.
        doc.element("page_m", "src").SetValue(-1, -1, QStringLiteral("v"));
        const RecalcOutcome outcome
            = runRecalcTrigger(doc.document(), RecalcTrigger::OpenedForEditing);
        QVERIFY(outcome.ran);
        QCOMPARE(outcome.error, QString());
        // w4 reads src directly, so a single run is enough to fill it in every row.
        QCOMPARE(doc.element("page_m", "w4").GetValue(-1, -1), QStringLiteral("v"));
        QCOMPARE(doc.element("page_m", "w3").GetValue(-1, -1), w3);
        QCOMPARE(doc.element("page_m", "w1").GetValue(-1, -1), w1);
        // Not a work field: untouched.
        QCOMPARE(doc.element("page_m", "copy").GetValue(-1, -1), QString());
    }

    // A list change reaches the dependents in other forms when flushed; in some declarations
    // their whole form is recalculated.
    void listChangeReachesOtherForms_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("copy");
        QTest::newRow("the dependent only") << "t100.00"
                                            << "1"
                                            << "";
        QTest::newRow("d500.00 version 4: its whole form") << "d500.00"
                                                           << "4"
                                                           << "v";
    }

    void listChangeReachesOtherForms()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, copy);
        VersionedDocument doc(recalcForms(), type, version);
        doc.engine().setAutoRecalc(false);
        doc.element("page_m", "src").SetValue(-1, -1, QStringLiteral("v"));
        doc.element("page_l", "qty").SetValue(1, 1, QStringLiteral("2"));
        doc.element("page_l", "price").SetValue(1, 1, QStringLiteral("4"));
        // The amount and the total are calculated explicitly because automatic recalculation is
        // off: 2 × 4 = 8 for both. The flush then carries the total to grand, 8 × 2 = 16.
        doc.element("page_l", "amount").Calculate(1, 1, false);
        doc.element("page_l", "total").Calculate(1, -1, false);
        doc.document().FlushChanges();
        QCOMPARE(doc.element("page_m", "grand").GetValue(-1, -1), QStringLiteral("16"));
        // copy follows src only when its whole form is recalculated, and that happens only for the
        // d500.00 version 4 row.
        QCOMPARE(doc.element("page_m", "copy").GetValue(-1, -1), copy);
    }

    // The events that ask first recalculate only on yes.
    void questionBeforeRecalc_data()
    {
        QTest::addColumn<int>("trigger");
        QTest::addColumn<bool>("answer");
        QTest::newRow("sheet deleted, yes") << int(RecalcTrigger::SheetDeleted) << true;
        QTest::newRow("sheet deleted, no") << int(RecalcTrigger::SheetDeleted) << false;
        QTest::newRow("appendices added, no") << int(RecalcTrigger::AppendicesAdded) << false;
    }

    void questionBeforeRecalc()
    {
        QFETCH(int, trigger);
        QFETCH(bool, answer);
        VersionedDocument doc(recalcForms(), QStringLiteral("t100.00"), QStringLiteral("1"));
        doc.engine().setAutoRecalc(false);
        typeRows(doc);
        QString asked;
        // The question callback records the question it receives and returns the row's answer; no
        // other argument is given.
        const RecalcOutcome outcome = runRecalcTrigger(
            doc.document(), RecalcTrigger(trigger), nullptr, [&](const QString &q) {
                asked = q;
                return answer;
            });
        // Each of these events asks before running, whatever the answer turns out to be.
        QVERIFY(!asked.isEmpty());
        QCOMPARE(outcome.ran, answer);
        // The amount 2 × 1.5 = 3 appears only after a yes; a no leaves everything as typed.
        QCOMPARE(doc.element("page_l", "amount").GetValue(1, 1),
            answer ? QStringLiteral("3") : QString());
    }

    // A cycle whose values never settle ends the bulk run with the recalculation error naming
    // the elements involved; the event logs it and the program goes on.
    void neverSettlingCycle()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_c");
        // a and b each add 1 to the other, so they never settle. x and y only copy each other, so
        // they settle once they agree.
        form.pages.append({ QStringLiteral("page_c"),
            calculated("currency", "a", QStringLiteral("Res=@page.b + 1"))
                + calculated("currency", "b", QStringLiteral("Res=@page.a + 1"))
                + calculated("currency", "x", QStringLiteral("Res=@page.y"))
                + calculated("currency", "y", QStringLiteral("Res=@page.x")),
            {} });
        VersionedDocument doc({ form }, QStringLiteral("t100.00"), QStringLiteral("1"));
        try {
            // The bulk run must throw rather than return; reaching the next line fails the test.
            TReCalcDocument(doc.document()).RecalcDocument();
            QFAIL("no error");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::CircularRecalculation);
            QVERIFY2(error.message().contains(QStringLiteral("form_c.page_c.a"))
                    && error.message().contains(QStringLiteral("form_c.page_c.b")),
                qPrintable(error.message()));
        }
        // Typed by the user, the same cycle stops too, naming both.
        try {
            // Typing into a starts the same cycle, and the error must name b.
            doc.element("page_c", "a").SetValue(-1, -1, QStringLiteral("5"));
            QFAIL("no error");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::CircularRecalculation);
            QVERIFY2(error.message().contains(QStringLiteral("form_c.page_c.b")),
                qPrintable(error.message()));
        }
        // Run through the event, the cycle does not throw: the event reports it ran and returns
        // the error text in its outcome.
        const RecalcOutcome outcome
            = runRecalcTrigger(doc.document(), RecalcTrigger::RecalcCommand);
        QVERIFY(outcome.ran);
        QVERIFY(outcome.error.contains(QStringLiteral("form_c.page_c.a")));
        // A settling pair in the same document is fine on its own.
        doc.element("page_c", "x").SetValue(-1, -1, QStringLiteral("7"));
        QCOMPARE(doc.element("page_c", "y").GetValue(-1, -1), QStringLiteral("7"));
    }

    // Leaving a field: an on-exit message stops the input; a check message does not.
    void leavingAField()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_f");
        form.pages.append({ QStringLiteral("page_f"),
            withChild(element("currency", "exit", {}, "length=\"15.2\""), "onexit-proc",
                QStringLiteral("IF @value > 100 THEN Res = 'too big'"))
                + withChild(element("string", "inn", {}, "length=\"12\""), "check-proc",
                    QStringLiteral("#rnn"))
                + calculated("currency", "twice", QStringLiteral("Res=@page.exit * 2")),
            {} });
        VersionedDocument doc({ form }, QStringLiteral("t100.00"), QStringLiteral("1"));
        BaseElement &exit = doc.element("page_f", "exit");
        // With 150 the on-exit formula sets Res, and that text comes back as the refusal. The
        // value is not stored, so the field stays empty.
        ValueEntry result = exit.EnterValue(-1, -1, QStringLiteral("150"));
        QCOMPARE(result.refusal, QStringLiteral("too big"));
        QCOMPARE(exit.GetValue(-1, -1), QString());
        result = exit.EnterValue(-1, -1, QStringLiteral("50"));
        QCOMPARE(result.refusal, QString());
        // 50 passes the on-exit formula, so it is stored and twice becomes 50 × 2 = 100.
        QCOMPARE(doc.element("page_f", "twice").GetValue(-1, -1), QStringLiteral("100"));
        BaseElement &inn = doc.element("page_f", "inn");
        // The check formula returns a message, yet the typed value is kept.
        result = inn.EnterValue(-1, -1, QStringLiteral("600400112230"));
        QVERIFY(!result.checkMessage.isEmpty());
        QCOMPARE(inn.GetValue(-1, -1), QStringLiteral("600400112230"));
    }
};

ORVA_REGISTER_TEST(TestRecalcDocument)
#include "tst_recalcdocument.moc"

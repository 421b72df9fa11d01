// The document's formula engine over the environment: a stored value recalculates its direct
// dependents, the automatic option and calcAlways, which sheet a formula reads, what an empty
// or failed result stores, cycles, the per-value check and the on-exit formula.

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "formula/documentformulaengine.h"

#include "docfixture.h"
#include "envfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Builds the two forms every test starts from: a simple form "form_m" with page "page_m", and a
// list form "form_l" with page "page_l" that has sheets and a row set. The tests refer to elements
// by these tags, so renaming one here means changing the tests that use it.
QList<FixtureForm> engineForms()
{
    FixtureForm main;
    main.id = QStringLiteral("form_m");
    // "a" and "b" feed "sum", and "always" doubles "a" with calcAlways set. "bad" divides by zero
    // from a preset value of 7. "rnn" and "keep" assign only when a > 100, so any smaller "a"
    // gives them an empty result. "c1"/"c2" and "p1"/"p2" read each other to form cycles.
    main.pages.append({ QStringLiteral("page_m"),
        element("currency", "a", {}, "length=\"15.2\"")
            + element("currency", "b", {}, "length=\"15.2\"")
            + calculated("currency", "sum", QStringLiteral("Res=@page.a + @page.b"))
            + calculated(
                "currency", "always", QStringLiteral("Res=@page.a * 2"), "calcAlways=\"1\"")
            + calculated("currency", "bad", QStringLiteral("Res=@page.a / 0"), "value=\"7\"")
            + calculated("numeric", "rnn",
                QStringLiteral("IF @page.a > 100 THEN Res = '600700123458'"), "value=\"1\"",
                "length=\"12\"")
            + calculated("string", "keep", QStringLiteral("IF @page.a > 100 THEN Res = 'big'"),
                "value=\"old\"", "length=\"20\"")
            + element("string", "req", {}, "length=\"20\" is-null=\"true\"")
            + withChild(
                element("string", "inn", {}, "length=\"12\""), "check-proc", QStringLiteral("#rnn"))
            + withChild(element("currency", "exit", {}, "length=\"15.2\""), "onexit-proc",
                QStringLiteral("IF @value > 100 THEN Res = 'too big: ' & @value"))
            + calculated("currency", "c1", QStringLiteral("Res=@page.c2 + 1"))
            + calculated("currency", "c2", QStringLiteral("Res=@page.c1 + 1"))
            + calculated(
                "string", "fromlist", QStringLiteral("Res=@page_l.hdr & '?'"), {}, "length=\"20\"")
            + calculated("string", "p1", QStringLiteral("Res=@page.p2"), {}, "length=\"20\"")
            + calculated("string", "p2", QStringLiteral("Res=@page.p1"), {}, "length=\"20\""),
        {} });

    FixtureForm list;
    list.id = QStringLiteral("form_l");
    list.type = "list";
    list.servertype = "list";
    list.addsheet = true;
    // Shared by "lvl", "lvl0" and "lvl2", which differ only in getvaluesheet, so the sheet test
    // sees which sheet's "hdr" each one reads; for example, a "hdr" of "H2" yields "H2!".
    const QString header = QStringLiteral("Res=@page.hdr & '!'");
    // "fromsimple" adds the sheet number to the simple form's "a", and "common" reads itself.
    // "ldef" has the default "D" and gets an empty result unless hdr is "none". The row set holds
    // "full", which joins the sheet's header with the row's name.
    list.pages.append({ QStringLiteral("page_l"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "hdr", "value=\"H\"", "length=\"20\"")
            + calculated("string", "lvl", header, {}, "length=\"20\"")
            + calculated("string", "lvl0", header, "getvaluesheet=\"0\"", "length=\"20\"")
            + calculated("string", "lvl2", header, "getvaluesheet=\"2\"", "length=\"20\"")
            + calculated("currency", "fromsimple", QStringLiteral("Res=@page_m.a + @sheet_no"))
            + calculated(
                "string", "common", QStringLiteral("Res=@page.common"), {}, "length=\"20\"")
            + calculated("string", "commondep", QStringLiteral("Res=@page.common & '+'"),
                "getvaluesheet=\"0\"", "length=\"20\"")
            + calculated("string", "ldef", QStringLiteral("IF @page.hdr = 'none' THEN Res = 'x'"),
                "value=\"D\"", "length=\"20\"")
            + rowset(
                { element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                    element("string", "name", {}, "length=\"20\""),
                    calculated("string", "full", QStringLiteral("Res=@page.hdr & @page.row.name"),
                        {}, "length=\"40\"") },
                2),
        {} });
    return { main, list };
}

} // namespace

// Declares Q_OBJECT inside a .cpp file, so the moc output included at the end of the file is
// needed to build it.
class TestEnvironmentEngine : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test function by init and torn down by cleanup, so no test sees values
    // stored by another.
    std::unique_ptr<FixtureDocument> m_doc;
    std::unique_ptr<DocumentFormulaEngine> m_engine;

    // Looks up an element of the simple form by tag; the tests pass -1 for both sheet and row when
    // reading or storing its values.
    BaseElement &main(const char *tag)
    {
        return m_doc->element(QStringLiteral("page_m"), QString::fromLatin1(tag));
    }
    // Looks up an element of the list form by tag; the tests give its form-level values a sheet
    // number from 1 up and row -1.
    BaseElement &list(const char *tag)
    {
        return m_doc->element(QStringLiteral("page_l"), QString::fromLatin1(tag));
    }
    MultiRowForm &listForm()
    {
        // The reference dynamic_cast throws std::bad_cast if form_l is not a MultiRowForm, which
        // ends the test with an exception.
        return dynamic_cast<MultiRowForm &>(m_doc->form(QStringLiteral("form_l")));
    }

private slots:
    // Runs before each test function: it builds a fresh document, builds an engine over it and
    // sets that engine on the document, so stored values recalculate from then on.
    void init()
    {
        m_doc = std::make_unique<FixtureDocument>(engineForms());
        m_engine = std::make_unique<DocumentFormulaEngine>(m_doc->document());
        m_doc->document().setFormulaEngine(m_engine.get());
    }

    // Detaches the engine before destroying it, and destroys the engine before the document, so
    // the document never holds a pointer to a freed engine.
    void cleanup()
    {
        m_doc->document().setFormulaEngine(nullptr);
        m_engine.reset();
        m_doc.reset();
    }

    // Both rows store b = 5 and then a = 20. Automatic recalculation gives sum = 5 + 20 = 25. In
    // both modes "always" gives 20 * 2 = 40.
    void dependentsFollowAChange_data()
    {
        QTest::addColumn<bool>("autoRecalc");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("always");
        QTest::newRow("automatic") << true << "25"
                                   << "40";
        QTest::newRow("manual: only calcAlways") << false << ""
                                                 << "40";
    }

    void dependentsFollowAChange()
    {
        QFETCH(bool, autoRecalc);
        QFETCH(QString, sum);
        QFETCH(QString, always);
        m_engine->setAutoRecalc(autoRecalc);
        // "b" is stored first, so when "a" changes, the recalculation of "sum" already sees b = 5.
        main("b").SetValue(-1, -1, QStringLiteral("5"));
        main("a").SetValue(-1, -1, QStringLiteral("20"));
        // The expected value for the manual row is chosen here as empty, so that row's "sum"
        // column is never read.
        QCOMPARE(main("sum").GetValue(-1, -1), autoRecalc ? sum : QString());
        QCOMPARE(main("always").GetValue(-1, -1), always);
    }

    // A failed formula leaves its value; an empty result keeps a simple form's value, empties
    // "rnn" and resets a list form's value to its default.
    void emptyAndFailedResults()
    {
        main("keep").SetValue(-1, -1, QStringLiteral("typed"));
        // a = 5 fails the a > 100 test, so "rnn" (preset to 1) and "keep" both get an empty
        // result, and "bad" fails on its division by zero.
        main("a").SetValue(-1, -1, QStringLiteral("5"));
        QCOMPARE(main("bad").GetValue(-1, -1), QStringLiteral("7"));
        QCOMPARE(main("rnn").GetValue(-1, -1), QString());
        QCOMPARE(main("keep").GetValue(-1, -1), QStringLiteral("typed"));

        // Sheet 1 and row -1 address a form-level value. Calculate is called directly. "hdr" is
        // still "H", not "none", so the result is empty and "typed" gives way to the default "D".
        list("ldef").SetValue(1, -1, QStringLiteral("typed"));
        list("ldef").Calculate(1, -1, false);
        QCOMPARE(list("ldef").GetValue(1, -1), QStringLiteral("D"));
    }

    // A form-level element of a list form reads sheet 1 unless getvaluesheet says otherwise.
    void sheetAFormulaReads_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("expected");
        // The test stores "H1" on sheet 1 and "H2" on sheet 2. "lvl" computed on sheet 2 still
        // reads sheet 1, "lvl0" reads the sheet it is computed on, and "lvl2" reads sheet 2 even
        // from sheet 1.
        QTest::newRow("default, on sheet 2") << "lvl" << 2 << "H1!";
        QTest::newRow("getvaluesheet 0, on sheet 2") << "lvl0" << 2 << "H2!";
        QTest::newRow("getvaluesheet 2, on sheet 1") << "lvl2" << 1 << "H2!";
    }

    void sheetAFormulaReads()
    {
        QFETCH(QString, tag);
        QFETCH(int, sheet);
        QFETCH(QString, expected);
        // Adds sheet 2 before any value is stored, so that "hdr" can be set on it. The element is
        // then calculated directly on the chosen sheet.
        listForm().AddSheet(true);
        list("hdr").SetValue(1, -1, QStringLiteral("H1"));
        list("hdr").SetValue(2, -1, QStringLiteral("H2"));
        BaseElement &element = list(tag.toLatin1().constData());
        element.Calculate(sheet, -1, false);
        QCOMPARE(element.GetValue(sheet, -1), expected);
    }

    // A header change recalculates its row formula in every row, each with its sheet's header.
    void headerRecalculatesEveryRow()
    {
        // Rows 1 and 2 are filled on sheet 1, and row 3 on sheet 2 after that sheet is added.
        list("name").SetValue(1, 1, QStringLiteral("a"));
        list("name").SetValue(1, 2, QStringLiteral("b"));
        listForm().AddSheet(true);
        list("name").SetValue(2, 3, QStringLiteral("c"));
        // Sheet 2's header is set before sheet 1's, so a recalculation that used sheet 1's header
        // for every row would leave row 3 as "Xc" rather than "Yc".
        list("hdr").SetValue(2, -1, QStringLiteral("Y"));
        list("hdr").SetValue(1, -1, QStringLiteral("X"));
        QCOMPARE(list("full").GetValue(1, 1), QStringLiteral("Xa"));
        QCOMPARE(list("full").GetValue(1, 2), QStringLiteral("Xb"));
        QCOMPARE(list("full").GetValue(2, 3), QStringLiteral("Yc"));
    }

    // Dependents in other forms follow when the changes are flushed, not before.
    void otherFormDependentsOnFlush()
    {
        listForm().AddSheet(true);
        list("hdr").SetValue(1, -1, QStringLiteral("L"));
        main("a").SetValue(-1, -1, QStringLiteral("10"));
        // Both values read changed elements of the other form, yet both stay empty until the
        // flush.
        QCOMPARE(main("fromlist").GetValue(-1, -1), QString());
        QCOMPARE(list("fromsimple").GetValue(2, -1), QString());
        m_doc->document().FlushChanges();
        QCOMPARE(main("fromlist").GetValue(-1, -1), QStringLiteral("L?"));
        // After FlushChanges, "fromsimple" adds each sheet number to a = 10, giving 11 on sheet 1
        // and 12 on sheet 2.
        QCOMPARE(list("fromsimple").GetValue(1, -1), QStringLiteral("11"));
        QCOMPARE(list("fromsimple").GetValue(2, -1), QStringLiteral("12"));
    }

    // A form-level value whose formula reads itself is common to all sheets: a change on
    // sheet 1 reaches every sheet through SetValue, so the other sheets' dependents follow.
    void commonValueReachesEverySheet()
    {
        // Two added sheets make three in all. "commondep" reads its own sheet (getvaluesheet 0),
        // so "Q+" on every sheet shows that each sheet's dependents were recalculated.
        listForm().AddSheet(true);
        listForm().AddSheet(true);
        list("common").SetValue(1, -1, QStringLiteral("Q"));
        for (int sheet = 1; sheet <= 3; ++sheet) {
            QCOMPARE(list("common").GetValue(sheet, -1), QStringLiteral("Q"));
            QCOMPARE(list("commondep").GetValue(sheet, -1), QStringLiteral("Q+"));
        }
        // Typed on another sheet, it takes sheet 1's value again.
        list("common").SetValue(2, -1, QStringLiteral("R"));
        QCOMPARE(list("common").GetValue(2, -1), QStringLiteral("Q"));
    }

    void cycles()
    {
        // Values that settle end the chain.
        main("p1").SetValue(-1, -1, QStringLiteral("v"));
        QCOMPARE(main("p2").GetValue(-1, -1), QStringLiteral("v"));
        QCOMPARE(main("p1").GetValue(-1, -1), QStringLiteral("v"));
        // Values that never settle stop with the recalculation error, not a crash.
        try {
            // "c1" and "c2" each add 1 to the other, so each pass changes a value and the chain
            // would never end on its own.
            main("c1").SetValue(-1, -1, QStringLiteral("1"));
            QFAIL("no error");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::CircularRecalculation);
        }
        // The engine is usable afterwards.
        main("a").SetValue(-1, -1, QStringLiteral("1"));
        // "b" was never stored in this test, so "sum" is 1.
        QCOMPARE(main("sum").GetValue(-1, -1), QStringLiteral("1"));
    }

    void valueCheck_data()
    {
        // A non-empty tail must end the failure message; the invalid row expects the message to
        // end with the number that was checked.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("tail");
        QTest::newRow("required and empty") << "req"
                                            << "" << true << "";
        QTest::newRow("required and filled") << "req"
                                             << "x" << false << "";
        QTest::newRow("invalid taxpayer number") << "inn"
                                                 << "600400112230" << true << "600400112230";
        QTest::newRow("valid taxpayer number") << "inn"
                                               << "600700123458" << false << "";
    }

    void valueCheck()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(bool, fails);
        QFETCH(QString, tail);
        // CheckValue checks the value passed to it rather than a stored one; an empty message
        // counts as a pass.
        const QString message = main(tag.toLatin1().constData()).CheckValue(value, -1, -1);
        QCOMPARE(!message.isEmpty(), fails);
        QVERIFY(tail.isEmpty() || message.endsWith(tail));
    }

    void onExit()
    {
        // RunOnExit evaluates the passed value as @value: 150 > 100 gives "too big: 150", while 50
        // gives an empty string.
        QCOMPARE(
            main("exit").RunOnExit(QStringLiteral("150"), -1, -1), QStringLiteral("too big: 150"));
        QCOMPARE(main("exit").RunOnExit(QStringLiteral("50"), -1, -1), QString());
    }

    // A formula naming an element the document does not have stops the engine from being
    // set, with the element and page named.
    void brokenRepositoryFormula()
    {
        // A one-form document built apart from m_doc, so its failure leaves the fixture from init
        // untouched.
        FixtureForm form;
        form.id = QStringLiteral("form_bad");
        form.pages.append({ QStringLiteral("page_bad"),
            calculated("currency", "x", QStringLiteral("Res=@page_bad.missing * 2")), {} });
        FixtureDocument bad({ form });
        DocumentFormulaEngine engine(bad.document());
        try {
            // Only this call sits in the try block, so the unknown element must be reported when
            // the engine is set; the engine's constructor above must not throw.
            bad.document().setFormulaEngine(&engine);
            QFAIL("no error");
        } catch (const TDocError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("form_bad.page_bad.x")),
                qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("@page_bad.missing")),
                qPrintable(error.message()));
        }
        // Clears the document's engine pointer before the locals are destroyed in reverse order,
        // so "engine" is destroyed while "bad" no longer refers to it.
        bad.document().setFormulaEngine(nullptr);
    }
};

ORVA_REGISTER_TEST(TestEnvironmentEngine)
#include "tst_environmentengine.moc"

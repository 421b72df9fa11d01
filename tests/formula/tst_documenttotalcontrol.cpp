// The whole-document check on small documents: one finding of each kind, appendices left out
// by their check box, and nothing to report on a document the program has just recalculated.

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "formula/documentformulaengine.h"
#include "formula/documenttotalcontrol.h"
#include "formula/recalcdocument.h"

#include "docfixture.h"
#include "envfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

QByteArray checked(const QByteArray &tag, const QString &formula)
{
    return withChild(element("string", tag, {}, "length=\"20\""), "check-proc", formula);
}

// form_m: inputs a and b with calculated amounts at the element's precision; a required
// text; an amount too long for "5.2"; check scripts answering 222, 333 and a text; the check
// box of the appendix. form_l: rows whose name and qty are filled both or neither, a row
// formula, and a form-level formula that reads sheet 1. form_a (check box) and form_a2 (its
// sub-appendix) each with a required text.
QList<FixtureForm> checkForms()
{
    FixtureForm main;
    main.id = QStringLiteral("form_m");
    main.pages.append({ QStringLiteral("page_m"),
        element("currency", "a", {}, "length=\"15.2\"")
            + element("currency", "b", {}, "length=\"15.2\"")
            + calculated("currency", "sum", QStringLiteral("Res=@page.a + @page.b"))
            + calculated(
                "currency", "whole", QStringLiteral("Res=@page.a + 0.4"), {}, "length=\"15\"")
            + calculated("currency", "cents", QStringLiteral("Res=@page.a * 1.005"))
            + calculated("numeric", "code", QStringLiteral("Res=@page.a"), {}, "length=\"5\"")
            + element("string", "req", {}, "length=\"20\" is-null=\"true\"")
            + withChild(element("currency", "big", {}, "length=\"5.2\""), "check-proc",
                QStringLiteral("IF @value < 0 THEN Res = '222'"))
            + checked("s222", QStringLiteral("IF @value = 'bad' THEN Res = '222'"))
            + checked("s333", QStringLiteral("IF @value = 'bad' THEN Res = '333'"))
            + checked("smsg", QStringLiteral("IF @value = 'bad' THEN Res = 'not like that'"))
            + element("check", "app", {}, "length=\"1\""),
        {} });

    FixtureForm list;
    list.id = QStringLiteral("form_l");
    list.type = "list";
    list.servertype = "list";
    list.addsheet = true;
    list.pages.append({ QStringLiteral("page_l"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "hdr", "value=\"H\"", "length=\"20\"")
            + calculated(
                "string", "lvl", QStringLiteral("Res=@page.hdr & '!'"), {}, "length=\"20\"")
            + calculated("currency", "fromsimple", QStringLiteral("Res=@page_m.a + @sheet_no"))
            + rowset(
                { element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                    element("string", "name", "islinefull=\"1\"", "length=\"20\""),
                    element("currency", "qty", "islinefull=\"1\"", "length=\"15.2\""),
                    calculated("currency", "amount", QStringLiteral("Res=@page.row.qty * 2.5")) },
                3),
        {} });

    FixtureForm appendix;
    appendix.id = QStringLiteral("form_a");
    appendix.checkbox = "page_m.app";
    appendix.pages.append({ QStringLiteral("page_a"),
        element("string", "areq", {}, "length=\"20\" is-null=\"true\""), {} });
    FixtureForm sub;
    sub.id = QStringLiteral("form_a2");
    sub.mainform = "form_a";
    sub.pages.append({ QStringLiteral("page_a2"),
        element("string", "a2req", {}, "length=\"20\" is-null=\"true\""), {} });
    return { main, list, appendix, sub };
}

class CheckedDocument
{
public:
    CheckedDocument()
        : m_fixture(checkForms())
        , m_engine(m_fixture.document())
    {
        m_fixture->setFormulaEngine(&m_engine);
    }
    ~CheckedDocument() { m_fixture->setFormulaEngine(nullptr); }
    TDocumentData &document() { return m_fixture.document(); }
    DocumentFormulaEngine &engine() { return m_engine; }
    void set(const char *page, const char *tag, int sheet, int row, const char *text)
    {
        m_fixture.element(QString::fromLatin1(page), QString::fromLatin1(tag))
            .SetValue(sheet, row, QString::fromUtf8(text));
    }
    void raw(const char *page, const char *tag, const char *text)
    {
        m_fixture.element(QString::fromLatin1(page), QString::fromLatin1(tag))
            .SetRawValue(QString::fromUtf8(text));
    }
    MultiRowForm &list()
    {
        return dynamic_cast<MultiRowForm &>(m_fixture.form(QStringLiteral("form_l")));
    }

    // A document with nothing wrong in it: every required value, whole rows, two sheets.
    void fillValid()
    {
        set("page_m", "a", -1, -1, "100");
        set("page_m", "b", -1, -1, "0.25");
        set("page_m", "req", -1, -1, "x");
        set("page_m", "big", -1, -1, "12.5");
        set("page_l", "hdr", 1, -1, "H1");
        set("page_l", "name", 1, 1, "a");
        set("page_l", "qty", 1, 1, "1.13");
        list().AddSheet(true);
        set("page_l", "hdr", 2, -1, "H2");
        set("page_l", "name", 2, 4, "b");
        set("page_l", "qty", 2, 4, "3");
    }

private:
    FixtureDocument m_fixture;
    DocumentFormulaEngine m_engine;
};

// The findings other than heading, captions and end, as "tag:kind" (rows as "tag@row:kind").
QStringList findings(const TDocumentTotalControl &check)
{
    QStringList result;
    for (const CheckReportLine &line : check.lines()) {
        if (line.kind == CheckLineKind::Heading || line.kind == CheckLineKind::End
            || line.kind == CheckLineKind::PageCaption)
            continue;
        QString item = line.place.tag;
        if (line.place.row > 0)
            item += QLatin1Char('@') + line.place.rowLabel;
        result.append(item + QLatin1Char(':') + checkLineKindName(line.kind));
    }
    return result;
}

} // namespace

class TestDocumentTotalControl : public QObject
{
    Q_OBJECT

private slots:
    // One finding of each kind on a faulty document; which of them fail the document.
    void eachKindOfFinding_data()
    {
        QTest::addColumn<QString>("finding");
        QTest::addColumn<bool>("setsError");
        QTest::newRow("a calculated value gone stale") << "sum:differs" << true;
        QTest::newRow("a required value missing") << "req:required" << true;
        QTest::newRow("a half-filled row, by its line number") << ":half-filled-row" << false;
        QTest::newRow("an integer part too long") << "big:integer-too-long" << false;
        QTest::newRow("check script 222") << "s222:condition" << true;
        QTest::newRow("check script 333") << "s333:invalid-value" << true;
        QTest::newRow("check script with its own text") << "smsg:script" << true;
    }

    void eachKindOfFinding()
    {
        QFETCH(QString, finding);
        QFETCH(bool, setsError);
        CheckedDocument doc;
        doc.fillValid();
        TReCalcDocument(doc.document()).RecalcDocument();
        doc.engine().setAutoRecalc(false);
        doc.set("page_m", "b", -1, -1, "7");
        doc.set("page_m", "req", -1, -1, "");
        // Too long to be typed or calculated; a file may hold it.
        doc.raw("page_m", "big", "1234.5");
        doc.set("page_m", "s222", -1, -1, "bad");
        doc.set("page_m", "s333", -1, -1, "bad");
        doc.set("page_m", "smsg", -1, -1, "bad");
        doc.set("page_l", "name", 1, 2, "half");

        const TDocumentTotalControl check(doc.document());
        QVERIFY(check.error());
        const QStringList found = findings(check);
        const QList<CheckReportLine> &lines = check.lines();
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const CheckReportLine &l) {
            return finding.endsWith(QLatin1Char(':') + checkLineKindName(l.kind))
                && finding.startsWith(l.place.tag + QLatin1Char(':'));
        });
        QVERIFY2(line != lines.cend(), qPrintable(found.join(QStringLiteral(", "))));
        QCOMPARE(line->setsError, setsError);
        // Seven findings and no others: what the program calculated itself is not among them.
        QCOMPARE(found.size(), 7);
        const QString text = check.reportText();
        if (finding.startsWith(QLatin1String("s333")))
            QVERIFY(renderCheckLine(*line).endsWith(QLatin1String("bad")));
        if (line->kind == CheckLineKind::HalfFilledRow)
            QVERIFY2(line->text.contains(QLatin1String(" 2")), qPrintable(line->text));
        QVERIFY(text.contains(renderCheckLine(*line)));
    }

    // What the check cannot confirm fails the document: a kept value whose formula now fails,
    // and date checks written with TX_DT over element values judge the dates.
    void whatCannotBeConfirmed_data()
    {
        QTest::addColumn<QString>("divisor");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all confirmed") << "2"
                                       << "01.03.2010" << QStringList();
        QTest::newRow("formula fails after an edit")
            << "0"
            << "01.03.2010" << QStringList { QStringLiteral("ratio:formula-failed") };
        QTest::newRow("date after its limit")
            << "2"
            << "16.03.2010" << QStringList { QStringLiteral("due:condition") };
    }
    void whatCannotBeConfirmed()
    {
        QFETCH(QString, divisor);
        QFETCH(QString, due);
        QFETCH(QStringList, expected);
        FixtureForm form;
        form.id = QStringLiteral("form_c");
        form.pages.append({ QStringLiteral("page_c"),
            element("currency", "a", {}, "length=\"15.2\"")
                + element("currency", "b", {}, "length=\"15.2\"")
                + calculated("currency", "ratio", QStringLiteral("Res=@page.a / @page.b"))
                + element("date", "limit", {}, "length=\"10\"")
                + withChild(element("date", "due", {}, "length=\"10\""), "check-proc",
                    QStringLiteral("IF TX_DT(@value) > TX_DT(@page.limit) THEN Res = '222'")),
            {} });
        FixtureDocument fixture({ form });
        DocumentFormulaEngine engine(fixture.document());
        fixture->setFormulaEngine(&engine);
        const auto set = [&](const char *tag, const QString &text) {
            fixture.element(QStringLiteral("page_c"), QString::fromLatin1(tag))
                .SetValue(-1, -1, text);
        };
        set("a", QStringLiteral("10"));
        set("b", QStringLiteral("2"));
        set("limit", QStringLiteral("15.03.2010"));
        set("due", due);
        set("b", divisor);
        // A failed calculation keeps the value it had.
        QCOMPARE(
            fixture.element(QStringLiteral("page_c"), QStringLiteral("ratio")).GetValue(-1, -1),
            QStringLiteral("5"));
        {
            const TDocumentTotalControl check(fixture.document());
            QCOMPARE(findings(check), expected);
            QCOMPARE(check.error(), !expected.isEmpty());
        }
        fixture->setFormulaEngine(nullptr);
    }

    // A form-level finding of a list names its sheet when that is not the first.
    void sheetOfAFinding()
    {
        CheckReportLine line;
        line.kind = CheckLineKind::ScriptMessage;
        line.place.elementName = QStringLiteral("Итог");
        line.place.sheet = 2;
        line.text = QStringLiteral("not like that");
        QCOMPARE(renderCheckLine(line), QStringLiteral("Итог (лист 2): not like that"));
        line.place.sheet = 1;
        QCOMPARE(renderCheckLine(line), QStringLiteral("Итог: not like that"));
    }

    // An appendix whose check box is off is left out, with the forms it is the main form of.
    void appendixByCheckBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("check box off") << "0" << QStringList();
        QTest::newRow("check box on")
            << "1"
            << QStringList { QStringLiteral("areq:required"), QStringLiteral("a2req:required") };
    }

    void appendixByCheckBox()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, expected);
        CheckedDocument doc;
        doc.fillValid();
        doc.set("page_m", "app", -1, -1, box.toLatin1().constData());
        TReCalcDocument(doc.document()).RecalcDocument();
        const TDocumentTotalControl check(doc.document());
        QCOMPARE(findings(check), expected);
        QCOMPARE(check.error(), !expected.isEmpty());
    }

    // Recalculated by the program, a document has nothing to report: amounts at their
    // precision, a form-level formula reading sheet 1 on sheet 2, numbers and row formulas.
    void nothingAfterRecalculation()
    {
        CheckedDocument doc;
        doc.fillValid();
        TReCalcDocument(doc.document()).RecalcDocument();
        QCOMPARE(doc.document()
                     .FindElement(QStringLiteral("page_l"), QStringLiteral("lvl"))
                     ->GetValue(2, -1),
            QStringLiteral("H1!"));
        const TDocumentTotalControl check(doc.document());
        QCOMPARE(findings(check), QStringList());
        QVERIFY(!check.error());
        QCOMPARE(check.lines().constFirst().kind, CheckLineKind::Heading);
        QCOMPARE(check.lines().constLast().kind, CheckLineKind::End);
    }

    // A change in a simple form reaches a list's form-level formula on every sheet, each from
    // its own sheet; the check takes that as the program's own value too.
    void listValuesFromAnotherForm()
    {
        CheckedDocument doc;
        doc.fillValid();
        TReCalcDocument(doc.document()).RecalcDocument();
        doc.set("page_m", "a", -1, -1, "200");
        doc.document().FlushChanges();
        BaseElement *fromSimple
            = doc.document().FindElement(QStringLiteral("page_l"), QStringLiteral("fromsimple"));
        QCOMPARE(fromSimple->GetValue(2, -1), QStringLiteral("202"));
        const TDocumentTotalControl check(doc.document());
        QCOMPARE(findings(check), QStringList());
        // A value neither way gives is still reported.
        fromSimple->SetValue(2, -1, QStringLiteral("5"));
        const TDocumentTotalControl again(doc.document());
        QCOMPARE(findings(again), QStringList { QStringLiteral("fromsimple:differs") });
    }

    // An amount rounded to a whole number passes against a result with a fraction; at two
    // decimals the same value differs.
    void amountsAtTheirPrecision_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("differs");
        QTest::newRow("whole amount, result 100.4") << "whole"
                                                    << "100" << false;
        QTest::newRow("two decimals, result 100.5 stored as 100") << "cents"
                                                                  << "100" << true;
        QTest::newRow("two decimals, as calculated") << "cents"
                                                     << "100.5" << false;
        QTest::newRow("number with leading zeros") << "code"
                                                   << "00100" << false;
    }

    void amountsAtTheirPrecision()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QFETCH(bool, differs);
        CheckedDocument doc;
        doc.fillValid();
        TReCalcDocument(doc.document()).RecalcDocument();
        doc.engine().setAutoRecalc(false);
        BaseElement *element = doc.document().FindElement(QStringLiteral("page_m"), tag);
        // Stored as a file would give it, bypassing the formula.
        element->SetRawValue(value);
        const TDocumentTotalControl check(doc.document());
        QCOMPARE(findings(check).contains(tag + QStringLiteral(":differs")), differs);
    }
};

ORVA_REGISTER_TEST(TestDocumentTotalControl)
#include "tst_documenttotalcontrol.moc"

// Which forms and sheets a whole-document print takes: appendices chained to their check
// boxes, sheet limits, the question for list forms of several sheets, and the rows of a sheet.

#include "docfixture.h"
#include "printfixture.h"
#include "testfiles.h"
#include "testregistry.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "print/printplan.h"
#include "repository/store.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Builds a one-page fixture form whose page code is "p_" plus the id, so form "app" prints as page
// "p_app". A non-empty mainform names the form this one hangs under; appendixChainedToCheckBox
// relies on it to drop "sub" together with "app".
FixtureForm simple(const QString &id, const QByteArray &body, const QByteArray &mainform = {})
{
    FixtureForm form;
    form.id = id;
    form.mainform = mainform;
    form.pages.append({ QStringLiteral("p_") + id, body, {} });
    return form;
}

// A document of `forms` whose form entries get the check-box references of `checkboxes`
// (form id -> "page.tag").
class PlanDocument
{
public:
    // Writes the document first, then edits formlist.xml as plain text, turning each `name="id"
    // checkbox=""` pair into `checkbox="page.tag"`. The replace only matches when the writer puts
    // an empty checkbox attribute right after the name; an id that does not match leaves the list
    // as written. The store and document are built after the rewrite so that they read the patched
    // list.
    PlanDocument(const QList<FixtureForm> &forms, const QHash<QString, QString> &checkboxes = {})
    {
        writeDocument(m_home.path(), QStringLiteral("t100.00"), QStringLiteral("1"), forms);
        const QString list = m_home.path() + QStringLiteral("/Repository/t100.00.1/formlist.xml");
        QByteArray xml = readFile(list);
        for (auto it = checkboxes.cbegin(); it != checkboxes.cend(); ++it) {
            xml.replace("name=\"" + it.key().toUtf8() + "\" checkbox=\"\"",
                "name=\"" + it.key().toUtf8() + "\" checkbox=\"" + it.value().toUtf8() + "\"");
        }
        writeFile(list, xml);
        m_store = std::make_unique<TStore>(m_home.path());
        m_document = std::make_unique<TDocumentData>(
            *m_store, QStringLiteral("t100.00"), QStringLiteral("1"));
    }
    TDocumentData &document() { return *m_document; }
    void set(const QString &page, const QString &tag, const QString &value, int sheet = 1)
    {
        BaseElement *element = m_document->FindElement(page, tag);
        // If the element is missing, QVERIFY records the failure and returns from this helper
        // only, so the calling test runs on.
        QVERIFY(element);
        element->SetValue(sheet, -1, value);
    }
    MultiRowForm &rows(const QString &id)
    {
        // The form must exist and be a multi-row form: the cast is unchecked.
        return *static_cast<MultiRowForm *>(m_document->FindForm(id));
    }

private:
    // Members are destroyed in reverse order: the document goes before the store it was given, and
    // the temporary home, whose files both read, goes last.
    TempHome m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
};

// "page@sheet" of every planned page.
QStringList planned(const QList<PrintItem> &plan)
{
    // Gives one entry per plan item in plan order, e.g. "p_l@2" for sheet 2 of page p_l; the tests
    // compare whole lists, so order and repeats both count.
    QStringList names;
    for (const PrintItem &item : plan)
        names.append(item.page->code() + QLatin1Char('@') + QString::number(item.sheet));
    return names;
}

} // namespace

// Each test builds its own document in a fresh temporary home, so no state passes between tests.
class PrintPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void appendixChainedToCheckBox_data()
    {
        // tick is written into the check box that the appendix form "app" is chained to; pages is
        // the whole expected plan.
        QTest::addColumn<QString>("tick");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("ticked: appendix and its sub-form")
            << "1" << QStringList { "p_main@1", "p_app@1", "p_sub@1", "p_free@1" };
        QTest::newRow("clear: both left out, the free form kept")
            << "0" << QStringList { "p_main@1", "p_free@1" };
    }
    void appendixChainedToCheckBox()
    {
        QFETCH(QString, tick);
        QFETCH(QStringList, pages);
        // Form "app" is chained to p_main.has_app and "sub" hangs under "app"; "free" has neither,
        // so it is printed whatever the tick. The expected pages follow the order in which the
        // forms are listed.
        PlanDocument doc(
            { simple(QStringLiteral("main"), element("check", "has_app", {}, "length=\"1\"")),
                simple(QStringLiteral("app"), element("string", "a")),
                simple(QStringLiteral("sub"), element("string", "b"), "app"),
                simple(QStringLiteral("free"), element("string", "c")) },
            { { QStringLiteral("app"), QStringLiteral("p_main.has_app") } });
        doc.set(QStringLiteral("p_main"), QStringLiteral("has_app"), tick);
        QCOMPARE(planned(planPrintAll(doc.document(), {})), pages);
    }

    void listFormsAndSheetLimits_data()
    {
        // answer is what the question callback returns; limit is the value put into the count
        // field, and an empty limit means the document has no count field at all.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("yes: every sheet")
            << true << "" << QStringList { "p_main@1", "p_l@1", "p_l@2", "p_l@3" };
        QTest::newRow("no: only that form skipped") << false << "" << QStringList { "p_main@1" };
        QTest::newRow("limit 2: the first two sheets")
            << true << "2" << QStringList { "p_main@1", "p_l@1", "p_l@2" };
        QTest::newRow("limit above the sheets")
            << true << "9" << QStringList { "p_main@1", "p_l@1", "p_l@2", "p_l@3" };
        QTest::newRow("limit 0: form not printed") << true << "0" << QStringList { "p_main@1" };
    }
    void listFormsAndSheetLimits()
    {
        QFETCH(bool, answer);
        QFETCH(QString, limit);
        QFETCH(QStringList, pages);
        // The numeric field "cnt" with pageCount="l" caps how many sheets of form "l" are printed.
        // Trace of the "2" row: three sheets exist and the answer is yes, so p_l@1 and p_l@2 are
        // planned and the third sheet is left out.
        const QByteArray count = limit.isEmpty()
            ? QByteArray()
            : element("numeric", "cnt", "pageCount=\"l\"", "length=\"2\"");
        PlanDocument doc({ simple(QStringLiteral("main"), element("string", "s") + count),
            multiRowForm(QStringLiteral("l"), QStringLiteral("p_l"), 2, true) });
        if (!limit.isEmpty())
            doc.set(QStringLiteral("p_main"), QStringLiteral("cnt"), limit);
        // The form starts with one sheet; two more make the three that the question reports.
        doc.rows(QStringLiteral("l")).AddSheet(false);
        doc.rows(QStringLiteral("l")).AddSheet(false);
        QStringList asked;
        // Records each question as "form/sheets" and answers with the row's answer.
        const auto ask = [&](const Form &form, int sheets) {
            asked.append(form.id() + QLatin1Char('/') + QString::number(sheets));
            return answer;
        };
        QCOMPARE(planned(planPrintAll(doc.document(), ask)), pages);
        // In every row with a non-zero limit the question carries the full three sheets, even when
        // a limit of 2 or 9 applies; with a limit of 0 the form is skipped before anything is
        // asked.
        QCOMPARE(asked, limit == QLatin1String("0") ? QStringList() : QStringList { "l/3" });
    }

    void singleSheetNotAsked()
    {
        // With only its first sheet, the list form is planned without a question.
        PlanDocument doc({ simple(QStringLiteral("main"), element("string", "s")),
            multiRowForm(QStringLiteral("l"), QStringLiteral("p_l"), 2, true) });
        bool asked = false;
        // The assignment sets the flag and yields true, so a question would be both seen and
        // answered yes.
        const auto ask = [&](const Form &, int) { return asked = true; };
        QCOMPARE(planned(planPrintAll(doc.document(), ask)), QStringList({ "p_main@1", "p_l@1" }));
        QVERIFY(!asked);
    }

    void rowsOfTheSheet()
    {
        // Two rows per sheet; the value put on row 1 of sheet 1 must not show up when sheet 2 is
        // laid out.
        PlanDocument doc({ multiRowForm(QStringLiteral("l"), QStringLiteral("p_l"), 2, true) });
        MultiRowForm &form = doc.rows(QStringLiteral("l"));
        form.AddSheet(false);
        BaseElement *name
            = doc.document().FindElement(QStringLiteral("p_l"), QStringLiteral("name"));
        QVERIFY(name);
        // SetValue takes the sheet, then a row number counted over the whole form rather than
        // within the sheet.
        name->SetValue(1, 1, QStringLiteral("first"));
        name->SetValue(2, 3, QStringLiteral("third"));
        name->SetValue(2, 4, QStringLiteral("fourth"));
        const PrintedPage page = layoutFormPage(
            *doc.document().FindPage(QStringLiteral("p_l")), 2, DeviceResolution { 100, 100 });
        QStringList names;
        for (const DrawOp &op : page.ops) {
            // Text sources end in "#row"; mid(9) cuts the nine characters of "p_l.name#", leaving
            // e.g. "3".
            if (op.kind == DrawOp::Kind::Text && op.source.startsWith(QLatin1String("p_l.name#")))
                names.append(op.source.mid(9) + QLatin1Char('=') + op.text);
        }
        // Sheet 2 holds rows 3 and 4, at the positions of the sheet's first and second row
        // (tops 10 and 20), each 10 dots lower.
        QCOMPARE(names, QStringList({ "3=third", "4=fourth" }));
        QCOMPARE(opsOf(page, QStringLiteral("p_l.name#3"), DrawOp::Kind::Text).first().y, 20);
        QCOMPARE(opsOf(page, QStringLiteral("p_l.name#4"), DrawOp::Kind::Text).first().y, 30);
    }

    void workRowsNotPrinted()
    {
        // Three rows per sheet; the last <row> tag of the page body is rewritten to carry
        // work="1".
        FixtureForm form = multiRowForm(QStringLiteral("l"), QStringLiteral("p_l"), 3, true);
        // The third row is the sheet's working area.
        QByteArray &body = form.pages.first().body;
        const qsizetype last = body.lastIndexOf("<row>");
        // 5 is the length of "<row>", so exactly that tag is replaced.
        body.replace(last, 5, "<row work=\"1\">");
        PlanDocument doc({ form });
        BaseElement *name
            = doc.document().FindElement(QStringLiteral("p_l"), QStringLiteral("name"));
        // All three rows get a value, so a missing text on row 3 can only come from its work flag,
        // not from an empty cell.
        for (int row = 1; row <= 3; ++row)
            name->SetValue(1, row, QStringLiteral("r") + QString::number(row));
        const PrintedPage page = layoutFormPage(
            *doc.document().FindPage(QStringLiteral("p_l")), 1, DeviceResolution { 100, 100 });
        QCOMPARE(opsOf(page, QStringLiteral("p_l.name#2"), DrawOp::Kind::Text).size(), 1);
        QCOMPARE(opsOf(page, QStringLiteral("p_l.name#3"), DrawOp::Kind::Text).size(), 0);
    }
};

ORVA_REGISTER_TEST(PrintPlanTest)
#include "tst_printplan.moc"

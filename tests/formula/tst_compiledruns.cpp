// Formulas compiled onto typed values give exactly what the interpreter of texts gives: every
// calculation, check and on-exit formula of every document of the demo repository and of a
// repository shaped like the benchmarks', at every place, on documents filled with numbers,
// texts, dates and blanks of many spellings; and a whole recalculation leaves the same values.

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "formula/documentformulaengine.h"
#include "formula/environment.h"
#include "formula/recalcdocument.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include "temphome.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace orva;
using namespace orva::test;

namespace {

// The texts typed into the elements without a formula, one after another.
const QStringList &inputs()
{
    // The inputs mix well-formed numbers, a comma decimal, exponent and negative-zero spellings,
    // dates, blanks, a long-digit value, a name with a quote, and a text holding quotes and a
    // semicolon. Every one must give the same result in both evaluators.
    static const QStringList texts { "12.5", "-3", "0", "100.25", "7", "1,5", "abc", "O'Brien",
        "15.03.2010", "", "600700123458", "1e3", "-0", "0.1", "0.30", "999999999999.99",
        "3.14159265358979323846", "31.12.2009", "  ", "x' ; Res = '1" };
    return texts;
}

// row is -1 for an element outside a rowset; sheet counts from 1.
struct Place
{
    int sheet;
    int row;
};

QList<Place> placesOf(const BaseElement &element)
{
    QList<Place> places;
    const Form &form = element.form();
    if (element.isInRowset()) {
        if (RecordTable *rows = form.rowsetTable()) {
            const auto *list = dynamic_cast<const MultiRowForm *>(&form);
            for (const int id : rows->ids()) {
                // Stops at the first row id above 40, which bounds how many rows each element is
                // tried on.
                if (id > 40)
                    break;
                // A form that is not a MultiRowForm has no sheet per row, so its rows are placed
                // on sheet 1.
                places.append({ list ? list->sheetOfRow(id) : 1, id });
            }
        }
        return places;
    }
    // Elements outside a rowset get one place per sheet, with sheet 1 used even when the form
    // reports no sheets.
    for (int sheet = 1; sheet <= std::max(1, form.sheetCount()); ++sheet)
        places.append({ sheet, -1 });
    return places;
}

QList<BaseElement *> elementsOf(const TDocumentData &document)
{
    QList<BaseElement *> elements;
    for (Form *form : document.forms()) {
        // Both the page's form elements and its cell elements are collected, so formulas of either
        // kind are compared.
        for (Page *page : form->pages())
            elements << page->formElements() << page->cellElements();
    }
    return elements;
}

// Types the inputs into every element without a formula, on two sheets and five rows of
// each list, before any formula runs.
void fill(TDocumentData &document)
{
    for (Form *form : document.forms()) {
        if (auto *rows = dynamic_cast<MultiRowForm *>(form)) {
            // Sheets are added until sheets times rows per sheet reach 5 or the form refuses
            // another sheet. A rows-per-sheet of 0 counts as 1, so the loop can end.
            while (rows->sheetCount() * std::max(1, rows->rowsPerSheet()) < 5 && rows->CanAddSheet())
                rows->AddSheet(true);
        }
    }
    // One counter runs over all elements and places, so neighbouring places receive different
    // inputs and the list wraps round.
    qsizetype next = 0;
    for (BaseElement *element : elementsOf(document)) {
        if (!element->options().calcProc.trimmed().isEmpty())
            continue;
        QList<Place> places = placesOf(*element);
        // Rowset elements are filled on rows 1 to 5 rather than the existing ids. A form that is
        // not a MultiRowForm yields no places here.
        if (element->isInRowset()) {
            const auto *rows = dynamic_cast<const MultiRowForm *>(&element->form());
            places.clear();
            for (int row = 1; rows && row <= 5; ++row)
                places.append({ rows->sheetOfRow(row), row });
        }
        for (const Place &place : places) {
            try {
                element->SetValue(place.sheet, place.row, false, inputs().at(next++ % inputs().size()));
            } catch (const OrvaError &) {
                // A value the element does not take: it keeps its own.
            }
        }
    }
}

QString describe(const FormulaResult &result)
{
    // The result, the value and the error are joined into one text, so the two evaluators must
    // agree on all three.
    return (result.ok ? QStringLiteral("ok ") : QStringLiteral("failed ")) + result.value
        + QStringLiteral(" | ") + result.error;
}

// Every formula of every element at every place, both ways.
int compareFormulas(TDocumentData &document)
{
    EnterpretatorEnviroment environment(document);
    int compared = 0;
    for (BaseElement *element : elementsOf(document)) {
        const ElementOptions &options = element->options();
        // The third argument of Execute is false for the calculation formula and true for the
        // check and on-exit formulas.
        for (const auto &[formula, resources] : { std::pair { options.calcProc, false },
                 std::pair { options.checkProc, true }, std::pair { options.onexitProc, true } }) {
            if (formula.trimmed().isEmpty())
                continue;
            for (const Place &place : placesOf(*element)) {
                const QString value = element->GetValue(place.sheet, place.row);
                // The evaluator choice is a static switch, so it is set before each run and left
                // off after, and the next element starts from the typed evaluator.
                EnterpretatorEnviroment::setTextEvaluator(true);
                const FormulaResult texts
                    = environment.Execute(value, formula, resources, place.row, place.sheet, *element);
                EnterpretatorEnviroment::setTextEvaluator(false);
                const FormulaResult typed
                    = environment.Execute(value, formula, resources, place.row, place.sheet, *element);
                // The first mismatch is logged and reported as -1, which callers tell apart from a
                // count of comparisons.
                if (describe(texts) != describe(typed)) {
                    qWarning() << element->place() << place.sheet << place.row << formula;
                    return -1;
                }
                ++compared;
            }
        }
    }
    return compared;
}

QStringList valuesOf(const TDocumentData &document)
{
    QStringList values;
    for (BaseElement *element : elementsOf(document)) {
        for (const Place &place : placesOf(*element))
            values << element->place() + QLatin1Char('=') + element->GetValue(place.sheet, place.row);
    }
    return values;
}

// The document filled and recalculated as a whole, through one evaluator or the other.
QStringList recalculated(TStore &store, const QString &type, const QString &version, bool texts)
{
    // The switch is set before the document and engine exist, so the whole recalculation uses one
    // evaluator; both return paths turn it off again.
    EnterpretatorEnviroment::setTextEvaluator(texts);
    TDocumentData document(store, type, version);
    fill(document);
    DocumentFormulaEngine engine(document);
    document.setFormulaEngine(&engine);
    try {
        TReCalcDocument(document).RecalcDocument();
    } catch (const OrvaError &error) {
        // The engine is a local declared after the document and is destroyed first, so the
        // document's pointer to it is cleared on both paths.
        document.setFormulaEngine(nullptr);
        EnterpretatorEnviroment::setTextEvaluator(false);
        // A failure becomes a one-entry list, so the two evaluators must also fail with the same
        // message.
        return { QStringLiteral("failed: ") + error.message() };
    }
    QStringList values = valuesOf(document);
    document.setFormulaEngine(nullptr);
    EnterpretatorEnviroment::setTextEvaluator(false);
    return values;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // The parent folder is created first, since QFile does not create folders.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &length,
    const QByteArray &formula = {}, const QByteArray &attributes = {})
{
    // auto-calc is set only for elements that carry a formula; every element gets a length check
    // and a placement.
    QByteArray xml = "<element type=\"" + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" "
        + attributes + (formula.isEmpty() ? "" : " auto-calc=\"true\"") + "><check length=\""
        + length + "\"/><show left=\"1\" top=\"1\" width=\"1\" height=\"20\"/>";
    if (!formula.isEmpty())
        xml += "<calc-proc>" + formula + "</calc-proc>";
    return xml + "</element>\n";
}

// The shapes the benchmarks measure: a row product, a text joined from a header and a row,
// page and form totals, a total of a total in another form, and the scripts of the formula
// benchmark reading element values.
void writeBenchRepository(const QString &home)
{
    const QString repository = home + QStringLiteral("/Repository");
    // The folder name is the type and version joined, matching the "t902.00" / "1" row of the test
    // data.
    writeFile(repository + "/docs.xml", "<docs crc=\"\" v=\"1\"/>\n");
    const QString folder = repository + "/t902.00.1";
    writeFile(folder + "/formlist.xml",
        "<formlist cvsid=\"\"><form id=\"form_m\" type=\"simple\" name=\"M\"/>"
        "<form id=\"form_r\" type=\"list\" servertype=\"list\" addsheet=\"1\" name=\"R\"/>"
        "</formlist>");
    writeFile(folder + "/form_m/form.xml", "<form><page code=\"page_m\"/></form>");
    writeFile(folder + "/form_r/form.xml", "<form><page code=\"page_r\"/></form>");
    writeFile(folder + "/form_m/page_m/structure.xml",
        "<structure>\n" + element("currency", "grand", "15.2", "Res = @page_r.total * 2")
            + element("string", "x", "200") + element("string", "y", "200")
            + element("currency", "arithmetic", "15.2", "Res = (@page.x + @page.y) * 3 - @page.x / 4 + 12.5")
            + element("currency", "ifchain", "15.2",
                "IF @page.x &gt; 100 THEN Res = 1 ELSE IF @page.x &gt; 50 THEN Res = 2 ELSE IF "
                "@page.x &gt; 10 THEN Res = 3 ELSE Res = 4")
            + element("currency", "comparisons", "15.2",
                "Res = (@page.x &gt;= 10) + (@page.y &lt; 3) + (@page.x = @page.y) + (@page.x &lt;&gt; @page.y)")
            + element("string", "text", "200",
                "Res = 'Итого: ' &amp; @page.x &amp; ' тенге' - ' тенге' + '/' + @page.y * 'ab'")
            + element("currency", "negated", "15.2", "a = @page.x - @page.x; Res = -a &amp; -(-@page.y) &amp; - - 0")
            + element("currency", "divided", "15.2", "Res = @page.x / 3 + @page.y | 7 + 1 / 3 * 3")
            + "</structure>\n");
    // The list page holds a sheet number, a header, and page and form totals, then a rowset of
    // three rows. Only the first row describes its elements in full, and the other rows repeat the
    // tags with a placement alone.
    QByteArray xml = "<structure>\n" + element("numeric", "sheet_no", "3", {}, "page=\"1\"")
        + element("string", "hdr", "20") + element("currency", "ptotal", "15.2", "Res = @formula.csumpage.amount")
        + element("currency", "total", "15.2", "Res = @formula.csum.amount") + "<rowset>\n";
    for (int r = 0; r < 3; ++r) {
        xml += "<row>\n";
        if (r == 0) {
            xml += element("numeric", "nn", "5", {}, "linenbr=\"1\"") + element("string", "name", "20")
                + element("string", "label", "40", "Res = @page.hdr &amp; @page.row.name")
                + element("currency", "qty", "15.2") + element("currency", "price", "15.2")
                + element("currency", "amount", "15.2", "Res = @page.row.qty * @page.row.price");
        } else {
            for (const char *tag : { "nn", "name", "label", "qty", "price", "amount" })
                xml += QByteArray("<element tag=\"") + tag + "\"><show left=\"1\" top=\"1\"/></element>\n";
        }
        xml += "</row>\n";
    }
    writeFile(folder + "/form_r/page_r/structure.xml", xml + "</rowset>\n</structure>\n");
}

} // namespace

class TestCompiledRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resource texts and language 1251 are set once, before any document is loaded.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    void sameAsTexts_data()
    {
        QTest::addColumn<bool>("bench");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        // Each document of the store is one data row; the benchmark repository is added as a last
        // row.
        TempHome home;
        TStore store(home.path());
        for (const TDocDefs &entry : store.ReadDocList())
            QTest::newRow(qPrintable(entry.type + QLatin1Char('.') + entry.version))
                << false << entry.type << entry.version;
        QTest::newRow("benchmark shapes") << true << "t902.00" << "1";
    }

    void sameAsTexts()
    {
        QFETCH(bool, bench);
        QFETCH(QString, type);
        QFETCH(QString, version);
        TempHome home(bench);
        if (bench)
            writeBenchRepository(home.path());
        TStore store(home.path());
        {
            TDocumentData document(store, type, version);
            fill(document);
            const int compared = compareFormulas(document);
            QVERIFY2(compared >= 0, "a formula gives another result compiled than as texts");
            if (bench) {
                // The scripts of the formula benchmark on every pair of inputs.
                BaseElement &x = *document.FindElement("page_m", "x");
                BaseElement &y = *document.FindElement("page_m", "y");
                int more = 0;
                // All 20 × 20 pairs of inputs go into x and y, and every formula is compared again
                // after each pair.
                for (qsizetype i = 0; i < inputs().size(); ++i) {
                    for (qsizetype j = 0; j < inputs().size(); ++j) {
                        x.SetValue(1, -1, false, inputs().at(i));
                        y.SetValue(1, -1, false, inputs().at(j));
                        const int n = compareFormulas(document);
                        QVERIFY2(n >= 0, qPrintable(inputs().at(i) + " / " + inputs().at(j)));
                        more += n;
                    }
                }
                // More than 4000 comparisons in all shows the loops really reached the formulas.
                QVERIFY(compared + more > 4000);
            }
        }
        // The same document type, filled the same way, is recalculated once per evaluator, and the
        // lists of values must match entry for entry.
        const QStringList texts = recalculated(store, type, version, true);
        const QStringList typed = recalculated(store, type, version, false);
        QCOMPARE(typed, texts);
    }
};

ORVA_REGISTER_TEST(TestCompiledRuns)
#include "tst_compiledruns.moc"

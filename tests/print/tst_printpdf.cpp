// PDFs of the demo documents in both modes, read back with a real PDF reader: every value is
// where the layout put it. Also the blank preview's calibration reaching the PDF, and print
// jobs that cannot start.

#include "docfixture.h"
#include "pdftext.h"
#include "printfixture.h"
#include "temphome.h"
#include "testregistry.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "print/printplan.h"
#include "repository/store.h"
#include "ui/print/blankpreview.h"
#include "ui/print/printcommand.h"
#include "ui/print/printpainter.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// A value of the element's kind for every printed field of sheet 1; answers how many were set.
int fillPrintedFields(TDocumentData &document)
{
    // `set` counts the fields given a value and also varies the values, so numbers and strings
    // differ from field to field.
    int set = 0;
    const auto valueFor = [&](const BaseElement &element) -> QString {
        switch (element.elementType()) {
        case ElementType::Numeric:
            // Single digits 1 to 9 in turn, never 0.
            return QString::number(set % 9 + 1);
        case ElementType::String:
        case ElementType::ComboEdit:
            // W followed by the count, a distinct word per field for the PDF check.
            return QStringLiteral("W") + QString::number(set);
        case ElementType::Currency:
            return QStringLiteral("1234.5");
        case ElementType::Date:
            return QStringLiteral("05.03.2024");
        case ElementType::Check:
        case ElementType::ApplicationCheck:
        case ElementType::Radio:
            return QStringLiteral("1");
        // Other kinds get no value and are skipped below.
        default:
            return {};
        }
    };
    for (Form *form : document.forms()) {
        for (Page *page : form->pages()) {
            for (BaseElement *element : page->formElements()) {
                const QString value = valueFor(*element);
                // The value is worked out first, so kinds without one, unprintable elements and
                // sheet-number fields are all left alone.
                if (!isPrintable(*element) || value.isEmpty() || element->isSheetNumber())
                    continue;
                element->SetValue(1, -1, value);
                ++set;
            }
            for (BaseElement *cell : page->cellElements()) {
                const QString value = valueFor(*cell);
                // Line-number cells are skipped like the sheet numbers above.
                if (!isPrintable(*cell) || value.isEmpty() || cell->isLineNumber())
                    continue;
                // Every row of sheet 1 gets the same value, and the cell counts once.
                for (int row = 1; row <= page->rowsCount(); ++row)
                    cell->SetValue(1, row, value);
                ++set;
            }
        }
    }
    return set;
}

// A register of `rows` rows per sheet, 20 layout units apart: far more than fit on A4. Column
// headings stand above the rows as text objects, a closing line below them.
FixtureForm longRegister(int rows)
{
    // Row r sits at top 140 + 20r: row 0 at 140, row 99 at 2120.
    QByteArray cells;
    for (int r = 0; r < rows; ++r) {
        const QByteArray top = QByteArray::number(140 + 20 * r);
        const auto cell = [&](const QByteArray &type, const QByteArray &tag,
                              const QByteArray &left, const QByteArray &attributes,
                              const QByteArray &length) -> QByteArray {
            const QByteArray show = "<show left=\"" + left + "\" top=\"" + top
                + "\" width=\"150\" height=\"18\"/>";
            // Only row 0 declares the type, attributes and length; later rows repeat the tag with
            // a new position.
            if (r > 0)
                return "<element tag=\"" + tag + "\">" + show + "</element>";
            return "<element type=\"" + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" "
                + attributes + "><check length=\"" + length + "\"/>" + show + "</element>";
        };
        // Three columns: line number at x 20, invoice name at 200, amount at 400.
        cells += "<row>" + cell("numeric", "nn", "20", "linenbr=\"1\"", "5")
            + cell("string", "name", "200", {}, "30")
            + cell("currency", "amount", "400", {}, "15.2") + "</row>\n";
    }
    // Text objects in DejaVu Sans, 300 units wide.
    const auto text = [](int left, int top, const QByteArray &value) {
        return "<element type=\"text\" left=\"" + QByteArray::number(left) + "\" top=\""
            + QByteArray::number(top) + "\" width=\"300\" height=\"20\" "
            + "fontname=\"DejaVu Sans\">" + value + "</element>";
    };
    FixtureForm form;
    form.id = QStringLiteral("reg");
    // A list form that can add sheets, so rows can spread over several sheets.
    form.type = "list";
    form.servertype = "list";
    form.addsheet = true;
    // The sheet-number field sits in the head; the closing line is 20 units below the last row, at
    // 140 + 20 × rows + 20.
    form.pages.append({ QStringLiteral("reg_p"),
        placedElement("numeric", "sheet_no", 700, 20, "page=\"1\"", "length=\"3\"")
            + "<rowset>" + cells + "</rowset>",
        "<text>" + text(20, 20, "Register of invoices") + text(20, 110, "Number")
            + text(200, 110, "Invoice") + text(400, 110, "Amount")
            + text(20, 140 + 20 * rows + 20, "Closing line") + "</text>" });
    return form;
}

} // namespace

class PrintPdfTest : public QObject
{
    Q_OBJECT

private slots:
    // Five demo types and versions, each printed in form and in blank mode: ten rows.
    void demoDocuments_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<PrintMode>("mode");
        const QList<QPair<QString, QString>> demos = { { "d110.00", "18" }, { "d110.00", "19" },
            { "d200.00", "12" }, { "d300.00", "20" }, { "d700.00", "15" } };
        for (const auto &[type, version] : demos) {
            QTest::addRow("%s %s form", qPrintable(type), qPrintable(version))
                << type << version << PrintMode::Form;
            QTest::addRow("%s %s blank", qPrintable(type), qPrintable(version))
                << type << version << PrintMode::Blank;
        }
    }
    void demoDocuments()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(PrintMode, mode);
        TempHome home;
        TStore store(home.path());
        // A fresh document of the demo type and version in its own temporary home.
        TDocumentData document(store, type, version);
        // Zero would mean nothing printable was filled, leaving the placement check nothing to
        // test.
        QVERIFY(fillPrintedFields(document) > 0);
        const QList<PrintItem> plan
            = planPrintAll(document, [](const Form &, int) { return true; });
        // planPrintAll accepts every form through the filter; an empty plan would test nothing.
        QVERIFY(!plan.isEmpty());
        // 300 dpi here, so toPoints in misplacedTexts is 0.24.
        const QList<PrintedPage> pages = layoutPlan(plan, mode, DeviceResolution { 300, 300 });
        const QString pdf = home.filePath(QStringLiteral("out.pdf"));
        // The same stretch goes to writePdf and to misplacedTexts, so blank y values are
        // multiplied by 50/49 on both sides.
        writePdf(pdf, pages, stretchOf(mode));
        QString error;
        const QList<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int checked = 0;
        const QList<PdfMiss> misses = misplacedTexts(pages, words, stretchOf(mode), &checked);
        QVERIFY(checked > 0);
        // The message gives how many of the checked texts were misplaced, then the first five with
        // nearby words.
        QVERIFY2(misses.isEmpty(),
            qPrintable(QString::number(misses.size()) + QStringLiteral(" of ")
                + QString::number(checked) + QStringLiteral(" misplaced:")
                + describeMisses(misses, words)));
    }

    // A sheet's rows continue on as many pages as they need, under the repeated headings; the
    // closing line follows the sheet's last row. Nothing of 1,000 rows is left out, in either
    // mode.
    void everyRowOfALongRegister_data()
    {
        QTest::addColumn<PrintMode>("mode");
        QTest::newRow("form") << PrintMode::Form;
        QTest::newRow("blank") << PrintMode::Blank;
    }
    void everyRowOfALongRegister()
    {
        QFETCH(PrintMode, mode);
        // 1,000 rows at 100 per sheet: ten sheets.
        constexpr int kRows = 1000;
        constexpr int kPerSheet = 100;
        FixtureDocument doc({ longRegister(kPerSheet) });
        // The register is built as a MultiRowForm, which the cast relies on.
        auto &form = static_cast<MultiRowForm &>(doc.form(QStringLiteral("reg")));
        // name and amount are the row-0 cells; their values are set per sheet and row.
        BaseElement &name = doc.element(QStringLiteral("reg_p"), QStringLiteral("name"));
        BaseElement &amount = doc.element(QStringLiteral("reg_p"), QStringLiteral("amount"));
        const auto invoice
            = [](int row) { return QStringLiteral("INV%1").arg(row, 4, 10, QLatin1Char('0')); };
        for (int row = 1; row <= kRows; ++row) {
            // Rows are numbered through the whole document: row 101 is the first of sheet 2.
            const int sheet = (row - 1) / kPerSheet + 1;
            // Sheets are added one at a time until sheet `sheet` exists.
            while (form.sheetCount() < sheet)
                form.AddSheet(true);
            name.SetValue(sheet, row, invoice(row));
            amount.SetValue(sheet, row, QString::number(row) + QStringLiteral(".25"));
        }
        const QList<PrintItem> plan
            = planPrintAll(doc.document(), [](const Form &, int) { return true; });
        // One plan item per sheet.
        QCOMPARE(plan.size(), kRows / kPerSheet);
        const QList<PrintedPage> pages = layoutPlan(plan, mode, DeviceResolution { 300, 300 });
        // Each sheet's 100 rows need more than one page.
        QVERIFY(pages.size() > plan.size());
        // A temporary folder for the PDF, removed with the test.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("register.pdf"));
        writePdf(pdf, pages, stretchOf(mode));
        QString error;
        const QList<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Every invoice number once, in order, with its amount on the same page.
        QStringList invoices;
        // Every (page, word) pair, for looking up an amount on its invoice's page.
        QSet<QPair<int, QString>> onPage;
        for (const PdfWord &word : words)
            onPage.insert({ word.page, word.text });
        for (const PdfWord &word : words) {
            if (!word.text.startsWith(QLatin1String("INV")))
                continue;
            invoices.append(word.text);
            // "INV0042" gives 42 and so "42.25", the amount set for row 42.
            const QString sum = QString::number(word.text.mid(3).toInt()) + QStringLiteral(".25");
            QVERIFY2(onPage.contains({ word.page, sum }), qPrintable(word.text));
        }
        // Each number exactly once, in row order across all pages.
        QCOMPARE(invoices.size(), kRows);
        for (int row = 1; row <= kRows; ++row)
            QCOMPARE(invoices.at(row - 1), invoice(row));
        int checked = 0;
        // All texts of all pages, repeated headings included, must be where the layout put them.
        const QList<PdfMiss> misses = misplacedTexts(pages, words, stretchOf(mode), &checked);
        QVERIFY2(misses.isEmpty(), qPrintable(describeMisses(misses, words)));
        // Blank pages carry no text objects, so the heading and closing checks apply only in form
        // mode.
        if (mode == PrintMode::Blank) {
            // The blank preview steps through the same pages.
            const BlankPreviewDialog preview(plan, {});
            // The preview, given the plan, must count the same pages as layoutPlan.
            QCOMPARE(preview.pageCount(), pages.size());
            return;
        }

        // The headings stand on every page; the closing line once per sheet, after its rows.
        for (int page = 0; page < pages.size(); ++page)
            QVERIFY2(onPage.contains({ page, QStringLiteral("Invoice") }),
                qPrintable(QString::number(page)));
        int closings = 0;
        int lastInvoicePage = -1;
        for (const PdfWord &word : words) {
            if (word.text.startsWith(QLatin1String("INV")))
                lastInvoicePage = word.page;
            if (word.text == QLatin1String("Closing")) {
                ++closings;
                // A closing line may share a page with its sheet's last rows but must not come
                // before them; lastInvoicePage is the page of the last invoice seen so far in word
                // order.
                QVERIFY(word.page >= lastInvoicePage);
            }
        }
        // One closing line per sheet: ten.
        QCOMPARE(closings, kRows / kPerSheet);
    }

    void calibrationReachesPreviewAndPdf()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        // A string at (100, 100) and a cell-printed amount at (100, 300) on one page.
        form.pages.append({ QStringLiteral("p1"),
            placedElement("string", "s", 100, 100)
                + placedElement("currency", "c", 100, 300, "isspaces=\"1\"", "length=\"15.2\""),
            {} });
        FixtureDocument doc({ form });
        doc.element(QStringLiteral("p1"), QStringLiteral("s"))
            .SetValue(1, -1, QStringLiteral("Value"));
        doc.element(QStringLiteral("p1"), QStringLiteral("c"))
            .SetValue(1, -1, QStringLiteral("42"));
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        preview.show();
        QTemporaryDir dir;
        // Each call prints every preview page into a new PDF at 600 dpi with no margins, using the
        // calibration in force at that moment.
        const auto printed = [&](const QString &name) {
            const QString path = dir.filePath(name);
            QPdfWriter writer(path);
            writer.setResolution(600);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            preview.printAllTo(writer, path);
            return path;
        };
        // Layout and PDF are both taken before any calibration change.
        const PrintedPage before = preview.currentLayout();
        const QString pdfBefore = printed(QStringLiteral("before.pdf"));

        auto *right = preview.findChild<QToolButton *>(QStringLiteral("RtBtn"));
        QVERIFY(right);
        // Three clicks on the right button take xOffset from 16 to 19, one unit each.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(preview.calibration().xOffset, 19);

        // The preview paints every value three layout units further right.
        const PrintedPage after = preview.currentLayout();
        // Three units in dots at the preview printer's resolution, scaled by 1.037.
        const double dots = 3 * preview.printer().resolution() / 100.0 * 1.037;
        QCOMPARE(after.ops.size(), before.ops.size());
        QCOMPARE(before.ops.size(), 5); // "Value" and the cells 4, 2, 0, 0
        for (qsizetype i = 0; i < before.ops.size(); ++i)
            QVERIFY(qAbs(after.ops.at(i).x - before.ops.at(i).x - dots) <= 1.0);

        // And so does the PDF: 3 x 1.037 hundredths of an inch = 2.24 points.
        QString error;
        const QList<PdfWord> wordsBefore = pdfWords(pdfBefore, &error);
        // `error` is shared by both reads and checked once, after both.
        const QList<PdfWord> wordsAfter = pdfWords(printed(QStringLiteral("after.pdf")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(wordsAfter.size(), wordsBefore.size());
        QCOMPARE(wordsBefore.size(), 5);
        for (qsizetype i = 0; i < wordsBefore.size(); ++i) {
            QCOMPARE(wordsAfter.at(i).text, wordsBefore.at(i).text);
            // 3 × 1.037 / 100 inch × 72 = 2.24 points, within 0.2.
            QVERIFY(qAbs(wordsAfter.at(i).x - wordsBefore.at(i).x - 2.24) <= 0.2);
            // y must not move by more than 0.05 point.
            QVERIFY(qAbs(wordsAfter.at(i).y - wordsBefore.at(i).y) <= 0.05);
        }
    }

    void scaleBoxesStretchTheBlank()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        form.pages.append({ QStringLiteral("p1"), placedElement("string", "s", 400, 600), {} });
        FixtureDocument doc({ form });
        doc.element(QStringLiteral("p1"), QStringLiteral("s"))
            .SetValue(1, -1, QStringLiteral("v"));
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        // The X scale spin box; one step raises xScale by 0.001, from 1.037 to 1.038.
        auto *scaleX = preview.findChild<QDoubleSpinBox *>(QStringLiteral("RxSpinEd_X"));
        QVERIFY(scaleX);
        // The page's only value, so its operation comes first.
        const int before = preview.currentLayout().ops.first().x;
        scaleX->stepUp();
        QCOMPARE(preview.calibration().xScale, 1.038);
        const double dpi = preview.printer().resolution();
        // Left 400 plus the 16-unit offset is 416, now multiplied by 1.038.
        QCOMPARE(preview.currentLayout().ops.first().x, qRound(416 * dpi / 100.0 * 1.038));
        QVERIFY(preview.currentLayout().ops.first().x > before);
    }

    void previewPages()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        // Two pages, so the status counts two and the buttons change with the page.
        form.pages.append({ QStringLiteral("p1"), placedElement("string", "a", 10, 10), {} });
        form.pages.append({ QStringLiteral("p2"), placedElement("string", "b", 10, 10), {} });
        FixtureDocument doc({ form });
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        auto *status = preview.findChild<QLabel *>(QStringLiteral("status"));
        auto *next = preview.findChild<QToolButton *>(QStringLiteral("tbtNextPage"));
        auto *previous = preview.findChild<QToolButton *>(QStringLiteral("tbtPrevPage"));
        QVERIFY(status && next && previous);
        // The status counts pages from 1.
        QCOMPARE(status->text(), QStringLiteral("Страница 1 из 2"));
        QVERIFY(!previous->isEnabled());
        // nextPage and previousPage are called directly, not through the buttons.
        preview.nextPage();
        QCOMPARE(preview.currentLayout().pageCode, QStringLiteral("p2"));
        QCOMPARE(status->text(), QStringLiteral("Страница 2 из 2"));
        QVERIFY(!next->isEnabled());
        preview.nextPage(); // stays on the last page
        // currentPage counts from 0, so 1 is the second and last page.
        QCOMPARE(preview.currentPage(), 1);
        preview.previousPage();
        QCOMPARE(preview.currentLayout().pageCode, QStringLiteral("p1"));
    }

    void jobThatCannotStartNamesThePrinter()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        form.pages.append({ QStringLiteral("p1"), placedElement("string", "s", 10, 10), {} });
        FixtureDocument doc({ form });
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A folder that does not exist, so the job cannot start.
        const QString unreachable = QStringLiteral("/nonexistent-folder/out.pdf");
        printer.setOutputFileName(unreachable);
        try {
            // printPlanTo must throw PrintError; returning at all fails the test.
            printPlanTo(printer, unreachable, planPrintForm(doc.form(QStringLiteral("f1")), 1),
                PrintMode::Form);
            // Reached only if printPlanTo returns.
            QFAIL("the job started");
        } catch (const PrintError &error) {
            // The message names the output file.
            QVERIFY2(error.message().contains(unreachable), qPrintable(error.message()));
        }
    }

    void pdfIntoMissingFolderNamesTheFile()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        form.pages.append({ QStringLiteral("p1"), placedElement("string", "s", 10, 10), {} });
        FixtureDocument doc({ form });
        QTemporaryDir dir;
        // The temporary folder exists, but its "missing" subfolder does not.
        const QString path = dir.filePath(QStringLiteral("missing/out.pdf"));
        const QList<PrintedPage> pages
            = layoutPlan(planPrintForm(doc.form(QStringLiteral("f1")), 1), PrintMode::Form, {});
        try {
            // writePdf must throw PrintError naming the path.
            writePdf(path, pages, PageStretch::None);
            QFAIL("the PDF was written");
        } catch (const PrintError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        // No file is left behind at the path.
        QVERIFY(!QFile::exists(path));
    }
};

ORVA_REGISTER_TEST(PrintPdfTest)
#include "tst_printpdf.moc"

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
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// A value of the element's kind for every printed field of sheet 1; answers how many were set.
int fillPrintedFields(TDocumentData &document)
{
    int set = 0;
    const auto valueFor = [&](const BaseElement &element) -> QString {
        switch (element.elementType()) {
        case ElementType::Numeric:
            return QString::number(set % 9 + 1);
        case ElementType::String:
        case ElementType::ComboEdit:
            return QStringLiteral("W") + QString::number(set);
        case ElementType::Currency:
            return QStringLiteral("1234.5");
        case ElementType::Date:
            return QStringLiteral("05.03.2024");
        case ElementType::Check:
        case ElementType::ApplicationCheck:
        case ElementType::Radio:
            return QStringLiteral("1");
        default:
            return {};
        }
    };
    for (Form *form : document.forms()) {
        for (Page *page : form->pages()) {
            for (BaseElement *element : page->formElements()) {
                const QString value = valueFor(*element);
                if (!isPrintable(*element) || value.isEmpty() || element->isSheetNumber())
                    continue;
                element->SetValue(1, -1, false, value);
                ++set;
            }
            for (BaseElement *cell : page->cellElements()) {
                const QString value = valueFor(*cell);
                if (!isPrintable(*cell) || value.isEmpty() || cell->isLineNumber())
                    continue;
                for (int row = 1; row <= page->rowsCount(); ++row)
                    cell->SetValue(1, row, false, value);
                ++set;
            }
        }
    }
    return set;
}

} // namespace

class PrintPdfTest : public QObject
{
    Q_OBJECT

private slots:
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
        TDocumentData document(store, type, version);
        QVERIFY(fillPrintedFields(document) > 0);
        const QList<PrintItem> plan
            = planPrintAll(document, [](const Form &, int) { return true; });
        QVERIFY(!plan.isEmpty());
        const QList<PrintedPage> pages = layoutPlan(plan, mode, DeviceResolution { 300, 300 });
        const QString pdf = home.filePath(QStringLiteral("out.pdf"));
        writePdf(pdf, pages, stretchOf(mode));
        QString error;
        const QList<PdfWord> words = pdfWords(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int checked = 0;
        const QList<PdfMiss> misses = misplacedTexts(pages, words, stretchOf(mode), &checked);
        QVERIFY(checked > 0);
        QVERIFY2(misses.isEmpty(),
            qPrintable(QString::number(misses.size()) + QStringLiteral(" of ")
                + QString::number(checked) + QStringLiteral(" misplaced:")
                + describeMisses(misses, words)));
    }

    void calibrationReachesPreviewAndPdf()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        form.pages.append({ QStringLiteral("p1"),
            placedElement("string", "s", 100, 100)
                + placedElement("currency", "c", 100, 300, "isspaces=\"1\"", "length=\"15.2\""),
            {} });
        FixtureDocument doc({ form });
        doc.element(QStringLiteral("p1"), QStringLiteral("s"))
            .SetValue(1, -1, false, QStringLiteral("Value"));
        doc.element(QStringLiteral("p1"), QStringLiteral("c"))
            .SetValue(1, -1, false, QStringLiteral("42"));
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        preview.show();
        QTemporaryDir dir;
        const auto printed = [&](const QString &name) {
            const QString path = dir.filePath(name);
            QPdfWriter writer(path);
            writer.setResolution(600);
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            preview.printAllTo(writer, path);
            return path;
        };
        const PrintedPage before = preview.currentLayout();
        const QString pdfBefore = printed(QStringLiteral("before.pdf"));

        auto *right = preview.findChild<QToolButton *>(QStringLiteral("RtBtn"));
        QVERIFY(right);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(preview.calibration().xOffset, 19);

        // The preview paints every value three layout units further right.
        const PrintedPage after = preview.currentLayout();
        const double dots = 3 * preview.printer().resolution() / 100.0 * 1.037;
        QCOMPARE(after.ops.size(), before.ops.size());
        QCOMPARE(before.ops.size(), 5); // "Value" and the cells 4, 2, 0, 0
        for (qsizetype i = 0; i < before.ops.size(); ++i)
            QVERIFY(qAbs(after.ops.at(i).x - before.ops.at(i).x - dots) <= 1.0);

        // And so does the PDF: 3 x 1.037 hundredths of an inch = 2.24 points.
        QString error;
        const QList<PdfWord> wordsBefore = pdfWords(pdfBefore, &error);
        const QList<PdfWord> wordsAfter = pdfWords(printed(QStringLiteral("after.pdf")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(wordsAfter.size(), wordsBefore.size());
        QCOMPARE(wordsBefore.size(), 5);
        for (qsizetype i = 0; i < wordsBefore.size(); ++i) {
            QCOMPARE(wordsAfter.at(i).text, wordsBefore.at(i).text);
            QVERIFY(qAbs(wordsAfter.at(i).x - wordsBefore.at(i).x - 2.24) <= 0.2);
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
            .SetValue(1, -1, false, QStringLiteral("v"));
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        auto *scaleX = preview.findChild<QDoubleSpinBox *>(QStringLiteral("RxSpinEd_X"));
        QVERIFY(scaleX);
        const int before = preview.currentLayout().ops.first().x;
        scaleX->stepUp();
        QCOMPARE(preview.calibration().xScale, 1.038);
        const double dpi = preview.printer().resolution();
        QCOMPARE(preview.currentLayout().ops.first().x, qRound(416 * dpi / 100.0 * 1.038));
        QVERIFY(preview.currentLayout().ops.first().x > before);
    }

    void previewPages()
    {
        FixtureForm form;
        form.id = QStringLiteral("f1");
        form.pages.append({ QStringLiteral("p1"), placedElement("string", "a", 10, 10), {} });
        form.pages.append({ QStringLiteral("p2"), placedElement("string", "b", 10, 10), {} });
        FixtureDocument doc({ form });
        BlankPreviewDialog preview(planPrintForm(doc.form(QStringLiteral("f1")), 1), {});
        auto *status = preview.findChild<QLabel *>(QStringLiteral("status"));
        auto *next = preview.findChild<QToolButton *>(QStringLiteral("tbtNextPage"));
        auto *previous = preview.findChild<QToolButton *>(QStringLiteral("tbtPrevPage"));
        QVERIFY(status && next && previous);
        QCOMPARE(status->text(), QStringLiteral("Страница 1 из 2"));
        QVERIFY(!previous->isEnabled());
        preview.nextPage();
        QCOMPARE(preview.currentLayout().pageCode, QStringLiteral("p2"));
        QCOMPARE(status->text(), QStringLiteral("Страница 2 из 2"));
        QVERIFY(!next->isEnabled());
        preview.nextPage(); // stays on the last page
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
        const QString unreachable = QStringLiteral("/nonexistent-folder/out.pdf");
        printer.setOutputFileName(unreachable);
        try {
            printPlanTo(printer, unreachable, planPrintForm(doc.form(QStringLiteral("f1")), 1),
                PrintMode::Form);
            QFAIL("the job started");
        } catch (const PrintError &error) {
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
        const QString path = dir.filePath(QStringLiteral("missing/out.pdf"));
        const QList<PrintedPage> pages
            = layoutPlan(planPrintForm(doc.form(QStringLiteral("f1")), 1), PrintMode::Form, {});
        try {
            writePdf(path, pages, PageStretch::None);
            QFAIL("the PDF was written");
        } catch (const PrintError &error) {
            QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(path));
    }
};

ORVA_REGISTER_TEST(PrintPdfTest)
#include "tst_printpdf.moc"

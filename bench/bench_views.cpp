// Building a page of a list form (ShowPage) with 20, 100 and 500 rows per sheet, and switching
// sheets of documents of 1,000 and 10,000 rows: the switch must not grow with the document.
// Baseline: the same number of bare line edits made on a widget, the least any page costs.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "repository/store.h"
#include "ui/views/showcontroler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace orva;

namespace {

// Six cells per row, the same count as the rowset in listPage; the baseline makes rows × 6 + 1
// edits, the extra one matching sheet_no.
constexpr int kCellsPerRow = 6;
// With 100 rows per sheet, 1,000 rows fill 10 sheets and 10,000 rows fill 100.
constexpr int kSwitchRowsPerSheet = 100;

QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &attributes,
    const QByteArray &length, int left, int top)
{
    // Each element gets a length attribute and a box 100 wide and 20 high at left, top.
    return test::element(
        type, tag, attributes, "length=\"" + length + "\"", { left, top, 100, 20 });
}

// A register of invoices as the demo's list forms have it: line number, number, date,
// partner, amount and tax in each row.
QByteArray listPage(int rowsPerSheet)
{
    const int top = 100;
    // The page holds sheet_no and a rowset of the six row cells repeated rowsPerSheet times, with
    // a step of 24, the same row step the baseline edits use.
    return element("numeric", "sheet_no", "page=\"1\"", "3", 600, 10)
        + test::rowset({ element("numeric", "nn", "linenbr=\"1\"", "5", 10, top),
                           element("string", "inv_no", {}, "30", 120, top),
                           element("date", "inv_date", {}, "10", 230, top),
                           element("numeric", "partner", {}, "12", 340, top),
                           element("currency", "amount", {}, "15.2", 450, top),
                           element("currency", "vat", {}, "15.2", 560, top) },
            rowsPerSheet, 24);
}

// Writes a bare repository with one document per row count (t20.00, t100.00 and t500.00), each
// with one list form of one page, then opens the store over it.
struct BenchHome
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;

    BenchHome()
    {
        test::writeBareRepository(dir.path());
        for (int rows : { 20, 100, 500 }) {
            test::FixtureForm form;
            form.id = QStringLiteral("form_r");
            form.type = "list";
            form.servertype = "list";
            form.addsheet = true;
            form.pages.append({ QStringLiteral("page_r"), listPage(rows),
                "<?xml version=\"1.0\"?>\n<text><element type=\"background\" left=\"0\" top=\"0\" "
                "width=\"794\" height=\"1123\" brushcolor=\"clWhite\"/></text>\n" });
            test::writeDocument(
                dir.path(), QStringLiteral("t%1.00").arg(rows), QStringLiteral("1"), { form });
        }
        // The store is opened only after all three documents are written.
        store = std::make_unique<TStore>(dir.path());
    }
};

BenchHome &home()
{
    static BenchHome instance;
    return instance;
}

// A document of `rowsPerSheet` rows per sheet with `totalRows` rows filled.
std::unique_ptr<TDocumentData> filledDocument(int rowsPerSheet, int totalRows)
{
    // The document name is built from rowsPerSheet, so only 20, 100 and 500 can be passed;
    // kSwitchRowsPerSheet is 100, one of them.
    auto document = std::make_unique<TDocumentData>(
        *home().store, QStringLiteral("t%1.00").arg(rowsPerSheet), QStringLiteral("1"));
    // The first form is cast to MultiRowForm without a check.
    auto &form = static_cast<MultiRowForm &>(*document->forms().first());
    BaseElement *name = form.pages().first()->FindElement(QStringLiteral("inv_no"), true);
    BaseElement *amount = form.pages().first()->FindElement(QStringLiteral("amount"), true);
    for (int row = 1; row <= totalRows; ++row) {
        // A sheet is added when the row is past the current capacity: with 100 rows per sheet and
        // one sheet, row 101 adds the second.
        if (row > form.sheetCount() * rowsPerSheet)
            form.AddSheet(true);
        const int sheet = form.sheetOfRow(row);
        name->SetValue(sheet, row, QStringLiteral("СФ-%1").arg(row));
        // Only the number and the amount are filled in; the amount for row 1234 is "234.50".
        amount->SetValue(sheet, row, QStringLiteral("%1.50").arg(row % 1000));
    }
    return document;
}

void BM_BaselineBareEdits(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QWidget window;
    for (auto _ : state) {
        // The canvas is deleted at the end of each round, and its edits go with it as children, so
        // every round creates a new set.
        auto canvas = std::make_unique<QWidget>(&window);
        for (int i = 0; i < rows * kCellsPerRow + 1; ++i) {
            auto *edit = new QLineEdit(canvas.get());
            // Six edits per grid row, 110 apart across and 24 apart down; for example, i = 7 is
            // placed at 120, 124.
            edit->setGeometry(
                10 + 110 * (i % kCellsPerRow), 100 + 24 * (i / kCellsPerRow), 100, 20);
            edit->setText(QStringLiteral("СФ-%1").arg(i));
        }
    }
}

void BM_ShowPage(benchmark::State &state)
{
    const int rows = int(state.range(0));
    std::unique_ptr<TDocumentData> document = filledDocument(rows, rows);
    QWidget window;
    window.resize(1200, 900);
    TShowControler presenter(&window, 1251, *document);
    for (auto _ : state)
        presenter.ShowPage(1);
    // The count is read after the loop, from the last ShowPage.
    state.counters["views"] = double(presenter.views().size());
}

void BM_SwitchSheet(benchmark::State &state)
{
    const int totalRows = int(state.range(0));
    std::unique_ptr<TDocumentData> document = filledDocument(kSwitchRowsPerSheet, totalRows);
    const int sheets = document->forms().first()->sheetCount();
    QWidget window;
    window.resize(1200, 900);
    TShowControler presenter(&window, 1251, *document);
    // The targets are the first, middle and last sheets: 1, 5 and 10 for 10 sheets, or 1, 50 and
    // 100 for 100. Consecutive rounds always show different sheets.
    const int targets[3] = { 1, (sheets + 1) / 2, sheets };
    int next = 0;
    for (auto _ : state) {
        presenter.ShowPage(targets[next]);
        next = (next + 1) % 3;
    }
    state.counters["sheets"] = double(sheets);
}

} // namespace

BENCHMARK(BM_BaselineBareEdits)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPage)->Arg(20)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchSheet)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The offscreen platform is set before the QApplication is created, so the widgets need no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Printing into a PDF: a register of 1,000 rows (50 sheets of 20) and every demo document in
// both modes. Baseline: the same texts drawn straight onto a QPdfWriter, no layout.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "print/printplan.h"
#include "repository/store.h"
#include "temphome.h"
#include "ui/print/printpainter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orva;

namespace {

// Must equal the row count given to test::rowset below, because registerOf and the baseline place
// page breaks by it: 1,000 rows give 50 sheets.
constexpr int kRowsPerSheet = 20;

// Wraps test::element with a box 150 wide and 20 high at (left, top), and turns the length into an
// attribute, so "15.2" becomes length="15.2".
QByteArray cell(const QByteArray &type, const QByteArray &tag, const QByteArray &attributes,
    const QByteArray &length, int left, int top)
{
    return test::element(
        type, tag, attributes, "length=\"" + length + "\"", { left, top, 150, 20 });
}

// A copy of the bundled demo home plus a register document "t900.00" 1.
struct BenchHome
{
    // Declared before the store, so the store is destroyed first and the home still exists while
    // it closes.
    test::TempHome dir;
    std::unique_ptr<TStore> store;

    // The store is opened only after the register document's files are written into the home.
    BenchHome()
    {
        test::FixtureForm form;
        form.id = QStringLiteral("form_r");
        form.type = "list";
        form.servertype = "list";
        form.addsheet = true;
        form.pages.append({ QStringLiteral("page_r"),
            cell("numeric", "sheet_no", "page=\"1\"", "3", 20, 10)
                + cell("string", "branch", "value=\"Главный офис\"", "50", 20, 40)
                + test::rowset({ cell("numeric", "nn", "linenbr=\"1\"", "5", 20, 100),
                                   cell("string", "name", {}, "100", 200, 100),
                                   cell("currency", "amount", "isspaces=\"1\"", "15.2", 400, 100) },
                    kRowsPerSheet, 30),
            {} });
        test::writeDocument(dir.path(), QStringLiteral("t900.00"), QStringLiteral("1"), { form });
        store = std::make_unique<TStore>(dir.path());
    }
};

// Built on the first call and then shared by every benchmark of the run, so the home is written
// once.
BenchHome &home()
{
    static BenchHome instance;
    return instance;
}

// Before a row goes past the sheets already present, one more sheet is added. With 20 rows a
// sheet, row 21 on one sheet gives 21 > 20 and a second sheet, so 1,000 rows end on 50 sheets.
std::unique_ptr<TDocumentData> registerOf(int rows)
{
    auto document = std::make_unique<TDocumentData>(
        *home().store, QStringLiteral("t900.00"), QStringLiteral("1"));
    // The fixture declares form_r as a list with addsheet, and this cast relies on that.
    auto *form = static_cast<MultiRowForm *>(document->FindForm(QStringLiteral("form_r")));
    BaseElement *name = document->FindElement(QStringLiteral("page_r"), QStringLiteral("name"));
    BaseElement *amount = document->FindElement(QStringLiteral("page_r"), QStringLiteral("amount"));
    for (int row = 1; row <= rows; ++row) {
        if (row > form->sheetCount() * kRowsPerSheet)
            form->AddSheet(true);
        const int sheet = form->sheetOfRow(row);
        name->SetValue(sheet, row, QStringLiteral("Счёт-фактура ") + QString::number(row));
        // Amounts repeat every 1,000 rows: row 7 gives "7.25" and row 1000 gives "0.25".
        amount->SetValue(sheet, row, QString::number(row % 1000) + QStringLiteral(".25"));
    }
    return document;
}

// Every run writes to this same file and overwrites the last one.
QString pdfPath()
{
    return home().dir.filePath(QStringLiteral("bench.pdf"));
}

void BM_BaselineBarePdf(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        QPdfWriter writer(pdfPath());
        // The same 600 dpi as the DeviceResolution that the layout benchmarks pass.
        writer.setResolution(600);
        QPainter painter(&writer);
        painter.setFont(QFont(defaultPrintFamily(), 8));
        for (int row = 1; row <= rows; ++row) {
            // A new page starts at rows 21, 41 and so on, which gives 50 pages for 1,000 rows,
            // matching the register.
            if (row > 1 && row % kRowsPerSheet == 1)
                writer.newPage();
            // Row 1 gives 780 and row 19 gives 4020, while row 20, with remainder 0, gives 600.
            const int y = 600 + 180 * (row % kRowsPerSheet);
            painter.drawText(120, y, QString::number(row));
            painter.drawText(1200, y, QStringLiteral("Счёт-фактура ") + QString::number(row));
            painter.drawText(2400, y, QString::number(row % 1000) + QStringLiteral(".25"));
        }
    }
}

void BM_RegisterPdf(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const PrintMode mode = state.range(1) ? PrintMode::Blank : PrintMode::Form;
    // Filled before timing starts, so only planning, layout and PDF writing are measured.
    const auto document = registerOf(rows);
    for (auto _ : state) {
        const QList<PrintItem> plan
            = planPrintAll(*document, [](const Form &, int) { return true; });
        const QList<PrintedPage> pages = layoutPlan(plan, mode, DeviceResolution { 600, 600 });
        writePdf(pdfPath(), pages, stretchOf(mode));
        // Holds the page count of the last iteration.
        state.counters["pages"] = double(pages.size());
    }
}

void BM_DemoPdf(benchmark::State &state)
{
    static const std::pair<const char *, const char *> demos[] = { { "d110.00", "18" },
        { "d110.00", "19" }, { "d200.00", "12" }, { "d300.00", "20" }, { "d700.00", "15" } };
    // The first argument indexes this table, 0 to 4, as the ArgsProduct below gives it.
    const auto &[type, version] = demos[state.range(0)];
    const PrintMode mode = state.range(1) ? PrintMode::Blank : PrintMode::Form;
    state.SetLabel(
        QStringLiteral("%1 %2 %3")
            .arg(QLatin1String(type), QLatin1String(version),
                mode == PrintMode::Blank ? QStringLiteral("blank") : QStringLiteral("form"))
            .toStdString());
    // Loaded once per run, outside the timed loop.
    TDocumentData document(*home().store, QLatin1String(type), QLatin1String(version));
    for (auto _ : state) {
        const QList<PrintItem> plan
            = planPrintAll(document, [](const Form &, int) { return true; });
        writePdf(pdfPath(), layoutPlan(plan, mode, DeviceResolution { 600, 600 }), stretchOf(mode));
    }
}

} // namespace

BENCHMARK(BM_BaselineBarePdf)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterPdf)->Args({ 1000, 0 })->Args({ 1000, 1 })->Unit(benchmark::kMillisecond);
// Ten runs: five demos, each in both modes.
BENCHMARK(BM_DemoPdf)->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// Fonts need a GUI application; the offscreen platform needs no display.
int main(int argc, char **argv)
{
    // Set before the application is constructed, because Qt picks its platform at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Runs after QGuiApplication has taken its own options out of argc and argv, so the benchmark
    // library parses only what is left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Rows typed into a list form one after another, sheets added as they fill up: the cost per
// row must not grow with the rows already there. Baseline: the same values appended to a bare
// record table.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orva;

namespace {

constexpr int kRowsPerSheet = 20;

QByteArray cell(const QByteArray &type, const QByteArray &tag, const QByteArray &attributes,
    const QByteArray &length, int top)
{
    return test::element(type, tag, attributes, "length=\"" + length + "\"", { 10, top, 40, 20 });
}

// A home with one document: a register of rows (line number, text, amount) and a form of
// sheets.
struct BenchHome
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;

    BenchHome()
    {
        test::writeBareRepository(dir.path());
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        rows.pages.append({ QStringLiteral("page_r"),
            cell("numeric", "sheet_no", "page=\"1\"", "3", 10)
                + cell("string", "branch", "value=\"Главный офис\"", "50", 40)
                + test::rowset({ cell("numeric", "nn", "linenbr=\"1\"", "5", 100),
                                   cell("string", "name", {}, "100", 100),
                                   cell("currency", "amount", {}, "15.2", 100) },
                    kRowsPerSheet, 20),
            {} });
        test::FixtureForm sheets;
        sheets.id = QStringLiteral("form_s");
        sheets.type = "list";
        sheets.servertype = "multilist";
        sheets.pages.append({ QStringLiteral("page_s"),
            cell("numeric", "sheet_no", "page=\"1\"", "3", 10)
                + cell("string", "fio", {}, "100", 40)
                + cell("check", "resident", "value=\"1\"", "1", 70)
                + test::rowset({ cell("currency", "income", {}, "15.2", 100) }, 1),
            {} });
        test::writeDocument(
            dir.path(), QStringLiteral("t900.00"), QStringLiteral("1"), { rows, sheets });
        store = std::make_unique<TStore>(dir.path());
    }
};

BenchHome &home()
{
    static BenchHome instance;
    return instance;
}

void BM_BaselineRecordTable(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        RecordTable table;
        for (int c = 0; c < 3; ++c)
            table.addColumn();
        for (int row = 1; row <= rows; ++row) {
            const int id = table.append();
            table.setValue(id, 1, QString::number(row));
            table.setValue(id, 2, QStringLiteral("Счёт-фактура ") + QString::number(row));
            table.setValue(id, 3, QString::number(row % 1000) + QStringLiteral(".25"));
        }
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypeRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<TDocumentData>(
            *home().store, QStringLiteral("t900.00"), QStringLiteral("1"));
        auto *form = static_cast<MultiRowForm *>(document->FindForm(QStringLiteral("form_r")));
        BaseElement *name = document->FindElement(QStringLiteral("page_r"), QStringLiteral("name"));
        BaseElement *amount
            = document->FindElement(QStringLiteral("page_r"), QStringLiteral("amount"));
        state.ResumeTiming();
        for (int row = 1; row <= rows; ++row) {
            if (row > form->sheetCount() * kRowsPerSheet)
                form->AddSheet(true);
            const int sheet = form->sheetOfRow(row);
            name->SetValue(
                sheet, row, QStringLiteral("Счёт-фактура ") + QString::number(row));
            amount->SetValue(sheet, row, QString::number(row % 1000) + QStringLiteral(".25"));
        }
        benchmark::DoNotOptimize(form->CountFilledRows());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["per_row"] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AddSheets(benchmark::State &state)
{
    const int sheets = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<TDocumentData>(
            *home().store, QStringLiteral("t900.00"), QStringLiteral("1"));
        auto *form = static_cast<MultiSheetForm *>(document->FindForm(QStringLiteral("form_s")));
        BaseElement *fio = document->FindElement(QStringLiteral("page_s"), QStringLiteral("fio"));
        state.ResumeTiming();
        for (int sheet = 2; sheet <= sheets; ++sheet) {
            form->AddSheet();
            fio->SetValue(sheet, -1, QStringLiteral("Работник ") + QString::number(sheet));
        }
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["per_sheet"] = benchmark::Counter(double(sheets),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_BaselineRecordTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeRows)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddSheets)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Filling the payment registry of a generated return whose list holds 10,000 amount rows, each
// due ten working days after the quarter's last month began, against the least any fill must
// do: reading every amount of the return once.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "foundation/textnum.h"
#include "registry/rwreestrdata.h"
#include "repository/store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orva;

namespace {

// 10,000 rows at 20 a sheet need 500 sheets.
constexpr int kRowsPerSheet = 20;
constexpr int kRows = 10000;

// Every element sits 40 by 20 at x 10 and has a length of 20 unless one is given.
QByteArray element(const QByteArray &type, const QByteArray &tag, int top,
    const QByteArray &attributes = {}, const QByteArray &length = "20")
{
    return test::element(type, tag, attributes, "length=\"" + length + "\"", { 10, top, 40, 20 });
}

// Written, loaded and filled once, then shared by both benchmarks through benchReturn.
struct BenchReturn
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TDocumentData> document;
    MultiRowForm *list = nullptr;
    BaseElement *amount = nullptr;

    BenchReturn()
    {
        test::writeBareRepository(dir.path());
        test::FixtureForm head;
        head.id = QStringLiteral("form_h");
        // Four header elements, each tagged with a reestr attribute.
        head.pages.append({ QStringLiteral("page_h"),
            element("string", "rnn", 10, "reestr=\"rnn\"")
                + element("string", "kv", 20, "reestr=\"kv\"")
                + element("string", "year", 30, "reestr=\"date\"")
                + element("string", "nc", 40, "reestr=\"nc-code\""),
            {} });
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        // In the rowset, only the amount cell carries the reestr, kbk, kno and paydate attributes.
        rows.pages.append({ QStringLiteral("page_r"),
            element("numeric", "sheet_no", 0, "page=\"1\"", "3")
                + test::rowset({ element("numeric", "nn", 100, "linenbr=\"1\"", "5"),
                                   element("currency", "amount", 100,
                                       "reestr=\"sum\" kbk=\"105101\" kno=\"0302\" "
                                       "paydate=\"1.M.Y+W10.0.0\"",
                                       "15.2") },
                    kRowsPerSheet, 20),
            {} });
        test::writeDocument(
            dir.path(), QStringLiteral("t903.00"), QStringLiteral("1"), { head, rows });
        store = std::make_unique<TStore>(dir.path());
        document = std::make_unique<TDocumentData>(
            *store, QStringLiteral("t903.00"), QStringLiteral("1"));
        list = dynamic_cast<MultiRowForm *>(document->FindForm(QStringLiteral("form_r")));
        // Sheets are added until they hold all rows, which is 500 sheets here.
        while (list->sheetCount() * kRowsPerSheet < kRows)
            list->AddSheet(true);
        BaseElement *kv = document->FindElement(QStringLiteral("page_h"), QStringLiteral("kv"));
        // Header values are written with row -1 on sheet 1.
        kv->SetValue(1, -1, QStringLiteral("1"));
        amount = document->FindElement(QStringLiteral("page_r"), QStringLiteral("amount"));
        for (int row = 1; row <= kRows; ++row)
            amount->SetValue(list->sheetOfRow(row), row, QStringLiteral("%1.50").arg(row));
        // Flushed once, before anything is timed.
        document->FlushChanges();
    }
};

BenchReturn &benchReturn()
{
    static BenchReturn instance;
    return instance;
}

// One fixed date and time, installed during the fill so that every run computes the same due
// dates.
const FixedClock kClock(QDateTime(QDate(2008, 3, 10), QTime(12, 0)));

void readAmounts(benchmark::State &state)
{
    BenchReturn &doc = benchReturn();
    qsizetype characters = 0;
    for (auto _ : state) {
        // Adding up the lengths uses every value read, so the reads are not discarded.
        for (int row = 1; row <= kRows; ++row)
            characters += doc.amount->GetValue(doc.list->sheetOfRow(row), row).size();
    }
    benchmark::DoNotOptimize(characters);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(readAmounts)->Unit(benchmark::kMillisecond);

void fillRegistry(benchmark::State &state)
{
    // Lives until the function ends, so the fixed clock covers every timed fill.
    const ScopedClock clock(kClock);
    BenchReturn &doc = benchReturn();
    qsizetype lines = 0;
    for (auto _ : state) {
        // A fresh registry each iteration, so the check after the loop counts only the last fill.
        TReestr registry;
        TRWReestrData(*doc.document).FillRegistry(registry);
        lines = registry.amounts.size();
    }
    // One amounts entry is expected for each of the 10,000 rows.
    if (lines != kRows)
        state.SkipWithError("the registry does not hold a line per amount row");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(fillRegistry)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

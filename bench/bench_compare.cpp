// Two demo VAT returns of 10,000 and 100,000 invoices that differ in 1 % of their rows
// (an amount changed): comparing the two files, reading included, against opening both
// (counter "x_baseline": compare over open; target 2 or less). Rows per microsecond stay
// flat from one size to the next when the comparison is linear.

#include "bulkfill/rowimport.h"
#include "compare/documentcompare.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "invoicerows.h"
#include "repository/store.h"
#include "session/documentsession.h"
#include "temphome.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <chrono>
#include <memory>

using namespace orva;

namespace {

const QString kRegister = QStringLiteral("form_300_01");

struct BenchHome
{
    test::TempHome dir;
    std::unique_ptr<TStore> store = std::make_unique<TStore>(dir.path());
};

BenchHome &home()
{
    static BenchHome instance;
    return instance;
}

// A return of `rows` invoices saved as `name`, once; every hundredth invoice's amount raised
// when `changed`.
QString vatReturn(const QString &name, int rows, bool changed)
{
    const QString path = home().dir.filePath(name);
    if (QFileInfo::exists(path))
        return path;
    QMap<int, QString> replaced;
    if (changed) {
        for (int i = 100; i <= rows; i += 100)
            replaced.insert(i + 1, test::invoiceLine(i).replace(".5;", ".75;"));
    }
    const RowFile file = parseRowFile(test::invoiceRows(rows, replaced));
    const auto session = DocumentSession::create(*home().store, { "d300.00", "20", {}, {} });
    Form &form = listFormOf(session->document().forms(), kRegister);
    if (!importRowsInto(form, file, mapColumns(file.columns, rowColumns(form), {}), {}).imported())
        return {};
    return session->saveAs(path);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CompareReturns(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString before = vatReturn(QStringLiteral("before-%1.ovz").arg(rows), rows, false);
    const QString after = vatReturn(QStringLiteral("after-%1.ovz").arg(rows), rows, true);
    if (before.isEmpty() || after.isEmpty()) {
        state.SkipWithError("the rows were refused");
        return;
    }
    double comparing = 0;
    double opening = 0;
    qsizetype differences = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const DocumentComparison comparison = compareDocumentFiles(*home().store, before, after);
        comparing = seconds(start);
        differences = comparison.differences.size();
        start = std::chrono::steady_clock::now();
        const auto a = openForComparison(*home().store, before);
        const auto b = openForComparison(*home().store, after);
        opening = seconds(start);
        benchmark::DoNotOptimize(a->forms().size() + b->forms().size());
        state.SetIterationTime(comparing);
    }
    state.counters["x_baseline"] = comparing / opening;
    state.counters["per_row_us"] = comparing * 1e6 / rows;
    state.counters["differences"] = double(differences);
}

} // namespace

BENCHMARK(BM_CompareReturns)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

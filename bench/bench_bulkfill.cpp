// Rows of the demo VAT return's invoice register imported from a CSV file of 10,000 and
// 100,000 rows, every value through the elements' one entry, against opening the saved
// document of the same rows (counter "x_baseline": import over open; target 3 or less). The
// same for the payroll return's employees, one sheet each, 10,000 of them.

#include "bulkfill/rowimport.h"
#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "invoicerows.h"
#include "processmemory.h"
#include "repository/store.h"
#include "session/documentsession.h"
#include "temphome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace orva;

namespace {

// A demo list form: the document it belongs to and the rows of a file for it.
struct DemoList
{
    const char *type;
    const char *version;
    QString formId;
    QByteArray (*rows)(int count, const QMap<int, QString> &replaced);
};

const DemoList kRegister { "d300.00", "20", QStringLiteral("form_300_01"), test::invoiceRows };
const DemoList kEmployees { "d200.00", "12", QStringLiteral("form_200_01"), test::employeeRows };

// The demo home, copied once: the repository the register comes from.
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

std::unique_ptr<DocumentSession> newDocument(const DemoList &list)
{
    return DocumentSession::create(*home().store, { list.type, list.version, {}, {} });
}

ImportReport import(DocumentSession &session, const DemoList &list, const RowFile &file)
{
    Form &form = listFormOf(session.document().forms(), list.formId);
    return importRowsInto(form, file, mapColumns(file.columns, rowColumns(form), {}), {});
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void importAgainstOpening(benchmark::State &state, const DemoList &list)
{
    const int rows = int(state.range(0));
    const QByteArray csv = list.rows(rows, {});
    // The baseline's file: the same rows, imported once and saved.
    const QString saved
        = home().dir.filePath(QStringLiteral("%1-%2.ovz").arg(list.formId).arg(rows));
    {
        const auto session = newDocument(list);
        if (!import(*session, list, parseRowFile(csv)).imported()) {
            state.SkipWithError("the rows were refused");
            return;
        }
        session->saveAs(saved);
    }
    double importing = 0;
    double opening = 0;
    for (auto _ : state) {
        const auto session = newDocument(list);
        auto start = std::chrono::steady_clock::now();
        const ImportReport report = import(*session, list, parseRowFile(csv));
        importing = seconds(start);
        benchmark::DoNotOptimize(report.lastRow);
        start = std::chrono::steady_clock::now();
        const auto opened = DocumentSession::open(*home().store, saved, {});
        opening = seconds(start);
        benchmark::DoNotOptimize(opened->document().forms().size());
        state.SetIterationTime(importing);
    }
    state.counters["x_baseline"] = importing / opening;
    state.counters["per_row_us"] = importing * 1e6 / rows;
}

void BM_ImportRows(benchmark::State &state)
{
    importAgainstOpening(state, kRegister);
}

// One sheet per row of the file.
void BM_ImportSheets(benchmark::State &state)
{
    importAgainstOpening(state, kEmployees);
}

// Prints {"peak_bytes", "file_bytes", "csv_bytes"}: the peak memory of importing ROWS rows
// into a new return, and the sizes of the document saved afterwards and of the CSV file.
int peakMemory(int rows)
{
    const QByteArray csv = test::invoiceRows(rows);
    const auto session = newDocument(kRegister);
    test::resetPeak();
    const long long before = test::statusBytes("VmRSS");
    if (!import(*session, kRegister, parseRowFile(csv)).imported())
        return 1;
    const long long peak = test::statusBytes("VmHWM") - before;
    const QByteArray file = TDocumentWriter(session->document(), false).toBytes();
    std::printf("{\"peak_bytes\": %lld, \"file_bytes\": %lld, \"csv_bytes\": %lld}\n", peak,
        qint64(file.size()), qint64(csv.size()));
    return 0;
}

} // namespace

BENCHMARK(BM_ImportRows)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSheets)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// `--peak-memory ROWS` prints the peak memory of an import of ROWS rows instead of running the
// benchmarks.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

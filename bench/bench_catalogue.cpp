// Start-up to a loaded document catalogue on a generated repository of 300 document versions:
// opening the repository, reading the catalogue's header and its list of versions. Baseline:
// libxml2's bare tree parse of the same docs.xml. Target: under 200 ms.

#include "generatedcatalogue.h"
#include "repository/store.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <ctime>

using namespace orva;

namespace {

constexpr int kVersions = 300;

struct Home
{
    QTemporaryDir dir;
    QString docsPath = bench::writeGeneratedCatalogue(dir.path(), kVersions);
};

Home &home()
{
    static Home instance;
    return instance;
}

double now()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_LoadCatalogue(benchmark::State &state)
{
    Home &h = home();
    const QByteArray docsName = QFile::encodeName(h.docsPath);
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double t0 = now();
        TStore store(h.dir.path());
        store.ReadCatalogueHeader();
        const TDocList list = store.ReadDocList();
        const double t1 = now();
        xmlDocPtr doc = xmlReadFile(docsName.constData(), nullptr, XML_PARSE_NONET);
        if (!doc)
            std::abort();
        xmlFreeDoc(doc);
        const double t2 = now();
        benchmark::DoNotOptimize(list);
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += t2 - t1;
    }
    state.counters["x_baseline"] = ours / baseline;
    state.counters["versions"] = kVersions;
}

} // namespace

BENCHMARK(BM_LoadCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Start-up to a loaded document catalogue on a generated repository of 300 document versions:
// opening the repository, reading the catalogue's header and its list of versions. Baseline:
// libxml2's bare tree parse of the same docs.xml. Target: under 200 ms.

#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <ctime>

using namespace orva;

namespace {

constexpr int kVersions = 300;

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
}

// 100 document types of three versions each, every version with its folder and form list.
struct Home
{
    QTemporaryDir dir;
    QString docsPath;

    Home()
    {
        const QString root = dir.path() + QStringLiteral("/Repository/");
        QByteArray docs
            = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"2024.2\">\n";
        for (int i = 0; i < kVersions; ++i) {
            const QByteArray type = "d" + QByteArray::number(100 + i / 3) + ".00";
            const QByteArray version = QByteArray::number(10 + i % 3);
            docs += "    <document type=\"" + type + "\" version=\"" + version + "\" year=\""
                + QByteArray::number(2020 + i % 3) + "\" name=\"Декларация по налогу № "
                + QByteArray::number(i) + "\" checked=\"true\" toreestr=\"1\" formgroup=\"Группа "
                + QByteArray::number(i / 30)
                + "\" formgroupchecked=\"1\" versiongroupchecked=\"1\" authagency=\"\" "
                  "requestregdata=\"\"/>\n";
            write(root + QString::fromLatin1(type + "." + version) + "/formlist.xml",
                "<formlist><form id=\"form_main\" type=\"simple\" name=\"m\"/></formlist>");
        }
        docsPath = root + QStringLiteral("docs.xml");
        write(docsPath, docs + "</docs>\n");
    }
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

// Splitting a 20 MB signed document into media parts and assembling it again, against the
// baseline of zlib's own compress and uncompress of the same bytes in memory, in the same run.
// The ratio of the two is printed at the end.

#include "media/partfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string_view>
#include <vector>

using namespace orva;

namespace {

constexpr qsizetype kDocumentBytes = 20 * 1000 * 1000;

// A document-like file: XML elements with varied numbers, as a large return compresses.
struct SignedDocument
{
    QTemporaryDir dir;
    QString file;
    QByteArray bytes;

    SignedDocument()
    {
        QRandomGenerator random(20);
        bytes.reserve(kDocumentBytes + 200);
        int row = 0;
        while (bytes.size() < kDocumentBytes) {
            bytes += "<row n=\"" + QByteArray::number(++row) + "\"><v id=\"s_300.00.0" + QByteArray::number(random.bounded(100))
                + "\">" + QByteArray::number(random.bounded(1000000000)) + "</v></row>\n";
        }
        file = dir.filePath(QStringLiteral("decl.ovz"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
};

SignedDocument &document()
{
    static SignedDocument made;
    return made;
}

void BM_SplitAndAssemble(benchmark::State &state)
{
    SignedDocument &doc = document();
    const QString media = doc.dir.filePath(QStringLiteral("media"));
    const QString temp = doc.dir.filePath(QStringLiteral("Temp"));
    for (auto _ : state) {
        QDir(media).removeRecursively();
        QDir().mkpath(media);
        TDevideFileManager manager(kOwnPartSignature, temp);
        manager.Split(doc.file, media, kMediaPartSize, DriveKind::Fixed);
        const AssembleOutcome back = manager.Assemble(media);
        if (back.files.size() != 1)
            state.SkipWithError("the set did not assemble");
        for (const QString &file : back.files)
            QFile::remove(file);
    }
    state.SetBytesProcessed(state.iterations() * doc.bytes.size());
}

void BM_ZlibBaseline(benchmark::State &state)
{
    const QByteArray &bytes = document().bytes;
    std::vector<Bytef> packed(compressBound(uLong(bytes.size())));
    std::vector<Bytef> plain(size_t(bytes.size()));
    for (auto _ : state) {
        uLongf packedSize = uLongf(packed.size());
        compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), 9);
        uLongf plainSize = uLongf(plain.size());
        uncompress(plain.data(), &plainSize, packed.data(), packedSize);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_ZlibBaseline)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SplitAndAssemble)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The ratio: split and assemble over zlib's compress and uncompress of the same bytes.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_ZlibBaseline", 0) == 0)
                m_baseline = run.GetAdjustedRealTime();
            else if (name.rfind("BM_SplitAndAssemble", 0) == 0)
                m_parts = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_baseline > 0 && m_parts > 0)
            std::printf("split+assemble / zlib compress+uncompress: %.2f\n", m_parts / m_baseline);
    }

private:
    double m_baseline = 0;
    double m_parts = 0;
};

int main(int argc, char **argv)
{
    // bench/run reads JSON and makes the ratio itself: the console reporter only when a person
    // reads the output, or it would take the place of the format asked for.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--benchmark_format=") && argument != "--benchmark_format=console")
            console = false;
    }
    benchmark::Initialize(&argc, argv);
    if (console) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

// Verifying the seal of a generated repository (about 100 MB in about 2,000 files) against two
// baselines over the same files in the same run: the sha256sum program, and OpenSSL's bare
// SHA-256 of the same bytes read in this process. The ratios are printed at the end.

#include "repository/seal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace orva;

namespace {

constexpr int kForms = 40;
constexpr int kPagesPerForm = 25;
constexpr int kFilesPerPage = 2; // structure.xml and text.xml
constexpr qsizetype kFileSize = 50 * 1024;

// A sealed repository of one document version with kForms forms of kPagesPerForm pages.
struct GeneratedRepository
{
    QTemporaryDir dir;
    QString root;
    QStringList files; // every file the seal reads, for the baselines
    // Total size of every file in files, used as the bytes processed by all three benchmarks.
    qint64 bytes = 0;

    GeneratedRepository()
    {
        root = dir.filePath("Repository");
        QDir().mkpath(root + "/d100.00.1");
        // Written with write rather than writeSealed, so it stays out of files and bytes and the
        // baselines do not hash it.
        write(root + "/docs.xml",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs v=\"1\"><document type=\"d100.00\" "
            "version=\"1\" name=\"Generated\" formgroup=\"Bench\"/></docs>\n");
        QByteArray formList = "<formlist cvsid=\"$Id: formlist.xml 1 $\">";
        // A fixed seed, so the generated content is the same on every run.
        QRandomGenerator random(2024);
        // Left uninitialised, because fillRange overwrites all 12,800 words before each file is
        // written.
        QByteArray content(kFileSize, Qt::Uninitialized);
        for (int form = 0; form < kForms; ++form) {
            // Zero padding gives form_000 to form_039 and page_00 to page_24.
            const QString formId = QStringLiteral("form_%1").arg(form, 3, 10, QLatin1Char('0'));
            formList += "<form id=\"" + formId.toUtf8() + "\" type=\"simple\" name=\"F\"/>";
            QByteArray pages = "<form cvsid=\"$Id: form.xml 1 $\">";
            for (int page = 0; page < kPagesPerForm; ++page) {
                const QString code = QStringLiteral("page_%1").arg(page, 2, 10, QLatin1Char('0'));
                pages += "<page code=\"" + code.toUtf8() + "\"/>";
                const QString folder = root + "/d100.00.1/" + formId + "/" + code;
                QDir().mkpath(folder);
                for (const char *name : { "structure.xml", "text.xml" }) {
                    // Fresh random content for each file, drawn from the same seeded sequence.
                    random.fillRange(reinterpret_cast<quint32 *>(content.data()),
                        content.size() / qsizetype(sizeof(quint32)));
                    writeSealed(folder + "/" + QLatin1String(name), content);
                }
            }
            writeSealed(root + "/d100.00.1/" + formId + "/form.xml", pages + "</form>");
        }
        writeSealed(root + "/d100.00.1/formlist.xml", formList + "</formlist>");
        // Called once, after every file of the repository is written.
        RepositorySeal::seal(root);
    }

    void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // A failed open or a short write stops the program, so no benchmark runs on an incomplete
        // repository.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }

    void writeSealed(const QString &path, const QByteArray &content)
    {
        write(path, content);
        files.append(path);
        bytes += content.size();
    }
};

GeneratedRepository &repository()
{
    static GeneratedRepository instance;
    return instance;
}

void BM_SealVerify(benchmark::State &state)
{
    const QString root = repository().root;
    for (auto _ : state) {
        // Any status other than Intact marks the run as failed.
        const SealVerdict verdict = RepositorySeal::verify(root);
        if (verdict.status != RepositoryIntegrity::Intact)
            state.SkipWithError("the generated repository does not verify");
    }
    // Reporting bytes processed puts the seal's throughput on the same scale as both baselines.
    state.SetBytesProcessed(state.iterations() * repository().bytes);
    state.counters["files"] = double(repository().files.size());
}
// Wall time, so waiting on file reads counts, as it must for the sha256sum case, whose work
// happens in another process.
BENCHMARK(BM_SealVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

// In-process baseline: read each file and hash it with OpenSSL, nothing else.
void BM_BareOpenSslSha256(benchmark::State &state)
{
    // A 1 MiB buffer takes each 50 KiB file in one read. The next read returns 0 and ends the
    // loop.
    std::vector<char> buffer(1 << 20);
    // One context serves every file, because EVP_DigestInit_ex resets it for each new digest.
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    for (auto _ : state) {
        for (const QString &path : std::as_const(repository().files)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("unreadable file");
            EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
            qint64 got = 0;
            while ((got = file.read(buffer.data(), qint64(buffer.size()))) > 0)
                EVP_DigestUpdate(context, buffer.data(), size_t(got));
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int size = 0;
            // For SHA-256, size is set to 32 of the EVP_MAX_MD_SIZE bytes.
            EVP_DigestFinal_ex(context, digest, &size);
            benchmark::DoNotOptimize(digest);
        }
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * repository().bytes);
}
BENCHMARK(BM_BareOpenSslSha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The system's sha256sum over the same files, process start included.
void BM_Sha256sumProcess(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess process;
        // All files go as arguments to one process, so each iteration pays for one process start.
        process.start(QStringLiteral("sha256sum"), repository().files);
        // A timeout of -1 waits without limit, and a non-zero exit code marks the run as failed.
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            state.SkipWithError("sha256sum failed");
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * repository().bytes);
}
BENCHMARK(BM_Sha256sumProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Only per-iteration runs without errors are kept, so aggregate rows never replace a
            // measured time. The name includes the /real_time suffix that UseRealTime adds.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        // Passes every run on, so the console output stays complete.
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const auto verify = m_seconds.find("BM_SealVerify/real_time");
        // No ratios are printed when seal verification did not run, for instance when it was
        // filtered out.
        if (verify == m_seconds.end())
            return;
        std::printf("\nRepository: %lld files, %.1f MB\n", qlonglong(repository().files.size()),
            double(repository().bytes) / (1024.0 * 1024.0));
        for (const char *baseline :
            { "BM_Sha256sumProcess/real_time", "BM_BareOpenSslSha256/real_time" }) {
            const auto it = m_seconds.find(baseline);
            if (it != m_seconds.end() && it->second > 0)
                std::printf("seal verify / %s = %.2f\n", baseline, verify->second / it->second);
        }
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program before the roughly 100 MB repository is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    repository(); // generated and sealed before anything is timed
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after all benchmarks, once every time needed for the ratios is known.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

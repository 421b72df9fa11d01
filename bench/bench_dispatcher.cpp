// A 5 MB document through the dispatcher's ProcessingSend (journal off, the ourdoc mark,
// signing by orva-kortd, the put and its commit) against a bare put of the same signed bytes
// through the same daemon in the same run (both with the loopback link, which connects). The
// ratio is printed at the end.

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "kortdaemon.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace orva;

namespace {

constexpr int kDocumentSize = 5 * 1024 * 1024;

// A declaration in its envelope, about 5 MB of rows.
QByteArray document()
{
    static const QByteArray bytes = [] {
        QByteArray b = "<document type=\"rn-doc\" version=\"1\"><document type=\"d101.06\" version=\"5\" "
                       "id=\"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\"><form id=\"f1\">";
        for (int row = 0; b.size() < kDocumentSize; ++row)
            b += "<el tag=\"r" + QByteArray::number(row) + "\" value=\"" + QByteArray::number(row * 37) + ".00\"/>";
        b += "</form></document></document>";
        return b;
    }();
    return bytes;
}

TDSMessage message(const QByteArray &body, bool sign)
{
    TDSMessage m;
    m.MsgType = QStringLiteral("rn-doc");
    m.Version = QStringLiteral("1");
    m.Sign = sign;
    m.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
               QStringLiteral("s-tax-payer"), {} };
    m.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
             QStringLiteral("s-isorvaserver-doc"), {} };
    m.SetBody(body);
    return m;
}

void BM_DispatcherProcessingSend(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    StartLogging(daemon.home());
    TDispOptions options;
    options.homeFolder = daemon.home();
    options.startDaemon = false;
    TDisp disp(options);
    disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
    for (auto _ : state) {
        TDSMessage m = message(document(), true);
        TSendResult result;
        disp.ProcessingSend(m, 0, result, true, false);
        if (result.Failed)
            state.SkipWithError(result.Message.toUtf8().constData());
    }
    disp.StopPolling();
    StopLogging();
    state.SetBytesProcessed(state.iterations() * kDocumentSize);
}
BENCHMARK(BM_DispatcherProcessingSend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePutOfSignedBytes(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    const QByteArray signedBytes
        = daemon.client->call(kortproto::Op::Sign, kortproto::Frame().set("content", document())).value("signed");
    for (auto _ : state) {
        TDSMessage m = message(signedBytes, false);
        benchmark::DoNotOptimize(daemon.client->put(m, {}));
    }
    state.SetBytesProcessed(state.iterations() * kDocumentSize);
}
BENCHMARK(BM_BarePutOfSignedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio() const
    {
        const auto a = m_seconds.find("BM_DispatcherProcessingSend/real_time");
        const auto b = m_seconds.find("BM_BarePutOfSignedBytes/real_time");
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        std::printf("\n5 MB document: ProcessingSend %.1f ms, bare put of the signed bytes %.1f ms, ratio %.2f\n",
                    a->second, b->second, a->second / b->second);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ownFormat = false;
    for (int i = 1; i < argc; ++i)
        ownFormat = ownFormat || QByteArray(argv[i]).startsWith("--benchmark_format");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}

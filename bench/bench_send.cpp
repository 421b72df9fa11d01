// The send of a demo VAT return (its payment registry, the registry entry saved before the
// hand-over, the document writer, signing by orva-kortd and the put) against a bare put of the
// same signed bytes through the same daemon in the same run. The ratio is printed at the end.

#include "delivery/disp.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "inbox/outdocmanager.h"
#include "kortdaemon.h"
#include "repository/store.h"
#include "session/documentsend.h"
#include "session/documentsession.h"

#include "temphome.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace orva;

namespace {

// Answers every prompt of a send without a user: information is dropped, the text of a warning or
// error is kept in failure for the loop to report, and no agency is ever chosen.
class QuietPrompts : public SendPrompts
{
public:
    void information(const QString &) override { }
    void warning(const QString &text) override { failure = text; }
    void error(const QString &text) override { failure = text; }
    std::optional<int> chooseAgency(const ReferenceTable &) override { return std::nullopt; }
    // Each warning or error overwrites the previous text, so only the last one reaches
    // SkipWithError; it stays empty when a send fails without prompting.
    QString failure;
};

// A demo VAT return with amounts on its list pages.
std::unique_ptr<DocumentSession> demoReturn(const TStore &store)
{
    auto session = DocumentSession::create(store, { QStringLiteral("d300.00"), QStringLiteral("20"), {}, {} });
    TDocumentData &document = session->document();
    // The quarter value is set only when that page and element are found; otherwise the return is
    // sent without it.
    if (BaseElement *quarter = document.FindElement(QStringLiteral("page_300_00_01"), QStringLiteral("kv")))
        quarter->SetValue(1, -1, QStringLiteral("2"));
    return session;
}

void BM_SendDemoReturn(benchmark::State &state)
{
    // Locals are destroyed in reverse order, so the daemon outlives the sender, disp, registry and
    // temporary home declared after it, and disp takes its home folder from it.
    Daemon daemon(QStringLiteral("loopback"));
    test::TempHome home;
    // Logging goes to the temporary home and is paired with StopLogging after the timed loop.
    StartLogging(home.path());
    TStore store(home.path());
    TINI settings(store.RootPath(), home.path());
    auto registry = TOutDocManager::forStore(store);
    // The registry is refreshed once, before any send records an entry in it.
    registry->Refresh();
    TDispOptions options;
    options.homeFolder = daemon.home();
    // With startDaemon off and homeFolder set to the daemon's home, disp uses the daemon made
    // above instead of starting its own.
    options.startDaemon = false;
    options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
    TDisp disp(options);
    // The application and service names registered here are the same ones the bare put uses as its
    // sender address.
    disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
    QuietPrompts prompts;
    DocumentSender sender({ store, disp, *registry, settings, QStringLiteral("bench"), 3 }, prompts);
    const auto session = demoReturn(store);
    for (auto _ : state) {
        // Each round is a new document to the registry.
        session->document().setId(newGuidText());
        // Any result other than Sent marks the run as failed, with the last prompt text as the
        // reason.
        if (sender.Send(session->document(), false) != SendResult::Sent)
            state.SkipWithError(prompts.failure.toUtf8().constData());
    }
    // Polling stops before logging does and before the locals above are destroyed.
    disp.StopPolling();
    StopLogging();
}
// Real time is reported because much of the send happens in the daemon, outside this thread's CPU
// time.
BENCHMARK(BM_SendDemoReturn)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePutOfTheSignedReturn(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    test::TempHome home;
    TStore store(home.path());
    const auto session = demoReturn(store);
    // The envelope is written and signed once, before the loop, so each round times only the put;
    // IdRenewal::Never keeps the id it already has.
    const QByteArray envelope = TDocumentWriter(session->document(), IdRenewal::Never).envelopeBytes(QStringLiteral("rn-doc"));
    const QByteArray signedBytes
        = daemon.client->call(kortproto::Op::Sign, kortproto::Frame().set("content", envelope)).value("signed");
    for (auto _ : state) {
        // A fresh message is built each round; its addresses match the registration and the
        // serverName of the send benchmark, so both put to the same place.
        TDSMessage m;
        m.MsgType = QStringLiteral("rn-doc");
        m.Version = QStringLiteral("1");
        m.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
            QStringLiteral("s-tax-payer"), {} };
        m.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
            QStringLiteral("s-isorvaserver-doc"), {} };
        m.SetBody(signedBytes);
        benchmark::DoNotOptimize(daemon.client->put(m, {}));
    }
}
BENCHMARK(BM_BarePutOfTheSignedReturn)->Unit(benchmark::kMillisecond)->UseRealTime();

// Passes every run on to the console output and also remembers the adjusted real time of each
// benchmark, so printRatio can compare the two after all runs.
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
        // Both benchmarks use UseRealTime, so their run names end in "/real_time".
        const auto a = m_seconds.find("BM_SendDemoReturn/real_time");
        const auto b = m_seconds.find("BM_BarePutOfTheSignedReturn/real_time");
        // No ratio is printed if either benchmark failed or was filtered out, or if the bare time
        // is not positive, which also avoids a division by zero.
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        // Times are in the benchmarks' millisecond unit; for example, a send of 250 ms against a
        // bare put of 50 ms prints ratio 5.00.
        std::printf("\nDemo return: Send %.1f ms, bare put of the signed bytes %.1f ms, ratio %.2f\n", a->second,
            b->second, a->second / b->second);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ownFormat = false;
    // argv is scanned before Initialize, which removes the flags it recognises.
    for (int i = 1; i < argc; ++i)
        ownFormat = ownFormat || QByteArray(argv[i]).startsWith("--benchmark_format");
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program with exit code 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // When the caller asks for an output format, the default reporter is used and no ratio line is
    // added, so the output stays in that format alone.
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

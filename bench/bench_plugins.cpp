// Signed delivery notes and confirmations through their plugins (verification by orva-kortd,
// loading, filing the copy, one save of a registry of 1,000 entries per message) against the
// bare verification of the same signed files through the same daemon in the same run. The
// ratio is printed at the end.

#include "delivery/authorityanswers.h"
#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"
#include "kortdaemon.h"
#include "ratiomain.h"

#include <cstdio>

using namespace orva;

namespace {

constexpr int kEntries = 1000;
constexpr int kMessages = 64;

// The index is padded into the last twelve digits. Entry ids and sent ids differ only in their
// first group, so DocID and VKRTID never collide.
QString entryId(int i)
{
    return QStringLiteral("{D0000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0'));
}
QString sentId(int i)
{
    return QStringLiteral("{50000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0'));
}

// A daemon, a registry of kEntries sent documents and the signed messages about them: a note
// and a confirmation per document, alternating.
struct Setup
{
    // daemon is declared first, so it is constructed before every other member and destroyed after
    // them.
    Setup()
        : daemon(QStringLiteral("loopback"))
    {
        StartLogging(daemon.home());
        TDispOptions options;
        options.homeFolder = daemon.home();
        options.startDaemon = false;
        disp = std::make_unique<TDisp>(options);
        disp->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        const QString repository = daemon.home() + QStringLiteral("/Repository");
        QDir().mkpath(repository);
        registry = std::make_unique<TOutDocManager>(repository + QStringLiteral("/OutDocs.xml"), daemon.home());
        // Only the first kMessages of the kEntries entries are referenced by messages, and the
        // rest only make each save larger.
        registry->Refresh();
        for (int i = 0; i < kEntries; ++i) {
            auto entry = std::make_unique<TDocument>();
            entry->id = entryId(i);
            entry->VKRTID = sentId(i);
            entry->code = QStringLiteral("d300.00");
            entry->ver = QStringLiteral("20");
            entry->name = QStringLiteral("Декларация %1").arg(i);
            registry->Add(std::move(entry));
        }
        registry->SaveToFile();
        // Services hold references to disp and registry. This is why the destructor resets manager
        // and services before those two.
        services = std::make_unique<PluginServices>(PluginServices { *disp, *registry, repository,
            daemon.home() + QStringLiteral("/Temp"), defaultDeliveryNodes() });
        services->authorityNames = defaultAuthorityNames();
        // Plugins queue their actions here, and the benchmark drains the queue each iteration.
        services->actions = &actions;
        manager = std::make_unique<TDispPluginManager>(*disp);
        registerRegistryPlugins(*manager, *services);

        const QString pki = daemon.home() + QStringLiteral("/Crypto");
        const crypto::CmsSigner node = crypto::TestPki::signer(pki, crypto::TestPki::kDeliveryNode);
        const crypto::CmsSigner authority = crypto::TestPki::signer(pki, QStringLiteral("REPORT"));
        for (int i = 0; i < kMessages; ++i) {
            TDSMessage m;
            m.MsgID = newGuidText();
            m.DocID = entryId(i);
            m.Version = QStringLiteral("2");
            m.DateTime = QStringLiteral("20261214100500");
            m.Sign = true;
            // Even i gives a note signed by the delivery node's key. Odd i gives a confirmation
            // signed by the REPORT signer, linked to the same entry id.
            if (i % 2 == 0) {
                m.MsgType = QStringLiteral("kort-note");
                m.SetBody(node.sign(buildKortNote(sentId(i), 2, 0, {})));
            } else {
                ConfirmData confirm;
                confirm.linkType = QStringLiteral("rn-doc");
                confirm.linkId = entryId(i);
                confirm.rvkid = QStringLiteral("RVK%1").arg(i);
                confirm.date = QStringLiteral("14.12.2026 10:00:00");
                m.MsgType = QStringLiteral("rn-confirm");
                m.SetBody(authority.sign(buildRnConfirm(confirm)));
            }
            messages.push_back(m);
        }
    }
    // The resets run in reverse order of creation, and logging stops last, after everything that
    // may write to it.
    ~Setup()
    {
        manager.reset();
        services.reset();
        registry.reset();
        disp.reset();
        StopLogging();
    }

    Daemon daemon;
    std::unique_ptr<TDisp> disp;
    std::unique_ptr<TOutDocManager> registry;
    PluginActionQueue actions;
    std::unique_ptr<PluginServices> services;
    std::unique_ptr<TDispPluginManager> manager;
    std::vector<TDSMessage> messages;
};

void BM_PluginsReceive(benchmark::State &state)
{
    // Each benchmark builds its own Setup, with its own daemon and registry, outside the timed
    // loop.
    Setup s;
    size_t next = 0;
    for (auto _ : state) {
        // The index cycles through the 64 messages. Taking a copy keeps s.messages unchanged while
        // the id is replaced.
        TDSMessage m = s.messages[next++ % s.messages.size()];
        // A new id each time: a message seen before would be recognised and cost nothing.
        m.MsgID = newGuidText();
        try {
            s.manager->CreatePlugin(m, QLatin1String(TDisp::kLogFile))->Execute();
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            break;
        }
        // Draining the queued actions keeps the queue from growing across iterations.
        s.actions.take();
    }
}
BENCHMARK(BM_PluginsReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareVerification(benchmark::State &state)
{
    Setup s;
    const QString input = s.daemon.home() + QStringLiteral("/Temp/bench-signed");
    const QString output = s.daemon.home() + QStringLiteral("/Temp/bench-verified");
    size_t next = 0;
    for (auto _ : state) {
        // The signed body is written to a file each iteration because VerifyCryptoSign works on
        // paths. The write is part of the real-time measurement.
        saveFileAtomically(input, s.messages[next++ % s.messages.size()].Body());
        const auto results = s.disp->VerifyCryptoSign(input, output);
        if (!TDisp::isValidSignature(results.get())) {
            state.SkipWithError("the signature does not verify");
            break;
        }
    }
}
BENCHMARK(BM_BareVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Prints the plugin path over bare verification of the same signed files.
    return orva::bench::runWithRatio(argc, argv, "BM_PluginsReceive/real_time", "BM_BareVerification/real_time",
        [](double plugins, double bare) {
            std::printf("\nA signed note or confirmation with a registry of %d entries: through its plugin %.2f ms, "
                        "bare verification %.2f ms, ratio %.2f\n",
                kEntries, plugins, bare, plugins / bare);
        });
}

// The confirmation of a fully answered return assembled from its stored answers (sent and
// delivered notes, forwarding notice, confirmation, charge result), every file verified again
// with the trust store, against the bare verification of the same five files in the same run;
// the ratio is printed at the end. The PDF of the confirmation is timed too.

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "ui/confirm/confirmreport.h"

#include "confirmfixture.h"
#include "ratiomain.h"
#include "temphome.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace orva;

namespace {

struct Setup
{
    Setup()
    {
        crypto::TestPki::create(pki(), {});
        trust.emplace(crypto::TrustStore::open(pki()));
        fixture = std::make_unique<test::ConfirmFixture>(home(), pki());
        fixture->answerAll();
        const TPathOfMessage &paths = fixture->entry().PathOfMessage;
        files = { paths.vkrtmessagesent, paths.vkrtmessagedelivered, paths.ovdsent, paths.psrnconfirm, paths.chresult };
        crypto.emplace(*trust);
        TResourceStr::instance().setFolder(test::TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }
    QString pki() const { return dir.filePath(QStringLiteral("pki")); }
    QString home() const { return dir.filePath(QStringLiteral("home")); }

    QTemporaryDir dir;
    std::optional<crypto::TrustStore> trust;
    std::unique_ptr<test::ConfirmFixture> fixture;
    std::optional<StoreConfirmCrypto> crypto;
    QStringList files;
};

Setup &setup()
{
    static Setup instance;
    return instance;
}

void BM_LoadFromRegistry(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        TConfirmDocument document(&s.fixture->registry(), *s.crypto, s.home() + QStringLiteral("/Temp"));
        if (!document.LoadFromRegistry(test::ConfirmFixture::kDocId)) {
            state.SkipWithError(qPrintable(document.failure()));
            return;
        }
        benchmark::DoNotOptimize(document.States.size());
    }
}
BENCHMARK(BM_LoadFromRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareVerification(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        for (const QString &file : std::as_const(s.files)) {
            const crypto::VerifyOutcome outcome = crypto::verifySigned(*s.trust, readFileWithCap(file, 1 << 24));
            if (!outcome.report.isValid()) {
                state.SkipWithError("a stored file does not verify");
                return;
            }
        }
    }
}
BENCHMARK(BM_BareVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConfirmationPdf(benchmark::State &state)
{
    Setup &s = setup();
    TConfirmDocument document(&s.fixture->registry(), *s.crypto, s.home() + QStringLiteral("/Temp"));
    if (!document.LoadFromRegistry(test::ConfirmFixture::kDocId)) {
        state.SkipWithError(qPrintable(document.failure()));
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(confirmationReport(document, test::TempHome::bundledHome()).pdf().size());
}
BENCHMARK(BM_ConfirmationPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The PDF needs fonts, and so a GUI application (offscreen).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return orva::bench::runWithRatio(argc, argv, "BM_LoadFromRegistry/real_time", "BM_BareVerification/real_time",
        [](double measured, double baseline) {
            std::printf("confirmation load %.3f ms, bare verification of its files %.3f ms, ratio %.2f\n", measured,
                baseline, measured / baseline);
        });
}

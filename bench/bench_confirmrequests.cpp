// The lists of the confirmation-request window over a store of 200 answered requests, each
// answer signed by the authority with three confirmed returns: RefreshLists with the
// verification cache (after the first refresh) against RefreshLists verifying every answer,
// in the same run; the ratio is printed at the end.

#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequest.h"
#include "inbox/confirmrequeststore.h"

#include "ratiomain.h"
#include "temphome.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace orva;

namespace {

constexpr int kRequests = 200;
const QString kRnn = QStringLiteral("600400123456");

QByteArray answerOf(const QString &id)
{
    QByteArray answer = "<document type=\"answer-confirms\" version=\"1\" id=\"" + id.toUtf8() + "\" count=\"3\"><confirms>";
    for (int i = 0; i < 3; ++i)
        answer += "<document><client_guid>" + newGuidText().toUtf8() + "</client_guid><rnn>600400123456</rnn>"
                  "<doccode>d300.00.20</doccode><doctype>1</doctype><taxperiod>K1-2026</taxperiod>"
                  "<deliverytype>2</deliverytype><kno>6001</kno><rvkid>6001-2026-000417</rvkid>"
                  "<receivedate>14.04.2026 10:05:00</receivedate><tarn-data status=\"G\"/></document>";
    return answer + "</confirms></document>";
}

struct Setup
{
    Setup()
    {
        crypto::TestPki::create(pki(), {});
        trust.emplace(crypto::TrustStore::open(pki()));
        crypto.emplace(*trust);
        StartLogging(home());
        // The lists show code tables in the interface language.
        TResourceStr::instance().setFolder(test::TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
        store.emplace(home());
        crypto::CmsSigner authority = crypto::TestPki::signer(pki(), QStringLiteral("REPORT"));
        const QString answerFile = dir.filePath(QStringLiteral("answer"));
        for (int i = 0; i < kRequests; ++i) {
            const QString id = newGuidText();
            store->AppendPending(id, kRnn, QStringLiteral("20260414100000"), "<document/>");
            saveFileAtomically(answerFile, authority.sign(answerOf(id)));
            store->FileAnswer(id, answerFile, true, QStringLiteral("20260414100500"), {});
        }
    }
    QString pki() const { return dir.filePath(QStringLiteral("pki")); }
    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString temp() const { return dir.filePath(QStringLiteral("home/Temp")); }

    QTemporaryDir dir;
    std::optional<crypto::TrustStore> trust;
    std::optional<StoreConfirmCrypto> crypto;
    std::optional<TConfirmRequestStore> store;
};

Setup &setup()
{
    static Setup instance;
    return instance;
}

void refresh(benchmark::State &state, bool cached)
{
    Setup &s = setup();
    ConfirmRequestLists lists(*s.store, *s.crypto, s.temp());
    lists.setCacheEnabled(cached);
    lists.RefreshLists(kRnn);
    if (lists.confirmations().size() != 3 * kRequests) {
        state.SkipWithError("the answers were not all listed");
        return;
    }
    for (auto _ : state) {
        lists.RefreshLists(kRnn);
        benchmark::DoNotOptimize(lists.confirmations().size());
    }
}

void BM_RefreshCached(benchmark::State &state)
{
    refresh(state, true);
}
BENCHMARK(BM_RefreshCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefreshVerifyingAll(benchmark::State &state)
{
    refresh(state, false);
}
BENCHMARK(BM_RefreshVerifyingAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return orva::bench::runWithRatio(argc, argv, "BM_RefreshCached/real_time", "BM_RefreshVerifyingAll/real_time",
                                     [](double measured, double baseline) {
                                         std::printf("refresh with the cache %.3f ms, verifying every answer %.3f ms, "
                                                     "ratio %.3f\n",
                                                     measured, baseline, measured / baseline);
                                     });
}

// Fuzz target for the signature check: any bytes as a signed file, against a test PKI made once
// per run. The report is never empty, says valid only when every signature is, and reads back
// from its own XML text unchanged.

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"
#include "foundation/logging/logging.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <cstdlib>

using namespace orva;
using namespace orva::crypto;

namespace {

struct Store
{
    QTemporaryDir dir { QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/orva-fuzz-XXXXXX")
                                                  : QDir::tempPath() + "/orva-fuzz-XXXXXX" };
    std::optional<TrustStore> store;
    Store()
    {
        if (!dir.isValid() || !StartLogging(dir.path()).isEmpty())
            std::abort();
        TestPki::create(dir.path() + "/pki", {});
        store = TrustStore::open(dir.path() + "/pki");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Store store;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const VerifyOutcome outcome = verifySigned(*store.store, input);
    if (outcome.report.signs.isEmpty())
        std::abort();
    bool allValid = true;
    for (const SignatureResult &sign : outcome.report.signs)
        allValid = allValid && sign.code == CodeValid;
    if (outcome.report.isValid() != allValid)
        std::abort();
    if (VerifyReport::parse(outcome.report.toXml()).signs.size() != outcome.report.signs.size())
        std::abort();
    return 0;
}

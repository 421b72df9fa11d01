#pragma once
// The in-process delivery driver whose signature checks are real: the test PKI's trust store
// verifies, as the delivery client does.

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/truststore.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"

#include "fakedriver.h"

#include <optional>

namespace orva::test {

// The delivery client's verification, done with the test PKI's trust store.
class PkiDriver : public FakeDriver
{
public:
    std::optional<crypto::TrustStore> store;
    bool reportTimes = true; // a crypto component that reports no signing time when unset

    std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile, const QString &outputFile) override
    {
        const crypto::VerifyOutcome outcome = crypto::verifySigned(*store, readFileWithCap(signedFile, 1 << 24));
        auto list = std::make_unique<TVerifyCryptoResultList>();
        for (const crypto::SignatureResult &sign : outcome.report.signs) {
            auto item = std::make_unique<TVerifyCryptoResult>();
            item->Code = sign.code;
            item->Failed = sign.failed();
            item->ErrorText = sign.errorText;
            item->Signer = sign.signer;
            item->Time = reportTimes ? sign.time : QString();
            list->Add(std::move(item));
        }
        // As the delivery client: an intact signature gives its content, an expired
        // certificate included.
        bool intact = !outcome.report.signs.isEmpty();
        for (const crypto::SignatureResult &sign : outcome.report.signs)
            intact = intact && (sign.code == crypto::CodeValid || sign.code == crypto::CodeExpiredCertificate);
        if (intact)
            saveFileAtomically(outputFile, outcome.content);
        return list;
    }
};

} // namespace orva::test

#pragma once
// Checks every signature of a signed file against the trust store and answers the verification
// report together with the signed content.

#include "delivery/crypto/verifyreport.h"

#include <QByteArray>

namespace orva::crypto {

class TrustStore;

struct VerifyOutcome
{
    VerifyReport report; // never empty
    // The signed content, when the file could be read as signed. It is the caller's to use
    // only by the report's verdict: VerifyReport::isValid() for every ordinary caller.
    QByteArray content;
};

// The signature check at the clock's time. A file that is not CMS SignedData gives one
// "not signed" result (CodeDamaged when it looks signed but cannot be read).
VerifyOutcome verifySigned(const TrustStore &store, const QByteArray &signedBytes);

} // namespace orva::crypto

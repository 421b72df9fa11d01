#pragma once
// Internal to the crypto library: what the verifier reads of a trust store.

#include "delivery/crypto/opensslutil.h"
#include "delivery/crypto/truststore.h"

#include <vector>

namespace orva::crypto {

struct ChainCheck
{
    bool ok = false;
    bool expired = false; // the only fault was the end certificate's expiry
    QString problem;
};

// Where the store keeps the list of `crl`'s issuer: crl/<issuer name hash>.pem.
QString crlPath(const QString &folder, X509_CRL *crl);

struct TrustStore::Private
{
    QString folder;
    QStringList warnings;
    std::vector<X509Ptr> anchors;
    std::vector<X509Ptr> certificates;
    std::vector<X509CrlPtr> crls;

    // Verifies `certificate` up to an anchor at the clock's time, with `extra` certificates
    // (from a signed file or an answer) as helpers besides the known ones.
    ChainCheck checkChain(X509 *certificate, const std::vector<X509 *> &extra) const;
    // The issuer certificate of `crl` among anchors and known certificates whose signature
    // verifies the list; null when none does.
    X509 *crlIssuer(X509_CRL *crl) const;
    // The list of the certificate's issuer, or null.
    X509_CRL *crlFor(X509 *certificate) const;
};

} // namespace orva::crypto

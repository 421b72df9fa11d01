#pragma once
// The demonstration PKI: a root of the test authority and certificates for every participant
// of the demo, made at set-up so that no private key is ever part of the sources. Its folder
// is at the same time a trust store (root.pem, certs/, crl/, see TrustStore):
//
//     root.pem, crl/            the anchor and its current revocation list
//     certs/<name>.pem          certificates the workstation knows
//     issued/<name>.pem         every certificate the authority issued (its crypto server's
//                               directory; TEST-UNKNOWN is only here)
//     keys/<name>.key           private keys, the folder 0700 and the files 0600
//     samples/                  signed sample files: good, tampered, unsigned, revoked,
//                               expired, unknown signer, two signatures of which the first fails

#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/cryptorequests.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orva::crypto {

struct TestPkiOptions
{
    QStringList taxpayers; // registration numbers: one certificate each, CN = the number
    QStringList agencies; // participant names of the authorised agencies ("C=KZ;O=...;CN=...")
};

namespace TestPki {

inline const QString kOrganisation = QStringLiteral("C=KZ;O=FISKO3");
inline const QString kRootCommonName = QStringLiteral("FISKO3 ROOT CA");
inline const QStringList kAuthorityCommonNames = { QStringLiteral("REPORT"), QStringLiteral("VAT"),
    QStringLiteral("INCOME"), QStringLiteral("ISMOP") };
inline const QString kDeliveryNode = QStringLiteral("DELIVERY");
inline const QString kCryptoServer = QStringLiteral("CRYPTOSRV");
inline const QString kRevoked = QStringLiteral("TEST-REVOKED");
inline const QString kExpired = QStringLiteral("TEST-EXPIRED");
inline const QString kUnknown = QStringLiteral("TEST-UNKNOWN");

// "C=KZ;O=FISKO3;CN=" + commonName.
QString participant(const QString &commonName);

// True when `folder` holds a PKI (its root certificate).
bool exists(const QString &folder);

// Creates the PKI in `folder` (made when missing) at the clock's time. Throws CryptoError when
// the folder already holds one or a file cannot be written; a half-made PKI is removed again.
void create(const QString &folder, const TestPkiOptions &options);

// Where a participant's files lie, by common name.
QString keyPath(const QString &folder, const QString &commonName);
QString certificatePath(const QString &folder, const QString &commonName);
QString issuedPath(const QString &folder, const QString &commonName);
QString samplePath(const QString &folder, const QString &fileName);

// A participant's signer, from keys/ and issued/.
CmsSigner signer(const QString &folder, const QString &commonName);

// The crypto server's side. A fresh revocation list (the revoked entries of the current one),
// issued now by the root and valid for `validDays`, as PEM.
QByteArray issueRevocationList(const QString &folder, int validDays = 30);
// The issued certificate a request asks for, as PEM; empty when the authority has none.
QByteArray requestedCertificate(const QString &folder, const CryptoRequest &request);

} // namespace TestPki

} // namespace orva::crypto

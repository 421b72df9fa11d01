#pragma once
// The crypto operations orva-kortd serves: signing with the workstation's key, verification
// with the home's trust store, certificate and revocation-list requests (one outstanding per
// signer and kind) and the installation of the crypto server's answers.
//
// Protocol fields:
//     Sign              content -> signed, signer
//     Verify            signed -> report (XML), valid (0/1), content (when every signature
//                       holds, an expired certificate aside)
//     CertRequest,
//     CrlRequest        signer -> id, body; blocked=1 (and no body) while one is outstanding
//     DoneResponse      body -> installed (0/1), id, message
//     CryptoServerName  -> client, application, session

#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/truststore.h"
#include "delivery/kortproto.h"
#include "repository/agencybooks.h"

#include <QString>

#include <optional>

namespace orva {

class KortdCrypto
{
public:
    // Opens the trust store in <home>/Crypto and the key of `ownName` (C=KZ;O=FISKO3;CN=<cn>)
    // in its keys/ and certs/. A missing PKI is created first, with certificates for the
    // registration numbers of the home's profile, its authorised agencies and `ownName`. What
    // cannot be opened is remembered and reported by the operations that need it; the daemon still
    // serves the rest.
    KortdCrypto(const QString &homeFolder, const QString &ownName);

    // Whether `op` is one of the crypto operations.
    static bool handles(kortproto::Op op);
    kortproto::Frame answer(const kortproto::Frame &request);

    // Problems met when opening (for the log).
    QStringList problems() const { return m_problems; }

private:
    QString m_folder;
    std::optional<crypto::TrustStore> m_store;
    QString m_storeProblem;
    std::optional<crypto::CmsSigner> m_signer;
    QString m_signerProblem;
    crypto::CryptoRequestBook m_requests;
    QStringList m_problems;
};

// The registration numbers of the users in the home's profile.xml (empty when it cannot be
// read).
QStringList profileRegistrationNumbers(const QString &homeFolder);

// agencyParticipantsOf, its unreadable books logged.
QStringList agencyParticipants(const QString &homeFolder);

} // namespace orva

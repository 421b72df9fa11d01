#pragma once
// Certificate and revocation-list requests to the crypto server and the installation of its
// answers, with at most one outstanding request per (signer, kind).
//
// Request body (message type "CRYPTO"):
//     <cryptorequest kind="certificate|crl" id="{GUID}" signer="..." [serial=".." issuer=".."]/>
// Answer body (message type "CRYPTO_COMPLETE"), bare or signed as CMS:
//     <cryptoanswer kind="certificate|crl" request="{GUID}">PEM text</cryptoanswer>

#include "delivery/crypto/verifyreport.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace orva::crypto {

class TrustStore;

// The crypto server's participant: the address requests go to.
struct CryptoServerAddress
{
    QString client;
    QString application;
    QString session;
};
CryptoServerAddress cryptoServerAddress();

struct CryptoRequest
{
    QString id; // braced GUID
    CryptoRequestKind kind = CryptoRequestKind::None;
    QString signer; // as the verification report names it
    QString serial; // for a signer known only by serial number and issuer
    QString issuer;
    QByteArray body;
};

// The request's body for `signer` (a report's signer text).
CryptoRequest buildCryptoRequest(CryptoRequestKind kind, const QString &signer);
// Reads a request body; nothing when it is not one.
std::optional<CryptoRequest> parseCryptoRequest(const QByteArray &body);

QString requestKindName(CryptoRequestKind kind);

// The crypto server's answer carrying `pem` (certificates or a revocation list).
QByteArray buildCryptoAnswer(
    CryptoRequestKind kind, const QString &requestId, const QByteArray &pem);

struct AnswerResult
{
    bool installed = false;
    CryptoRequestKind kind = CryptoRequestKind::None;
    QString requestId;
    QString message;
};

// Installs what an answer carries into `store`, only when it chains to the trust anchor. A
// signed answer must verify first. Refusals are logged (Crypto.log, level 1).
AnswerResult installCryptoAnswer(TrustStore &store, const QByteArray &body);

// The outstanding requests of one workstation: a second request for the same (signer, kind)
// is held back until the first is answered or its time is up.
class CryptoRequestBook
{
public:
    static constexpr int kDefaultTimeoutSeconds = 15 * 60;
    explicit CryptoRequestBook(int timeoutSeconds = kDefaultTimeoutSeconds);

    // A new request for (signer, kind), or nothing while one is outstanding.
    std::optional<CryptoRequest> begin(CryptoRequestKind kind, const QString &signer);
    // The request with this id has been answered (installed or refused): the next may go.
    void answered(const QString &requestId);
    // A request was built but could not be sent: forget it at once.
    void abandon(const QString &requestId);
    int outstanding() const;

private:
    void purgeExpired();
    struct Entry
    {
        QString key;
        QDateTime sent;
    };
    int m_timeoutSeconds;
    QHash<QString, Entry> m_byId;
    QHash<QString, QString> m_idByKey;
};

} // namespace orva::crypto

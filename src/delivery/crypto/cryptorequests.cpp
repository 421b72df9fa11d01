/*
 * Builds and parses the XML bodies of crypto requests and answers, installs what an answer carries
 * into the trust store, and tracks outstanding requests. buildCryptoRequest turns a report's
 * signer text into a request with a fresh id. installCryptoAnswer verifies a CMS-signed answer
 * with verifySigned, parses the XML it carries and passes the PEM text to the store.
 * CryptoRequestBook keeps two hashes in step, id to entry and (kind, signer) key to id, so each
 * key has at most one outstanding id; begin adds to both, and abandon or a timeout removes from
 * both. Refusals are logged at error level and installations at info level.
 */
#include "delivery/crypto/cryptorequests.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/truststore.h"

#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlescape.h"
#include "foundation/xml/xmlparser.h"

#include <algorithm>

namespace orva::crypto {

namespace {

const QString kLogName = QStringLiteral("Crypto.log");
// Bodies over this size (4 MiB) are refused before any parsing, both for requests and for answers.
constexpr qsizetype kMaxAnswer = 4 * 1024 * 1024;

// Writes one space, then name="value", with the value escaped for use inside an attribute.
void appendAttribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscapedXml(out, value, XmlEscape::Attribute);
    out += '"';
}

// Only "certificate" and "crl" are known; any other text, empty included, gives nothing, so None
// never comes out of parsing.
std::optional<CryptoRequestKind> kindFromName(const QString &name)
{
    if (name == QLatin1String("certificate"))
        return CryptoRequestKind::Certificate;
    if (name == QLatin1String("crl"))
        return CryptoRequestKind::RevocationList;
    return std::nullopt;
}

// Keeps whatever kind and request id the result already holds, so a refusal made after the root
// was read still names the request.
AnswerResult refuse(AnswerResult result, const QString &why)
{
    result.installed = false;
    result.message = why;
    AddLogMessage(
        QStringLiteral("[Crypto.DoneResponce] Ответ отклонён: ") + why, kLogName, LogError);
    return result;
}

// A signed answer is taken apart first; an unsigned one is read as it is.
bool isCms(const QByteArray &body)
{
    // DER opens with the SEQUENCE byte 0x30, while an XML body opens with '<', so the first byte
    // tells the two apart.
    return !body.isEmpty() && body.at(0) == 0x30;
}

} // namespace

CryptoServerAddress cryptoServerAddress()
{
    return { QStringLiteral("C=KZ;O=FISKO3;CN=CRYPTOSRV"), QStringLiteral("is-crypto-server"),
        QStringLiteral("s-crypto") };
}

QString requestKindName(CryptoRequestKind kind)
{
    switch (kind) {
    case CryptoRequestKind::Certificate:
        return QStringLiteral("certificate");
    case CryptoRequestKind::RevocationList:
        return QStringLiteral("crl");
    case CryptoRequestKind::None:
        break;
    }
    // None, like any value outside the switch, gives an empty name.
    return {};
}

CryptoRequest buildCryptoRequest(CryptoRequestKind kind, const QString &signer)
{
    CryptoRequest request;
    request.id = newGuidText();
    request.kind = kind;
    request.signer = signer;
    // "serial=..;C=..;CN=<issuer>" names a signer whose certificate is not at hand.
    if (signer.startsWith(QLatin1String("serial="))) {
        // For "serial=1A2B;C=KZ;CN=CA" the ';' is at 11, so serial = mid(7, 4) = "1A2B" and issuer
        // = "C=KZ;CN=CA". Without a ';' the whole rest becomes the serial and the issuer stays
        // empty.
        const qsizetype end = signer.indexOf(QLatin1Char(';'));
        request.serial = signer.mid(7, end < 0 ? -1 : end - 7);
        request.issuer = end < 0 ? QString() : signer.mid(end + 1);
    }
    QByteArray body = "<cryptorequest";
    appendAttribute(body, "kind", requestKindName(kind));
    appendAttribute(body, "id", request.id);
    appendAttribute(body, "signer", signer);
    // Serial and issuer are written only for a signer known by serial; any other signer is named
    // by the signer attribute alone.
    if (!request.serial.isEmpty()) {
        appendAttribute(body, "serial", request.serial);
        appendAttribute(body, "issuer", request.issuer);
    }
    body += "/>";
    request.body = body;
    return request;
}

std::optional<CryptoRequest> parseCryptoRequest(const QByteArray &body)
{
    if (body.size() > kMaxAnswer)
        return std::nullopt;
    try {
        const std::unique_ptr<XMLNode> root = XMLParser::Parse(body);
        if (!root || root->GetName() != QLatin1String("cryptorequest"))
            return std::nullopt;
        const auto kind = kindFromName(root->GetAttribute(QStringLiteral("kind")));
        if (!kind)
            return std::nullopt;
        CryptoRequest request;
        request.kind = *kind;
        request.id = root->GetAttribute(QStringLiteral("id"));
        request.signer = root->GetAttribute(QStringLiteral("signer"));
        request.serial = root->GetAttribute(QStringLiteral("serial"));
        request.issuer = root->GetAttribute(QStringLiteral("issuer"));
        // The raw body is kept exactly as it was received.
        request.body = body;
        return request;
    } catch (const XMLError &) {
        return std::nullopt;
    }
}

QByteArray buildCryptoAnswer(
    CryptoRequestKind kind, const QString &requestId, const QByteArray &pem)
{
    QByteArray body = "<cryptoanswer";
    appendAttribute(body, "kind", requestKindName(kind));
    appendAttribute(body, "request", requestId);
    body += '>';
    // The PEM is read as Latin-1 and escaped as element text; installCryptoAnswer undoes this with
    // toLatin1.
    appendEscapedXml(body, QString::fromLatin1(pem), XmlEscape::Text);
    body += "</cryptoanswer>";
    return body;
}

AnswerResult installCryptoAnswer(TrustStore &store, const QByteArray &body)
{
    AnswerResult result;
    if (body.size() > kMaxAnswer)
        return refuse(result, QStringLiteral("ответ больше %1 байт").arg(kMaxAnswer));
    QByteArray text = body;
    if (isCms(body)) {
        // What the answer carries is checked against the anchor on its own; the signature
        // shows where it comes from. A stale list cannot hold it up: renewing the list may be
        // the very thing this answer does.
        const VerifyOutcome outcome = verifySigned(store, body);
        // Every signature must either be valid or fail only on a stale list; any other code
        // refuses the whole answer. The emptiness test guards constFirst below.
        const bool signatureHolds = !outcome.report.signs.isEmpty()
            && std::all_of(outcome.report.signs.cbegin(), outcome.report.signs.cend(),
                [](const SignatureResult &sign) {
                    return sign.code == CodeValid || sign.code == CodeCrlStale;
                });
        if (!signatureHolds) {
            const SignatureResult &first = outcome.report.signs.constFirst();
            return refuse(result,
                QStringLiteral("подпись ответа не прошла проверку: %1 (%2)")
                    .arg(first.errorText)
                    .arg(first.code));
        }
        // From here on the XML comes from the signed content, not from the CMS bytes.
        text = outcome.content;
    }
    std::unique_ptr<XMLNode> root;
    try {
        root = XMLParser::Parse(text);
    } catch (const XMLError &error) {
        return refuse(result, QStringLiteral("ответ не прочитан: %1").arg(error.message()));
    }
    if (!root || root->GetName() != QLatin1String("cryptoanswer"))
        return refuse(result, QStringLiteral("ответ не содержит элемента cryptoanswer"));
    const auto kind = kindFromName(root->GetAttribute(QStringLiteral("kind")));
    // The request id is taken before the kind is checked, so an answer of unknown kind is still
    // refused under its request.
    result.requestId = root->GetAttribute(QStringLiteral("request"));
    if (!kind) {
        return refuse(result,
            QStringLiteral("неизвестный вид ответа \"%1\"")
                .arg(root->GetAttribute(QStringLiteral("kind"))));
    }
    result.kind = *kind;
    const QByteArray pem = root->GetValue().toLatin1();
    // Any kind other than Certificate can only be RevocationList here, since kindFromName yields
    // just those two.
    const InstallResult installed = *kind == CryptoRequestKind::Certificate
        ? store.installCertificates(pem)
        : store.installRevocationList(pem);
    if (!installed.installed)
        return refuse(result, installed.message);
    result.installed = true;
    result.message = installed.message;
    AddLogMessage(QStringLiteral("[Crypto.DoneResponce] ") + installed.message, kLogName, LogInfo);
    return result;
}

CryptoRequestBook::CryptoRequestBook(int timeoutSeconds)
    : m_timeoutSeconds(timeoutSeconds)
{
}

std::optional<CryptoRequest> CryptoRequestBook::begin(CryptoRequestKind kind, const QString &signer)
{
    if (kind == CryptoRequestKind::None)
        return std::nullopt;
    // Purging first lets a request that has timed out make way for a new one with the same key.
    purgeExpired();
    // The newline keeps kind and signer apart within one key.
    const QString key = requestKindName(kind) + QLatin1Char('\n') + signer;
    if (m_idByKey.contains(key))
        return std::nullopt;
    CryptoRequest request = buildCryptoRequest(kind, signer);
    // Both hashes are written together; abandon and purgeExpired remove from both, which keeps
    // them in step.
    m_byId.insert(request.id, { key, Clock::current().now() });
    m_idByKey.insert(key, request.id);
    return request;
}

void CryptoRequestBook::answered(const QString &requestId)
{
    // Answering frees the key just as abandoning does, whether the answer was installed or
    // refused.
    abandon(requestId);
}

void CryptoRequestBook::abandon(const QString &requestId)
{
    const auto it = m_byId.find(requestId);
    // An unknown or already removed id is ignored.
    if (it == m_byId.end())
        return;
    m_idByKey.remove(it->key);
    m_byId.erase(it);
}

int CryptoRequestBook::outstanding() const
{
    // Includes entries that have timed out but are not yet purged, since only begin purges.
    return int(m_byId.size());
}

void CryptoRequestBook::purgeExpired()
{
    const QDateTime now = Clock::current().now();
    for (auto it = m_byId.begin(); it != m_byId.end();) {
        // An entry goes once its age reaches the timeout, e.g. 900 s after sending with the
        // default. It also goes when its send time lies more than the timeout ahead of now, as
        // after the clock was set back.
        if (it->sent.secsTo(now) >= m_timeoutSeconds || it->sent > now.addSecs(m_timeoutSeconds)) {
            m_idByKey.remove(it->key);
            it = m_byId.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace orva::crypto

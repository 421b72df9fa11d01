/*
 * Serves the daemon's crypto operations from the home's crypto folder. The constructor creates a
 * test PKI when none exists, then opens the trust store and the signer for the own name's CN,
 * keeping each failure as text instead of throwing. answer maps each crypto request frame to a
 * reply and turns a missing store or signer into an ErrCrypto reply, so the other operations keep
 * working. Certificate and revocation-list requests go through one request book, and an answer
 * that installs marks its request answered there.
 */
#include "delivery/kortdcrypto.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/testpki.h"

#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"

#include <QFileInfo>

namespace orva {

using kortproto::Frame;
using kortproto::Op;

namespace {

const QString kLogName = QStringLiteral("kortd.log");

// When the name holds several CN parts, the last one wins. With no CN the result is empty, which
// the constructor treats as having no own key.
QString commonNameOf(const QString &participant)
{
    QString commonName;
    for (const auto &[type, value] : crypto::parseParticipantName(participant)) {
        if (type.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
            commonName = value;
    }
    return commonName;
}

} // namespace

// Each direct child of the profile root may carry an rnn element, and trimmed, non-empty numbers
// are collected once each in file order. A missing file silently yields an empty list; a read
// failure is logged, and the numbers collected before it are still returned.
QStringList profileRegistrationNumbers(const QString &homeFolder)
{
    QStringList numbers;
    const QString path = homeFolder + QStringLiteral("/profile.xml");
    if (!QFileInfo::exists(path))
        return numbers;
    try {
        XMLDocument profile;
        profile.LoadFromFile(path);
        for (XMLNode *user : profile.Root()->Children()) {
            if (XMLNode *rnn = user->ChildByName(QStringLiteral("rnn"))) {
                const QString number = rnn->GetValue().trimmed();
                if (!number.isEmpty() && !numbers.contains(number))
                    numbers << number;
            }
        }
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("[kortd] profile.xml not read for the test PKI: ") + error.message(),
            kLogName, LogError);
    }
    return numbers;
}

// Problems are only logged; the names found despite them are still returned.
QStringList agencyParticipants(const QString &homeFolder)
{
    QStringList problems;
    const QStringList names = agencyParticipantsOf(homeFolder, &problems);
    for (const QString &problem : std::as_const(problems))
        AddLogMessage(QStringLiteral("[kortd] agency book not read for the test PKI: ") + problem, kLogName, LogError);
    return names;
}

KortdCrypto::KortdCrypto(const QString &homeFolder, const QString &ownName)
    : m_folder(crypto::homeCryptoFolder(homeFolder))
{
    const QString ownCommonName = commonNameOf(ownName);
    // The PKI is created only when absent, with the own CN added as a taxpayer so that its key
    // exists for signing; an existing PKI is left as it is. A creation failure is recorded, and
    // opening continues.
    if (!crypto::TestPki::exists(m_folder)) {
        crypto::TestPkiOptions options;
        options.taxpayers = profileRegistrationNumbers(homeFolder);
        options.agencies = agencyParticipants(homeFolder);
        if (!ownCommonName.isEmpty() && !options.taxpayers.contains(ownCommonName))
            options.taxpayers << ownCommonName;
        try {
            crypto::TestPki::create(m_folder, options);
            AddLogMessage(
                QStringLiteral("[kortd] test PKI created in ") + m_folder, kLogName, LogInfo);
        } catch (const crypto::CryptoError &error) {
            m_problems << error.message();
        }
    }
    try {
        m_store = crypto::TrustStore::open(m_folder);
        // The store's own warnings count as problems even when it opens.
        m_problems << m_store->warnings();
    } catch (const crypto::CryptoError &error) {
        m_storeProblem = error.message();
        m_problems << error.message();
    }
    if (ownCommonName.isEmpty()) {
        m_signerProblem = QStringLiteral(
            "no own participant name is configured, so there is no key to sign with");
    } else {
        try {
            // The signing key and certificate are located in the PKI folder by the own CN.
            m_signer
                = crypto::CmsSigner::fromFiles(crypto::TestPki::keyPath(m_folder, ownCommonName),
                    crypto::TestPki::certificatePath(m_folder, ownCommonName));
        } catch (const crypto::CryptoError &error) {
            m_signerProblem = error.message();
            m_problems << error.message();
        }
    }
}

bool KortdCrypto::handles(Op op)
{
    switch (op) {
    case Op::Sign:
    case Op::Verify:
    case Op::CertRequest:
    case Op::CrlRequest:
    case Op::DoneResponse:
    case Op::CryptoServerName:
        return true;
    default:
        return false;
    }
}

Frame KortdCrypto::answer(const Frame &request)
{
    // The reply reuses the request's operation and seq so the client can match it.
    Frame reply(kortproto::Kind::Reply, request.operation(), request.seq);
    switch (request.operation()) {
    case Op::Sign:
        if (!m_signer)
            return kortproto::errorReply(request, kortproto::ErrCrypto, m_signerProblem);
        try {
            reply.set("signed", m_signer->sign(request.value("content")));
            reply.set("signer", m_signer->signerName());
        } catch (const crypto::CryptoError &error) {
            return kortproto::errorReply(request, kortproto::ErrCrypto, error.message());
        }
        return reply;
    case Op::Verify: {
        if (!m_store)
            return kortproto::errorReply(request, kortproto::ErrCrypto, m_storeProblem);
        // valid follows the report's own rule, while content is returned only when every signature
        // is valid or merely has an expired certificate. With no signatures at all, intact stays
        // true and content is returned.
        const crypto::VerifyOutcome outcome
            = crypto::verifySigned(*m_store, request.value("signed"));
        reply.set("report", outcome.report.toXml());
        reply.set("valid", qint64(outcome.report.isValid() ? 1 : 0));
        bool intact = true;
        for (const crypto::SignatureResult &sign : outcome.report.signs) {
            intact = intact
                && (sign.code == crypto::CodeValid || sign.code == crypto::CodeExpiredCertificate);
        }
        if (intact)
            reply.set("content", outcome.content);
        return reply;
    }
    case Op::CertRequest:
    case Op::CrlRequest: {
        const QString signer = request.text("signer");
        const auto kind = request.operation() == Op::CertRequest
            ? crypto::CryptoRequestKind::Certificate
            : crypto::CryptoRequestKind::RevocationList;
        const std::optional<crypto::CryptoRequest> made = m_requests.begin(kind, signer);
        // When the book makes no request, the reply carries blocked=1 and neither an id nor a
        // body.
        if (!made) {
            reply.set("blocked", qint64(1));
            return reply;
        }
        reply.set("id", made->id);
        reply.set("body", made->body);
        return reply;
    }
    case Op::DoneResponse: {
        if (!m_store)
            return kortproto::errorReply(request, kortproto::ErrCrypto, m_storeProblem);
        const crypto::AnswerResult result
            = crypto::installCryptoAnswer(*m_store, request.value("body"));
        // Only an installed answer is marked answered in the book; a failed installation leaves
        // the book unchanged.
        if (result.installed)
            m_requests.answered(result.requestId);
        reply.set("installed", qint64(result.installed ? 1 : 0));
        reply.set("id", result.requestId);
        reply.set("message", result.message);
        return reply;
    }
    case Op::CryptoServerName: {
        const crypto::CryptoServerAddress server = crypto::cryptoServerAddress();
        reply.set("client", server.client);
        reply.set("application", server.application);
        reply.set("session", server.session);
        return reply;
    }
    // Any operation that handles rejects ends here as ErrBadRequest.
    default:
        return kortproto::errorReply(
            request, kortproto::ErrBadRequest, QStringLiteral("not a crypto operation"));
    }
}

} // namespace orva

// The version 2 interface of orva-kortd: the same mailbox, leases, put keys and dead letters as
// the version 3 calls, with messages handed over as envelope text. Like the version 2 client,
// the daemon signs what the envelope asks to be signed and reads the signed content of what it
// hands out, so the envelope shows the document; the stored (signed) bytes go along unchanged.

#include "delivery/kort2envelope.h"
#include "delivery/kortdcrypto.h"
#include "delivery/kortserver.h"

namespace orva {

using kortproto::Frame;
using kortproto::Kind;
using kortproto::Op;

Frame KortServer::answerEnvelopePut(const Frame &request)
{
    kort2::ParsedEnvelope parsed;
    QString error;
    if (!kort2::parseEnvelope(request.value("envelope"), parsed, &error))
        return kortproto::errorReply(request, kortproto::ErrBadRequest,
            QStringLiteral("not a version 2 message envelope: ") + error);
    TDSMessage message = std::move(parsed.message);
    if (message.Version.isEmpty())
        message.Version = QStringLiteral("1");
    message.ClientVersion = 2;
    if (message.Sign) {
        if (!m_crypto)
            return kortproto::errorReply(request, kortproto::ErrNotAvailable,
                QStringLiteral("the crypto component is not available in this orva-kortd"));
        Frame sign(Kind::Request, Op::Sign, request.seq);
        sign.set("content", parsed.body);
        parsed.body.clear();
        const Frame signedReply = m_crypto->answer(sign);
        if (signedReply.isError()) {
            Frame reply = signedReply;
            reply.op = request.op;
            return reply;
        }
        message.SetBody(signedReply.value("signed"));
    } else {
        message.SetBody(std::move(parsed.body));
    }
    return putAnswer(request, std::move(message));
}

Frame KortServer::answerEnvelopeGet(const Session &session, const Frame &request)
{
    Frame reply(Kind::Reply, request.operation(), request.seq);
    std::unique_ptr<TDSMessage> message = m_mailbox->lease(session.id);
    if (!message) {
        reply.set("empty", qint64(1));
        return reply;
    }
    QByteArray content = message->Body();
    if (message->Sign && m_crypto) {
        // Whatever the verdict: the program checks the signature itself.
        Frame verify(Kind::Request, Op::Verify, request.seq);
        verify.set("signed", message->Body());
        const QByteArray verified = m_crypto->answer(verify).value("content");
        if (!verified.isEmpty())
            content = verified;
    }
    TDSMessage shown = *message;
    shown.SetBody(kort2::documentBodyFor(*message, std::move(content)));
    reply.set("msgid", message->MsgID);
    reply.set("envelope", kort2::writeEnvelope(shown));
    reply.set("content", message->Body());
    return reply;
}

} // namespace orva

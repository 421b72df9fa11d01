/*
 * Implements the version 2 delivery driver on a KortClient: a put sends the written envelope under
 * a key, and a get leases one message whose MsgID stays in m_leased until CommitOnGet or
 * RollBackOnGet. A received envelope is saved to a GUID-named file in the home's Temp folder, and
 * the signed content becomes the message body. Signing and verification go through helpers that
 * take the same client. Only one get is tracked at a time.
 */
#include "delivery/kort2driver.h"

#include "delivery/crypto/verifyreport.h"
#include "delivery/kort2envelope.h"
#include "delivery/kortclient.h"
#include "delivery/kortfilecrypto.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"

#include <QDir>
#include <QFileInfo>

namespace orva {

using kortproto::Frame;
using kortproto::Op;

TDispDriver_KORT2::TDispDriver_KORT2(Kort2Settings settings)
    : m_settings(std::move(settings))
    , m_client(std::make_unique<KortClient>(m_settings.homeFolder))
{
    if (!m_settings.socketPath.isEmpty())
        m_client->setSocketPath(m_settings.socketPath);
    m_client->setDaemonProgram(m_settings.daemonProgram);
    m_client->setCallTimeoutMs(m_settings.callTimeoutMs);
    // The one event of the older client; delivered from the event loop after the call that
    // received it, to the handler in place then.
    QObject::connect(m_client.get(), &KortClient::newMessage, m_client.get(), [this](int) {
        if (m_onNewMessage)
            m_onNewMessage();
    });
}

TDispDriver_KORT2::~TDispDriver_KORT2()
{
    if (m_client)
        m_client->disconnect();
}

void TDispDriver_KORT2::log(const QString &text, int level)
{
    AddLogMessage(QStringLiteral("Driver_KORT2: ") + text, m_settings.logFile, level);
}

QString TDispDriver_KORT2::tempFolder() const
{
    const QString folder = resolveCaseInsensitive(m_settings.homeFolder, QStringLiteral("Temp"));
    QDir().mkpath(folder);
    return folder;
}

QString TDispDriver_KORT2::GetDSName()
{
    return m_client->dsName();
}

QString TDispDriver_KORT2::PutMessage(TDSMessage &message)
{
    // An empty PutKey gets a fresh key for this call only; it is not written back into the
    // message.
    const QString key = message.PutKey.isEmpty() ? newGuidText() : message.PutKey;
    Frame request;
    request.set("envelope", kort2::writeEnvelope(message));
    request.set("key", key);
    QString msgId;
    try {
        const Frame reply = m_client->call(Op::PutEnvelope, std::move(request));
        msgId = reply.text("msgid");
        // A DateTime the caller already set is kept; after a put recovered through its key it
        // stays as it was.
        if (message.DateTime.isEmpty())
            message.DateTime = reply.text("datetime");
    } catch (const TDeliveryError &error) {
        // Only an unreachable daemon or a timeout leaves the put's outcome unknown; every other
        // error propagates unchanged.
        if (error.componentCode() != KortClient::kDaemonUnreachable
            && error.componentCode() != KortClient::kTimedOut)
            throw;
        std::optional<QString> committed;
        try {
            committed = m_client->committedMsgId(key);
        } catch (const TDeliveryError &) {
            // A failed lookup rethrows the original put error, not the lookup's.
            throw error;
        }
        // No MsgID under the key is treated as no committed put, so the original error stands.
        if (!committed)
            throw;
        msgId = *committed;
    }
    message.MsgID = msgId;
    log(QStringLiteral("PutMessage: конверт сообщения %1 (%2 байт) передан; MsgID=%3")
            .arg(message.MsgType)
            .arg(message.BodyLength())
            .arg(msgId));
    return msgId;
}

std::optional<QString> TDispDriver_KORT2::committedMsgId(const QString &key)
{
    return m_client->committedMsgId(key);
}

std::unique_ptr<TDSMessage> TDispDriver_KORT2::GetMessage()
{
    Frame reply = m_client->call(Op::GetEnvelope);
    if (reply.number("empty") == 1)
        return nullptr;
    m_leased = reply.text("msgid");
    QByteArray envelope = reply.value("envelope");
    QByteArray content = reply.value("content");
    // Releases the reply frame so that the envelope and content are held only by the locals.
    reply = {};
    const QString file = tempFolder() + QLatin1Char('/') + newGuidText();
    kort2::ParsedEnvelope parsed;
    QString error;
    try {
        // The received envelope is what the notes and refusals keep on file.
        saveFileAtomically(file, envelope);
        if (!kort2::parseEnvelope(std::move(envelope), parsed, &error))
            throw TDeliveryError(
                QStringLiteral("Принятое сообщение %1 не является конвертом ВКРТ версии 2: %2")
                    .arg(m_leased, error),
                kortproto::ErrBadRequest);
    } catch (...) {
        // Any failure in saving or parsing deletes the temp file and rolls the get back before
        // rethrowing, so no half-received message stays leased.
        QFile::remove(file);
        try {
            // RollBackOnGet clears m_leased before calling the client, so even a failed rollback
            // leaves no lease behind.
            RollBackOnGet();
        } catch (const TDeliveryError &) {
            // The daemon returns it itself when the connection ends.
        }
        throw;
    }
    auto message = std::make_unique<TDSMessage>(std::move(parsed.message));
    // The other fields come from the parsed envelope; the MsgID is the one the daemon leased.
    message->MsgID = m_leased;
    message->BodyFileName = file;
    // The bytes as they were sent: a signed message keeps its signature, which the program
    // checks when it handles the message and again whenever it reads the stored copy.
    message->SetBody(std::move(content));
    log(QStringLiteral("GetMessage: принято сообщение %1; MsgID=%2")
            .arg(message->MsgType, message->MsgID));
    return message;
}

void TDispDriver_KORT2::CommitOnGet()
{
    if (m_leased.isEmpty())
        return;
    // m_leased is cleared only after the commit succeeds, so after a throw the same get can still
    // be rolled back.
    m_client->commitGet(m_leased);
    m_leased.clear();
}

void TDispDriver_KORT2::RollBackOnGet()
{
    if (m_leased.isEmpty())
        return;
    const QString msgId = m_leased;
    m_leased.clear();
    m_client->rollbackGet(msgId);
}

void TDispDriver_KORT2::InitConnection(int mode)
{
    // A negative mode is passed on as 0.
    m_client->initConnection(qMax(0, mode));
}

void TDispDriver_KORT2::AppRegistrationInDS(const QString &application, const QString &instance)
{
    m_client->registerApplication(application, instance);
}

int TDispDriver_KORT2::InBoxMessages()
{
    return m_client->inboxCount(false);
}

int TDispDriver_KORT2::OutBoxMessages(bool)
{
    return m_client->outboxCount(false);
}

std::unique_ptr<TVerifyCryptoResultList> TDispDriver_KORT2::VerifySign(
    const QString &signedFile, const QString &outputFile)
{
    KortVerified verified
        = kortVerify(*m_client, kortReadInput(signedFile, crypto::CodeReportUnreadable));
    // The verified content is written only when verification succeeded; the per-signature results
    // are answered either way.
    if (verified.valid)
        saveFileAtomically(outputFile, verified.content);
    return std::move(verified.results);
}

void TDispDriver_KORT2::SetSign(const QString &inputFile, const QString &outputFile)
{
    kortSignFile(*m_client, inputFile, outputFile);
}

std::unique_ptr<TDSMessage> TDispDriver_KORT2::ReadMessage(const QString &fileName)
{
    QByteArray text;
    try {
        // Any OrvaError while reading answers null.
        text = readFileWithCap(fileName, kMaxMessageFileSize);
    } catch (const OrvaError &) {
        return nullptr;
    }
    kort2::ParsedEnvelope parsed;
    // Text that is not a version 2 envelope goes to the generic reader instead.
    if (!kort2::parseEnvelope(text, parsed))
        return ReadMessageFile(fileName);
    auto message = std::make_unique<TDSMessage>(std::move(parsed.message));
    // Here the body is the whole envelope text, whereas GetMessage makes it the signed content.
    message->SetBody(std::move(text));
    return message;
}

} // namespace orva

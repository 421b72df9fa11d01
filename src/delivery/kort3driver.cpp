#include "delivery/kort3driver.h"

#include "delivery/crypto/verifyreport.h"
#include "delivery/kortclient.h"
#include "delivery/kortfilecrypto.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"

#include <QDir>

namespace orva {

using kortproto::Frame;
using kortproto::Op;

TDispDriver_KORT3::TDispDriver_KORT3(Kort3Settings settings)
    : m_settings(std::move(settings))
    , m_client(std::make_unique<KortClient>(m_settings.homeFolder))
{
    m_client->setServiceIP(m_settings.serviceIP);
    if (!m_settings.socketPath.isEmpty())
        m_client->setSocketPath(m_settings.socketPath);
    m_client->setDaemonProgram(m_settings.daemonProgram);
    m_client->setCallTimeoutMs(m_settings.callTimeoutMs);
    // The client delivers its events from the event loop, after the call that received them;
    // the handler in place at that moment is the one called.
    QObject::connect(m_client.get(), &KortClient::newMessage, m_client.get(), [this](int) {
        if (m_onNewMessage)
            m_onNewMessage();
    });
    QObject::connect(m_client.get(), &KortClient::connectionEvent, m_client.get(),
                     [this](int code, const QString &text) {
                         if (m_onConnection)
                             m_onConnection(code, text);
                     });
    QObject::connect(m_client.get(), &KortClient::statusEvent, m_client.get(), [this](int code, const QString &text) {
        if (m_onChangeStatus)
            m_onChangeStatus(code, text);
    });
}

TDispDriver_KORT3::~TDispDriver_KORT3()
{
    if (m_client)
        m_client->disconnect();
}

void TDispDriver_KORT3::log(const QString &text, int level)
{
    AddLogMessage(text, m_settings.logFile, level);
}

QString TDispDriver_KORT3::tempFolder() const
{
    const QString folder = resolveCaseInsensitive(m_settings.homeFolder, QStringLiteral("Temp"));
    QDir().mkpath(folder);
    return folder;
}

QString TDispDriver_KORT3::GetDSName()
{
    return m_client->dsName();
}

QString TDispDriver_KORT3::PutMessage(TDSMessage &message)
{
    TMessageGate &gate = m_settings.gate ? *m_settings.gate : m_allowAll;
    const QString requestClass = gate.RequestClassOf(message);
    if (!gate.IsRequestAllowed(requestClass)) {
        log(QStringLiteral("Повторная отправка сообщения с типом '") + requestClass + QStringLiteral("' запрещена"));
        gate.ShowBlockedWindow(requestClass);
        throw TPutBlocked(requestClass, gate.SecondsBlocked(requestClass));
    }
    if (message.Version.isEmpty())
        message.Version = QStringLiteral("1");
    if (message.DateTime.isEmpty())
        message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    if (message.Sign) {
        const Frame reply = m_client->call(Op::Sign, Frame().set("content", message.Body()));
        message.SetBody(reply.value("signed"));
    }
    // The key makes the put safe to repeat and lets a put whose answer was lost be found.
    const QString key = message.PutKey.isEmpty() ? newGuidText() : message.PutKey;
    QString msgId;
    try {
        msgId = m_client->put(message, key);
    } catch (const TDeliveryError &error) {
        if (error.componentCode() != KortClient::kDaemonUnreachable && error.componentCode() != KortClient::kTimedOut)
            throw;
        std::optional<QString> committed;
        try {
            committed = m_client->committedMsgId(key);
        } catch (const TDeliveryError &) {
            throw error;
        }
        if (!committed)
            throw;
        msgId = *committed;
        message.MsgID = msgId;
    }
    gate.RegisterSent(requestClass);
    return msgId;
}

std::optional<QString> TDispDriver_KORT3::committedMsgId(const QString &key)
{
    return m_client->committedMsgId(key);
}

void TDispDriver_KORT3::requestFor(const TVerifyCryptoResult &result)
{
    switch (crypto::requestKindFor(result.Code)) {
    case crypto::CryptoRequestKind::Certificate:
        cryptoRequest(true, result.Signer);
        break;
    case crypto::CryptoRequestKind::RevocationList:
        cryptoRequest(false, result.Signer);
        break;
    case crypto::CryptoRequestKind::None:
        break;
    }
}

std::unique_ptr<TDSMessage> TDispDriver_KORT3::GetMessage()
{
    std::unique_ptr<TDSMessage> message = m_client->get();
    if (!message)
        return nullptr;
    m_leased = message->MsgID;
    // Whatever fails before the message is handed over returns it to the inbox at once.
    const auto giveBack = [this] {
        try {
            RollBackOnGet();
        } catch (const TDeliveryError &) {
            // The daemon returns it itself when the connection ends.
        }
    };
    const QString contentFile = tempFolder() + QLatin1Char('/') + newGuidText();
    KortVerified verified;
    try {
        if (!message->Sign) {
            saveFileAtomically(contentFile, message->Body());
            message->BodyFileName = contentFile;
            return message;
        }
        verified = kortVerify(*m_client, message->Body());
    } catch (...) {
        giveBack();
        throw;
    }
    if (!verified.valid) {
        QString reason;
        qint32 code = 0;
        for (int i = 0; i < verified.results->Count(); ++i) {
            const TVerifyCryptoResult &result = *verified.results->Items(i);
            if (!result.Failed)
                continue;
            log(QStringLiteral("[TDispDriver_KORT3.GetMessage]: Ошибка криптографии: %1(%2), сертификат: %3")
                    .arg(result.ErrorText)
                    .arg(result.Code)
                    .arg(result.Signer),
                LogError);
            if (reason.isEmpty()) {
                reason = result.ErrorText;
                code = result.Code;
            }
            // The daemon lets one request per signer and kind go until it is answered.
            requestFor(result);
        }
        RollBackOnGet();
        throw TMessageDeferred(message->MsgID, message->MsgType, reason, code);
    }
    try {
        saveFileAtomically(contentFile, verified.content);
    } catch (...) {
        giveBack();
        throw;
    }
    message->BodyFileName = contentFile;
    return message;
}

void TDispDriver_KORT3::CommitOnGet()
{
    if (m_leased.isEmpty())
        return;
    const QString msgId = m_leased;
    m_client->commitGet(msgId);
    m_leased.clear();
}

void TDispDriver_KORT3::RollBackOnGet()
{
    if (m_leased.isEmpty())
        return;
    const QString msgId = m_leased;
    m_leased.clear();
    m_client->rollbackGet(msgId);
}

void TDispDriver_KORT3::InitConnection(int mode)
{
    m_client->initConnection(mode);
}

void TDispDriver_KORT3::AppRegistrationInDS(const QString &application, const QString &instance)
{
    m_registeredApplication = application;
    m_registeredInstance = instance;
    m_client->registerApplication(application, instance);
}

int TDispDriver_KORT3::InBoxMessages()
{
    return m_client->inboxCount(false);
}

int TDispDriver_KORT3::OutBoxMessages(bool onlyMine)
{
    return m_client->outboxCount(onlyMine);
}

std::unique_ptr<TVerifyCryptoResultList> TDispDriver_KORT3::VerifySign(const QString &signedFile,
                                                                       const QString &outputFile)
{
    KortVerified verified = kortVerify(*m_client, kortReadInput(signedFile, crypto::CodeReportUnreadable));
    if (verified.valid) {
        saveFileAtomically(outputFile, verified.content);
    } else {
        for (int i = 0; i < verified.results->Count(); ++i)
            if (verified.results->Items(i)->Failed)
                requestFor(*verified.results->Items(i));
    }
    return std::move(verified.results);
}

void TDispDriver_KORT3::SetSign(const QString &inputFile, const QString &outputFile)
{
    kortSignFile(*m_client, inputFile, outputFile);
}

void TDispDriver_KORT3::cryptoRequest(bool certificate, const QString &signer)
{
    const QString name = certificate ? QStringLiteral("Crypto_CertRequest") : QStringLiteral("Crypto_CRLRequest");
    const QString builder = certificate ? QStringLiteral("createCertRequest") : QStringLiteral("createCRLRequest");
    log(QStringLiteral("Driver_KORT3: Запуск %1...").arg(name));
    try {
        log(QStringLiteral("Driver_KORT3: Запуск %1...").arg(builder));
        const Frame reply
            = m_client->call(certificate ? Op::CertRequest : Op::CrlRequest, Frame().set("signer", signer));
        log(QStringLiteral("Driver_KORT3: Успешный вызов %1.").arg(builder));
        log(QStringLiteral("Driver_KORT3: Завершение %1.").arg(builder));
        if (reply.number("blocked") == 1)
            log(QStringLiteral("Driver_KORT3: %1: запрос для \"%2\" уже отправлен и ждёт ответа").arg(name, signer));
        else
            sendCryptoRequest(reply.value("body"));
    } catch (const TDeliveryError &error) {
        log(QStringLiteral("Driver_KORT3: %1: %2").arg(name, error.message()), LogError);
    }
    log(QStringLiteral("Driver_KORT3: Завершение %1.").arg(name));
}

void TDispDriver_KORT3::sendCryptoRequest(const QByteArray &body)
{
    log(QStringLiteral("Driver_KORT3: Запуск Crypto_SendRequest..."));
    TAddress server;
    try {
        log(QStringLiteral("Driver_KORT3: Запуск Crypto_GetCryptoSrvName..."));
        const Frame reply = m_client->call(Op::CryptoServerName);
        server = { reply.text("client"), reply.text("application"), reply.text("session"), {} };
        log(QStringLiteral("Driver_KORT3: Завершение Crypto_GetCryptoSrvName."));
    } catch (const TDeliveryError &) {
        log(QStringLiteral("Driver_KORT3: Ошибка в Crypto_GetCryptoSrvName."), LogError);
        return;
    }
    TDSMessage request;
    request.MsgType = QStringLiteral("CRYPTO");
    request.Version = QStringLiteral("1");
    request.DocID = newGuidText();
    request.SetPriority(9);
    request.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    try {
        request.From = { GetDSName(), m_registeredApplication, m_registeredInstance, {} };
        request.To = server;
        request.SetBody(body);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Sender.Client = ") + request.From.Client);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Sender.Application = ") + request.From.Application);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Sender.Session = ") + request.From.Session);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Recipient.Client = ") + request.To.Client);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Recipient.Application = ") + request.To.Application);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Recipient.Session = ") + request.To.Session);
        const QString msgId = PutMessage(request);
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Запрос успешно отправлен; MsgID: ") + msgId);
    } catch (const TDeliveryError &error) {
        log(QStringLiteral("Driver_KORT3: Crypto_SendRequest: Ошибка отправки запроса: ") + error.message(), LogError);
    }
    log(QStringLiteral("Driver_KORT3: Завершение Crypto_SendRequest."));
}

void TDispDriver_KORT3::Crypto_CRLRequest(const QString &signer)
{
    cryptoRequest(false, signer);
}

void TDispDriver_KORT3::Crypto_CertRequest(const QString &signer)
{
    cryptoRequest(true, signer);
}

void TDispDriver_KORT3::Crypto_DoneResponce(const TDSMessage &message)
{
    log(QStringLiteral("Driver_KORT3: Запуск Crypto_DoneResponce..."));
    const Frame reply = m_client->call(Op::DoneResponse, Frame().set("body", message.Body()));
    log(QStringLiteral("Driver_KORT3: Вызов doneResponce выполнен успешно."));
    if (reply.number("installed") != 1)
        log(QStringLiteral("Driver_KORT3: Crypto_DoneResponce: ответ не принят: ") + reply.text("message"), LogError);
    log(QStringLiteral("Driver_KORT3: Завершение Crypto_DoneResponce."));
}

} // namespace orva

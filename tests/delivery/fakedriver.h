/*
 * Implements TDispDriver in memory, so dispatcher tests run without a real delivery client.
 * Incoming messages sit in a deque: GetMessage takes the front, writes the body to a file in
 * tempFolder and holds a copy as the lease, CommitOnGet drops the lease and RollBackOnGet returns
 * it to the front. Messages listed in badSignature are moved to the back and reported as deferred
 * instead of being leased. Public flags make connecting, registering, putting, counting the outbox
 * or signing throw a delivery error, and blockPut, or a message of type "blocked", makes a put
 * throw a put-blocked error. Most operations append their name to calls, so tests can check order;
 * puts keeps every message sent.
 */
#pragma once
// An in-process delivery driver for the dispatcher's headless tests: an inbox with leases,
// commits and rollbacks, messages whose signature does not verify, failures on demand, and a
// record of every call.

#include "delivery/dispdriver.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"

#include <QDir>
#include <QSet>
#include <QStringList>

#include <deque>

namespace orva::test {

class FakeDriver : public TDispDriver
{
public:
    std::deque<TDSMessage> inbox;
    // Matched against MsgID, so entries must come from deliver()'s returned message, since IDs are
    // generated there.
    QSet<QString> badSignature; // MsgIDs whose signature does not verify
    // Names appended in call order; InBoxMessages, OutBoxMessages, VerifySign, both Crypto request
    // methods and the handler accessors are not recorded.
    QStringList calls;
    QList<TDSMessage> puts;
    // Folder for the body files GetMessage writes; it is created on demand.
    QString tempFolder;
    bool failConnect = false;
    bool failPut = false;
    bool blockPut = false; // every put held back as a repeated request
    bool failOutbox = false;
    bool failSign = false;
    bool failRegister = false;
    QString dsName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");
    // Value returned by OutBoxMessages when failOutbox is off.
    int outbox = 0;
    int committedGets = 0;
    // Runs inside GetMessage, before the message is handed out (a notification mid-receive).
    std::function<void()> duringGet;
    // Runs after a put succeeded (the link going down right after it).
    std::function<void()> afterPut;

    // The copy handed out by the last GetMessage, kept until commit or rollback; RollBackOnGet
    // puts it back in the inbox.
    std::optional<TDSMessage> leased;

    TNewMessageHandler GetOnNewMessage() const override { return m_newMessage; }
    void SetOnNewMessage(TNewMessageHandler handler) override { m_newMessage = std::move(handler); }
    TChangeStatusHandler GetOnChangeStatus() const override { return m_status; }
    void SetOnChangeStatus(TChangeStatusHandler handler) override { m_status = std::move(handler); }
    TConnectionHandler GetOnConnection() const override { return m_connection; }
    void SetOnConnection(TConnectionHandler handler) override { m_connection = std::move(handler); }

    // Adds a message and notifies, as the delivery client does.
    TDSMessage &deliver(const QString &type, const QByteArray &body, bool notify = false)
    {
        TDSMessage message;
        message.MsgID = newGuidText();
        message.MsgType = type;
        message.DocID = newGuidText();
        message.SetBody(body);
        inbox.push_back(message);
        if (notify && m_newMessage)
            m_newMessage();
        // The reference stays valid while the message is in the inbox, since adding at either end
        // of a std::deque keeps references to existing elements.
        return inbox.back();
    }

    QString GetDSName() override
    {
        calls << QStringLiteral("GetDSName");
        return dsName;
    }
    QString PutMessage(TDSMessage &message) override
    {
        calls << QStringLiteral("PutMessage");
        // failPut is checked before blocking, so with both set the put fails with a delivery
        // error.
        if (failPut)
            throw TDeliveryError(QStringLiteral("put refused"), 7);
        if (blockPut || message.MsgType == QLatin1String("blocked"))
            throw TPutBlocked(message.MsgType, 75);
        // The new MsgID is written into the caller's message before the copy is recorded, as a
        // real put returns its assigned ID.
        message.MsgID = newGuidText();
        puts << message;
        if (afterPut)
            afterPut();
        return message.MsgID;
    }
    std::unique_ptr<TDSMessage> GetMessage() override
    {
        calls << QStringLiteral("GetMessage");
        if (duringGet)
            std::exchange(duringGet, {})();
        if (inbox.empty())
            return nullptr;
        TDSMessage message = inbox.front();
        inbox.pop_front();
        if (badSignature.contains(message.MsgID)) {
            // Such a message is never leased, so a rollback after this exception leaves the inbox
            // as it is.
            inbox.push_back(message); // back in the inbox, behind the others
            throw TMessageDeferred(message.MsgID, message.MsgType, QStringLiteral("unknown signer"), 327);
        }
        QDir().mkpath(tempFolder);
        message.BodyFileName = tempFolder + QLatin1Char('/') + newGuidText();
        // Each lease writes its body to a file with a fresh GUID name, as the dispatcher reads the
        // body from BodyFileName.
        saveFileAtomically(message.BodyFileName, message.Body());
        leased = message;
        return std::make_unique<TDSMessage>(message);
    }
    void CommitOnPut() override { calls << QStringLiteral("CommitOnPut"); }
    void RollBackOnPut() override { calls << QStringLiteral("RollBackOnPut"); }
    void CommitOnGet() override
    {
        calls << QStringLiteral("CommitOnGet");
        leased.reset();
        ++committedGets;
    }
    void RollBackOnGet() override
    {
        calls << QStringLiteral("RollBackOnGet");
        // The returned message goes to the front, so the next GetMessage hands it out again before
        // the others.
        if (leased)
            inbox.push_front(*leased);
        leased.reset();
    }
    void InitConnection(int) override
    {
        calls << QStringLiteral("InitConnection");
        if (failConnect)
            throw TDeliveryError(QStringLiteral("no link"), 7);
    }
    void AppRegistrationInDS(const QString &, const QString &) override
    {
        calls << QStringLiteral("Register");
        if (failRegister)
            throw TDeliveryError(QStringLiteral("not registered"), 5);
    }
    int InBoxMessages() override { return int(inbox.size()); }
    int OutBoxMessages(bool) override
    {
        if (failOutbox)
            throw TDeliveryError(QStringLiteral("no outbox"), 7);
        return outbox;
    }
    std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &, const QString &) override
    {
        // Verification through the driver always fails, as for a file that is not signed.
        throw TDeliveryError(QStringLiteral("Ошибка 330: файл не подписан"), -2147467259);
    }
    void SetSign(const QString &inputFile, const QString &outputFile) override
    {
        calls << QStringLiteral("SetSign");
        if (failSign)
            throw TDeliveryError(QStringLiteral("no key"), 9);
        // The output is the input's bytes with a "SIGNED:" prefix, read with a cap of 1<<26 bytes
        // (64 MiB).
        saveFileAtomically(outputFile, "SIGNED:" + readFileWithCap(inputFile, 1 << 26));
    }
    void Crypto_CRLRequest(const QString &) override {}
    void Crypto_CertRequest(const QString &) override {}
    void Crypto_DoneResponce(const TDSMessage &) override { calls << QStringLiteral("DoneResponce"); }

private:
    TNewMessageHandler m_newMessage;
    TChangeStatusHandler m_status;
    TConnectionHandler m_connection;
};

} // namespace orva::test

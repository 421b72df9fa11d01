#pragma once
// The version 2 delivery driver over orva-kortd's version 2 interface: whole messages as
// envelope text, the signed bytes of a received message as its body and the received envelope
// as its file, real commit and rollback of gets. What the older client lacks stays lacking: no
// connection events, no request monitor, outbox counts for every program, no crypto requests.

#include "delivery/dispdriver.h"

#include <QString>

#include <memory>

namespace orva {

class KortClient;

struct Kort2Settings
{
    QString homeFolder;
    QString daemonProgram; // started when nothing answers; empty: never started
    QString logFile = QStringLiteral("Dispetcher.log");
    QString socketPath; // empty: the home's socket
    int callTimeoutMs = 120000;
};

class TDispDriver_KORT2 : public TDispDriver
{
public:
    // The version 2 delivery client's class; registry.ini names its program under this key.
    static constexpr const char *kClassId = "{778D85EB-AE8F-49CC-B9E9-5C8F2CBAC609}";

    explicit TDispDriver_KORT2(Kort2Settings settings);
    ~TDispDriver_KORT2() override;

    TNewMessageHandler GetOnNewMessage() const override { return m_onNewMessage; }
    void SetOnNewMessage(TNewMessageHandler handler) override
    {
        m_onNewMessage = std::move(handler);
    }
    // Kept, never called: the version 2 client reports no status.
    TChangeStatusHandler GetOnChangeStatus() const override { return m_onChangeStatus; }
    void SetOnChangeStatus(TChangeStatusHandler handler) override
    {
        m_onChangeStatus = std::move(handler);
    }
    // No connection events in version 2.
    TConnectionHandler GetOnConnection() const override { return {}; }
    void SetOnConnection(TConnectionHandler) override { }

    QString GetDSName() override;
    // Sends the message's envelope; a put whose answer was lost is looked up by its key.
    QString PutMessage(TDSMessage &message) override;
    // Body: the bytes as the sender signed them; BodyFileName: the received envelope in Temp.
    std::unique_ptr<TDSMessage> GetMessage() override;
    std::optional<QString> committedMsgId(const QString &key) override;
    // A put is durable and committed when PutMessage answers; there is nothing left to confirm
    // or to withdraw.
    void CommitOnPut() override { }
    void RollBackOnPut() override { }
    void CommitOnGet() override;
    void RollBackOnGet() override;
    void InitConnection(int mode) override;
    void AppRegistrationInDS(const QString &application, const QString &instance) override;
    int InBoxMessages() override;
    // Every program's messages: the older client counts no others.
    int OutBoxMessages(bool onlyMine) override;
    std::unique_ptr<TVerifyCryptoResultList> VerifySign(
        const QString &signedFile, const QString &outputFile) override;
    void SetSign(const QString &inputFile, const QString &outputFile) override;
    void Crypto_CRLRequest(const QString &) override { }
    void Crypto_CertRequest(const QString &) override { }
    void Crypto_DoneResponce(const TDSMessage &) override { }
    // A saved envelope; any other message file as every driver reads it.
    std::unique_ptr<TDSMessage> ReadMessage(const QString &fileName) override;

    KortClient &client() { return *m_client; }

private:
    void log(const QString &text, int level = 3);
    QString tempFolder() const;

    Kort2Settings m_settings;
    std::unique_ptr<KortClient> m_client;
    QString m_leased; // MsgID of the open get
    TNewMessageHandler m_onNewMessage;
    TChangeStatusHandler m_onChangeStatus;
};

} // namespace orva

#pragma once
// The version 3 delivery driver over orva-kortd: every driver operation as a call of the
// workstation's delivery client, the signature checks and certificate requests of its crypto
// component, and the client's events handed to the handlers. Creating it needs no running
// daemon; the first call connects (and starts the daemon the class key names).

#include "delivery/dispdriver.h"
#include "delivery/messagegate.h"

#include <QString>

#include <memory>

namespace orva {

class KortClient;

struct Kort3Settings
{
    QString homeFolder;
    QString serviceIP = QStringLiteral("127.0.0.1"); // only a loopback address is served
    QString daemonProgram; // started when nothing answers; empty: never started
    QString logFile = QStringLiteral("Dispetcher.log");
    QString socketPath; // empty: the home's socket
    int callTimeoutMs = 120000;
    // Asked before every put; null: every request may go.
    TMessageGate *gate = nullptr;
};

class TDispDriver_KORT3 : public TDispDriver
{
public:
    // The delivery client's class; registry.ini names its program under this key.
    static constexpr const char *kClassId = "{43E45C95-7A6D-4A73-B676-CA472E4558B3}";

    // Throws TDeliveryError when the address is not a loopback address.
    explicit TDispDriver_KORT3(Kort3Settings settings);
    ~TDispDriver_KORT3() override;

    TNewMessageHandler GetOnNewMessage() const override { return m_onNewMessage; }
    void SetOnNewMessage(TNewMessageHandler handler) override { m_onNewMessage = std::move(handler); }
    TChangeStatusHandler GetOnChangeStatus() const override { return m_onChangeStatus; }
    void SetOnChangeStatus(TChangeStatusHandler handler) override { m_onChangeStatus = std::move(handler); }
    TConnectionHandler GetOnConnection() const override { return m_onConnection; }
    void SetOnConnection(TConnectionHandler handler) override { m_onConnection = std::move(handler); }

    QString GetDSName() override;
    // Raises TPutBlocked when the gate refuses the message's class. A put whose answer was lost
    // is looked up by its key, so it is neither reported failed nor sent twice.
    QString PutMessage(TDSMessage &message) override;
    std::unique_ptr<TDSMessage> GetMessage() override;
    std::optional<QString> committedMsgId(const QString &key) override;
    void CommitOnPut() override {}
    void RollBackOnPut() override {}
    void CommitOnGet() override;
    void RollBackOnGet() override;
    void InitConnection(int mode) override;
    void AppRegistrationInDS(const QString &application, const QString &instance) override;
    int InBoxMessages() override;
    int OutBoxMessages(bool onlyMine) override;
    // Writes the output only when the one validity rule holds; never answers an empty list.
    std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile,
                                                        const QString &outputFile) override;
    // Writes the output as a whole or not at all (it may be the input file).
    void SetSign(const QString &inputFile, const QString &outputFile) override;
    void Crypto_CRLRequest(const QString &signer) override;
    void Crypto_CertRequest(const QString &signer) override;
    void Crypto_DoneResponce(const TDSMessage &message) override;

    KortClient &client() { return *m_client; }

private:
    void requestFor(const TVerifyCryptoResult &result);
    void cryptoRequest(bool certificate, const QString &signer);
    void sendCryptoRequest(const QByteArray &body);
    void log(const QString &text, int level = 3);
    QString tempFolder() const;

    Kort3Settings m_settings;
    std::unique_ptr<KortClient> m_client;
    TMessageGate m_allowAll;
    QString m_leased; // MsgID of the open get
    QString m_registeredApplication;
    QString m_registeredInstance;
    TNewMessageHandler m_onNewMessage;
    TChangeStatusHandler m_onChangeStatus;
    TConnectionHandler m_onConnection;
};

} // namespace orva

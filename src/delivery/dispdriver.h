#pragma once
// The contract every delivery driver fulfils, the error its operations raise, and the reader
// of saved message files.

#include "delivery/dsmessage.h"
#include "foundation/orvaerror.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orva {

// An error reported by the delivery client or its crypto component: its text and its signed
// 32-bit code.
class TDeliveryError : public OrvaError
{
public:
    explicit TDeliveryError(QString text, qint32 code = 0)
        : OrvaError(std::move(text), code)
    {
    }
    qint32 componentCode() const noexcept { return qint32(code()); }
    // The code as 8 upper-case hexadecimal digits ("8004D00E"; -1 gives "FFFFFFFF").
    QString hexCode() const;
};

// A put refused because an earlier request of the same class still waits for its answer. It
// is not a transport failure, but nothing was sent, and the caller must say so.
class TPutBlocked : public TDeliveryError
{
public:
    static constexpr qint32 kCode = -3;
    TPutBlocked(QString requestClass, int secondsLeft);
    const QString &requestClass() const noexcept { return m_class; }
    int secondsLeft() const noexcept { return m_secondsLeft; }

private:
    QString m_class;
    int m_secondsLeft;
};

// A received message that cannot be taken now (its signature does not verify yet): the driver
// has returned it to the inbox, which hands it out again after a delay, and the messages
// behind it go on.
class TMessageDeferred : public TDeliveryError
{
public:
    TMessageDeferred(QString msgId, QString msgType, QString reason, qint32 code)
        : TDeliveryError(std::move(reason), code)
        , m_msgId(std::move(msgId))
        , m_msgType(std::move(msgType))
    {
    }
    const QString &msgId() const noexcept { return m_msgId; }
    const QString &msgType() const noexcept { return m_msgType; }

private:
    QString m_msgId;
    QString m_msgType;
};

// Event codes of the connection handler.
enum TConnectionEvent { ceOpen = 0, ceClose = 1, ceError = 2 };
// Status codes of the status handler.
enum TDSStatus { ResOk = 0, ResLightError = 1, ResFatalError = 2 };

using TNewMessageHandler = std::function<void()>;
using TChangeStatusHandler = std::function<void(int status, const QString &problem)>;
using TConnectionHandler = std::function<void(int eventCode, const QString &description)>;

// The one border to the delivery system. Operations that talk to the delivery client raise
// TDeliveryError; the handlers are called on the program's main thread, never from inside one
// of the driver's own calls, and always the handler set when the event is delivered.
class TDispDriver
{
public:
    virtual ~TDispDriver() = default;

    virtual TNewMessageHandler GetOnNewMessage() const = 0;
    // A null handler stops the calls.
    virtual void SetOnNewMessage(TNewMessageHandler handler) = 0;
    virtual TChangeStatusHandler GetOnChangeStatus() const = 0;
    virtual void SetOnChangeStatus(TChangeStatusHandler handler) = 0;
    virtual TConnectionHandler GetOnConnection() const = 0;
    virtual void SetOnConnection(TConnectionHandler handler) = 0;

    // The delivery client's own participant name.
    virtual QString GetDSName() = 0;
    // Hands the message over; answers its MsgID once the delivery system holds it durably.
    virtual QString PutMessage(TDSMessage &message) = 0;
    // The next inbox message, leased until CommitOnGet or RollBackOnGet; null when no message
    // can be handed out now. A signed message whose signature does not hold is returned to the
    // inbox and reported as TMessageDeferred.
    virtual std::unique_ptr<TDSMessage> GetMessage() = 0;
    // The MsgID of the committed put made under `key`; nothing when none was committed. A
    // driver that keeps no keys knows of none. Raises TDeliveryError when it cannot be known.
    virtual std::optional<QString> committedMsgId(const QString & /*key*/) { return std::nullopt; }
    virtual void CommitOnPut() = 0;
    virtual void RollBackOnPut() = 0;
    virtual void CommitOnGet() = 0;
    virtual void RollBackOnGet() = 0;
    virtual void InitConnection(int mode) = 0;
    virtual void AppRegistrationInDS(const QString &application, const QString &instance) = 0;
    virtual int InBoxMessages() = 0;
    virtual int OutBoxMessages(bool onlyMine) = 0;
    virtual std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile,
                                                                const QString &outputFile) = 0;
    virtual void SetSign(const QString &inputFile, const QString &outputFile) = 0;
    virtual void Crypto_CRLRequest(const QString &signer) = 0;
    virtual void Crypto_CertRequest(const QString &signer) = 0;
    virtual void Crypto_DoneResponce(const TDSMessage &message) = 0;
    // Rebuilds a message from a saved message file; the same for every driver.
    virtual std::unique_ptr<TDSMessage> ReadMessage(const QString &fileName);
};

// The largest message file ReadMessage reads.
inline constexpr qint64 kMaxMessageFileSize = 256LL * 1024 * 1024;

// A message rebuilt from a saved message file: root "notify" gives MsgType "notify" and the
// root's datetime; root "message" gives the root's datetime and type, version and id of its
// first child element "document". Body is the whole file. Null for a file that is missing,
// unreadable, larger than kMaxMessageFileSize or not well-formed XML.
std::unique_ptr<TDSMessage> ReadMessageFile(const QString &fileName);

} // namespace orva

#pragma once
// The dispatcher: the one gateway between the program and the delivery system. It loads the
// configured driver, connects, receives messages and hands each to its plugin, sends messages,
// signs and verifies files and names recipients. Every step goes to "Dispetcher.log".
//
// Receiving keeps every message: a message is written to the intake journal before its get is
// committed, routed, and only then remembered as processed; records left by a crash are
// replayed first, and a MsgID already processed is skipped. A message that cannot be processed
// is set aside with a level-1 line and never blocks the ones behind it.

#include "delivery/dispdriver.h"
#include "delivery/dispmanager.h"
#include "delivery/dsmessage.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace orva {

class TDispPluginFactory;
class TMessageGate;
class TINI;
class TIntakeJournal;

struct TDispOptions
{
    // What the settings of `homeFolder` say: the version, the journal switch and the address
    // from client.ini, the authority's participant from registry.ini.
    static TDispOptions fromSettings(const QString &homeFolder, TINI &settings);

    QString homeFolder;
    int driverId = 3; // [KORT] Version
    bool saveMessages = false; // journal copies of every message under Log/
    QString serverName; // ClSerName: the authority's participant
    QString serviceIP = QStringLiteral("127.0.0.1"); // [KORT] ServiceIP
    int pollIntervalMs = 10000;
    // Start orva-kortd (the program registry.ini names) when it does not answer and the home's
    // registry.ini says AutoStart=1 under the daemon's key.
    bool startDaemon = true;
    // Asked by the version 3 driver before every put (not owned); null: every request may go.
    TMessageGate *gate = nullptr;
    // Makes the drivers; empty: the drivers of this build (see makeDeliveryDriver).
    TDispManager::DriverFactory driverFactory;
};

// How one received message ended.
struct TReceiveOutcome
{
    enum Kind { Processed, SetAside, Deferred, Duplicate };
    Kind kind = Processed;
    QString msgId;
    QString msgType;
    QString text; // why it was set aside or deferred
    bool replayed = false; // taken from the intake journal after an interruption

    static QString kindName(Kind kind);
};

class TDisp : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kLogFile = "Dispetcher.log";

    explicit TDisp(TDispOptions options, QObject *parent = nullptr);
    ~TDisp() override;

    bool isLoaded() const { return m_manager.Loaded() && m_driver; }
    TDispDriver *driver() const { return m_driver.get(); }
    TDispManager &manager() { return m_manager; }
    TIntakeJournal &intake() { return *m_intake; }
    const QString &ApplicationName() const { return m_applicationName; }
    const QString &InstanceID() const { return m_instanceId; }

    // The plugins of received messages (not owned); without one every message is set aside.
    void setPluginFactory(TDispPluginFactory *factory) { m_plugins = factory; }

    bool Connect(int mode);
    void StopPolling();
    void StartPolling();
    bool isPolling() const { return m_timer.isActive(); }
    QTimer &pollTimer() { return m_timer; }

    bool AppRegistrationInDS(const QString &application, const QString &instance);
    void OnConnection(int eventCode, const QString &text = {});

    // The new-message handler: receives unless a receive is running, in which case that receive
    // looks at the inbox once more before it ends.
    void NewMessageHandler();
    bool isReceiving() const { return m_receiving; }
    // One receive: leftover intake records first, then the inbox.
    void Receive();

    // Hands one message to its plugin; a plugin's failure is logged and sets the message aside.
    TReceiveOutcome ProcessingRecieve(TDSMessage &message);

    std::unique_ptr<TDSMessage> ReadMessage(const QString &fileName);

    // mode 0 sends through the delivery system, mode 1 only logs; both fill result.Recipient.
    void ProcessingSend(TDSMessage &message, int mode, TSendResult &result, bool markOurDocument,
                        bool showWait);
    void SendMessageDS(TDSMessage &message, bool showWait, TSendResult &result);

    // Wraps a document file into the signing envelope and signs it into `targetFile`.
    bool SetCryptoSign(const QString &sourceFile, const QString &targetFile);
    // The signed form of `content`; empty on any failure.
    QByteArray SetCryptoOnlySign(const QByteArray &content);
    // Signs the file in place; answers its name, or text 452 with the reason (the file unchanged).
    QString SetCryptoSignForUved(const QString &fileName);
    // Null when no driver is loaded; otherwise at least one result.
    std::unique_ptr<TVerifyCryptoResultList> VerifyCryptoSign(const QString &signedFile,
                                                              const QString &outputFile);
    // The one validity rule: a list with at least one result, each with code 0.
    static bool isValidSignature(const TVerifyCryptoResultList *results);

    QString GetDSName();
    // The MsgID of the committed put made under `key`, nothing when none was; throws
    // TDeliveryError when the delivery client cannot tell (or no driver is loaded).
    std::optional<QString> committedMsgId(const QString &key);
    // The authority's participant name (ClSerName), the recipient of requests to it.
    const QString &ClSerName() const { return m_options.serverName; }
    // The outbox count; -1 when it cannot be known (and 0 without a driver).
    int getOutBoxMessagesCount(bool onlyMine);
    static QString DefineRecipientName(const QString &recipientClient);

    // `handler` runs each time a message of exactly `msgType` has been processed, for as long
    // as `window` lives.
    QMetaObject::Connection RegisterWindow(QObject *window, const QString &msgType,
                                           std::function<void()> handler);

    void Crypto_SendCLRRequest(const QString &signer);
    void Crypto_SendCertRequest(const QString &signer);
    void Crypto_DoneResponce(const TDSMessage &message);

    void CloseWaitForm() { emit waitClosed(); }

    // Dead letters the delivery client reported, for the status bar.
    const QString &deadLetterText() const { return m_deadLetterText; }

signals:
    // A connection event of the delivery client: 0 established, 1 closed, 2 error.
    void connectionChanged(int eventCode, const QString &text);
    // A text for the second panel of the main window's status bar.
    void statusText(const QString &text);
    void messageProcessed(const QString &msgType);
    void messageHandled(const orva::TReceiveOutcome &outcome);
    void receiveFinished();
    // The wait window of a request that awaits its answer, and its end.
    void waitRequested();
    void waitClosed();
    // Messages the delivery client has set aside for good.
    void deadLettersReported(const QString &text);

private:
    bool checkLoaded(const char *operation, const char *suffix = ".");
    void log(const QString &text, int level = 3);
    void logError(const QString &text, bool toStatus);
    void receiveOnce();
    // Gets, files and commits one message; false when the receive loop stops here.
    bool receiveNext(QSet<QString> &deferredNow);
    bool fileReceived(TDSMessage &message);
    void keepMessageCopy(const TDSMessage &message);
    // Commits the get; on failure rolls it back, so the message is handed out again.
    bool commitGet();
    void replayIntake();
    void processRecord(const QString &recordPath, bool replayed);
    void handleFiled(const QString &recordPath, TDSMessage &message, bool replayed);
    TReceiveOutcome route(TDSMessage &message);
    void report(const TReceiveOutcome &outcome);
    QString tempFile() const;
    void markOurDocument(TDSMessage &message);
    QString journalCopy(const QByteArray &body, bool incoming);

    TDispOptions m_options;
    QTimer m_timer;
    TDispManager m_manager;
    std::unique_ptr<TDispDriver> m_driver;
    std::unique_ptr<TIntakeJournal> m_intake;
    TDispPluginFactory *m_plugins = nullptr;
    QString m_applicationName;
    QString m_instanceId;
    QString m_tempFolder;
    bool m_receiving = false;
    bool m_pending = false;
    QString m_deadLetterText;
};

// The drivers of this build: 3 gives the version 3 driver over orva-kortd; 2 has none yet.
std::unique_ptr<TDispDriver> makeDeliveryDriver(const TDispOptions &options, int driverId,
                                                const QString &logFile);

} // namespace orva

Q_DECLARE_METATYPE(orva::TReceiveOutcome)

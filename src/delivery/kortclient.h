#pragma once
// The program's connection to orva-kortd: synchronous calls on the main thread, events
// delivered afterwards from the event loop, lazy connection, reconnection and registration
// again after a daemon restart.

#include "delivery/dispdriver.h"
#include "delivery/kortproto.h"
#include "delivery/mailbox.h"
#include "foundation/steadytime.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;

namespace orva {

// What `orva-kortd status` shows.
struct KortStatus
{
    QString name;
    int inbox = 0;
    int outbox = 0;
    QString link;
    QString mailbox;
    qint64 pid = 0; // of the daemon
    QList<DeadLetter> deadLetters;
};

class KortClient : public QObject
{
    Q_OBJECT
public:
    // Talks to the daemon of `homeFolder`. Nothing is connected yet.
    explicit KortClient(QString homeFolder, QObject *parent = nullptr);
    ~KortClient() override;

    void setSocketPath(const QString &path) { m_socketPath = path; }
    const QString &socketPath() const { return m_socketPath; }
    // The daemon started (with --home) when nothing answers on the socket; empty: never start.
    void setDaemonProgram(const QString &program) { m_daemonProgram = program; }
    // The daemon's address. Only this computer is served: anything but a loopback address or
    // "localhost" throws TDeliveryError.
    void setServiceIP(const QString &address);
    static bool isLoopbackAddress(const QString &address);
    void setCallTimeoutMs(int ms) { m_callTimeoutMs = ms; }

    bool isConnected() const;
    // Connects now; the calls below do it when needed. Throws TDeliveryError.
    void connectToDaemon();
    void disconnectFromDaemon();

    // Every call throws TDeliveryError with the daemon's text and code, or with code
    // kDaemonUnreachable when there is no daemon.
    static constexpr qint32 kDaemonUnreachable = -1;
    static constexpr qint32 kTimedOut = -2;

    void initConnection(int mode);
    // Remembered: a reconnection registers again.
    void registerApplication(const QString &application, const QString &instance);
    QString dsName();
    // Puts `message` under `key` and fills its MsgID and DateTime. Answers the MsgID once the
    // daemon holds the message durably. A put whose answer was lost is repeated under the same
    // key, so it never makes two messages.
    QString put(TDSMessage &message, const QString &key);
    // The MsgID of the committed put with `key`, or nothing when no such put was committed.
    std::optional<QString> committedMsgId(const QString &key);
    // The next inbox message, leased to this connection until commitGet or rollbackGet; null
    // when there is none.
    std::unique_ptr<TDSMessage> get();
    void commitGet(const QString &msgId);
    void rollbackGet(const QString &msgId);
    int inboxCount(bool onlyMine = false);
    int outboxCount(bool onlyMine = false);
    KortStatus status();
    // Any request (the reserved crypto operations among them); the reply, or TDeliveryError.
    kortproto::Frame call(kortproto::Op op, kortproto::Frame request = {});

signals:
    void newMessage(int inbox);
    void connectionEvent(int code, const QString &text);
    void statusEvent(int code, const QString &text);

private:
    bool tryConnect(QString &error);
    void handshake();
    kortproto::Frame exchange(kortproto::Frame request);
    bool readMore(int timeoutMs);
    void takeFrames();
    void queueEvent(const kortproto::Frame &event);
    void onReadyRead();
    void onDisconnected();
    void lost(const QString &why);
    void scheduleReconnect();

    QString m_homeFolder;
    QString m_socketPath;
    QString m_daemonProgram;
    int m_callTimeoutMs = 120000;
    std::unique_ptr<QLocalSocket> m_socket;
    kortproto::FrameDecoder m_decoder;
    std::deque<kortproto::Frame> m_replies;
    quint32 m_seq = 0;
    bool m_inCall = false;
    bool m_handshaking = false;
    bool m_wasConnected = false;
    QString m_application;
    QString m_instance;
    SteadyTimer m_reconnectTimer;
    qint64 m_reconnectDelayMs = 0;
};

} // namespace orva

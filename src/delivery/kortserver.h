#pragma once
// The daemon side of orva-kortd: accepts the user's own processes on the socket, answers the
// protocol's requests from the mailbox, pushes events, and drives the uplink.

#include "delivery/kortdconfig.h"
#include "delivery/kortproto.h"
#include "delivery/mailbox.h"
#include "delivery/uplink.h"
#include "foundation/steadytime.h"

#include <QLocalServer>
#include <QObject>

#include <map>
#include <memory>

class QLocalSocket;

namespace orva {

class KortdCrypto;

class KortServer : public QObject
{
    Q_OBJECT
public:
    KortServer(KortdConfig config, std::unique_ptr<Mailbox> mailbox, std::unique_ptr<Uplink> uplink,
               QObject *parent = nullptr);
    ~KortServer() override;

    // Listens on the configured socket in an owner-only folder; false with the reason when it
    // cannot. A socket left by a daemon that is gone is replaced.
    bool listen(QString &error);
    void close();

    // Serves the crypto operations; without it they answer "not available".
    void setCrypto(std::unique_ptr<KortdCrypto> crypto);

    Mailbox &mailbox() { return *m_mailbox; }
    int sessionCount() const { return int(m_sessions.size()); }

    // The uplink made from a configuration text.
    static std::unique_ptr<Uplink> makeUplink(const QString &spec);

private:
    struct Session
    {
        quint64 id = 0;
        kortproto::FrameDecoder decoder;
        bool greeted = false;
        QString application;
        QString instance;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void drop(QLocalSocket *socket, const QString &why);
    void handle(QLocalSocket *socket, Session &session, const kortproto::Frame &request);
    kortproto::Frame answer(Session &session, const kortproto::Frame &request);
    kortproto::Frame answerRegister(Session &session, const kortproto::Frame &request);
    kortproto::Frame answerPut(const kortproto::Frame &request);
    // Stores `message` under the request's key.
    kortproto::Frame putAnswer(const kortproto::Frame &request, TDSMessage message);
    // The version 2 interface (kortserver2.cpp).
    kortproto::Frame answerEnvelopePut(const kortproto::Frame &request);
    kortproto::Frame answerEnvelopeGet(const Session &session, const kortproto::Frame &request);
    kortproto::Frame answerLease(const Session &session, const kortproto::Frame &request);
    kortproto::Frame answerCount(const Session &session, const kortproto::Frame &request);
    kortproto::Frame answerStatus(const kortproto::Frame &request);
    void send(QLocalSocket *socket, const kortproto::Frame &frame);
    void broadcast(const kortproto::Frame &event);

    // After anything that may make inbox messages visible.
    void announceInbox();
    void announceDeadLetters();
    void schedulePump(qint64 delayMs = 0);
    void pump();
    void setLink(int state, const QString &text);

    KortdConfig m_config;
    std::unique_ptr<Mailbox> m_mailbox;
    std::unique_ptr<Uplink> m_uplink;
    std::unique_ptr<KortdCrypto> m_crypto;
    QLocalServer m_server;
    std::map<QLocalSocket *, Session> m_sessions;
    quint64 m_nextSession = 1;
    SteadyTimer m_pumpTimer;
    SteadyTimer m_retryTimer;
    bool m_sending = false;
    int m_linkState = -1; // last connection event sent
    QString m_linkText;
    qint64 m_linkBackoffMs = 0;
};

} // namespace orva

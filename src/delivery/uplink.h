#pragma once
// The daemon's link to the delivery network. A message leaves the outbox only once the other
// side holds it durably: the daemon's own inbox (loopback), the inbox of another orva-kortd
// reached over its socket, or the message broker of the authority's side.

#include "delivery/brokerlink.h"
#include "delivery/dsmessage.h"
#include "delivery/kortproto.h"

#include <QLocalSocket>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace orva {

class Mailbox;

class Uplink : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(bool delivered, const QString &error)>;

    // Hands `message` (in the outbox of `mailbox`) on and calls `done` once, now or later:
    // `delivered` when the receiving side holds it durably, else with the reason.
    virtual void transmit(Mailbox &mailbox, const TDSMessage &message, Done done) = 0;
    // What the status shows ("loopback", "loopback to /run/...").
    virtual QString describe() const = 0;
    // True when what it delivers arrives in the sending daemon's own inbox.
    virtual bool loopsBack() const { return false; }
    // Links that also receive file what arrives into `mailbox`, for the participants of the
    // client `ownName`.
    virtual void attach(Mailbox &, const QString & /*ownName*/) {}
    // A participant of this daemon (a registered program) whose messages it receives.
    virtual void serve(const TAddress &) {}

signals:
    // Connection events of links with a state of their own: 0 open, 1 closed, 2 error.
    void linkChanged(int state, const QString &text);
    // Messages arrived in the inbox.
    void inboxChanged();
};

// Into the daemon's own inbox, in one transaction with the removal from the outbox.
class LoopbackUplink : public Uplink
{
    Q_OBJECT
public:
    void transmit(Mailbox &mailbox, const TDSMessage &message, Done done) override;
    QString describe() const override { return QStringLiteral("loopback"); }
    bool loopsBack() const override { return true; }
};

// Into the inbox of the orva-kortd listening on `socketPath`.
class PeerLoopbackUplink : public Uplink
{
    Q_OBJECT
public:
    explicit PeerLoopbackUplink(QString socketPath);
    ~PeerLoopbackUplink() override;
    void transmit(Mailbox &mailbox, const TDSMessage &message, Done done) override;
    QString describe() const override;

private:
    void finish(bool delivered, const QString &error);
    void onReadyRead();

    QString m_socketPath;
    std::unique_ptr<QLocalSocket> m_socket;
    kortproto::FrameDecoder m_decoder;
    bool m_greeted = false;
    QByteArray m_pending; // the Deliver frame to send once greeted
    quint32 m_seq = 0;
    Done m_done;
};

// Through the message broker: a published message leaves the outbox once the broker has
// confirmed it; one arriving is acknowledged once the inbox holds it, and one seen before
// (a publish repeated after a lost confirmation) is acknowledged and dropped. What carries no
// put key or cannot be read is dead-lettered with a log line.
class BrokerUplink : public Uplink
{
    Q_OBJECT
public:
    explicit BrokerUplink(BrokerAddress address);
    ~BrokerUplink() override;
    void transmit(Mailbox &mailbox, const TDSMessage &message, Done done) override;
    QString describe() const override;
    void attach(Mailbox &mailbox, const QString &ownName) override;
    void serve(const TAddress &participant) override;

private:
    void onReceived(const BrokerDelivery &delivery);

    std::unique_ptr<BrokerLink> m_link;
    Mailbox *m_mailbox = nullptr;
    QString m_ownName;
    QSet<QString> m_served;
};

// No network: messages stay in the outbox.
class NoUplink : public Uplink
{
    Q_OBJECT
public:
    void transmit(Mailbox &, const TDSMessage &, Done done) override
    {
        done(false, QStringLiteral("no link to the delivery network is configured"));
    }
    QString describe() const override { return QStringLiteral("none"); }
};

} // namespace orva

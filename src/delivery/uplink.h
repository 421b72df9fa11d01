#pragma once
// The daemon's link to the delivery network. A message leaves the outbox only once the other
// side holds it durably. This build has loopback links only: into the daemon's own inbox, or
// into the inbox of another orva-kortd reached over its socket.

#include "delivery/dsmessage.h"
#include "delivery/kortproto.h"

#include <QLocalSocket>
#include <QObject>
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

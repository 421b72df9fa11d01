#pragma once
// A link to the message broker (AMQP 0-9-1): one durable queue per participant, publishes that
// count only once the broker has confirmed them, and deliveries acknowledged only when their
// receiver holds them. The blocking client library runs on a thread of its own; results,
// deliveries and link changes come back as queued calls on the thread that owns the link.
//
// Topology, declared by every link alike (so that the declarations always agree):
//     exchange orva.delivery (direct) -> one queue per participant, bound by its own name
//     exchange orva.unrouted (fanout) -> queue orva.unrouted: what no participant queue takes
//     exchange orva.dead (fanout)     -> queue orva.dead: what a receiver refuses

#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orva {

inline constexpr char kBrokerExchange[] = "orva.delivery";
inline constexpr char kUnroutedQueue[] = "orva.unrouted";
inline constexpr char kDeadQueue[] = "orva.dead";

// Where the broker is: amqp://[user:password@]host[:port][/vhost].
struct BrokerAddress
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 5672;
    QString user = QStringLiteral("guest");
    QString password = QStringLiteral("guest");
    QString vhost = QStringLiteral("/");

    // Nothing (and the reason in `error`) when `url` is not such an address.
    static std::optional<BrokerAddress> parse(const QString &url, QString *error = nullptr);
    // The address without the password.
    QString toString() const;
};

// The queue of a participant: its client, application and session. Names longer than the
// broker allows end in a hash of the whole.
QString participantQueue(const TAddress &address);

// A message as it crosses the broker: the record's fields in the field encoding of the
// daemon's protocol. The put key (the MsgID the sending mailbox gave) travels as a header.
QByteArray encodeBrokerBody(const TDSMessage &message);
// False when `body` is not such an encoding.
bool decodeBrokerBody(const QByteArray &body, TDSMessage &message);

struct BrokerMessage
{
    QString putKey; // header "put-key"; receivers dead-letter a message without one
    QString type; // the message type, for the broker's tools
    QByteArray body;
};

struct BrokerDelivery
{
    quint64 epoch = 0; // the connection it came on: acks on a later connection are void
    quint64 tag = 0;
    QString queue; // the queue it was consumed from
    QString putKey;
    QString type;
    bool redelivered = false;
    QByteArray body;
};

class BrokerLink : public QObject
{
    Q_OBJECT
public:
    // confirmed: the broker holds the message durably (or routed it to orva.unrouted).
    using Published = std::function<void(bool confirmed, const QString &error)>;

    explicit BrokerLink(BrokerAddress address, QObject *parent = nullptr);
    ~BrokerLink() override;

    // Connects, and keeps reconnecting with back-off while the broker cannot be reached.
    void start();
    // Declares the durable queue `queue` and consumes it, now and after every reconnect.
    void consume(const QString &queue);
    // Declares the queue (so that what is sent to it waits), without consuming it.
    void declare(const QString &queue);
    // Publishes persistently to `queue` through orva.delivery and calls `done` once, on this
    // thread: confirmed, or failed with the reason (link down, refused by the broker).
    void publish(const QString &queue, BrokerMessage message, Published done);
    // The receiver holds the message: the broker may forget it.
    void ack(const BrokerDelivery &delivery);
    // Dead-letters the message (to orva.dead).
    void reject(const BrokerDelivery &delivery);

    bool isUp() const;
    QString describe() const;
    const BrokerAddress &address() const { return m_address; }

signals:
    // state: 0 connected, 1 closed by the broker, 2 cannot connect or lost.
    void linkChanged(int state, const QString &text);
    void received(const orva::BrokerDelivery &delivery);

private:
    class Worker;
    void finishPublish(quint64 id, bool confirmed, const QString &error);

    BrokerAddress m_address;
    std::map<quint64, Published> m_pending;
    quint64 m_nextPublish = 0;
    std::unique_ptr<Worker> m_worker; // last: its thread ends before the rest goes
};

} // namespace orva

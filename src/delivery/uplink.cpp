/*
 * Three transports that carry an outbox message onward and report the outcome through the Done
 * callback. LoopbackUplink moves the message into the same mailbox's inbox at once.
 * PeerLoopbackUplink sends it as a Deliver frame over a local socket to another daemon, after that
 * peer's Hello exchange. BrokerUplink publishes it to the receiver's broker queue and, in the
 * other direction, stores messages consumed from its own queues in the mailbox, acknowledging them
 * only once they are durable.
 */
#include "delivery/uplink.h"

#include "delivery/mailbox.h"
#include "foundation/logging/logging.h"

namespace orva {

void LoopbackUplink::transmit(Mailbox &mailbox, const TDSMessage &message, Done done)
{
    try {
        // Done is called before transmit returns, with the mailbox error text when the move
        // throws.
        mailbox.loopOutgoingToInbox(message.MsgID);
    } catch (const MailboxError &error) {
        done(false, error.message());
        return;
    }
    done(true, {});
}

PeerLoopbackUplink::PeerLoopbackUplink(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
}

PeerLoopbackUplink::~PeerLoopbackUplink()
{
    // Stops the socket's disconnected signal from calling finish on this object while the socket
    // is destroyed along with it.
    if (m_socket)
        m_socket->disconnect(this);
}

QString PeerLoopbackUplink::describe() const
{
    return QStringLiteral("loopback to %1").arg(m_socketPath);
}

void PeerLoopbackUplink::transmit(Mailbox &, const TDSMessage &message, Done done)
{
    m_done = std::move(done);
    // Each frame gets the next sequence number; the encoded frame waits in m_pending until the
    // peer has greeted.
    kortproto::Frame deliver(kortproto::Kind::Request, kortproto::Op::Deliver, ++m_seq);
    kortproto::putMessage(deliver, message);
    m_pending = kortproto::encodeFrame(deliver);

    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState && m_greeted) {
        m_socket->write(std::exchange(m_pending, {}));
        return;
    }
    if (m_socket) {
        // It may be the socket whose signal is being handled right now.
        m_socket->disconnect(this);
        // deleteLater instead of destroying it here, so a socket still inside its own signal is
        // not deleted under it.
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QLocalSocket>();
    // A fresh decoder, so bytes left over from the old socket are not mixed into the new stream.
    m_decoder = kortproto::FrameDecoder();
    m_greeted = false;
    connect(m_socket.get(), &QLocalSocket::readyRead, this, &PeerLoopbackUplink::onReadyRead);
    connect(m_socket.get(), &QLocalSocket::errorOccurred, this, [this] {
        finish(false, QStringLiteral("the peer %1 cannot be reached: %2")
                          .arg(m_socketPath, m_socket->errorString()));
    });
    connect(m_socket.get(), &QLocalSocket::disconnected, this,
            [this] { finish(false, QStringLiteral("the peer %1 closed the link").arg(m_socketPath)); });
    m_socket->connectToServer(m_socketPath);
}

void PeerLoopbackUplink::onReadyRead()
{
    // A broken stream cannot be resynchronised, so the transmit fails and the link is dropped; the
    // next transmit reconnects.
    if (!m_decoder.feed(m_socket->readAll())) {
        finish(false, QStringLiteral("the peer sent a broken frame: %1").arg(m_decoder.error()));
        m_socket->abort();
        return;
    }
    kortproto::Frame frame;
    while (m_decoder.next(frame)) {
        if (!m_greeted && frame.operation() == kortproto::Op::Hello) {
            // The peer opens with a Hello reply of sequence 0; the answer is a Hello request that
            // names the protocol version and this client.
            if (frame.kind == kortproto::Kind::Reply && frame.seq == 0) {
                kortproto::Frame hello(kortproto::Kind::Request, kortproto::Op::Hello, ++m_seq);
                hello.set("version", qint64(kortproto::kProtocolVersion));
                hello.set("client", "orva-kortd peer");
                m_socket->write(kortproto::encodeFrame(hello));
            } else if (frame.isError()) {
                finish(false, frame.text("error"));
            } else {
                // Any other non-error Hello reply finishes the greeting, and only then is the
                // waiting Deliver frame written.
                m_greeted = true;
                if (!m_pending.isEmpty())
                    m_socket->write(std::exchange(m_pending, {}));
            }
            continue;
        }
        if (frame.kind == kortproto::Kind::Reply && frame.operation() == kortproto::Op::Deliver)
            finish(!frame.isError(), frame.text("error"));
        // Events of the peer are not for us.
    }
}

void PeerLoopbackUplink::finish(bool delivered, const QString &error)
{
    // Taking the callback out makes Done run at most once per transmit, even when an error and a
    // disconnect both arrive.
    if (Done done = std::exchange(m_done, nullptr))
        done(delivered, error);
}

BrokerUplink::BrokerUplink(BrokerAddress address)
    : m_link(std::make_unique<BrokerLink>(std::move(address)))
{
    // The broker link's state is passed straight on as this uplink's own signal.
    connect(m_link.get(), &BrokerLink::linkChanged, this, &Uplink::linkChanged);
    connect(m_link.get(), &BrokerLink::received, this, &BrokerUplink::onReceived);
}

BrokerUplink::~BrokerUplink() = default;

QString BrokerUplink::describe() const
{
    return m_link->describe();
}

void BrokerUplink::attach(Mailbox &mailbox, const QString &ownName)
{
    m_mailbox = &mailbox;
    m_ownName = ownName;
    // The program's own participant, so that answers sent before it registers wait in the
    // broker and arrive as soon as the daemon is up.
    if (!ownName.isEmpty())
        serve({ ownName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} });
    // The own queue is requested before the link starts.
    m_link->start();
}

void BrokerUplink::serve(const TAddress &participant)
{
    TAddress address = participant;
    // The name is cleared so that the queue depends only on client, application and session.
    address.Name.clear();
    if (address.Client.isEmpty())
        address.Client = m_ownName;
    // Only queues of this program's own client that name an application are consumed; for example
    // a sender of another client is skipped.
    if (address.Client != m_ownName || address.Application.isEmpty())
        return;
    const QString queue = participantQueue(address);
    // Each queue is consumed once, however many messages name it as sender.
    if (m_served.contains(queue))
        return;
    m_served.insert(queue);
    m_link->consume(queue);
}

void BrokerUplink::transmit(Mailbox &, const TDSMessage &message, Done done)
{
    // Answers to this message come to its sender's queue: make sure it is there first.
    serve(message.From);
    BrokerMessage outgoing;
    // The MsgID travels as put key, which is what onReceived checks on the receiving side.
    outgoing.putKey = message.MsgID;
    outgoing.type = message.MsgType;
    outgoing.body = encodeBrokerBody(message);
    m_link->publish(participantQueue(message.To), std::move(outgoing),
                    [done = std::move(done)](bool confirmed, const QString &error) { done(confirmed, error); });
}

void BrokerUplink::onReceived(const BrokerDelivery &delivery)
{
    // Before attach a delivery is neither acknowledged nor rejected.
    if (!m_mailbox)
        return;
    TDSMessage message;
    QString problem;
    if (delivery.putKey.isEmpty())
        problem = QStringLiteral("it carries no put key");
    else if (!decodeBrokerBody(delivery.body, message))
        problem = QStringLiteral("its body is not a delivery message");
    else if (message.MsgID != delivery.putKey)
        problem = QStringLiteral("its put key %1 is not its MsgID %2").arg(delivery.putKey, message.MsgID);
    if (!problem.isEmpty()) {
        AddLogMessage(QStringLiteral("[kortd] a message from queue %1 (%2 bytes, type \"%3\") was "
                                     "dead-lettered: %4")
                          .arg(delivery.queue)
                          .arg(delivery.body.size())
                          .arg(delivery.type, problem),
                      QStringLiteral("kortd.log"), LogError);
        // A malformed delivery is rejected so the broker does not hand it out again.
        m_link->reject(delivery);
        return;
    }
    bool fresh = false;
    try {
        fresh = m_mailbox->deliver(message);
    } catch (const MailboxError &error) {
        // Not acknowledged: the broker keeps it and delivers it again after a reconnect.
        AddLogMessage(QStringLiteral("[kortd] ") + error.message(), QStringLiteral("kortd.log"), LogError);
        return;
    }
    // Acknowledged even when the MsgID was seen before, since the inbox already holds it; only a
    // new message announces a change.
    m_link->ack(delivery);
    if (fresh)
        emit inboxChanged();
}

} // namespace orva

#include "delivery/uplink.h"

#include "delivery/mailbox.h"

namespace orva {

void LoopbackUplink::transmit(Mailbox &mailbox, const TDSMessage &message, Done done)
{
    try {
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
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QLocalSocket>();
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
    if (!m_decoder.feed(m_socket->readAll())) {
        finish(false, QStringLiteral("the peer sent a broken frame: %1").arg(m_decoder.error()));
        m_socket->abort();
        return;
    }
    kortproto::Frame frame;
    while (m_decoder.next(frame)) {
        if (!m_greeted && frame.operation() == kortproto::Op::Hello) {
            if (frame.kind == kortproto::Kind::Reply && frame.seq == 0) {
                kortproto::Frame hello(kortproto::Kind::Request, kortproto::Op::Hello, ++m_seq);
                hello.set("version", qint64(kortproto::kProtocolVersion));
                hello.set("client", "orva-kortd peer");
                m_socket->write(kortproto::encodeFrame(hello));
            } else if (frame.isError()) {
                finish(false, frame.text("error"));
            } else {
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
    if (Done done = std::exchange(m_done, nullptr))
        done(delivered, error);
}

} // namespace orva

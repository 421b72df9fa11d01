/*
 * Keeps one local-socket connection to orva-kortd and turns each request into a synchronous
 * exchange. call connects on demand, starting the configured daemon program when nothing answers,
 * and exchange writes a sequenced frame, then reads until the reply with the same seq arrives.
 * takeFrames sorts decoded frames into the reply queue or into queued events, and those events are
 * re-posted through the event loop so their signals never fire inside a call. m_inCall and
 * m_handshaking keep the socket slots from reading while a call or handshake reads for itself. A
 * connection lost between calls is reported by lost and retried by scheduleReconnect, and the
 * handshake registers the remembered application again.
 */
#include "delivery/kortclient.h"

#include "foundation/guid.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

namespace orva {

using kortproto::Frame;
using kortproto::Kind;
using kortproto::Op;

namespace {

// Bounds each socket connect attempt and also the wait for the daemon's greeting in handshake.
constexpr int kConnectTimeoutMs = 5000;
// How long connectToDaemon keeps retrying, every 50 ms, after starting the daemon program.
constexpr int kDaemonStartTimeoutMs = 10000;
// Reconnect delays double from 250 ms up to 10 s: 250, 500, 1000, 2000, 4000, 8000, then 16000 is
// capped to 10000.
constexpr qint64 kReconnectMinMs = 250;
constexpr qint64 kReconnectMaxMs = 10000;

// Every unreachable failure carries kDaemonUnreachable, the one code that call retries once.
TDeliveryError unreachable(const QString &why)
{
    return TDeliveryError(QStringLiteral("The delivery client orva-kortd cannot be reached: %1").arg(why),
                          KortClient::kDaemonUnreachable);
}

} // namespace

// Only derives the socket path from the home folder (setSocketPath may replace it); no socket
// exists until the first connect.
KortClient::KortClient(QString homeFolder, QObject *parent)
    : QObject(parent)
    , m_homeFolder(std::move(homeFolder))
    , m_socketPath(kortproto::socketPathForHome(m_homeFolder))
{
}

// Detaching the socket's signals keeps its slots from being reached while this object is being
// destroyed.
KortClient::~KortClient()
{
    m_reconnectTimer.stop();
    if (m_socket)
        m_socket->disconnect(this);
}

bool KortClient::isLoopbackAddress(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress host;
    return host.setAddress(text) && host.isLoopback();
}

// Only checks the address; anything that is not loopback throws with kDaemonUnreachable.
void KortClient::setServiceIP(const QString &address)
{
    if (!isLoopbackAddress(address))
        throw TDeliveryError(QStringLiteral("The delivery client is served on this computer only; "
                                            "\"%1\" is not a loopback address (use 127.0.0.1).")
                                 .arg(address),
                             kDaemonUnreachable);
}

// Connected means the socket is up and the handshake has finished.
bool KortClient::isConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState && !m_handshaking;
}

// Clearing m_wasConnected makes lost stay silent, and the next successful handshake emits no
// "reached again" event. Pending replies are dropped along with the socket.
void KortClient::disconnectFromDaemon()
{
    m_reconnectTimer.stop();
    m_wasConnected = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_replies.clear();
}

// Each attempt starts from a fresh socket and a fresh decoder, so bytes left from an older
// connection cannot corrupt the new frame stream. Signals are connected only once the connect
// succeeds, and disconnected is queued so onDisconnected runs from the event loop. A failed
// handshake discards the socket and hands its message back through `error`.
bool KortClient::tryConnect(QString &error)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    m_decoder = kortproto::FrameDecoder();
    m_replies.clear();
    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(m_socketPath);
    if (!m_socket->waitForConnected(kConnectTimeoutMs)) {
        error = m_socket->errorString();
        m_socket.reset();
        return false;
    }
    connect(m_socket.get(), &QLocalSocket::readyRead, this, &KortClient::onReadyRead);
    connect(m_socket.get(), &QLocalSocket::disconnected, this, &KortClient::onDisconnected,
            Qt::QueuedConnection);
    try {
        handshake();
    } catch (const TDeliveryError &failure) {
        error = failure.message();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket.release()->deleteLater();
        }
        return false;
    }
    return true;
}

// Makes one plain attempt first. Only when that fails and a daemon program is configured is the
// program started detached with --home <home>; tryConnect is then repeated every 50 ms until the
// 10 s deadline, and the last error is thrown.
void KortClient::connectToDaemon()
{
    if (isConnected())
        return;
    QString error;
    if (tryConnect(error))
        return;
    if (m_daemonProgram.isEmpty())
        throw unreachable(error);
    if (!QProcess::startDetached(m_daemonProgram, { QStringLiteral("--home"), m_homeFolder }))
        throw unreachable(QStringLiteral("%1 does not start").arg(m_daemonProgram));
    // A real process starting up: wait for its socket.
    QDeadlineTimer deadline(kDaemonStartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (tryConnect(error))
            return;
        QThread::msleep(50);
    }
    throw unreachable(error);
}

void KortClient::handshake()
{
    // The scope guard clears m_handshaking on every exit, throws included, so the slots resume
    // their work afterwards.
    m_handshaking = true;
    const auto done = qScopeGuard([this] { m_handshaking = false; });
    // The greeting comes first, unasked.
    QDeadlineTimer deadline(kConnectTimeoutMs);
    // Reads until some frame reaches m_replies; events read meanwhile go to queueEvent instead.
    while (m_replies.empty()) {
        if (deadline.hasExpired() || !readMore(int(deadline.remainingTime())))
            throw unreachable(QStringLiteral("no greeting"));
    }
    const Frame greeting = std::move(m_replies.front());
    m_replies.pop_front();
    // The first non-event frame must be a Hello whose server field equals kGreeting; anything else
    // means the socket belongs to another program.
    if (greeting.operation() != Op::Hello || greeting.text("server") != QLatin1String(kortproto::kGreeting))
        throw unreachable(QStringLiteral("%1 is not an orva-kortd socket").arg(m_socketPath));
    // An error reply to the hello or to the registration throws out of handshake, so tryConnect
    // fails.
    Frame hello(Kind::Request, Op::Hello);
    hello.set("version", qint64(kortproto::kProtocolVersion));
    hello.set("client", "orva");
    exchange(hello);
    // Registers again the application remembered by registerApplication, so a restarted daemon
    // knows this program.
    if (!m_application.isEmpty()) {
        Frame registration(Kind::Request, Op::Register);
        registration.set("application", m_application).set("instance", m_instance);
        exchange(registration);
    }
    // Only a reconnection, not the first connect, reports ceOpen. Resetting the delay makes the
    // next loss start again at 250 ms.
    if (m_wasConnected)
        queueEvent(Frame(Kind::Event, Op::EventConnection)
                       .set("code", qint64(ceOpen))
                       .set("text", QStringLiteral("orva-kortd reached again")));
    m_wasConnected = true;
    m_reconnectDelayMs = 0;
}

// Returns false when there is no socket or nothing arrived in time; after reading, it returns true
// only if a socket remains.
bool KortClient::readMore(int timeoutMs)
{
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(qMax(0, timeoutMs)))
        return false;
    takeFrames();
    return m_socket != nullptr;
}

// Undecodable bytes end the connection: the socket is aborted and lost reports it. Decoded events
// are queued for the event loop, and every other frame waits as a reply until exchange claims it
// by its seq.
void KortClient::takeFrames()
{
    if (!m_socket)
        return;
    if (!m_decoder.feed(m_socket->readAll())) {
        const QString why = QStringLiteral("broken reply: ") + m_decoder.error();
        m_socket->abort();
        lost(why);
        return;
    }
    Frame frame;
    while (m_decoder.next(frame)) {
        if (frame.kind == Kind::Event)
            queueEvent(frame);
        else
            m_replies.push_back(std::move(frame));
    }
}

// Each request gets the next sequence number, and its reply is the frame with the same seq; other
// replies stay queued. Pending bytes are flushed first within the call timeout.
Frame KortClient::exchange(Frame request)
{
    request.kind = Kind::Request;
    request.seq = ++m_seq;
    m_socket->write(kortproto::encodeFrame(request));
    QDeadlineTimer deadline(m_callTimeoutMs);
    while (m_socket && m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    const auto takeReply = [&]() -> std::optional<Frame> {
        for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
            if (it->seq == request.seq) {
                Frame reply = std::move(*it);
                m_replies.erase(it);
                return reply;
            }
        }
        return std::nullopt;
    };
    std::optional<Frame> reply;
    // With no socket, the connection was dropped while reading. A socket that is no longer
    // connected gets one last read, because a reply that arrived before the close still counts.
    // Otherwise the loop waits for more data until the deadline, which throws kTimedOut, a code
    // call does not retry.
    while (!(reply = takeReply())) {
        if (!m_socket)
            throw unreachable(QStringLiteral("the connection was lost"));
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            // What arrived before the end still counts.
            takeFrames();
            if ((reply = takeReply()))
                break;
            throw unreachable(QStringLiteral("the connection was lost"));
        }
        if (deadline.hasExpired())
            throw TDeliveryError(QStringLiteral("orva-kortd did not answer within %1 ms")
                                     .arg(m_callTimeoutMs),
                                 kTimedOut);
        readMore(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // An error reply becomes a TDeliveryError with the daemon's own text and code.
    if (reply->isError())
        throw TDeliveryError(reply->text("error"), qint32(reply->number("code")));
    return std::move(*reply);
}

Frame KortClient::call(Op op, Frame request)
{
    request.op = quint16(op);
    // m_inCall keeps onReadyRead, onDisconnected and scheduleReconnect from acting while the call
    // reads.
    m_inCall = true;
    const auto done = qScopeGuard([this] { m_inCall = false; });
    // One repetition after a lost connection: every request is safe to repeat (a put carries
    // its key, a lost lease is returned by the daemon itself).
    for (int attempt = 0;; ++attempt) {
        connectToDaemon();
        try {
            return exchange(request);
        } catch (const TDeliveryError &error) {
            // Only a kDaemonUnreachable failure on the first attempt drops the socket and loops to
            // connect anew. A timeout, a daemon error or a second failure propagates, and a throw
            // from connectToDaemon itself is never retried here.
            if (error.componentCode() != kDaemonUnreachable || attempt > 0)
                throw;
            if (m_socket) {
                m_socket->disconnect(this);
                m_socket->abort();
                m_socket.release()->deleteLater();
            }
        }
    }
}

void KortClient::initConnection(int mode)
{
    call(Op::InitConnection, Frame().set("mode", qint64(mode)));
}

void KortClient::registerApplication(const QString &application, const QString &instance)
{
    // Stored before the call, so even when this call fails, the next handshake registers these
    // values.
    m_application = application;
    m_instance = instance;
    call(Op::Register, Frame().set("application", application).set("instance", instance));
}

QString KortClient::dsName()
{
    return call(Op::GetDSName).text("name");
}

QString KortClient::put(TDSMessage &message, const QString &key)
{
    Frame request;
    kortproto::putMessage(request, message);
    // An empty key is replaced by a fresh GUID text. The message's MsgID is always overwritten
    // from the reply, and its DateTime is taken from the reply only when the message had none.
    request.set("key", key.isEmpty() ? newGuidText() : key);
    const Frame reply = call(Op::Put, std::move(request));
    message.MsgID = reply.text("msgid");
    if (message.DateTime.isEmpty())
        message.DateTime = reply.text("datetime");
    return message.MsgID;
}

std::optional<QString> KortClient::committedMsgId(const QString &key)
{
    const Frame reply = call(Op::LookupKey, Frame().set("key", key));
    // Only committed=1 yields the MsgID; any other value answers nothing.
    if (reply.number("committed") != 1)
        return std::nullopt;
    return reply.text("msgid");
}

std::unique_ptr<TDSMessage> KortClient::get()
{
    const Frame reply = call(Op::Get);
    // empty=1 means the inbox had nothing; otherwise the reply's fields become the message.
    if (reply.number("empty") == 1)
        return nullptr;
    return std::make_unique<TDSMessage>(kortproto::takeMessage(reply));
}

void KortClient::commitGet(const QString &msgId)
{
    call(Op::CommitGet, Frame().set("msgid", msgId));
}

void KortClient::rollbackGet(const QString &msgId)
{
    call(Op::RollbackGet, Frame().set("msgid", msgId));
}

int KortClient::inboxCount(bool onlyMine)
{
    return int(call(Op::InboxCount, Frame().set("onlymine", qint64(onlyMine))).number("count"));
}

int KortClient::outboxCount(bool onlyMine)
{
    return int(call(Op::OutboxCount, Frame().set("onlymine", qint64(onlyMine))).number("count"));
}

KortStatus KortClient::status()
{
    const Frame reply = call(Op::Status);
    KortStatus status;
    status.name = reply.text("name");
    status.inbox = int(reply.number("inbox"));
    status.outbox = int(reply.number("outbox"));
    status.link = reply.text("link");
    status.mailbox = reply.text("mailbox");
    status.pid = reply.number("pid");
    // Every field named "dead" holds an encoded sub-frame for one dead letter; a sub-frame that
    // fails to decode is skipped rather than failing the whole status.
    for (const auto &field : reply.fields) {
        if (field.first != "dead")
            continue;
        Frame letter;
        if (!kortproto::decodeFields(field.second.constData(), field.second.size(), letter.fields))
            continue;
        DeadLetter dead;
        dead.msgId = letter.text("msgid");
        dead.msgType = letter.text("type");
        dead.docId = letter.text("docid");
        dead.from = letter.text("from");
        dead.attempts = int(letter.number("attempts"));
        dead.reason = letter.text("reason");
        status.deadLetters.append(dead);
    }
    return status;
}

// The lambda holds its own copy of the frame and is queued on this object, so the signal fires
// only after the current call returns; unknown event operations are dropped.
void KortClient::queueEvent(const Frame &event)
{
    // Never inside the call that received it: the event loop delivers it afterwards.
    QMetaObject::invokeMethod(
        this,
        [this, event] {
            switch (event.operation()) {
            case Op::EventNewMessage:
                emit newMessage(int(event.number("inbox")));
                break;
            case Op::EventConnection:
                emit connectionEvent(int(event.number("code")), event.text("text"));
                break;
            case Op::EventStatus:
                emit statusEvent(int(event.number("status")), event.text("text"));
                break;
            default:
                break;
            }
        },
        Qt::QueuedConnection);
}

// Between calls, arriving bytes are decoded so that events reach queueEvent; replies then have no
// waiting call and are discarded.
void KortClient::onReadyRead()
{
    // During a call the call itself reads (and waitForReadyRead lands here too).
    if (m_inCall || m_handshaking)
        return;
    takeFrames();
    m_replies.clear();
}

// Ignored while a call or handshake is active, because exchange notices the closed socket itself,
// and ignored when a newer socket is already connected.
void KortClient::onDisconnected()
{
    if (m_inCall || m_handshaking || !m_socket || m_socket->state() == QLocalSocket::ConnectedState)
        return;
    lost(QStringLiteral("orva-kortd closed the connection"));
}

// Silent before the first completed handshake, so failing first connects raise no event. Otherwise
// the socket is dropped, ceError is queued with the reason and a reconnect is planned.
void KortClient::lost(const QString &why)
{
    if (!m_wasConnected)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    queueEvent(Frame(Kind::Event, Op::EventConnection).set("code", qint64(ceError)).set("text", why));
    scheduleReconnect();
}

// Skipped during a call, since that call reconnects by itself. Each retry doubles the delay within
// 250 ms to 10 s; the timer callback does nothing if already connected or in a call, and
// reschedules after a failed tryConnect. These retries never start the daemon program.
void KortClient::scheduleReconnect()
{
    if (m_inCall)
        return;
    m_reconnectDelayMs = qBound(kReconnectMinMs, m_reconnectDelayMs * 2, kReconnectMaxMs);
    m_reconnectTimer.start(m_reconnectDelayMs, [this] {
        if (isConnected() || m_inCall)
            return;
        QString error;
        if (!tryConnect(error))
            scheduleReconnect();
    });
}

} // namespace orva

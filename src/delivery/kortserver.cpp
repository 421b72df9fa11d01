/*
 * Runs the daemon side of the protocol. A QLocalServer accepts connections only from the same
 * user, greets each one and keeps a Session per socket with its own FrameDecoder, lease owner id
 * and registration. onReadyRead passes each decoded frame to handle, which requires the Hello
 * exchange first and then sends one reply per request, built by answer from the mailbox, the
 * uplink or the optional crypto component. pump sends outgoing messages through the uplink one at
 * a time. Link state, inbox changes and dead letters go to every greeted session as events.
 */
#include "delivery/kortserver.h"

#include "delivery/dispdriver.h"
#include "delivery/kortdcrypto.h"
#include "foundation/logging/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

using kortproto::Frame;
using kortproto::Kind;
using kortproto::Op;

namespace {

constexpr char kLog[] = "kortd.log";
constexpr qint64 kLinkRetryMinMs = 500;
constexpr qint64 kLinkRetryMaxMs = 30000;

void log(const QString &text, int level = LogInfo)
{
    AddLogMessage(QStringLiteral("[kortd] ") + text, QLatin1String(kLog), level);
}

// The uid of the process at the other end of a Unix-domain socket; -1 when unknown.
qint64 peerUid(qintptr descriptor)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // -1 never equals geteuid(), so a peer whose credentials cannot be read is refused.
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.uid;
}

// The socket's folder, owned by this user and closed to everybody else.
bool preparePrivateFolder(const QString &folder, QString &error)
{
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("The folder %1 cannot be created.").arg(folder);
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    // lstat does not follow symbolic links, so a link in place of the folder fails the folder test
    // instead of being followed.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = QStringLiteral("%1 is not a folder.").arg(folder);
        return false;
    }
    // A folder owned by another user is refused, and its permissions are left unchanged.
    if (info.st_uid != geteuid()) {
        error = QStringLiteral("The folder %1 belongs to another user.").arg(folder);
        return false;
    }
    // chmod runs only when the permission bits differ from 0700; for example, a folder that mkpath
    // created as 0755 is tightened to 0700.
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0) {
        error = QStringLiteral("The folder %1 cannot be made private.").arg(folder);
        return false;
    }
    return true;
}

QString deadLettersText(const QList<DeadLetter> &letters)
{
    QStringList parts;
    for (const DeadLetter &letter : letters)
        parts.append(QStringLiteral("%1 (%2): %3").arg(letter.msgId, letter.msgType, letter.reason));
    return QStringLiteral("%1 message(s) set aside as dead letters: %2")
        .arg(letters.size())
        .arg(parts.join(QStringLiteral("; ")));
}

} // namespace

KortServer::KortServer(KortdConfig config, std::unique_ptr<Mailbox> mailbox,
                       std::unique_ptr<Uplink> uplink, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_mailbox(std::move(mailbox))
    , m_uplink(std::move(uplink))
{
    connect(&m_server, &QLocalServer::newConnection, this, &KortServer::onNewConnection);
}

KortServer::~KortServer()
{
    close();
}

void KortServer::setCrypto(std::unique_ptr<KortdCrypto> crypto)
{
    m_crypto = std::move(crypto);
}

std::unique_ptr<Uplink> KortServer::makeUplink(const QString &spec)
{
    const QString text = spec.trimmed();
    if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return std::make_unique<NoUplink>();
    if (text.startsWith(QLatin1String("amqp://"), Qt::CaseInsensitive)) {
        QString error;
        if (const auto address = BrokerAddress::parse(text, &error))
            return std::make_unique<BrokerUplink>(*address);
        log(error, LogError);
        return std::make_unique<NoUplink>();
    }
    static const QLatin1String peerPrefix("loopback:");
    if (text.startsWith(peerPrefix, Qt::CaseInsensitive) && text.size() > peerPrefix.size())
        return std::make_unique<PeerLoopbackUplink>(
            kortproto::socketPathForHome(text.mid(peerPrefix.size()).trimmed()));
    return std::make_unique<LoopbackUplink>();
}

bool KortServer::listen(QString &error)
{
    const QString folder = QFileInfo(m_config.socketPath).absolutePath();
    if (!preparePrivateFolder(folder, error))
        return false;
    {
        // If a connection succeeds within a second, a live daemon owns the socket. The stale
        // socket file is removed below only when the probe fails, so a live daemon's socket is not
        // removed.
        QLocalSocket probe;
        probe.connectToServer(m_config.socketPath);
        if (probe.waitForConnected(1000)) {
            error = QStringLiteral("Another orva-kortd already serves %1 on %2.")
                        .arg(m_config.homeFolder, m_config.socketPath);
            return false;
        }
    }
    QLocalServer::removeServer(m_config.socketPath);
    // UserAccessOption limits the socket file to its owner; each connection is also checked by uid
    // in onNewConnection.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_config.socketPath)) {
        error = QStringLiteral("Cannot listen on %1: %2")
                    .arg(m_config.socketPath, m_server.errorString());
        return false;
    }
    // The uplink signals are connected only after listening has succeeded. A change to state 0
    // starts the pump at once.
    connect(m_uplink.get(), &Uplink::linkChanged, this, [this](int state, const QString &text) {
        setLink(state, text);
        if (state == 0)
            schedulePump();
    });
    connect(m_uplink.get(), &Uplink::inboxChanged, this, [this] { announceInbox(); });
    m_uplink->attach(*m_mailbox, m_config.ownName);
    log(QStringLiteral("serving %1 on %2, mailbox %3, link %4")
            .arg(m_config.homeFolder, m_config.socketPath, m_mailbox->path(), m_uplink->describe()));
    // Messages already in the outbox start sending, and waiting inbox messages are announced right
    // away.
    schedulePump();
    announceInbox();
    return true;
}

void KortServer::close()
{
    // Each socket is disconnected from this object before abort, so its disconnected signal cannot
    // call drop while the map is being iterated.
    for (auto &[socket, session] : m_sessions) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_sessions.clear();
    if (m_server.isListening())
        m_server.close();
}

void KortServer::onNewConnection()
{
    // Every pending connection is handled in one pass. Each accepted one gets a Hello reply with
    // seq 0 that carries the protocol version before the client sends anything.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        const qint64 uid = peerUid(socket->socketDescriptor());
        if (uid != qint64(geteuid())) {
            log(QStringLiteral("connection of uid %1 refused").arg(uid), LogError);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The session id comes from a counter and serves as the mailbox lease owner for this
        // connection.
        Session &session = m_sessions[socket];
        session.id = m_nextSession++;
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { drop(socket, QStringLiteral("closed by the client")); });
        Frame greeting(Kind::Reply, Op::Hello, 0);
        greeting.set("server", kortproto::kGreeting);
        greeting.set("version", qint64(kortproto::kProtocolVersion));
        send(socket, greeting);
    }
}

void KortServer::drop(QLocalSocket *socket, const QString &why)
{
    // A socket that was already dropped has no entry, so a repeated call has no effect.
    const auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    const quint64 id = it->second.id;
    m_sessions.erase(it);
    socket->disconnect(this);
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
    // Comparing the lease count before and after releaseOwner shows whether the connection still
    // held messages. The end is logged only in that case, or when the reason is not a normal close
    // by the client.
    const int leases = m_mailbox->leaseCount();
    try {
        m_mailbox->releaseOwner(id);
    } catch (const MailboxError &error) {
        log(error.message(), LogError);
    }
    if (leases != m_mailbox->leaseCount() || why != QLatin1String("closed by the client"))
        log(QStringLiteral("connection %1 ended: %2").arg(id).arg(why));
    // Releasing the leases may have changed both the dead letters and the inbox, so both are
    // announced.
    announceDeadLetters();
    announceInbox();
}

void KortServer::onReadyRead(QLocalSocket *socket)
{
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end())
        return;
    // The decoder takes every available byte. A broken stream drops the connection at once, and
    // frames decoded before the error are discarded along with the session.
    if (!it->second.decoder.feed(socket->readAll())) {
        drop(socket, QStringLiteral("broken stream: ") + it->second.decoder.error());
        return;
    }
    Frame frame;
    while (true) {
        // The session is looked up again for each frame, because handle may drop the socket, which
        // erases the entry and invalidates the iterator.
        it = m_sessions.find(socket);
        if (it == m_sessions.end() || !it->second.decoder.next(frame))
            break;
        handle(socket, it->second, frame);
    }
}

void KortServer::handle(QLocalSocket *socket, Session &session, const Frame &request)
{
    // Clients may only send requests; a reply or event frame ends the connection.
    if (request.kind != Kind::Request) {
        drop(socket, QStringLiteral("a frame that is not a request"));
        return;
    }
    // The first request must be a Hello with the matching version; anything else closes the
    // connection.
    if (!session.greeted) {
        if (request.operation() != Op::Hello) {
            drop(socket, QStringLiteral("a request before the greeting"));
            return;
        }
        const qint64 version = request.number("version", -1);
        if (version != kortproto::kProtocolVersion) {
            send(socket, kortproto::errorReply(request, kortproto::ErrVersion,
                                               QStringLiteral("protocol version %1 is not spoken "
                                                              "here; this daemon speaks %2")
                                                   .arg(request.text("version"))
                                                   .arg(kortproto::kProtocolVersion)));
            // The socket is flushed before drop aborts it, so the version error still reaches the
            // client.
            socket->flush();
            drop(socket, QStringLiteral("protocol version ") + request.text("version"));
            return;
        }
        session.greeted = true;
        Frame reply(Kind::Reply, Op::Hello, request.seq);
        reply.set("version", qint64(kortproto::kProtocolVersion));
        send(socket, reply);
        // A newly greeted client learns about existing dead letters and waiting messages straight
        // away, instead of waiting for the next change.
        const QList<DeadLetter> dead = m_mailbox->deadLetters();
        if (!dead.isEmpty()) {
            Frame status(Kind::Event, Op::EventStatus);
            status.set("status", qint64(1)).set("text", deadLettersText(dead));
            send(socket, status);
        }
        if (m_mailbox->visibleCount() > 0)
            send(socket, Frame(Kind::Event, Op::EventNewMessage)
                             .set("inbox", qint64(m_mailbox->inboxCount())));
        return;
    }
    Frame reply;
    // A MailboxError from any operation becomes an ErrStore reply to this client, plus a fatal
    // status event to every greeted client.
    try {
        reply = answer(session, request);
    } catch (const MailboxError &error) {
        log(error.message(), LogError);
        reply = kortproto::errorReply(request, kortproto::ErrStore, error.message());
        // The programs learn that the delivery client itself is in trouble.
        broadcast(Frame(Kind::Event, Op::EventStatus)
                      .set("status", qint64(ResFatalError))
                      .set("text", QStringLiteral("the mailbox cannot be written: ") + error.message()));
    }
    send(socket, reply);
    // After a successful InitConnection, a BrokerUplink reports its recorded state, but only once
    // setLink has stored a non-negative one. Other uplinks report state 0 with their description.
    if (request.operation() == Op::InitConnection && !reply.isError()) {
        // A link with a state of its own reports that state; the others are always there.
        const bool ownState = dynamic_cast<BrokerUplink *>(m_uplink.get()) != nullptr;
        if (!ownState || m_linkState >= 0)
            send(socket, Frame(Kind::Event, Op::EventConnection)
                             .set("code", qint64(ownState ? m_linkState : 0))
                             .set("text", ownState ? m_linkText : QStringLiteral("connected: ") + m_uplink->describe()));
    }
    // Every handled request also sends any new dead letters to all clients.
    announceDeadLetters();
}

Frame KortServer::answer(Session &session, const Frame &request)
{
    switch (request.operation()) {
    case Op::Hello:
        // A second Hello gets an error reply; the connection stays open.
        return kortproto::errorReply(request, kortproto::ErrBadRequest,
                                     QStringLiteral("greeted already"));
    case Op::Register:
        return answerRegister(session, request);
    case Op::Put:
        return answerPut(request);
    case Op::PutEnvelope:
        return answerEnvelopePut(request);
    case Op::GetEnvelope:
        return answerEnvelopeGet(session, request);
    case Op::LookupKey: {
        Frame reply(Kind::Reply, request.operation(), request.seq);
        // The reply carries committed=1 and the msgid when the mailbox knows the key, and
        // committed=0 otherwise.
        const auto msgId = m_mailbox->lookupKey(request.text("key"));
        reply.set("committed", qint64(msgId ? 1 : 0));
        if (msgId)
            reply.set("msgid", *msgId);
        return reply;
    }
    case Op::Get:
    case Op::CommitGet:
    case Op::RollbackGet:
        return answerLease(session, request);
    case Op::InboxCount:
    case Op::OutboxCount:
        return answerCount(session, request);
    case Op::InitConnection:
        // With NoUplink, the link state is set to 2 and the request fails; other uplinks just get
        // a pump run.
        if (dynamic_cast<NoUplink *>(m_uplink.get())) {
            setLink(2, QStringLiteral("no link to the delivery network is configured"));
            return kortproto::errorReply(request, kortproto::ErrLinkDown,
                                         QStringLiteral("no link to the delivery network is configured"));
        }
        schedulePump();
        return Frame(Kind::Reply, request.operation(), request.seq);
    case Op::GetDSName:
        if (m_config.ownName.isEmpty())
            return kortproto::errorReply(request, kortproto::ErrNoName,
                                         QStringLiteral("no registration number is configured "
                                                        "(RegistrationNumber in [%1] of %2)")
                                             .arg(QLatin1String(kKortdKeyPath),
                                                  m_config.homeFolder + QStringLiteral("/registry.ini")));
        return Frame(Kind::Reply, request.operation(), request.seq).set("name", m_config.ownName);
    case Op::Status:
        return answerStatus(request);
    case Op::Deliver: {
        // The message goes straight into this mailbox and must carry a non-empty MsgID.
        const TDSMessage message = kortproto::takeMessage(request);
        if (message.MsgID.isEmpty())
            return kortproto::errorReply(request, kortproto::ErrBadRequest,
                                         QStringLiteral("a delivered message needs its MsgID"));
        m_mailbox->deliver(message);
        announceInbox();
        return Frame(Kind::Reply, request.operation(), request.seq);
    }
    case Op::Sign:
    case Op::Verify:
    case Op::CertRequest:
    case Op::CrlRequest:
    case Op::DoneResponse:
    case Op::CryptoServerName:
        // Crypto requests are passed whole to KortdCrypto, which builds the reply; without it,
        // every crypto operation gets ErrNotAvailable.
        if (m_crypto)
            return m_crypto->answer(request);
        return kortproto::errorReply(request, kortproto::ErrNotAvailable,
                                     QStringLiteral("the crypto component is not available in this "
                                                    "orva-kortd"));
    default:
        return kortproto::errorReply(request, kortproto::ErrBadRequest,
                                     QStringLiteral("unknown operation %1").arg(request.op));
    }
}

Frame KortServer::answerRegister(Session &session, const Frame &request)
{
    // The application name is required, but the instance may be empty. Registering again replaces
    // the stored names.
    if (request.text("application").isEmpty())
        return kortproto::errorReply(request, kortproto::ErrBadRequest,
                                     QStringLiteral("registration without an application name"));
    session.application = request.text("application");
    session.instance = request.text("instance");
    m_uplink->serve({ m_config.ownName, session.application, session.instance, {} });
    log(QStringLiteral("connection %1 registered as %2/%3")
            .arg(session.id)
            .arg(session.application, session.instance));
    return Frame(Kind::Reply, request.operation(), request.seq);
}

Frame KortServer::answerPut(const Frame &request)
{
    return putAnswer(request, kortproto::takeMessage(request));
}

Frame KortServer::putAnswer(const Frame &request, TDSMessage message)
{
    // Any MsgID sent by the client is cleared before the put. A duplicate result does not restart
    // the pump.
    message.MsgID.clear();
    const Mailbox::PutResult result = m_mailbox->put(request.text("key"), message);
    Frame reply(Kind::Reply, request.operation(), request.seq);
    reply.set("msgid", result.msgId);
    reply.set("datetime", message.DateTime);
    reply.set("duplicate", qint64(result.duplicate ? 1 : 0));
    if (!result.duplicate)
        schedulePump();
    return reply;
}

// Taking a message from the inbox: the lease, then its commit or rollback.
Frame KortServer::answerLease(const Session &session, const Frame &request)
{
    Frame reply(Kind::Reply, request.operation(), request.seq);
    // Get leases the next message to this session id or answers empty=1. The lease lasts until
    // CommitGet, RollbackGet or drop releases it.
    if (request.operation() == Op::Get) {
        const auto message = m_mailbox->lease(session.id);
        if (message)
            kortproto::putMessage(reply, *message);
        else
            reply.set("empty", qint64(1));
        return reply;
    }
    const QString msgId = request.text("msgid");
    const bool commit = request.operation() == Op::CommitGet;
    // A commit or rollback of a MsgID that this session does not hold fails with ErrNoLease.
    if (!(commit ? m_mailbox->commit(session.id, msgId) : m_mailbox->rollback(session.id, msgId)))
        return kortproto::errorReply(request, kortproto::ErrNoLease,
                                     QStringLiteral("message %1 is not held by this connection").arg(msgId));
    // After a rollback the inbox is announced again; a commit is not announced.
    if (!commit)
        announceInbox();
    return reply;
}

Frame KortServer::answerCount(const Session &session, const Frame &request)
{
    MailboxFilter filter;
    // "onlymine" limits the count to this session's registration and needs Register first; without
    // it, the count covers the whole mailbox.
    filter.onlyMine = request.number("onlymine") != 0;
    if (filter.onlyMine) {
        if (session.application.isEmpty())
            return kortproto::errorReply(request, kortproto::ErrNotRegistered,
                                         QStringLiteral("\"only mine\" needs a registration first"));
        filter.client = m_config.ownName;
        filter.application = session.application;
        filter.session = session.instance;
    }
    Frame reply(Kind::Reply, request.operation(), request.seq);
    reply.set("count", qint64(request.operation() == Op::InboxCount ? m_mailbox->inboxCount(filter)
                                                                     : m_mailbox->outboxCount(filter)));
    return reply;
}

Frame KortServer::answerStatus(const Frame &request)
{
    Frame reply(Kind::Reply, request.operation(), request.seq);
    reply.set("name", m_config.ownName);
    reply.set("inbox", qint64(m_mailbox->inboxCount()));
    reply.set("outbox", qint64(m_mailbox->outboxCount()));
    reply.set("link", m_uplink->describe());
    reply.set("mailbox", m_mailbox->path());
    reply.set("pid", qint64(getpid()));
    // Each dead letter becomes its own "dead" field holding a nested field list. The fields are
    // appended directly, because set would overwrite the previous one.
    for (const DeadLetter &letter : m_mailbox->deadLetters()) {
        reply.fields.append({ "dead",
                              kortproto::encodeFields({ { "msgid", letter.msgId.toUtf8() },
                                                        { "type", letter.msgType.toUtf8() },
                                                        { "docid", letter.docId.toUtf8() },
                                                        { "from", letter.from.toUtf8() },
                                                        { "attempts", QByteArray::number(letter.attempts) },
                                                        { "reason", letter.reason.toUtf8() } }) });
    }
    return reply;
}

void KortServer::send(QLocalSocket *socket, const Frame &frame)
{
    // There is no flush here, so the bytes leave when the socket's event processing runs.
    socket->write(kortproto::encodeFrame(frame));
}

void KortServer::broadcast(const Frame &event)
{
    // The frame is encoded once and goes only to greeted sessions; clients that have not finished
    // the Hello receive no events.
    const QByteArray bytes = kortproto::encodeFrame(event);
    // A write may end a connection, and with it its entry: collect the sockets first.
    std::vector<QLocalSocket *> sockets;
    for (auto &[socket, session] : m_sessions)
        if (session.greeted)
            sockets.push_back(socket);
    for (QLocalSocket *socket : sockets)
        if (m_sessions.count(socket))
            socket->write(bytes);
}

void KortServer::announceInbox()
{
    if (m_mailbox->visibleCount() > 0)
        broadcast(Frame(Kind::Event, Op::EventNewMessage).set("inbox", qint64(m_mailbox->inboxCount())));
    // A message waiting out its retry delay is announced again when the delay ends.
    if (const auto wait = m_mailbox->nextRetryInMs())
        m_retryTimer.start(*wait + 1, [this] { announceInbox(); });
    else
        m_retryTimer.stop();
}

void KortServer::announceDeadLetters()
{
    // Only the letters returned here are announced, and nothing is sent when the list is empty.
    const QList<DeadLetter> letters = m_mailbox->takeNewDeadLetters();
    if (letters.isEmpty())
        return;
    const QString text = deadLettersText(letters);
    log(text, LogError);
    broadcast(Frame(Kind::Event, Op::EventStatus).set("status", qint64(1)).set("text", text));
}

void KortServer::schedulePump(qint64 delayMs)
{
    // While a transmit is in flight, no timer is started; the transmit callback schedules the next
    // run itself.
    if (!m_sending)
        m_pumpTimer.start(delayMs, [this] { pump(); });
}

void KortServer::pump()
{
    // Only one message is sent at a time, because m_sending is cleared only in the transmit
    // callback.
    if (m_sending)
        return;
    std::unique_ptr<TDSMessage> message;
    try {
        // A mailbox error leaves the pump idle until something calls schedulePump again.
        message = m_mailbox->firstOutgoing();
    } catch (const MailboxError &error) {
        log(error.message(), LogError);
        return;
    }
    if (!message)
        return;
    m_sending = true;
    // The MsgID is copied into the callback, which may run after `message` has been destroyed when
    // pump returns.
    const QString msgId = message->MsgID;
    m_uplink->transmit(*m_mailbox, *message, [this, msgId](bool delivered, const QString &error) {
        m_sending = false;
        if (!delivered) {
            setLink(2, error);
            // Backoff: from 0, doubling gives 0, which is lifted to 500 ms; after that it goes
            // 1000, 2000 and so on up to 30000 ms. A successful send resets it to 0.
            m_linkBackoffMs = qBound(kLinkRetryMinMs, m_linkBackoffMs * 2, kLinkRetryMaxMs);
            schedulePump(m_linkBackoffMs);
            return;
        }
        m_linkBackoffMs = 0;
        try {
            m_mailbox->removeOutgoing(msgId);
        } catch (const MailboxError &failure) {
            // Sent again later; the receiving side ignores a MsgID it has seen.
            log(failure.message(), LogError);
        }
        setLink(0, QStringLiteral("connected: ") + m_uplink->describe());
        // A looping uplink may have put the message into this mailbox, so the inbox is announced.
        if (m_uplink->loopsBack())
            announceInbox();
        // The next message is scheduled right away; pump returns without sending when the outbox
        // is empty.
        schedulePump();
    });
}

void KortServer::setLink(int state, const QString &text)
{
    // A repeated state is ignored even if its text differs, so clients get one event per change of
    // state.
    if (state == m_linkState)
        return;
    m_linkState = state;
    m_linkText = text;
    log(QStringLiteral("link state %1: %2").arg(state).arg(text), state == 0 ? LogInfo : LogError);
    broadcast(Frame(Kind::Event, Op::EventConnection).set("code", qint64(state)).set("text", text));
}

} // namespace orva

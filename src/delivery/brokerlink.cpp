/*
 * Connects to an AMQP broker from one worker thread and serves the owning thread through
 * BrokerLink. BrokerLink's calls only queue Publish, Settle and Subscribe commands under a mutex
 * and wake the worker through an eventfd. The worker opens a publishing and a consuming
 * connection, declares the shared exchanges and queues, runs the queued commands in order and
 * reads deliveries. It reports back through queued calls: received, linkChanged, and
 * finishPublish, which runs the publish's callback from m_pending. A lost link is retried with a
 * doubling backoff: pending publishes fail, subscriptions are kept for the next connection, and
 * settlements from an older connection are dropped by their epoch.
 */
#include "delivery/brokerlink.h"

#include "delivery/kortproto.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <amqp.h>
#include <amqp_tcp_socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orva {

namespace {

// Each connection uses one channel with this number.
constexpr amqp_channel_t kChannel = 1;
constexpr int kFrameMax = 131072;
// The broker keeps at most this many unacknowledged deliveries on the consumer channel;
// serveConnection also reads at most this many per batch.
constexpr int kPrefetch = 64;
// Split into seconds and microseconds below: 3000 ms gives {3, 0}.
constexpr int kConnectTimeoutMs = 3000;
// How long a publish waits for each frame while it waits for the broker's confirmation.
constexpr int kConfirmTimeoutMs = 30000;
// Retry delays double from this, 100, 200, 400 up to 3200 ms, then stay at kReconnectMaxMs.
constexpr int kReconnectMinMs = 100;
constexpr int kReconnectMaxMs = 5000;
// AMQP short strings, queue names among them, hold at most 255 bytes.
constexpr int kMaxQueueNameBytes = 255;

// Borrows the bytes without copying: the result is valid only while `bytes` lives unchanged.
// amqp_bytes_t has a non-const pointer, hence the cast.
amqp_bytes_t bytesOf(const QByteArray &bytes)
{
    amqp_bytes_t result;
    result.len = size_t(bytes.size());
    result.bytes = const_cast<char *>(bytes.constData());
    return result;
}

// Copies, so the result outlives the library's buffers and envelopes.
QByteArray toByteArray(amqp_bytes_t bytes)
{
    return QByteArray(static_cast<const char *>(bytes.bytes), qsizetype(bytes.len));
}

QString replyText(const amqp_rpc_reply_t &reply, const char *what)
{
    switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
        return {};
    case AMQP_RESPONSE_NONE:
        return QStringLiteral("%1: no answer from the broker").arg(QLatin1String(what));
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        return QStringLiteral("%1: %2").arg(
            QLatin1String(what), QString::fromUtf8(amqp_error_string2(reply.library_error)));
    case AMQP_RESPONSE_SERVER_EXCEPTION:
        // A broker close carries its reply code and text, which are put in the message.
        if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            const auto *close = static_cast<amqp_connection_close_t *>(reply.reply.decoded);
            return QStringLiteral("%1: the broker closed the connection (%2 %3)")
                .arg(QLatin1String(what))
                .arg(close->reply_code)
                .arg(QString::fromUtf8(toByteArray(close->reply_text)));
        }
        if (reply.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            const auto *close = static_cast<amqp_channel_close_t *>(reply.reply.decoded);
            return QStringLiteral("%1: the broker closed the channel (%2 %3)")
                .arg(QLatin1String(what))
                .arg(close->reply_code)
                .arg(QString::fromUtf8(toByteArray(close->reply_text)));
        }
        return QStringLiteral("%1: broker error (method %2)")
            .arg(QLatin1String(what))
            .arg(reply.reply.id);
    }
    return QStringLiteral("%1: unknown failure").arg(QLatin1String(what));
}

// One AMQP connection with one channel; closed and freed with the object.
class Connection
{
public:
    ~Connection() { close(); }

    bool open(const BrokerAddress &address, QString &error)
    {
        // The state is allocated even if a later step fails; close() frees it either way.
        m_state = amqp_new_connection();
        amqp_socket_t *socket = amqp_tcp_socket_new(m_state);
        if (!socket) {
            error = QStringLiteral("cannot make a socket");
            return false;
        }
        timeval timeout { kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000 };
        const QByteArray host = address.host.toUtf8();
        const int status
            = amqp_socket_open_noblock(socket, host.constData(), address.port, &timeout);
        if (status != AMQP_STATUS_OK) {
            error = QStringLiteral("cannot reach the broker at %1:%2: %3")
                        .arg(address.host)
                        .arg(address.port)
                        .arg(QString::fromUtf8(amqp_error_string2(status)));
            return false;
        }
        // These flags record how far open() got, so close() knows whether a close handshake makes
        // sense.
        m_socketOpen = true;
        const QByteArray vhost = address.vhost.toUtf8();
        const QByteArray user = address.user.toUtf8();
        const QByteArray password = address.password.toUtf8();
        // No heartbeats: the library answers them only while it reads, and a link that sits
        // idle would be closed by the broker. A dead peer shows as a failed read or write.
        amqp_rpc_reply_t reply = amqp_login(m_state, vhost.constData(), 0, kFrameMax, 0,
            AMQP_SASL_METHOD_PLAIN, user.constData(), password.constData());
        if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
            error = replyText(reply, "login");
            return false;
        }
        m_loggedIn = true;
        amqp_channel_open(m_state, kChannel);
        reply = amqp_get_rpc_reply(m_state);
        if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
            error = replyText(reply, "channel");
            return false;
        }
        return true;
    }

    void close()
    {
        // open() may never have been called, or close() may already have run.
        if (!m_state)
            return;
        // The close handshake is sent only on a logged-in, healthy connection; a broken one is
        // just destroyed.
        if (m_loggedIn && m_healthy)
            amqp_connection_close(m_state, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(m_state);
        m_state = nullptr;
        m_loggedIn = false;
        m_socketOpen = false;
    }

    amqp_connection_state_t state() const { return m_state; }
    int fd() const { return m_state ? amqp_get_sockfd(m_state) : -1; }
    // A failed exchange leaves the connection unusable; closing it then skips the handshake.
    void broken() { m_healthy = false; }

    bool check(const char *what, QString &error)
    {
        // Reads the reply of the last synchronous call. On failure the connection is marked
        // unhealthy, so its close skips the handshake.
        const amqp_rpc_reply_t reply = amqp_get_rpc_reply(m_state);
        if (reply.reply_type == AMQP_RESPONSE_NORMAL)
            return true;
        error = replyText(reply, what);
        m_healthy = false;
        return false;
    }

private:
    amqp_connection_state_t m_state = nullptr;
    bool m_socketOpen = false;
    bool m_loggedIn = false;
    bool m_healthy = true;
};

struct StringEntry
{
    QByteArray key;
    QByteArray value;
};

// Declares the shared topology on `c`.
bool declareTopology(Connection &c, QString &error)
{
    amqp_connection_state_t s = c.state();
    // Exchanges are durable, not auto-deleted and not internal; queues are durable, not exclusive
    // and not auto-deleted.
    const auto exchange = [&](const char *name, const char *type, amqp_table_t arguments) {
        amqp_exchange_declare(
            s, kChannel, amqp_cstring_bytes(name), amqp_cstring_bytes(type), 0, 1, 0, 0, arguments);
        return c.check("declaring an exchange", error);
    };
    const auto queue = [&](const char *name, amqp_table_t arguments) {
        amqp_queue_declare(s, kChannel, amqp_cstring_bytes(name), 0, 1, 0, 0, arguments);
        return c.check("declaring a queue", error);
    };
    const auto bind = [&](const char *queueName, const char *exchangeName, const char *key) {
        amqp_queue_bind(s, kChannel, amqp_cstring_bytes(queueName),
            amqp_cstring_bytes(exchangeName), amqp_cstring_bytes(key), amqp_empty_table);
        return c.check("binding a queue", error);
    };
    // The delivery exchange passes messages that match no queue binding to orva.unrouted, which is
    // how the unrouted queue fills.
    amqp_table_entry_t alternate;
    alternate.key = amqp_cstring_bytes("alternate-exchange");
    alternate.value.kind = AMQP_FIELD_KIND_UTF8;
    alternate.value.value.bytes = amqp_cstring_bytes("orva.unrouted");
    const amqp_table_t deliveryArguments { 1, &alternate };
    // The unrouted queue sends what it rejects on to orva.dead, as participant queues do.
    amqp_table_entry_t deadLetter;
    deadLetter.key = amqp_cstring_bytes("x-dead-letter-exchange");
    deadLetter.value.kind = AMQP_FIELD_KIND_UTF8;
    deadLetter.value.value.bytes = amqp_cstring_bytes("orva.dead");
    const amqp_table_t unroutedArguments { 1, &deadLetter };
    // Each exchange is declared before the queue arguments or bindings that name it. The && chain
    // stops at the first failure, with `error` set by check.
    return exchange("orva.dead", "fanout", amqp_empty_table) && queue(kDeadQueue, amqp_empty_table)
        && bind(kDeadQueue, "orva.dead", "")
        && exchange("orva.unrouted", "fanout", amqp_empty_table)
        && queue(kUnroutedQueue, unroutedArguments) && bind(kUnroutedQueue, "orva.unrouted", "")
        && exchange(kBrokerExchange, "direct", deliveryArguments);
}

// Declares a participant queue (refused messages go to orva.dead) and binds it by its name.
bool declareParticipantQueue(Connection &c, const QByteArray &name, QString &error)
{
    // The topology's own queues are declared with it, with arguments of their own.
    if (name == kUnroutedQueue || name == kDeadQueue)
        return true;
    // Rejected messages on a participant queue go to orva.dead.
    amqp_table_entry_t deadLetter;
    deadLetter.key = amqp_cstring_bytes("x-dead-letter-exchange");
    deadLetter.value.kind = AMQP_FIELD_KIND_UTF8;
    deadLetter.value.value.bytes = amqp_cstring_bytes("orva.dead");
    const amqp_table_t arguments { 1, &deadLetter };
    amqp_queue_declare(c.state(), kChannel, bytesOf(name), 0, 1, 0, 0, arguments);
    if (!c.check("declaring a participant queue", error))
        return false;
    // On the direct exchange the routing key is the queue's own name, so publishing with a
    // participant's queue name as the key reaches that queue.
    amqp_queue_bind(c.state(), kChannel, bytesOf(name), amqp_cstring_bytes(kBrokerExchange),
        bytesOf(name), amqp_empty_table);
    return c.check("binding a participant queue", error);
}

} // namespace

std::optional<BrokerAddress> BrokerAddress::parse(const QString &text, QString *error)
{
    // Strict mode makes malformed addresses invalid rather than repaired.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const auto fail = [&](const QString &why) -> std::optional<BrokerAddress> {
        if (error)
            *error = QStringLiteral("\"%1\" is not a broker address (amqp://host:port): %2")
                         .arg(text, why);
        return std::nullopt;
    };
    if (!url.isValid() || url.scheme() != QLatin1String("amqp"))
        return fail(QStringLiteral("the scheme must be amqp"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("no host"));
    BrokerAddress address;
    address.host = url.host();
    // Without a port the AMQP default 5672 is used.
    const int port = url.port(5672);
    if (port <= 0 || port > 65535)
        return fail(QStringLiteral("bad port"));
    address.port = quint16(port);
    // Without a user name in the URL, the address keeps its own default credentials.
    if (!url.userName().isEmpty()) {
        address.user = url.userName();
        address.password = url.password();
    }
    const QString path = url.path();
    if (path.size() > 1)
        address.vhost = QUrl::fromPercentEncoding(path.mid(1).toUtf8());
    return address;
}

QString BrokerAddress::toString() const
{
    QString text = QStringLiteral("amqp://%1:%2").arg(host).arg(port);
    // The default vhost is left out of the text.
    if (vhost != QLatin1String("/"))
        text += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(vhost));
    return text;
}

QString participantQueue(const TAddress &address)
{
    const QString name
        = QStringLiteral("p|%1|%2|%3").arg(address.Client, address.Application, address.Session);
    const QByteArray bytes = name.toUtf8();
    // Names of up to 255 UTF-8 bytes are used as they are.
    if (bytes.size() <= kMaxQueueNameBytes)
        return name;
    // Longer names keep a head of at most 222 bytes, then '#' and 32 hex digits of the full name's
    // hash, for at most 255 bytes. The hash tells apart long names with the same head.
    const QByteArray hash
        = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32);
    QByteArray head = bytes.left(kMaxQueueNameBytes - 33);
    // Cut at a character boundary.
    while (!head.isEmpty() && (quint8(head.back()) & 0xC0) == 0x80)
        head.chop(1);
    // After the continuation bytes are gone, a trailing lead byte is dropped too, so the head
    // never ends mid-character.
    if (!head.isEmpty() && quint8(head.back()) >= 0xC0)
        head.chop(1);
    return QString::fromUtf8(head) + QLatin1Char('#') + QString::fromLatin1(hash);
}

QByteArray encodeBrokerBody(const TDSMessage &message)
{
    kortproto::Frame frame;
    kortproto::putMessage(frame, message);
    return kortproto::encodeFields(frame.fields);
}

bool decodeBrokerBody(const QByteArray &body, TDSMessage &message)
{
    kortproto::Frame frame;
    // A body is a delivery message only if its fields decode and include msgid.
    if (!kortproto::decodeFields(body.constData(), body.size(), frame.fields)
        || !frame.has("msgid"))
        return false;
    message = kortproto::takeMessage(frame);
    return true;
}

// The thread that talks to the broker. Everything in it runs on that thread except the
// command queue, which is guarded by its mutex.
class BrokerLink::Worker
{
public:
    struct Publish
    {
        // Keys the callback in BrokerLink::m_pending.
        quint64 id;
        QByteArray queue;
        BrokerMessage message;
    };
    struct Settle
    {
        // The connection the delivery came on; execute drops settlements from any other.
        quint64 epoch;
        quint64 tag;
        bool ack;
    };
    struct Subscribe
    {
        QByteArray queue;
        // False only declares the queue; true also consumes from it.
        bool consume;
    };
    using Command = std::variant<Publish, Settle, Subscribe>;

    Worker(BrokerLink *link, BrokerAddress address)
        : m_link(link)
        , m_address(std::move(address))
    {
        // The eventfd is a counter: posts and stop requests write to it, and poll in waitForWork
        // returns when it is readable.
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~Worker()
    {
        // The stop flag is set and the worker woken before the join, so a worker waiting in poll
        // sees the flag and returns.
        m_stop = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        if (m_wake >= 0)
            ::close(m_wake);
    }

    void start()
    {
        // Calling start again does nothing while the thread exists.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }

    // Called from the owning thread; the worker takes the commands in the order they were posted.
    void post(Command command)
    {
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        wake();
    }

    // Written by the worker and read by BrokerLink::isUp on the owning thread.
    std::atomic<bool> up { false };

private:
    void wake()
    {
        // Several writes add up in one counter, and a single read in drainWake clears them all.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }

    void drainWake()
    {
        quint64 value = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_wake, &value, sizeof value);
    }

    // Queued calls back to the owning thread; dropped when the link is gone.
    template <typename F> void toOwner(F &&f)
    {
        QMetaObject::invokeMethod(m_link, std::forward<F>(f), Qt::QueuedConnection);
    }

    void setState(int state, const QString &text)
    {
        // `up` follows every call, even those that are not reported.
        up = state == 0;
        // Identical reports are skipped, and so is a second failure state with new text. Two
        // failed connects with different errors give one linkChanged with state 2; the next state
        // 0 is reported again.
        if (state == m_reported && text == m_reportedText)
            return;
        if (state == m_reported && state != 0)
            return; // one report per outage
        m_reported = state;
        m_reportedText = text;
        BrokerLink *link = m_link;
        toOwner([link, state, text] { emit link->linkChanged(state, text); });
    }

    void finishPublish(quint64 id, bool confirmed, const QString &error)
    {
        BrokerLink *link = m_link;
        toOwner([link, id, confirmed, error] { link->finishPublish(id, confirmed, error); });
    }

    bool connect(QString &error)
    {
        // Queues asked for before this connection are declared before it counts as up, so
        // that nobody is told "connected" while their queue is still missing.
        {
            std::lock_guard lock(m_mutex);
            std::deque<Command> others;
            // Subscriptions are merged into m_queues, where the consume flag is ORed so a declare
            // never downgrades a consumed queue. All other commands stay queued in their order.
            for (Command &command : m_commands) {
                if (auto *s = std::get_if<Subscribe>(&command))
                    m_queues[s->queue] = m_queues[s->queue] || s->consume;
                else
                    others.push_back(std::move(command));
            }
            m_commands.swap(others);
        }
        // Publishing waits synchronously for confirmation frames on its own connection, which
        // keeps them apart from the consumer's deliveries.
        m_publisher = std::make_unique<Connection>();
        m_consumer = std::make_unique<Connection>();
        if (!m_publisher->open(m_address, error) || !declareTopology(*m_publisher, error))
            return false;
        // In confirm mode the broker acks or nacks every publish on this channel.
        amqp_confirm_select(m_publisher->state(), kChannel);
        if (!m_publisher->check("confirm mode", error))
            return false;
        // Confirmation tags count from 1 on each new channel, so the sequence restarts here.
        m_published = 0;
        if (!m_consumer->open(m_address, error))
            return false;
        // Prefetch count kPrefetch, no size limit, for this channel only.
        amqp_basic_qos(m_consumer->state(), kChannel, 0, kPrefetch, 0);
        if (!m_consumer->check("prefetch", error))
            return false;
        for (const auto &[queue, consume] : m_queues)
            if (!subscribe(queue, consume, error))
                return false;
        // The epoch changes only on a fully successful connect, so deliveries carry the epoch they
        // must be settled in.
        ++m_epoch;
        return true;
    }

    void disconnect()
    {
        // Consumer tags belong to the connection being closed.
        m_consumerQueues.clear();
        m_publisher.reset();
        m_consumer.reset();
    }

    bool subscribe(const QByteArray &queue, bool consume, QString &error)
    {
        if (!declareParticipantQueue(*m_consumer, queue, error))
            return false;
        if (!consume)
            return true;
        // No-ack is off, so every delivery waits for a Settle from the owning thread.
        const amqp_basic_consume_ok_t *ok = amqp_basic_consume(m_consumer->state(), kChannel,
            bytesOf(queue), amqp_empty_bytes, 0, 0, 0, amqp_empty_table);
        if (!m_consumer->check("consuming", error))
            return false;
        // Deliveries name their consumer, not their queue (the routing key is the sender's).
        if (ok)
            m_consumerQueues[toByteArray(ok->consumer_tag)] = queue;
        return true;
    }

    bool publish(const Publish &publish, QString &error, bool &linkLost)
    {
        linkLost = false;
        // Zeroed, so only the fields named in _flags are sent.
        amqp_basic_properties_t properties {};
        properties._flags = AMQP_BASIC_DELIVERY_MODE_FLAG | AMQP_BASIC_CONTENT_TYPE_FLAG
            | AMQP_BASIC_HEADERS_FLAG;
        // Delivery mode 2 asks the broker to keep the message on disk.
        properties.delivery_mode = 2;
        properties.content_type = amqp_cstring_bytes("application/x-orva-message");
        const QByteArray key = publish.message.putKey.toUtf8();
        const QByteArray type = publish.message.type.toUtf8();
        amqp_table_entry_t header;
        header.key = amqp_cstring_bytes("put-key");
        header.value.kind = AMQP_FIELD_KIND_UTF8;
        header.value.value.bytes = bytesOf(key);
        // The headers table has no entries when there is no put key.
        properties.headers = { key.isEmpty() ? 0 : 1, &header };
        if (!key.isEmpty()) {
            properties._flags |= AMQP_BASIC_MESSAGE_ID_FLAG;
            properties.message_id = bytesOf(key);
        }
        if (!type.isEmpty()) {
            properties._flags |= AMQP_BASIC_TYPE_FLAG;
            properties.type = bytesOf(type);
        }
        // Neither mandatory nor immediate: a message no queue takes goes to the alternate exchange
        // instead of back to the sender.
        const int status = amqp_basic_publish(m_publisher->state(), kChannel,
            amqp_cstring_bytes(kBrokerExchange), bytesOf(publish.queue), 0, 0, &properties,
            bytesOf(publish.message.body));
        if (status != AMQP_STATUS_OK) {
            error = QStringLiteral("publishing: %1")
                        .arg(QString::fromUtf8(amqp_error_string2(status)));
            linkLost = true;
            return false;
        }
        // The confirm tag this publish will get; one publish is in flight at a time, so it is the
        // highest sent so far.
        const quint64 sequence = ++m_published;
        // The broker answers every publish of a channel in confirm mode with ack or nack.
        while (true) {
            amqp_frame_t frame;
            timeval timeout { kConfirmTimeoutMs / 1000, 0 };
            const int got = amqp_simple_wait_frame_noblock(m_publisher->state(), &frame, &timeout);
            if (got != AMQP_STATUS_OK) {
                error = QStringLiteral("waiting for the broker's confirmation: %1")
                            .arg(QString::fromUtf8(amqp_error_string2(got)));
                linkLost = true;
                return false;
            }
            if (frame.frame_type != AMQP_FRAME_METHOD)
                continue;
            switch (frame.payload.method.id) {
            case AMQP_BASIC_ACK_METHOD: {
                const auto *ack = static_cast<amqp_basic_ack_t *>(frame.payload.method.decoded);
                // An ack at or past this publish's tag covers it. With sequence 5, an ack for tag
                // 4 is passed over and one for tag 5 returns true.
                if (ack->delivery_tag >= sequence
                    || (ack->multiple && ack->delivery_tag >= sequence))
                    return true;
                continue;
            }
            case AMQP_BASIC_NACK_METHOD: {
                const auto *nack = static_cast<amqp_basic_nack_t *>(frame.payload.method.decoded);
                // A nack fails only this publish; the link stays up and the next command runs.
                if (nack->delivery_tag >= sequence) {
                    error = QStringLiteral("the broker refused the message");
                    return false;
                }
                continue;
            }
            case AMQP_CHANNEL_CLOSE_METHOD:
            case AMQP_CONNECTION_CLOSE_METHOD:
                error = QStringLiteral("the broker closed the link while confirming");
                linkLost = true;
                return false;
            default:
                continue;
            }
        }
    }

    // Handles one pending delivery or protocol frame of the consumer. False when the link is lost.
    bool consumeOne(QString &error, int &lostState)
    {
        amqp_connection_state_t s = m_consumer->state();
        // Frees the memory of earlier frames before the next read.
        amqp_maybe_release_buffers(s);
        amqp_envelope_t envelope;
        // A zero timeout returns at once when nothing is ready, so the loop never blocks here.
        timeval timeout { 0, 0 };
        const amqp_rpc_reply_t reply = amqp_consume_message(s, &envelope, &timeout, 0);
        if (reply.reply_type == AMQP_RESPONSE_NORMAL) {
            BrokerDelivery delivery;
            delivery.epoch = m_epoch;
            delivery.tag = envelope.delivery_tag;
            // Deliveries are matched to their queue by consumer tag, with the routing key as a
            // fallback.
            delivery.queue = QString::fromUtf8(m_consumerQueues.value(
                toByteArray(envelope.consumer_tag), toByteArray(envelope.routing_key)));
            delivery.redelivered = envelope.redelivered;
            delivery.body = toByteArray(envelope.message.body);
            const amqp_basic_properties_t &p = envelope.message.properties;
            if (p._flags & AMQP_BASIC_TYPE_FLAG)
                delivery.type = QString::fromUtf8(toByteArray(p.type));
            if (p._flags & AMQP_BASIC_HEADERS_FLAG) {
                for (int i = 0; i < p.headers.num_entries; ++i) {
                    const amqp_table_entry_t &entry = p.headers.entries[i];
                    // The put key is accepted as a UTF-8 or byte-array header; any other kind
                    // leaves it empty, and AuthorityServer dead-letters such messages.
                    if (toByteArray(entry.key) == "put-key"
                        && (entry.value.kind == AMQP_FIELD_KIND_UTF8
                            || entry.value.kind == AMQP_FIELD_KIND_BYTES))
                        delivery.putKey = QString::fromUtf8(toByteArray(entry.value.value.bytes));
                }
            }
            // Everything needed has been copied out, so the envelope is freed before the delivery
            // crosses to the owning thread.
            amqp_destroy_envelope(&envelope);
            BrokerLink *link = m_link;
            toOwner([link, delivery] { emit link->received(delivery); });
            return true;
        }
        // A timeout only means nothing was ready; the link is still alive.
        if (reply.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION
            && reply.library_error == AMQP_STATUS_TIMEOUT)
            return true;
        // A frame other than a delivery is waiting; it is read with up to 1 s of patience.
        if (reply.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION
            && reply.library_error == AMQP_STATUS_UNEXPECTED_STATE) {
            amqp_frame_t frame;
            timeval wait { 1, 0 };
            if (amqp_simple_wait_frame_noblock(s, &frame, &wait) != AMQP_STATUS_OK) {
                error = QStringLiteral("the broker's connection broke");
                lostState = 2;
                return false;
            }
            if (frame.frame_type == AMQP_FRAME_METHOD) {
                if (frame.payload.method.id == AMQP_CONNECTION_CLOSE_METHOD
                    || frame.payload.method.id == AMQP_CHANNEL_CLOSE_METHOD) {
                    error = QStringLiteral("the broker closed the connection");
                    // State 1 reports a close by the broker; state 2 a broken or unusable link.
                    lostState = 1;
                    return false;
                }
                if (frame.payload.method.id == AMQP_BASIC_CANCEL_METHOD) {
                    // A consumed queue was deleted: subscribe anew on the next connection.
                    error = QStringLiteral("the broker cancelled a consumer");
                    lostState = 2;
                    return false;
                }
            }
            // Other frames are read and ignored.
            return true;
        }
        error = replyText(reply, "receiving");
        // A closed connection counts as closed by the broker; every other failure as broken.
        lostState = reply.library_error == AMQP_STATUS_CONNECTION_CLOSED ? 1 : 2;
        return false;
    }

    void failPending(const QString &error)
    {
        std::deque<Command> kept;
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        // Each publish gets a failed callback so its sender can retry. Subscriptions are kept in
        // m_queues, and Settle commands are dropped.
        for (Command &command : commands) {
            if (auto *p = std::get_if<Publish>(&command))
                finishPublish(p->id, false, error);
            else if (auto *s = std::get_if<Subscribe>(&command))
                m_queues[s->queue] = m_queues[s->queue] || s->consume;
            // Settlements of a connection that is gone are void: the broker delivers again.
        }
    }

    // Waits up to `ms` for a command or (when connected) consumer data.
    void waitForWork(int ms)
    {
        pollfd fds[2];
        int count = 0;
        // The wake fd is always polled, the consumer socket only while connected.
        fds[count++] = { m_wake, POLLIN, 0 };
        if (m_consumer && m_consumer->fd() >= 0)
            fds[count++] = { m_consumer->fd(), POLLIN, 0 };
        ::poll(fds, nfds_t(count), ms);
        // Drained after every poll, whatever woke it, so an old wake does not cut the next wait
        // short.
        drainWake();
    }

    void run()
    {
        int backoff = kReconnectMinMs;
        while (!m_stop) {
            QString error;
            // On failure everything half-open is dropped, and pending commands fail before the
            // wait.
            if (!connect(error)) {
                disconnect();
                setState(2, error);
                failPending(QStringLiteral("the broker cannot be reached: ") + error);
                waitForWork(backoff);
                // The backoff doubles only while connects fail: 100, 200, 400 … 3200, then 5000
                // ms.
                backoff = qMin(backoff * 2, kReconnectMaxMs);
                continue;
            }
            // A successful connect resets the backoff, so the first retry after a lost link comes
            // after 100 ms.
            backoff = kReconnectMinMs;
            setState(0, QStringLiteral("connected to the broker at ") + m_address.toString());
            // Stays 2 unless consumeOne sets it.
            int lostState = 2;
            serveConnection(error, lostState);
            if (m_stop)
                break;
            // Marked broken so that closing skips the handshake on a link already known to be
            // dead.
            m_consumer->broken();
            m_publisher->broken();
            disconnect();
            setState(lostState, QStringLiteral("the broker link was lost: ") + error);
            failPending(QStringLiteral("the broker link was lost: ") + error);
            waitForWork(backoff);
        }
        disconnect();
    }

    // Commands and deliveries while the connection lives; `error` says why it ended.
    void serveConnection(QString &error, int &lostState)
    {
        bool alive = true;
        while (alive && !m_stop) {
            alive = runCommands(error);
            if (!alive)
                break;
            // The worker sleeps only when nothing is buffered and nothing is queued. A post, a
            // stop or consumer data ends the sleep, and 1000 ms bounds it.
            if (!consumerBuffered() && !commandsPending())
                waitForWork(1000);
            // Everything that is readable now, a bounded batch at a time.
            for (int i = 0; i < kPrefetch && alive; ++i) {
                // Data already in the library's buffers is invisible to poll, so the socket is
                // checked only when those are empty.
                if (!consumerBuffered()) {
                    pollfd fd { m_consumer->fd(), POLLIN, 0 };
                    if (::poll(&fd, 1, 0) <= 0)
                        break;
                }
                // After at most kPrefetch deliveries the loop goes back to running commands, so
                // acks and publishes are not starved.
                alive = consumeOne(error, lostState);
            }
        }
    }

    bool consumerBuffered() const
    {
        // Bytes or frames the library has already read do not show on the socket.
        return amqp_data_in_buffer(m_consumer->state())
            || amqp_frames_enqueued(m_consumer->state());
    }

    bool commandsPending()
    {
        std::lock_guard lock(m_mutex);
        return !m_commands.empty();
    }

    // The commands queued so far, in order. Once the link is lost, publications fail and
    // subscriptions wait for the next connection. False when the link was lost.
    bool runCommands(QString &error)
    {
        // The whole queue is taken under the lock and run outside it, so posting never waits on a
        // publish.
        std::deque<Command> commands;
        {
            std::lock_guard lock(m_mutex);
            commands.swap(m_commands);
        }
        bool alive = true;
        for (Command &command : commands) {
            if (alive) {
                alive = execute(command, error);
            } else if (auto *p = std::get_if<Publish>(&command)) {
                finishPublish(p->id, false, QStringLiteral("the broker link was lost: ") + error);
            } else if (auto *s = std::get_if<Subscribe>(&command)) {
                m_queues[s->queue] = m_queues[s->queue] || s->consume;
            }
        }
        return alive;
    }

    bool execute(Command &command, QString &error)
    {
        if (auto *p = std::get_if<Publish>(&command)) {
            bool lost = false;
            QString why;
            const bool confirmed = publish(*p, why, lost);
            // A lost link's buffers are left alone; the connection is destroyed soon after.
            if (!lost)
                amqp_maybe_release_buffers(m_publisher->state());
            // The callback is called whether the publish was confirmed, nacked or lost.
            finishPublish(p->id, confirmed, why);
            if (lost)
                error = why;
            return !lost;
        }
        if (auto *s = std::get_if<Settle>(&command)) {
            // A tag from an older connection means nothing on this one; the broker delivers that
            // message again instead.
            if (s->epoch != m_epoch)
                return true;
            // Reject without requeue, so the broker dead-letters the message.
            const int status = s->ack ? amqp_basic_ack(m_consumer->state(), kChannel, s->tag, 0)
                                      : amqp_basic_reject(m_consumer->state(), kChannel, s->tag, 0);
            if (status == AMQP_STATUS_OK)
                return true;
            error = QStringLiteral("settling a delivery: %1")
                        .arg(QString::fromUtf8(amqp_error_string2(status)));
            return false;
        }
        if (auto *s = std::get_if<Subscribe>(&command)) {
            // A queue is subscribed when it is new, or when a declared queue is now to be
            // consumed; repeats of what is already in place do nothing.
            const bool known = m_queues.count(s->queue) > 0;
            const bool wasConsumed = known && m_queues[s->queue];
            m_queues[s->queue] = wasConsumed || s->consume;
            if (!known || (s->consume && !wasConsumed))
                return subscribe(s->queue, s->consume, error);
        }
        return true;
    }

    BrokerLink *m_link;
    BrokerAddress m_address;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    int m_wake = -1;
    std::mutex m_mutex;
    std::deque<Command> m_commands;
    // Worker-thread state.
    std::unique_ptr<Connection> m_publisher;
    std::unique_ptr<Connection> m_consumer;
    std::map<QByteArray, bool> m_queues; // queue -> consumed
    QHash<QByteArray, QByteArray> m_consumerQueues; // consumer tag -> queue, of this connection
    // Raised on every successful connect; stored in each delivery.
    quint64 m_epoch = 0;
    quint64 m_published = 0;
    // -1 matches no state, so the first report always goes out.
    int m_reported = -1;
    QString m_reportedText;
};

} // namespace orva

namespace orva {

BrokerLink::BrokerLink(BrokerAddress address, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
{
    // The worker exists from construction, but its thread runs only after start().
    m_worker = std::make_unique<Worker>(this, m_address);
}

BrokerLink::~BrokerLink()
{
    // Resetting the worker joins its thread first, so no new result is queued while m_pending is
    // cleared.
    m_worker.reset();
    // Nobody learns of these any more; their senders keep them and send again.
    m_pending.clear();
}

void BrokerLink::start()
{
    m_worker->start();
}

void BrokerLink::consume(const QString &queue)
{
    m_worker->post(Worker::Subscribe { queue.toUtf8(), true });
}

void BrokerLink::declare(const QString &queue)
{
    m_worker->post(Worker::Subscribe { queue.toUtf8(), false });
}

void BrokerLink::publish(const QString &queue, BrokerMessage message, Published done)
{
    // Ids start at 1 and are only made on the owning thread.
    const quint64 id = ++m_nextPublish;
    // The callback is stored before the command is posted, so the result can always find it.
    m_pending.emplace(id, std::move(done));
    m_worker->post(Worker::Publish { id, queue.toUtf8(), std::move(message) });
}

void BrokerLink::ack(const BrokerDelivery &delivery)
{
    m_worker->post(Worker::Settle { delivery.epoch, delivery.tag, true });
}

void BrokerLink::reject(const BrokerDelivery &delivery)
{
    m_worker->post(Worker::Settle { delivery.epoch, delivery.tag, false });
}

bool BrokerLink::isUp() const
{
    // The worker's last view of the link, which may change at any moment.
    return m_worker->up;
}

QString BrokerLink::describe() const
{
    return QStringLiteral("broker %1").arg(m_address.toString());
}

void BrokerLink::finishPublish(quint64 id, bool confirmed, const QString &error)
{
    const auto it = m_pending.find(id);
    // An unknown id was already finished or was cleared with the link.
    if (it == m_pending.end())
        return;
    // The entry is removed before the callback runs, so a callback that publishes again adds to
    // m_pending without touching this entry.
    Published done = std::move(it->second);
    m_pending.erase(it);
    if (done)
        done(confirmed, error);
}

} // namespace orva

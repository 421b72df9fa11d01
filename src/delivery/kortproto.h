#pragma once
// The wire protocol between orva-kortd and its clients: length-prefixed frames of named
// fields, a greeting with the protocol version, and the decoder both sides share.
//
// A frame is a 4-byte big-endian payload length followed by the payload: kind (1 byte),
// operation (2 bytes), sequence number (4 bytes), field count (2 bytes), then per field a
// 2-byte key length, the key, a 4-byte value length and the value. Integers are big-endian.
// Anything that does not add up exactly is a broken stream, and the connection closes.

#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <deque>

namespace orva::kortproto {

inline constexpr quint32 kProtocolVersion = 1;
// The first field of the daemon's greeting.
inline constexpr char kGreeting[] = "orva-kortd";
// Room for the largest body a driver hands over plus its header.
inline constexpr qint64 kMaxFrameSize = 160LL * 1024 * 1024;
inline constexpr int kMaxFields = 1024;
inline constexpr int kHeaderSize = 4;

enum class Kind : quint8 { Request = 1, Reply = 2, Event = 3 };

enum class Op : quint16 {
    Hello = 1,
    Register = 2,
    Put = 3,
    LookupKey = 4,
    Get = 5,
    CommitGet = 6,
    RollbackGet = 7,
    InboxCount = 8,
    OutboxCount = 9,
    InitConnection = 10,
    GetDSName = 11,
    Status = 12,
    // The version 2 interface: whole messages as envelope text (kort2envelope.h).
    //     PutEnvelope   envelope, key -> msgid, datetime, duplicate
    //     GetEnvelope   -> msgid, envelope, content (the stored bytes, signed when signed); or
    //                   empty=1. Leased as Get is; CommitGet and RollbackGet end the lease.
    PutEnvelope = 20,
    GetEnvelope = 21,
    // Crypto operations (KortdCrypto; "not available" from a server without it).
    Sign = 100,
    Verify = 101,
    CertRequest = 102,
    CrlRequest = 103,
    DoneResponse = 104,
    CryptoServerName = 105,
    // Events the daemon pushes.
    EventNewMessage = 200,
    EventConnection = 201,
    EventStatus = 202,
    // One daemon hands a message to another (the loopback link between two daemons).
    Deliver = 300,
};

// Error codes of replies.
enum ErrorCode : qint32 {
    ErrNone = 0,
    ErrBadRequest = 1,
    ErrNotAvailable = 2, // reserved operation not provided yet
    ErrNoLease = 3, // commit or rollback of a message this connection does not hold
    ErrStore = 4, // the mailbox could not be written
    ErrNotRegistered = 5,
    ErrNoName = 6, // no own participant name configured
    ErrLinkDown = 7,
    ErrVersion = 8,
    ErrCrypto = 9, // no key or trust store, or signing failed; the text says which
};

struct Frame
{
    Kind kind = Kind::Request;
    quint16 op = 0;
    quint32 seq = 0;
    QList<QPair<QByteArray, QByteArray>> fields;

    Frame() = default;
    Frame(Kind k, Op o, quint32 s = 0)
        : kind(k)
        , op(quint16(o))
        , seq(s)
    {
    }

    Op operation() const { return Op(op); }
    bool has(const QByteArray &key) const;
    // The first value of `key`; empty when absent.
    QByteArray value(const QByteArray &key) const;
    QString text(const QByteArray &key) const { return QString::fromUtf8(value(key)); }
    qint64 number(const QByteArray &key, qint64 fallback = 0) const;
    Frame &set(const QByteArray &key, const QByteArray &value);
    Frame &set(const QByteArray &key, const QString &value) { return set(key, value.toUtf8()); }
    Frame &set(const QByteArray &key, qint64 value) { return set(key, QByteArray::number(value)); }
    Frame &set(const QByteArray &key, const char *value) { return set(key, QByteArray(value)); }

    bool isError() const { return has("error"); }
};

// The frame with its length prefix. A frame larger than kMaxFrameSize is still encoded; the
// receiver refuses it.
QByteArray encodeFrame(const Frame &frame);
// Decodes one payload (without the length prefix); false when it is malformed.
bool decodePayload(const QByteArray &payload, Frame &frame);

// Field lists without the frame around them (stored message headers use them too).
QByteArray encodeFields(const QList<QPair<QByteArray, QByteArray>> &fields);
bool decodeFields(const char *data, qint64 size, QList<QPair<QByteArray, QByteArray>> &fields);

// Splits a byte stream into frames. Memory stays within one frame of at most `maxFrameSize`
// bytes plus what the caller has not taken yet: the declared length is checked before any of
// the frame is kept, and nothing is allocated from it in advance.
class FrameDecoder
{
public:
    explicit FrameDecoder(qint64 maxFrameSize = kMaxFrameSize)
        : m_maxFrameSize(maxFrameSize)
    {
    }

    // Takes more bytes. False once the stream is broken (a frame too large or malformed);
    // the connection must then be closed, and further bytes are ignored.
    bool feed(const char *data, qint64 size);
    bool feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }
    // The next complete frame, if any.
    bool next(Frame &frame);
    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // Bytes held for the frame being received.
    qint64 buffered() const { return m_buffer.size(); }

private:
    qint64 m_maxFrameSize;
    QByteArray m_buffer;
    qint64 m_expected = -1; // payload length of the frame being received
    std::deque<Frame> m_frames;
    QString m_error;
};

// A message as fields of a frame (body under "body"), and back.
void putMessage(Frame &frame, const TDSMessage &message);
TDSMessage takeMessage(const Frame &frame);

// An error reply to `request`.
Frame errorReply(const Frame &request, qint32 code, const QString &text);

// The socket of the daemon serving `homeFolder`: "orva-kortd/<hash>.sock" in the user's
// runtime folder, one per home.
QString socketPathForHome(const QString &homeFolder);

} // namespace orva::kortproto

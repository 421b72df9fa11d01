/*
 * Implements the frame codec. encodeFields and decodeFields convert a field list to and from its
 * count-prefixed key/value bytes. encodeFrame adds the length prefix and the kind, op and seq
 * header. FrameDecoder rebuilds frames from stream chunks of any size: it collects the 4-byte
 * length first, then the payload, and passes the payload to decodePayload. Frame keeps its fields
 * in insertion order and finds them by linear search. putMessage and takeMessage map a TDSMessage
 * onto named fields, and socketPathForHome hashes a home path into a socket name.
 */
#include "delivery/kortproto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

namespace orva::kortproto {

namespace {

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

quint16 readU16(const char *p)
{
    return qFromBigEndian<quint16>(p);
}

quint32 readU32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

// Every payload starts with these 7 bytes before the field list, and decodePayload and the
// decoder's minimum length are both built on this count.
constexpr int kPayloadHeader = 1 + 2 + 4; // kind, op, seq

} // namespace

bool Frame::has(const QByteArray &key) const
{
    for (const auto &field : fields)
        if (field.first == key)
            return true;
    return false;
}

// Linear search that returns the first match. set never adds a second entry for a key, but
// decodeFields accepts duplicate keys, and any later copies stay hidden from this lookup.
QByteArray Frame::value(const QByteArray &key) const
{
    for (const auto &field : fields)
        if (field.first == key)
            return field.second;
    return {};
}

// A missing key and a non-numeric value both give the fallback, because an empty value fails
// toLongLong just like text does.
qint64 Frame::number(const QByteArray &key, qint64 fallback) const
{
    bool ok = false;
    const qint64 n = value(key).toLongLong(&ok);
    return ok ? n : fallback;
}

// An existing key is overwritten in place, so it keeps its position in the field list; a new key
// is appended at the end.
Frame &Frame::set(const QByteArray &key, const QByteArray &value)
{
    for (auto &field : fields) {
        if (field.first == key) {
            field.second = value;
            return *this;
        }
    }
    fields.append({ key, value });
    return *this;
}

QByteArray encodeFields(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    // Exact output size: 2 bytes for the count, plus 2 + key + 4 + value per field. For one field
    // "a" = "xy" that is 2 + 2 + 1 + 4 + 2 = 11 bytes.
    qint64 size = 2;
    for (const auto &field : fields)
        size += 2 + field.first.size() + 4 + field.second.size();
    QByteArray out;
    out.reserve(size);
    appendU16(out, quint16(fields.size()));
    for (const auto &field : fields) {
        appendU16(out, quint16(field.first.size()));
        out.append(field.first);
        appendU32(out, quint32(field.second.size()));
        out.append(field.second);
    }
    return out;
}

bool decodeFields(const char *data, qint64 size, QList<QPair<QByteArray, QByteArray>> &fields)
{
    fields.clear();
    // Each length is checked against the bytes left before it is read or copied. On any shortfall
    // the function returns false, and `fields` may still hold the entries decoded up to that
    // point.
    if (size < 2)
        return false;
    const quint16 count = readU16(data);
    // More than kMaxFields entries are refused before any of them is decoded.
    if (count > kMaxFields)
        return false;
    qint64 at = 2;
    for (int i = 0; i < count; ++i) {
        if (size - at < 2)
            return false;
        const quint16 keyLength = readU16(data + at);
        at += 2;
        // A zero-length key counts as malformed, so every decoded field has a key of at least one
        // byte.
        if (keyLength == 0 || size - at < keyLength)
            return false;
        QByteArray key(data + at, keyLength);
        at += keyLength;
        if (size - at < 4)
            return false;
        const quint32 valueLength = readU32(data + at);
        at += 4;
        if (size - at < qint64(valueLength))
            return false;
        fields.append({ std::move(key), QByteArray(data + at, qsizetype(valueLength)) });
        at += valueLength;
    }
    // Bytes left over after the last declared field also make the list malformed, so the count has
    // to cover the whole buffer exactly.
    return at == size;
}

QByteArray encodeFrame(const Frame &frame)
{
    const QByteArray fields = encodeFields(frame.fields);
    QByteArray out;
    out.reserve(kHeaderSize + kPayloadHeader + fields.size());
    // The prefix counts only the payload: the 7 header bytes plus the encoded fields, not the
    // prefix's own 4 bytes.
    appendU32(out, quint32(kPayloadHeader + fields.size()));
    out.append(char(frame.kind));
    appendU16(out, frame.op);
    appendU32(out, frame.seq);
    out.append(fields);
    return out;
}

bool decodePayload(const QByteArray &payload, Frame &frame)
{
    if (payload.size() < kPayloadHeader)
        return false;
    const char *p = payload.constData();
    const quint8 kind = quint8(p[0]);
    // Kinds outside 1 to 3 are refused here. The op is not checked, so an unknown operation
    // reaches the caller.
    if (kind < quint8(Kind::Request) || kind > quint8(Kind::Event))
        return false;
    frame.kind = Kind(kind);
    frame.op = readU16(p + 1);
    frame.seq = readU32(p + 3);
    return decodeFields(p + kPayloadHeader, payload.size() - kPayloadHeader, frame.fields);
}

bool FrameDecoder::feed(const char *data, qint64 size)
{
    // Once m_error is set, the decoder keeps refusing input; nothing here clears it.
    if (failed())
        return false;
    while (size > 0) {
        if (m_expected < 0) {
            // While m_expected is -1, m_buffer holds only part of the 4-byte length prefix, which
            // may arrive split across several calls.
            const qint64 take = qMin<qint64>(kHeaderSize - m_buffer.size(), size);
            m_buffer.append(data, take);
            data += take;
            size -= take;
            if (m_buffer.size() < kHeaderSize)
                return true;
            m_expected = readU32(m_buffer.constData());
            m_buffer.clear();
            // The smallest legal payload is 9 bytes: the 7-byte header plus a zero field count.
            // The length is checked before any payload byte is buffered, so a huge declared length
            // allocates nothing.
            if (m_expected < kPayloadHeader + 2 || m_expected > m_maxFrameSize) {
                m_error = QStringLiteral("frame of %1 bytes refused (allowed %2 to %3)")
                              .arg(m_expected)
                              .arg(kPayloadHeader + 2)
                              .arg(m_maxFrameSize);
                return false;
            }
        }
        // From here on, m_buffer holds payload bytes only. A chunk that finishes one frame and
        // starts the next goes round the loop again with the bytes that remain.
        const qint64 take = qMin<qint64>(m_expected - m_buffer.size(), size);
        m_buffer.append(data, take);
        data += take;
        size -= take;
        if (m_buffer.size() == m_expected) {
            Frame frame;
            if (!decodePayload(m_buffer, frame)) {
                m_error = QStringLiteral("malformed frame");
                m_buffer.clear();
                return false;
            }
            m_frames.push_back(std::move(frame));
            m_buffer = QByteArray();
            // Setting m_expected back to -1 switches to collecting the next length prefix.
            m_expected = -1;
        }
    }
    return true;
}

bool FrameDecoder::next(Frame &frame)
{
    if (m_frames.empty())
        return false;
    // Frames are handed out in the order they arrived.
    frame = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

namespace {

QByteArray flag(bool value)
{
    return value ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

void putAddress(Frame &frame, const char *prefix, const TAddress &address)
{
    const QByteArray p(prefix);
    frame.set(p + ".client", address.Client);
    frame.set(p + ".application", address.Application);
    frame.set(p + ".session", address.Session);
    // An empty name is left out of the frame; takeAddress then reads the missing field back as an
    // empty string.
    if (!address.Name.isEmpty())
        frame.set(p + ".name", address.Name);
}

TAddress takeAddress(const Frame &frame, const char *prefix)
{
    const QByteArray p(prefix);
    TAddress address;
    address.Client = frame.text(p + ".client");
    address.Application = frame.text(p + ".application");
    address.Session = frame.text(p + ".session");
    address.Name = frame.text(p + ".name");
    return address;
}

} // namespace

void putMessage(Frame &frame, const TDSMessage &message)
{
    frame.set("msgid", message.MsgID);
    frame.set("datetime", message.DateTime);
    frame.set("type", message.MsgType);
    frame.set("version", message.Version);
    frame.set("docid", message.DocID);
    putAddress(frame, "from", message.From);
    putAddress(frame, "to", message.To);
    // Flags travel as "1" or "0", and takeMessage treats only "1" as true.
    frame.set("encrypt", flag(message.Encrypt));
    frame.set("sign", flag(message.Sign));
    frame.set("log", flag(message.Log));
    frame.set("priority", qint64(message.Priority()));
    frame.set("compress", qint64(message.CompressLevel()));
    frame.set("notify", qint64(message.Notify()));
    // A ClientVersion of 0 is left out, and takeMessage reads a missing field as 0, so the value
    // survives the round trip.
    if (message.ClientVersion != 0)
        frame.set("clientversion", qint64(message.ClientVersion));
    frame.set("body", message.Body());
}

TDSMessage takeMessage(const Frame &frame)
{
    TDSMessage message;
    message.MsgID = frame.text("msgid");
    message.DateTime = frame.text("datetime");
    message.MsgType = frame.text("type");
    message.Version = frame.text("version");
    message.DocID = frame.text("docid");
    message.From = takeAddress(frame, "from");
    message.To = takeAddress(frame, "to");
    message.Encrypt = frame.value("encrypt") == "1";
    message.Sign = frame.value("sign") == "1";
    message.Log = frame.value("log") == "1";
    // A missing or non-numeric priority falls back to TDSMessage's default priority, not to 0.
    message.SetPriority(int(frame.number("priority", TDSMessage::kDefaultPriority)));
    message.SetCompressLevel(int(frame.number("compress", 0)));
    message.SetNotify(int(frame.number("notify", 0)));
    // The value is clamped to 0..255 before it is narrowed, so 300 becomes 255 and -5 becomes 0.
    message.ClientVersion = quint8(qBound(qint64(0), frame.number("clientversion", 0), qint64(255)));
    message.SetBody(frame.value("body"));
    return message;
}

Frame errorReply(const Frame &request, qint32 code, const QString &text)
{
    // The reply copies the request's op and seq so the client can match it to its request. The
    // presence of the "error" field is what isError tests.
    Frame reply(Kind::Reply, request.operation(), request.seq);
    reply.set("error", text);
    reply.set("code", qint64(code));
    return reply;
}

QString socketPathForHome(const QString &homeFolder)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime location, the temporary folder is used instead.
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // The same socket however the path is spelled (relative, through a symbolic link).
    const QFileInfo info(homeFolder);
    // canonicalFilePath only works on a path that exists; for a missing home, the absolute path is
    // hashed instead.
    const QString home = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // The socket is named after the first 20 hex digits of the SHA-256 of the cleaned path.
    const QByteArray hash
        = QCryptographicHash::hash(QDir::cleanPath(home).toUtf8(), QCryptographicHash::Sha256)
              .toHex()
              .left(20);
    return runtime + QStringLiteral("/orva-kortd/") + QString::fromLatin1(hash)
        + QStringLiteral(".sock");
}

} // namespace orva::kortproto

#pragma once
// The message record that crosses the border to the delivery system in both directions, the
// addresses it carries, and the results of a send and of a signature check.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace orva {

// A participant of the delivery system.
struct TAddress
{
    QString Client; // distinguished name, "C=KZ;O=FISKO3;CN=REPORT" (CN last)
    QString Application; // "is-orva-server"
    QString Session; // "s-tax-payer"
    QString Name; // readable name; filled only in send results

    bool operator==(const TAddress &) const = default;
};

// One message to or from the delivery system. The numeric fields clamp in their setters, so
// no reader ever sees a value outside its range.
class TDSMessage
{
public:
    static constexpr quint8 kDefaultPriority = 5;

    quint32 BodyLength() const { return quint32(m_body.size()); }
    const QByteArray &Body() const { return m_body; }
    // Any bytes, NUL bytes included; BodyLength follows.
    void SetBody(QByteArray body) { m_body = std::move(body); }

    bool Encrypt = false;
    bool Sign = false;
    bool Log = false;

    quint8 CompressLevel() const { return m_compressLevel; }
    // Above 10 stores 0.
    void SetCompressLevel(int level) { m_compressLevel = level >= 0 && level <= 10 ? quint8(level) : 0; }

    quint8 Priority() const { return m_priority >= 1 && m_priority <= 9 ? m_priority : kDefaultPriority; }
    // Outside 1..9 (0 included) stores 5.
    void SetPriority(int priority)
    {
        m_priority = priority >= 1 && priority <= 9 ? quint8(priority) : kDefaultPriority;
    }

    // 0 none, 1 sent, 2 delivered, 3 both.
    quint8 Notify() const { return m_notify; }
    // Above 3 stores 0.
    void SetNotify(int notify) { m_notify = notify >= 0 && notify <= 3 ? quint8(notify) : 0; }

    QString BodyFileName; // received message: the file holding the verified content
    QString MsgID;
    QString DateTime; // "yyyymmddhhnnss"
    QString MsgType;
    QString Version;
    QString DocID;
    // The key a put is made under: the same key never makes a second message, and a put whose
    // answer was lost is found by it. Empty: the driver chooses a fresh one.
    QString PutKey;
    // The version of the delivery client interface the sender put the message through (2 or
    // 3; 0 not known). The delivery node answers in the notes of that version.
    quint8 ClientVersion = 0;
    TAddress From;
    TAddress To;

    bool operator==(const TDSMessage &) const = default;

private:
    QByteArray m_body;
    quint8 m_compressLevel = 0;
    quint8 m_priority = kDefaultPriority;
    quint8 m_notify = 0;
};

// The outcome of one send: the new MsgID, or the error text when Failed is set.
struct TSendResult
{
    QString Message;
    TAddress Recipient; // Recipient.Name is the readable recipient name
    bool Failed = false;
    // Failed because the same request still waits for its answer: nothing was sent.
    bool Blocked = false;
};

// One verified signature.
struct TVerifyCryptoResult
{
    virtual ~TVerifyCryptoResult() = default;

    bool Failed = false; // Code != 0
    qint32 Code = 0; // 0 valid
    QString ErrorText;
    QString Signer;
    QString Time;
};

// The results of one verification, in signature order. Owns its items.
class TVerifyCryptoResultList
{
public:
    // Takes ownership; a null item is ignored.
    void Add(std::unique_ptr<TVerifyCryptoResult> item)
    {
        if (item)
            m_items.push_back(std::move(item));
    }
    int Count() const { return int(m_items.size()); }
    // Item `index` (0-based); null outside the list.
    TVerifyCryptoResult *Items(int index) const
    {
        return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<TVerifyCryptoResult>> m_items;
};

} // namespace orva

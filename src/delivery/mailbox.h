#pragma once
// The durable outbox and inbox of orva-kortd in one SQLite file (WAL, synchronous=FULL):
// puts that are answered only once durable and found again by their put key, gets leased to
// one owner until commit or rollback, and dead letters for messages that keep coming back.

#include "delivery/dsmessage.h"
#include "foundation/orvaerror.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace orva {

// The mailbox file cannot be opened, is damaged, or a write failed. The text names the file.
class MailboxError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct MailboxSettings
{
    // A message leased this many times without a commit is set aside as a dead letter.
    int deadLetterAttempts = 5;
    // After a rollback the message waits this long before it is handed out again, doubled for
    // every further attempt up to retryDelayMaxMs.
    qint64 retryDelayMs = 2000;
    qint64 retryDelayMaxMs = 60000;
};

struct DeadLetter
{
    QString msgId;
    QString msgType;
    QString docId;
    QString from;
    int attempts = 0;
    QString reason;
};

// Which messages a count covers: all, or those of one participant, application and session.
struct MailboxFilter
{
    bool onlyMine = false;
    QString client;
    QString application;
    QString session;
};

class Mailbox
{
public:
    using Owner = quint64;

    // Opens or creates the file (and its folder). Throws MailboxError when it is not a usable
    // mailbox; the file is then left exactly as it was.
    Mailbox(const QString &path, MailboxSettings settings = {});
    ~Mailbox();
    Mailbox(const Mailbox &) = delete;
    Mailbox &operator=(const Mailbox &) = delete;

    const QString &path() const { return m_path; }
    const MailboxSettings &settings() const { return m_settings; }

    struct PutResult
    {
        QString msgId;
        bool duplicate = false; // the key was put before; msgId is that put's
    };
    // Puts `message` into the outbox under `key` and fills its MsgID (a new GUID) and, when
    // empty, its DateTime. Durable when it returns. A key seen before answers the first MsgID
    // and stores nothing.
    PutResult put(const QString &key, TDSMessage &message);
    // The MsgID a committed put with `key` got.
    std::optional<QString> lookupKey(const QString &key) const;

    // The oldest outbox message, if any (for the uplink).
    std::unique_ptr<TDSMessage> firstOutgoing() const;
    // The message has left: removes it from the outbox.
    void removeOutgoing(const QString &msgId);
    // Moves an outbox message into this mailbox's own inbox in one transaction.
    bool loopOutgoingToInbox(const QString &msgId);

    // Adds a message that arrived to the inbox, durably. A MsgID received before is ignored
    // (answers false), so a link that repeats a delivery does not duplicate it.
    bool deliver(const TDSMessage &message);

    // Leases the next visible inbox message to `owner`, counting the attempt durably.
    std::unique_ptr<TDSMessage> lease(Owner owner);
    // Removes a message leased by `owner`. False when `owner` does not hold it.
    bool commit(Owner owner, const QString &msgId);
    // Returns a leased message: it is handed out again after the retry delay, or becomes a
    // dead letter once it has had its attempts. False when `owner` does not hold it.
    bool rollback(Owner owner, const QString &msgId);
    // Rolls back every lease of `owner` (its connection is gone).
    void releaseOwner(Owner owner);

    // Dead letters made since the last call (for announcing them).
    QList<DeadLetter> takeNewDeadLetters();
    QList<DeadLetter> deadLetters() const;

    int inboxCount(const MailboxFilter &filter = {}) const;
    int outboxCount(const MailboxFilter &filter = {}) const;
    // Inbox messages that are neither leased, waiting out a retry delay nor dead.
    int visibleCount() const;
    // Milliseconds on the steady clock until the next retry delay ends; nothing when none runs.
    std::optional<qint64> nextRetryInMs() const;
    int leaseCount() const { return int(m_leases.size()); }

private:
    void exec(const char *sql) const;
    void begin();
    void commitTransaction();
    void rollbackTransaction();
    [[noreturn]] void fail(const QString &what) const;
    void endLease(const QString &msgId, int attempts, const QString &reason);
    void makeDead(const QString &msgId, int attempts, const QString &reason);

    QString m_path;
    MailboxSettings m_settings;
    sqlite3 *m_db = nullptr;
    // MsgID -> owner of the lease. Leases live in memory only: a restart ends them all.
    QHash<QString, Owner> m_leases;
    // MsgID -> steady-clock time before which the message is not handed out again.
    QHash<QString, qint64> m_retryAt;
    QList<DeadLetter> m_newDead;
};

} // namespace orva

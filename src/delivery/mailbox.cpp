/*
 * Keeps the daemon's messages in one SQLite file. The outbox holds messages put by local programs
 * until they are sent or looped back. The inbox holds delivered messages, handed out under leases.
 * putkeys makes a repeated put with the same key return the first message id, and received turns a
 * repeated delivery of a msgid into a no-op. Leases and retry times live only in memory, while
 * attempt counts and the dead flag are stored, so a restart drops every lease and turns exhausted
 * messages into dead letters. A leased message ends through commit, rollback or releaseOwner.
 */
#include "delivery/mailbox.h"

#include "delivery/kortproto.h"
#include "foundation/guid.h"
#include "foundation/steadytime.h"
#include "foundation/textnum.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace orva {

namespace {

// The schema this code creates; a file whose user_version is higher is refused by the constructor.
constexpr int kSchemaVersion = 1;

// One prepared statement, finalised when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        // The result of preparation is kept in m_rc and is visible through ok() until the first
        // step overwrites it.
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary UTF-8 buffer may go away
        // when bind returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // The header and body columns are NOT NULL, so an empty QByteArray, whose data pointer may be
    // null, is bound from a literal with length zero.
    Statement &bind(int index, const QByteArray &blob)
    {
        // An empty blob is still a blob, never NULL.
        sqlite3_bind_blob64(m_stmt, index, blob.isEmpty() ? "" : blob.constData(),
                            sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_rc = sqlite3_step(m_stmt); }
    int rc() const { return m_rc; }
    QString text(int column) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // The byte count is taken after the text pointer, so it is the UTF-8 length; a NULL column
        // gives a null QString.
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)) : QString();
    }
    QByteArray blob(int column) const
    {
        const void *p = sqlite3_column_blob(m_stmt, column);
        const int n = sqlite3_column_bytes(m_stmt, column);
        // SQLite returns a null pointer for both a NULL value and a zero-length blob; both come
        // back as an empty QByteArray.
        return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Every field but the body.
QByteArray encodeHeader(const TDSMessage &message)
{
    // The fields are built by putMessage and the body field is then removed, so the body is stored
    // only in its own column.
    kortproto::Frame frame;
    kortproto::putMessage(frame, message);
    frame.fields.removeIf([](const auto &field) { return field.first == "body"; });
    return kortproto::encodeFields(frame.fields);
}

// Returns null when the header fields cannot be decoded. Callers that need only header fields pass
// an empty body.
std::unique_ptr<TDSMessage> decodeMessage(const QByteArray &header, QByteArray body)
{
    kortproto::Frame frame;
    if (!kortproto::decodeFields(header.constData(), header.size(), frame.fields))
        return nullptr;
    auto message = std::make_unique<TDSMessage>(kortproto::takeMessage(frame));
    message->SetBody(std::move(body));
    return message;
}

} // namespace

Mailbox::Mailbox(const QString &path, MailboxSettings settings)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_settings(settings)
{
    // Values below 1 become 1. At that limit, a message leased once and not committed becomes a
    // dead letter when its lease ends.
    if (m_settings.deadLetterAttempts < 1)
        m_settings.deadLetterAttempts = 1;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        throw MailboxError(QStringLiteral("The mailbox folder %1 cannot be created.").arg(folder));
    // Taxpayer data: for the owner's eyes only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // NOMUTEX turns off SQLite's own locking on this connection, so one Mailbox must not be used
    // from two threads at once.
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that carries the message; without one, only the
        // text for the code is available.
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                    : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw MailboxError(QStringLiteral("The mailbox %1 cannot be opened: %2.").arg(m_path, reason));
    }
    // Statements wait up to five seconds for another connection's lock before failing as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Size zero means the file was just created or is empty; only then are its permissions
    // narrowed to the owner.
    if (QFileInfo(m_path).size() == 0)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    try {
        // A damaged file must stay as it is: check before anything is written to it.
        {
            // quick_check yields a single row "ok" when it finds no problem; otherwise the first
            // row describes the first problem.
            Statement check(m_db, "PRAGMA quick_check");
            if (!check.ok() || check.step() != SQLITE_ROW)
                fail(QStringLiteral("check"));
            const QString verdict = check.text(0);
            if (verdict != QLatin1String("ok"))
                throw MailboxError(QStringLiteral("the integrity check reports: %1").arg(verdict));
        }
        // Switching to WAL writes to the file, which is why it follows the check; FULL makes every
        // commit reach the disk.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        Statement version(m_db, "PRAGMA user_version");
        if (!version.ok() || version.step() != SQLITE_ROW)
            fail(QStringLiteral("read the schema version"));
        const qint64 schema = version.number(0);
        // Schema 0 (a new file) and schema 1 pass; a file marked 2 is refused before anything is
        // created in it.
        if (schema > kSchemaVersion)
            throw MailboxError(QStringLiteral("it was written by a newer orva-kortd (schema %1)")
                                   .arg(schema));
        // One immediate transaction, so a new file gets either all four tables and user_version 1
        // or none of them.
        exec("BEGIN IMMEDIATE");
        exec("CREATE TABLE IF NOT EXISTS putkeys(putkey TEXT PRIMARY KEY, msgid TEXT NOT NULL)");
        // The autoincrement seq gives the send order that firstOutgoing follows; the from_*
        // columns serve outboxCount.
        exec("CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
             " msgid TEXT NOT NULL UNIQUE, from_client TEXT, from_app TEXT, from_session TEXT,"
             " header BLOB NOT NULL, body BLOB NOT NULL)");
        // attempts counts hand-outs, and dead with reason marks dead letters; the to_* columns
        // serve the inboxCount filter.
        exec("CREATE TABLE IF NOT EXISTS inbox(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
             " msgid TEXT NOT NULL UNIQUE, to_client TEXT, to_app TEXT, to_session TEXT,"
             " header BLOB NOT NULL, body BLOB NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
             " dead INTEGER NOT NULL DEFAULT 0, reason TEXT)");
        // Keeps every msgid ever delivered, even after commit deletes its inbox row, so a later
        // copy is dropped.
        exec("CREATE TABLE IF NOT EXISTS received(msgid TEXT PRIMARY KEY)");
        exec("PRAGMA user_version=1");
        exec("COMMIT");
    } catch (const MailboxError &error) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw MailboxError(QStringLiteral("The mailbox %1 is damaged or not a mailbox (%2). It was "
                                          "left as it is; move it aside to start with an empty "
                                          "mailbox.")
                               .arg(m_path, error.message()));
    }

    // Leases ended with the process that held them; a message that has had its attempts now
    // becomes a dead letter, the others are visible again.
    std::vector<std::pair<QString, int>> exhausted;
    {
        // attempts is raised at lease time, so a message leased before a crash keeps that count.
        // With a limit of 3, a message at 3 becomes dead. A message at 2 becomes visible at once,
        // because m_retryAt starts empty.
        Statement select(m_db, "SELECT msgid, attempts FROM inbox WHERE dead=0 AND attempts>=?");
        select.bind(1, qint64(m_settings.deadLetterAttempts));
        while (select.step() == SQLITE_ROW)
            exhausted.emplace_back(select.text(0), int(select.number(1)));
    }
    // The ids are collected first, so makeDead's UPDATE does not run while the SELECT is still
    // stepping.
    for (const auto &[msgId, attempts] : exhausted)
        makeDead(msgId, attempts,
                 QStringLiteral("handed out %1 times without a commit").arg(attempts));
}

Mailbox::~Mailbox()
{
    sqlite3_close(m_db);
}

void Mailbox::fail(const QString &what) const
{
    // Always throws; callers that test a step and call fail do not continue past it.
    throw MailboxError(QStringLiteral("%1: %2 (%3)")
                           .arg(what, QString::fromUtf8(sqlite3_errmsg(m_db)), m_path));
}

void Mailbox::exec(const char *sql) const
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw MailboxError(QStringLiteral("%1 (%2)").arg(text, m_path));
    }
}

void Mailbox::begin()
{
    exec("BEGIN IMMEDIATE");
}

void Mailbox::commitTransaction()
{
    exec("COMMIT");
}

void Mailbox::rollbackTransaction()
{
    // Rolls back only when a transaction is open, and ignores any error, so it can run in catch
    // handlers without throwing again.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// With a non-empty key, a repeated key returns the earlier msgid with true and stores nothing.
// message.MsgID is set in both cases, and cleared when an error is rethrown.
Mailbox::PutResult Mailbox::put(const QString &key, TDSMessage &message)
{
    begin();
    try {
        if (!key.isEmpty()) {
            Statement find(m_db, "SELECT msgid FROM putkeys WHERE putkey=?");
            find.bind(1, key);
            if (find.step() == SQLITE_ROW) {
                const QString msgId = find.text(0);
                // Ends the BEGIN IMMEDIATE, which would otherwise keep holding the write lock.
                rollbackTransaction();
                message.MsgID = msgId;
                return { msgId, true };
            }
        }
        message.MsgID = newGuidText();
        // The current time is used only when the caller left DateTime empty.
        if (message.DateTime.isEmpty())
            message.DateTime = formatDateTime(QStringLiteral("yyyymmddhhnnss"), Clock::current().now());
        if (!key.isEmpty()) {
            // The key and the outbox row are committed together, so a key never names a message
            // that was not stored.
            Statement insertKey(m_db, "INSERT INTO putkeys(putkey, msgid) VALUES(?, ?)");
            insertKey.bind(1, key).bind(2, message.MsgID);
            if (insertKey.step() != SQLITE_DONE)
                fail(QStringLiteral("put"));
        }
        Statement insert(m_db, "INSERT INTO outbox(msgid, from_client, from_app, from_session,"
                               " header, body) VALUES(?, ?, ?, ?, ?, ?)");
        insert.bind(1, message.MsgID)
            .bind(2, message.From.Client)
            .bind(3, message.From.Application)
            .bind(4, message.From.Session)
            .bind(5, encodeHeader(message))
            .bind(6, message.Body());
        if (insert.step() != SQLITE_DONE)
            fail(QStringLiteral("put"));
        commitTransaction();
    } catch (...) {
        rollbackTransaction();
        message.MsgID.clear();
        throw;
    }
    return { message.MsgID, false };
}

std::optional<QString> Mailbox::lookupKey(const QString &key) const
{
    Statement find(m_db, "SELECT msgid FROM putkeys WHERE putkey=?");
    find.bind(1, key);
    if (find.step() == SQLITE_ROW)
        return find.text(0);
    return std::nullopt;
}

std::unique_ptr<TDSMessage> Mailbox::firstOutgoing() const
{
    // The oldest message by seq; null when the outbox is empty or its header does not decode.
    Statement select(m_db, "SELECT header, body FROM outbox ORDER BY seq LIMIT 1");
    if (select.step() != SQLITE_ROW)
        return nullptr;
    return decodeMessage(select.blob(0), select.blob(1));
}

void Mailbox::removeOutgoing(const QString &msgId)
{
    // Deleting an unknown msgid still ends in SQLITE_DONE and is not an error.
    Statement remove(m_db, "DELETE FROM outbox WHERE msgid=?");
    remove.bind(1, msgId);
    if (remove.step() != SQLITE_DONE)
        fail(QStringLiteral("remove a sent message"));
}

// Moves an outbox message straight into the inbox and returns whether it was new. If the msgid was
// already received, the outbox row is still removed and false is returned.
bool Mailbox::loopOutgoingToInbox(const QString &msgId)
{
    begin();
    try {
        Statement seen(m_db, "INSERT OR IGNORE INTO received(msgid) VALUES(?)");
        seen.bind(1, msgId);
        if (seen.step() != SQLITE_DONE)
            fail(QStringLiteral("deliver"));
        // One change means INSERT OR IGNORE added the msgid; zero means it had been received
        // before.
        const bool fresh = sqlite3_changes(m_db) > 0;
        if (fresh) {
            // The recipient address is in the header only; the columns for the counts are
            // filled from it.
            Statement select(m_db, "SELECT header, body FROM outbox WHERE msgid=?");
            select.bind(1, msgId);
            if (select.step() != SQLITE_ROW)
                fail(QStringLiteral("deliver"));
            const QByteArray header = select.blob(0);
            auto message = decodeMessage(header, {});
            if (!message)
                fail(QStringLiteral("deliver"));
            // Header and body are copied inside SQLite by INSERT ... SELECT, so the body is never
            // read into memory; only the recipient columns come from the decoded header.
            Statement insert(m_db, "INSERT INTO inbox(msgid, to_client, to_app, to_session,"
                                   " header, body) SELECT msgid, ?, ?, ?, header, body"
                                   " FROM outbox WHERE msgid=?");
            insert.bind(1, message->To.Client)
                .bind(2, message->To.Application)
                .bind(3, message->To.Session)
                .bind(4, msgId);
            if (insert.step() != SQLITE_DONE)
                fail(QStringLiteral("deliver"));
        }
        // Removed whether or not the message was fresh, so a duplicate does not stay queued.
        Statement remove(m_db, "DELETE FROM outbox WHERE msgid=?");
        remove.bind(1, msgId);
        if (remove.step() != SQLITE_DONE)
            fail(QStringLiteral("deliver"));
        commitTransaction();
        return fresh;
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}

// Stores a message arriving from outside and returns false, without storing it, when its msgid was
// received before.
bool Mailbox::deliver(const TDSMessage &message)
{
    begin();
    try {
        Statement seen(m_db, "INSERT OR IGNORE INTO received(msgid) VALUES(?)");
        seen.bind(1, message.MsgID);
        if (seen.step() != SQLITE_DONE)
            fail(QStringLiteral("deliver"));
        const bool fresh = sqlite3_changes(m_db) > 0;
        if (fresh) {
            Statement insert(m_db, "INSERT INTO inbox(msgid, to_client, to_app, to_session,"
                                   " header, body) VALUES(?, ?, ?, ?, ?, ?)");
            insert.bind(1, message.MsgID)
                .bind(2, message.To.Client)
                .bind(3, message.To.Application)
                .bind(4, message.To.Session)
                .bind(5, encodeHeader(message))
                .bind(6, message.Body());
            if (insert.step() != SQLITE_DONE)
                fail(QStringLiteral("deliver"));
        }
        commitTransaction();
        return fresh;
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}

// Picks the oldest inbox message that is not dead, not leased and not waiting for a retry. It
// raises that message's attempts, records the lease for owner and returns the message; it returns
// null when none qualifies.
std::unique_ptr<TDSMessage> Mailbox::lease(Owner owner)
{
    const qint64 now = SteadyClock::current().elapsedMs();
    QString chosen;
    {
        // The whole inbox is scanned in seq order and filtered in memory, so the cost grows with
        // the inbox.
        Statement select(m_db, "SELECT msgid FROM inbox WHERE dead=0 ORDER BY seq");
        while (select.step() == SQLITE_ROW) {
            const QString msgId = select.text(0);
            if (m_leases.contains(msgId))
                continue;
            const auto retry = m_retryAt.constFind(msgId);
            if (retry != m_retryAt.constEnd() && *retry > now)
                continue;
            chosen = msgId;
            break;
        }
        // The loop stops on a step error as well as on the end of rows; only the error case
        // throws.
        if (select.rc() != SQLITE_ROW && select.rc() != SQLITE_DONE)
            fail(QStringLiteral("get"));
    }
    if (chosen.isEmpty())
        return nullptr;
    // The retry time for the chosen message has passed, so its entry is dropped.
    m_retryAt.remove(chosen);

    // The attempt count only has to survive the death of this process, which the write-ahead
    // log does without a sync of its own (the next synchronous commit carries it to the disk);
    // a power cut may lose one count, which only delays a dead letter by one attempt.
    exec("PRAGMA synchronous=NORMAL");
    const auto restore = qScopeGuard([this] { sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); });
    begin();
    std::unique_ptr<TDSMessage> message;
    try {
        Statement count(m_db, "UPDATE inbox SET attempts=attempts+1 WHERE msgid=?");
        count.bind(1, chosen);
        if (count.step() != SQLITE_DONE)
            fail(QStringLiteral("get"));
        Statement select(m_db, "SELECT header, body FROM inbox WHERE msgid=?");
        select.bind(1, chosen);
        if (select.step() != SQLITE_ROW)
            fail(QStringLiteral("get"));
        message = decodeMessage(select.blob(0), select.blob(1));
        if (!message)
            fail(QStringLiteral("get: stored header unreadable"));
        commitTransaction();
    } catch (...) {
        rollbackTransaction();
        throw;
    }
    // The lease is recorded only after the commit, so a failure leaves the message unleased with
    // its count rolled back.
    m_leases.insert(chosen, owner);
    return message;
}

// Only the lease holder can commit; an unknown msgid or another owner gives false. The msgid stays
// in received, so a later copy is ignored.
bool Mailbox::commit(Owner owner, const QString &msgId)
{
    const auto lease = m_leases.constFind(msgId);
    if (lease == m_leases.constEnd() || *lease != owner)
        return false;
    Statement remove(m_db, "DELETE FROM inbox WHERE msgid=?");
    remove.bind(1, msgId);
    if (remove.step() != SQLITE_DONE)
        fail(QStringLiteral("commit"));
    // If the delete throws, the lease stays in place.
    m_leases.remove(msgId);
    return true;
}

// The lease is removed before attempts is read; if the row has already gone, true is returned and
// nothing else happens.
bool Mailbox::rollback(Owner owner, const QString &msgId)
{
    const auto lease = m_leases.constFind(msgId);
    if (lease == m_leases.constEnd() || *lease != owner)
        return false;
    m_leases.remove(msgId);
    Statement select(m_db, "SELECT attempts FROM inbox WHERE msgid=?");
    select.bind(1, msgId);
    if (select.step() != SQLITE_ROW)
        return true;
    endLease(msgId, int(select.number(0)), QStringLiteral("rolled back"));
    return true;
}

void Mailbox::releaseOwner(Owner owner)
{
    QStringList held;
    // The ids are collected first, because removing from m_leases while iterating it would
    // invalidate the iterator.
    for (auto it = m_leases.constBegin(); it != m_leases.constEnd(); ++it)
        if (it.value() == owner)
            held.append(it.key());
    for (const QString &msgId : held) {
        m_leases.remove(msgId);
        Statement select(m_db, "SELECT attempts FROM inbox WHERE msgid=?");
        select.bind(1, msgId);
        if (select.step() == SQLITE_ROW)
            endLease(msgId, int(select.number(0)), QStringLiteral("connection lost"));
    }
}

void Mailbox::endLease(const QString &msgId, int attempts, const QString &reason)
{
    // Reaching the limit makes the message a dead letter instead of scheduling a retry.
    if (attempts >= m_settings.deadLetterAttempts) {
        makeDead(msgId, attempts,
                 QStringLiteral("handed out %1 times without a commit (last: %2)")
                     .arg(attempts)
                     .arg(reason));
        return;
    }
    // The delay doubles once per attempt after the first, capped at the maximum. With 1000 and
    // 8000: attempt 1 gives 1000, attempt 3 gives 4000, and attempt 5 stops at 8000.
    qint64 delay = m_settings.retryDelayMs;
    for (int i = 1; i < attempts && delay < m_settings.retryDelayMaxMs; ++i)
        delay *= 2;
    delay = qMin(delay, m_settings.retryDelayMaxMs);
    // A zero delay adds no entry, so the message is visible again at once.
    if (delay > 0)
        m_retryAt.insert(msgId, SteadyClock::current().elapsedMs() + delay);
}

// The new dead letter is found by rereading all dead letters and kept for takeNewDeadLetters. If
// msgId is not in the inbox, the UPDATE changes nothing and nothing is added.
void Mailbox::makeDead(const QString &msgId, int attempts, const QString &reason)
{
    Statement update(m_db, "UPDATE inbox SET dead=1, reason=? WHERE msgid=?");
    update.bind(1, reason).bind(2, msgId);
    if (update.step() != SQLITE_DONE)
        fail(QStringLiteral("set a message aside"));
    // A dead letter is never leased again, so its retry time is useless.
    m_retryAt.remove(msgId);
    for (const DeadLetter &letter : deadLetters()) {
        if (letter.msgId == msgId) {
            m_newDead.append(letter);
            break;
        }
    }
    Q_UNUSED(attempts);
}

QList<DeadLetter> Mailbox::takeNewDeadLetters()
{
    // Returns the list and empties it, so each new dead letter is reported once.
    return std::exchange(m_newDead, {});
}

QList<DeadLetter> Mailbox::deadLetters() const
{
    QList<DeadLetter> letters;
    Statement select(m_db, "SELECT msgid, header, attempts, reason FROM inbox WHERE dead=1 ORDER BY seq");
    while (select.step() == SQLITE_ROW) {
        DeadLetter letter;
        letter.msgId = select.text(0);
        // A header that does not decode still yields a letter with msgid, attempts and reason.
        if (auto message = decodeMessage(select.blob(1), {})) {
            letter.msgType = message->MsgType;
            letter.docId = message->DocID;
            letter.from = message->From.Client;
        }
        letter.attempts = int(select.number(2));
        letter.reason = select.text(3);
        letters.append(letter);
    }
    return letters;
}

int Mailbox::inboxCount(const MailboxFilter &filter) const
{
    // The filtered count needs an exact match on all three recipient columns. Leased and waiting
    // messages are included, unlike in visibleCount.
    Statement count(m_db, filter.onlyMine
                              ? "SELECT count(*) FROM inbox WHERE dead=0 AND to_client=? AND"
                                " to_app=? AND to_session=?"
                              : "SELECT count(*) FROM inbox WHERE dead=0");
    if (filter.onlyMine)
        count.bind(1, filter.client).bind(2, filter.application).bind(3, filter.session);
    // A failed query counts as 0.
    return count.step() == SQLITE_ROW ? int(count.number(0)) : 0;
}

int Mailbox::outboxCount(const MailboxFilter &filter) const
{
    Statement count(m_db, filter.onlyMine
                              ? "SELECT count(*) FROM outbox WHERE from_client=? AND from_app=?"
                                " AND from_session=?"
                              : "SELECT count(*) FROM outbox");
    if (filter.onlyMine)
        count.bind(1, filter.client).bind(2, filter.application).bind(3, filter.session);
    return count.step() == SQLITE_ROW ? int(count.number(0)) : 0;
}

// Applies the same skips as lease, so the result is the number of messages lease could hand out
// now.
int Mailbox::visibleCount() const
{
    const qint64 now = SteadyClock::current().elapsedMs();
    int visible = 0;
    Statement select(m_db, "SELECT msgid FROM inbox WHERE dead=0");
    while (select.step() == SQLITE_ROW) {
        const QString msgId = select.text(0);
        if (m_leases.contains(msgId))
            continue;
        const auto retry = m_retryAt.constFind(msgId);
        if (retry != m_retryAt.constEnd() && *retry > now)
            continue;
        ++visible;
    }
    return visible;
}

// The smallest remaining wait, with past times clamped to 0; nullopt when nothing is waiting. For
// entries at now+300 and now-50 the result is 0.
std::optional<qint64> Mailbox::nextRetryInMs() const
{
    const qint64 now = SteadyClock::current().elapsedMs();
    std::optional<qint64> next;
    for (auto it = m_retryAt.constBegin(); it != m_retryAt.constEnd(); ++it) {
        const qint64 wait = qMax<qint64>(0, it.value() - now);
        if (!next || wait < *next)
            next = wait;
    }
    return next;
}

} // namespace orva

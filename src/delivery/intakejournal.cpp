/*
 * Keeps received messages on disk as checksummed record files, with a SetAside subfolder for
 * refused ones and a processed.txt list of handled MsgIDs. write encodes a message (magic prefix,
 * kortproto fields, SHA-256 trailer) and saves it atomically. read and decode check size, magic
 * and hash before rebuilding the message. Deletes, moves and first writes fsync the affected
 * folder so the directory change also survives a crash, and the processed set is loaded at
 * construction and kept in memory beside the file.
 */
#include "delivery/intakejournal.h"

#include "delivery/kortproto.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/orvaerror.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace orva {

namespace {

constexpr char kMagic[] = "ORVAINT1";
constexpr qsizetype kMagicSize = 8;
constexpr qsizetype kHashSize = 32;
const QString kSuffix = QStringLiteral(".intake");

// Flushes a directory's entries so that a create, rename or delete in it reaches the disk; a
// folder that cannot be opened is skipped without error.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Stores the text in the optional out-parameter and also answers it.
QString fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return text;
}

} // namespace

TIntakeJournal::TIntakeJournal(QString folder, int processedKept)
    : m_folder(QDir::cleanPath(std::move(folder)))
    , m_processedKept(qMax(1, processedKept))
{
    if (!QDir().mkpath(m_folder) || !QDir().mkpath(setAsideFolder()))
        throw FileError(QStringLiteral("Не удалось создать папку принятых сообщений \"%1\"").arg(m_folder));
    loadProcessed();
}

QString TIntakeJournal::setAsideFolder() const
{
    return m_folder + QStringLiteral("/SetAside");
}

QByteArray TIntakeJournal::encode(const TDSMessage &message, const QByteArray &content)
{
    kortproto::Frame fields;
    kortproto::putMessage(fields, message);
    fields.set("bodyfile", message.BodyFileName);
    // The content is kept beside the body when it differs: the verified content of a signed
    // message, the received envelope of the version 2 client.
    if (message.Sign || content != message.Body())
        fields.set("content", content);
    QByteArray bytes(kMagic, kMagicSize);
    bytes += kortproto::encodeFields(fields.fields);
    // The hash covers the magic and the fields; decode takes the last 32 bytes off and compares
    // them.
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return bytes;
}

std::optional<IntakeRecord> TIntakeJournal::decode(const QByteArray &bytes, QString *error)
{
    // Anything shorter than 40 bytes (8 of magic, 32 of hash) cannot hold a record.
    if (bytes.size() < kMagicSize + kHashSize || !bytes.startsWith(QByteArray(kMagic, kMagicSize))) {
        fail(error, QStringLiteral("not an intake record"));
        return std::nullopt;
    }
    const QByteArray covered = bytes.left(bytes.size() - kHashSize);
    if (QCryptographicHash::hash(covered, QCryptographicHash::Sha256) != bytes.right(kHashSize)) {
        fail(error, QStringLiteral("the record's checksum does not match"));
        return std::nullopt;
    }
    kortproto::Frame fields;
    if (!kortproto::decodeFields(covered.constData() + kMagicSize, covered.size() - kMagicSize,
                                 fields.fields)) {
        fail(error, QStringLiteral("the record's fields are malformed"));
        return std::nullopt;
    }
    IntakeRecord record;
    record.message = kortproto::takeMessage(fields);
    record.message.BodyFileName = fields.text("bodyfile");
    record.content = fields.has("content") ? fields.value("content") : record.message.Body();
    return record;
}

std::optional<IntakeRecord> TIntakeJournal::read(const QString &path, QString *error)
{
    try {
        return decode(readFileWithCap(path, kMaxRecordSize), error);
    } catch (const OrvaError &failure) {
        fail(error, failure.message());
        return std::nullopt;
    }
}

QString TIntakeJournal::recordName(const QString &msgId)
{
    // The stamp and a sequence number keep the order in which messages were taken; the MsgID
    // is part of the name only in its safe GUID form.
    const QString id = isGuidText(msgId) ? msgId : newGuidText();
    // The fixed-width 17-digit UTC stamp and the counter padded to 6 digits make file-name order
    // follow write order; the counter starts at 0 for each journal object, so two records written
    // by one object in the same millisecond still sort in order.
    return QStringLiteral("%1-%2-%3")
               .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz")))
               .arg(++m_sequence, 6, 10, QLatin1Char('0'))
               .arg(id)
        + kSuffix;
}

QString TIntakeJournal::write(const TDSMessage &message, const QByteArray &content)
{
    const QString path = m_folder + QLatin1Char('/') + recordName(message.MsgID);
    saveFileAtomically(path, encode(message, content));
    return path;
}

QStringList TIntakeJournal::pending() const
{
    // Sorting by name puts the oldest record first; only files ending in .intake are listed, so
    // processed.txt is skipped.
    QStringList names = QDir(m_folder).entryList({ QLatin1Char('*') + kSuffix }, QDir::Files, QDir::Name);
    for (QString &name : names)
        name = m_folder + QLatin1Char('/') + name;
    return names;
}

QStringList TIntakeJournal::setAsideRecords() const
{
    QStringList names = QDir(setAsideFolder()).entryList({ QLatin1Char('*') + kSuffix }, QDir::Files, QDir::Name);
    for (QString &name : names)
        name = setAsideFolder() + QLatin1Char('/') + name;
    return names;
}

void TIntakeJournal::remove(const QString &recordPath)
{
    // A failed delete is not reported; the folder is synced either way.
    QFile::remove(recordPath);
    syncFolder(QFileInfo(recordPath).absolutePath());
}

QString TIntakeJournal::setAside(const QString &recordPath, const QString &reason)
{
    writeSetAsideReason(recordPath, reason);
    return moveToSetAside(recordPath);
}

void TIntakeJournal::writeSetAsideReason(const QString &recordPath, const QString &reason)
{
    // The reason file is the record's file name plus .txt inside SetAside, which is where
    // hasSetAsideReason looks for it.
    saveFileAtomically(setAsideFolder() + QLatin1Char('/') + QFileInfo(recordPath).fileName() + QStringLiteral(".txt"),
                       reason.toUtf8() + '\n');
}

bool TIntakeJournal::hasSetAsideReason(const QString &recordPath) const
{
    return QFileInfo::exists(setAsideFolder() + QLatin1Char('/') + QFileInfo(recordPath).fileName() + QStringLiteral(".txt"));
}

QString TIntakeJournal::moveToSetAside(const QString &recordPath)
{
    const QString target = setAsideFolder() + QLatin1Char('/') + QFileInfo(recordPath).fileName();
    if (!QFile::rename(recordPath, target))
        throw FileError(QStringLiteral("Не удалось перенести \"%1\" в \"%2\"").arg(recordPath, target));
    // Both folders are synced: the new entry in SetAside and the removed entry in the intake
    // folder.
    syncFolder(setAsideFolder());
    syncFolder(m_folder);
    return target;
}

QString TIntakeJournal::setAside(const TDSMessage &message, const QByteArray &content, const QString &reason)
{
    // Named by the MsgID alone, so that a message set aside again after an interruption
    // replaces its first record instead of making a second.
    const QString target = setAsideFolder() + QLatin1Char('/')
        + (isGuidText(message.MsgID) ? message.MsgID : newGuidText()) + kSuffix;
    // The reason is saved before the record, so a record present in SetAside has its reason file
    // beside it.
    saveFileAtomically(target + QStringLiteral(".txt"), reason.toUtf8() + '\n');
    saveFileAtomically(target, encode(message, content));
    return target;
}

void TIntakeJournal::loadProcessed()
{
    QFile file(m_folder + QStringLiteral("/processed.txt"));
    // A missing or unreadable file means no MsgID has been handled yet.
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Lines are percent-encoded by markProcessed; empty lines and repeats are dropped, keeping
        // first-seen order.
        const QString id = QUrl::fromPercentEncoding(line.trimmed());
        if (id.isEmpty() || m_processed.contains(id))
            continue;
        m_processed.insert(id);
        m_processedOrder << id;
    }
}

void TIntakeJournal::markProcessed(const QString &msgId)
{
    if (msgId.isEmpty() || m_processed.contains(msgId))
        return;
    const QString path = m_folder + QStringLiteral("/processed.txt");
    // A MsgID is data from outside: percent-encoded, it stays one line.
    const QByteArray line = msgId.toUtf8().toPercentEncoding("{}-") + '\n';
    // Trims when the list would pass twice the kept count: with 5000 kept, the 10001st id rewrites
    // the file with the newest 4999 earlier ids plus the new one, 5000 in all.
    if (m_processedOrder.size() + 1 > 2 * m_processedKept) {
        QStringList kept = m_processedOrder.mid(m_processedOrder.size() + 1 - m_processedKept);
        kept << msgId;
        QByteArray text;
        for (const QString &id : kept)
            text += id.toUtf8().toPercentEncoding("{}-") + '\n';
        saveFileAtomically(path, text);
        m_processedOrder = kept;
        m_processed = QSet<QString>(kept.begin(), kept.end());
        return;
    }
    // Checked before opening, because opening in append mode creates the file.
    const bool created = !QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size()
        || !file.flush() || ::fsync(file.handle()) != 0) {
        throw FileError(QStringLiteral("Не удалось записать \"%1\": %2").arg(path, file.errorString()));
    }
    file.close();
    // A new file's directory entry must be synced as well, or the file could vanish after a crash
    // despite its own fsync.
    if (created)
        syncFolder(m_folder);
    // Memory is updated only after the line is on disk; a failed write throws and leaves the MsgID
    // unmarked.
    m_processed.insert(msgId);
    m_processedOrder << msgId;
}

} // namespace orva

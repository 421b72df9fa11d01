#pragma once
// The durable copy of received messages: a message is written here (header, raw body and
// verified content, fsynced) before its get is committed, replayed after a crash, and its
// MsgID remembered once it has been handled, so that no message is lost or handled twice.
//
//     <home>/Intake/<stamp>-<n>.intake   messages taken but not yet handled
//     <home>/Intake/SetAside/            messages that could not be handled, with a .txt reason
//     <home>/Intake/processed.txt        MsgIDs handled, one per line, newest last
//
// A record is "ORVAINT1", then the fields of the message (kortproto field list, "body" the
// raw received bytes, "content" when it differs from them: the verified content of a signed
// message, the envelope of a message received through the version 2 client), then the
// SHA-256 of everything before it.

#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

struct IntakeRecord
{
    TDSMessage message; // Body: the bytes as received
    QByteArray content; // the verified content or the received envelope (else the body itself)
};

class TIntakeJournal
{
public:
    // MsgIDs kept in processed.txt: the oldest go once twice as many have gathered.
    static constexpr int kProcessedKept = 5000;
    static constexpr qint64 kMaxRecordSize = 512LL * 1024 * 1024;

    // The journal in `folder` (created when missing). Throws FileError when it cannot be made.
    explicit TIntakeJournal(QString folder, int processedKept = kProcessedKept);

    const QString &folder() const { return m_folder; }
    QString setAsideFolder() const;

    // Writes the record of a message, durably, and answers its path. Throws FileError.
    QString write(const TDSMessage &message, const QByteArray &content);
    // Records waiting to be handled, oldest first.
    QStringList pending() const;
    // Reads a record file; nothing (and `error` set) when it is unreadable or damaged.
    static std::optional<IntakeRecord> read(const QString &path, QString *error = nullptr);
    // The record in bytes, and back.
    static QByteArray encode(const TDSMessage &message, const QByteArray &content);
    static std::optional<IntakeRecord> decode(const QByteArray &bytes, QString *error = nullptr);

    // The message has been handled: its record goes.
    void remove(const QString &recordPath);
    // Moves a record into SetAside/ with a text file saying why; answers the new path. In two
    // steps, so that the MsgID can be marked processed in between: first the reason, then the
    // move. A record whose reason has been written is set aside, even when the move did not
    // happen yet.
    QString setAside(const QString &recordPath, const QString &reason);
    void writeSetAsideReason(const QString &recordPath, const QString &reason);
    bool hasSetAsideReason(const QString &recordPath) const;
    QString moveToSetAside(const QString &recordPath);
    // Keeps a message that is set aside before any record of it was written.
    QString setAside(const TDSMessage &message, const QByteArray &content, const QString &reason);
    QStringList setAsideRecords() const;

    bool isProcessed(const QString &msgId) const { return m_processed.contains(msgId); }
    // Remembers a handled MsgID durably (appended and fsynced). Throws FileError.
    void markProcessed(const QString &msgId);

private:
    QString recordName(const QString &msgId);
    void loadProcessed();

    QString m_folder;
    QSet<QString> m_processed;
    QStringList m_processedOrder;
    int m_sequence = 0;
    int m_processedKept;
};

} // namespace orva

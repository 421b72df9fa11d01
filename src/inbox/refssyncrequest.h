#pragma once
// The request for a reference book's changes: one "refs-sync-query" per book of the home's
// synchronisation list, handed to the dispatcher for sending.

#include "repository/refssync.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

class TDisp;

// The period of a FROM_TO request.
struct SyncPeriod
{
    QDate from;
    QDate to;
};

// What a request asks of the user.
class SyncRequestPrompts
{
public:
    virtual ~SyncRequestPrompts() = default;
    // The period of FROM_TO; none when the user closed the dialog.
    virtual std::optional<SyncPeriod> askPeriod() = 0;
    // A book that is left out (its last synchronisation lies outside the period).
    virtual void inform(const QString &text) = 0;
};

// The body of one request: `from`/`to` invalid leave their attribute empty.
QByteArray syncRequestBody(
    const QString &guid, const TSyncSprItemsInfo &book, const QString &mode, const QDate &from, const QDate &to);

// What the request came to: the error text (empty when every request went), and per book sent
// its name and the message id.
struct SyncRequestOutcome
{
    QString error;
    QList<QPair<QString, QString>> sent;
    QStringList skipped;
};

// Builds and sends the requests of `mode` ("FULL", "BY_LAST", "FROM_TO"). A send that fails
// stops the run with its error text.
SyncRequestOutcome RequestAll(TDisp &disp, const QString &home, const QString &mode, SyncRequestPrompts &prompts);

} // namespace orva

#include "inbox/refssyncrequest.h"

#include "delivery/disp.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmlescape.h"

namespace orva {

namespace {

const QString kSendFailedPrefix = QStringLiteral("Ошибка передачи запроса на синхронизацию справочников диспетчеру (в ProcessingSend): ");

void requestLog(const QString &text, int level = LogInfo)
{
    AddLogMessage(text, QString::fromLatin1(TDisp::kLogFile), level);
}

void attribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscapedXml(out, value, XmlEscape::Attribute);
    out += '"';
}

QString isoDate(const QDate &date, const char *time)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + QLatin1String(time)
                          : QString();
}

QString shownDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QByteArray syncRequestBody(
    const QString &guid, const TSyncSprItemsInfo &book, const QString &mode, const QDate &from, const QDate &to)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<document";
    attribute(out, "type", QStringLiteral("refs-sync-query"));
    attribute(out, "version", QStringLiteral("1"));
    attribute(out, "id", guid);
    out += "><query";
    attribute(out, "query_id", guid);
    attribute(out, "Agency_Directory_Owner", QStringLiteral("TAX"));
    attribute(out, "Information_System_Directory_Owner", book.ownerSystem);
    attribute(out, "System_Directory_Name", book.syncName);
    out += "><sync_type";
    attribute(out, "date_from", isoDate(from, "00:00:00"));
    attribute(out, "date_to", isoDate(to, "23:59:59"));
    out += '>';
    appendEscapedXml(out, mode, XmlEscape::Text);
    out += "</sync_type></query></document>\n";
    return out;
}

SyncRequestOutcome RequestAll(TDisp &disp, const QString &home, const QString &mode, SyncRequestPrompts &prompts)
{
    SyncRequestOutcome outcome;
    if (mode != QLatin1String(kSyncFull) && mode != QLatin1String(kSyncByLast) && mode != QLatin1String(kSyncFromTo)) {
        outcome.error = QStringLiteral("Неизвестный режим синхронизации \"%1\"").arg(mode);
        return outcome;
    }
    QList<TSyncSprItemsInfo> books;
    try {
        books = readSyncBooks(syncListPath(home));
    } catch (const OrvaError &error) {
        outcome.error = error.message();
        return outcome;
    }
    SyncPeriod period;
    if (mode == QLatin1String(kSyncFromTo)) {
        const std::optional<SyncPeriod> asked = prompts.askPeriod();
        if (!asked) {
            outcome.error = QStringLiteral("Синхронизация отменена.");
            return outcome;
        }
        period = *asked;
    }
    const QDate today = Clock::current().today();
    for (const TSyncSprItemsInfo &book : books) {
        requestLog(QStringLiteral("Запуск процедуры отправки запроса на синхронизацию справочников (в DispMessageCreate)"));
        QString sentMode = mode;
        QDate from;
        QDate to;
        const QDate last = parseSyncDate(book.syncDate, today);
        if (mode == QLatin1String(kSyncByLast)) {
            if (last.isValid()) {
                from = last;
            } else {
                // Without a date of the last synchronisation, everything is asked for.
                sentMode = QLatin1String(kSyncFull);
                requestLog(QStringLiteral("Дата последней синхронизации справочника %1 не задана или неверна (\"%2\"): "
                                          "запрашивается полная синхронизация")
                               .arg(book.syncName, book.syncDate),
                    LogError);
            }
        } else if (mode == QLatin1String(kSyncFromTo)) {
            from = period.from;
            to = period.to;
            if (!last.isValid() || last < from || last > to) {
                const QString text = QStringLiteral("Синхронизация за период C %1 по %2 не возможна.\n\rДата последней "
                                                    "синхронизации справочника %3 не в промежутке выбранных дат.")
                                         .arg(shownDate(from), shownDate(to), book.syncName);
                requestLog(kSendFailedPrefix + text, LogError);
                prompts.inform(text);
                outcome.skipped << book.syncName;
                continue;
            }
        }
        const QString guid = newGuidText();
        TDSMessage message;
        message.MsgType = QStringLiteral("refs-sync-query");
        message.Version = QStringLiteral("1");
        message.DocID = guid;
        message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
        message.Encrypt = false;
        message.Sign = true;
        message.SetNotify(0);
        message.SetCompressLevel(1);
        message.From = { disp.GetDSName(), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { disp.ClSerName(), QStringLiteral("is-orva-server"), QStringLiteral("s-isorvaserver"), {} };
        message.SetBody(syncRequestBody(guid, book, sentMode, from, to));
        TSendResult result;
        disp.ProcessingSend(message, 0, result, false, false);
        if (result.Failed) {
            const QString reason = result.Message.isEmpty() ? QStringLiteral("Ошибка при отправке сообщения.") : result.Message;
            requestLog(kSendFailedPrefix + reason, LogError);
            outcome.error = QStringLiteral("Ошибка отправки запроса на синхронизацию справочников!\r") + reason;
            return outcome;
        }
        requestLog(QStringLiteral("Запрос на синхронизацию справочников, (%1) передан диспетчеру (в SendRequestRegData)")
                       .arg(sentMode));
        outcome.sent.append({ book.syncName, result.Message });
    }
    return outcome;
}

} // namespace orva

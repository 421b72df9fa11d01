/*
 * Keeps the table of watched request classes read from messages.xml and the list of requests sent
 * but not yet answered, and refuses a class while one of its requests is pending. LoadIntervals
 * fills the table; RegisterSent adds a pending request after a put, but only for classes with a
 * row; ReleaseRequest drops one when its answer arrives, and PurgeExpired drops those whose
 * interval has ended. Every change to the pending list goes through scheduleExpiry, which arms the
 * single steady timer for the earliest end. All times come from the steady clock; the wall-clock
 * SentTime is only shown.
 */
#include "delivery/messagemonitor.h"

#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/xml/domdocument.h"

#include <QFileInfo>
#include <QStringList>

namespace orva {

namespace {

const QString kLoadPrefix = QStringLiteral("[MessageMonitor.LoadIntervals] ");

// The interval attribute: a whole number clamped to 0..3600; anything else reads 0 and is
// logged, so that a typing error in the table is found.
qint32 readInterval(const TMSXMLDOMNode &row, const QString &path, const QString &logFile)
{
    // An empty or missing attribute reads 0 without a log entry.
    const QString text = row.getAttribute(QStringLiteral("interval")).trimmed();
    if (text.isEmpty())
        return 0;
    bool whole = false;
    // toLongLong also fails on overflow, so a false here does not yet mean the text is not a
    // number.
    const qlonglong value = text.toLongLong(&whole);
    if (!whole) {
        // A whole number too long for 64 bits is still whole: its sign decides the clamp.
        const QString digits = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
        // A bare sign leaves no digits and is logged; non-ASCII digits such as Arabic-Indic ones
        // count as not whole.
        bool allDigits = !digits.isEmpty();
        for (const QChar c : digits)
            allDigits = allDigits && c.isDigit() && c.unicode() < 128;
        // For example "99999999999999999999" gives 3600 and "-99999999999999999999" gives 0, both
        // without a log entry.
        if (allDigits)
            return text.startsWith(QLatin1Char('-')) ? 0 : TMessageInterval::kMaxInterval;
        AddLogMessage(kLoadPrefix + QStringLiteral("%1, строка %2: интервал \"%3\" не является целым числом; принят 0")
                          .arg(path).arg(row.lineNumber()).arg(text),
                      logFile, LogError);
        return 0;
    }
    // For example "-5" gives 0 and "7200" gives 3600.
    return qint32(qBound(qlonglong(0), value, qlonglong(TMessageInterval::kMaxInterval)));
}

} // namespace

// --- Tables ------------------------------------------------------------------------------------

bool TMessageIntervalList::Add(TMessageInterval row)
{
    // A duplicate type is dropped, so the row that comes first in the file is the one used.
    if (Find(row.Type))
        return false;
    m_rows.push_back(std::move(row));
    return true;
}

const TMessageInterval *TMessageIntervalList::Find(const QString &type) const
{
    for (const TMessageInterval &row : m_rows)
        if (row.Type == type)
            return &row;
    return nullptr;
}

const TMessageInterval *TMessageIntervalList::FindByResponce(const QString &answerType) const
{
    // Without this check an empty answer type would match the first row that has no responce
    // attribute.
    if (answerType.isEmpty())
        return nullptr;
    for (const TMessageInterval &row : m_rows)
        if (row.Responce == answerType)
            return &row;
    return nullptr;
}

QString TMessageTypeClass::RequestClassOf(const TDSMessage &message)
{
    const QString operation = operationIdOf(message.Body());
    return operation.isEmpty() ? message.MsgType : message.MsgType + QLatin1Char('-') + operation;
}

QString TMessageTypeClass::FormatSeconds(int seconds)
{
    // For example 125 gives "02:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// --- The monitor -------------------------------------------------------------------------------

int TMessageMonitor::LoadIntervals(const QString &path, const QString &logFile)
{
    // Cleared first, so every early return below leaves an empty table and no class is watched.
    m_intervals.Clear();
    if (!QFileInfo(path).isFile())
        return 0;
    TMSXMLDOMDocument2 document;
    try {
        document.load(path);
    } catch (const OrvaError &error) {
        AddLogMessage(kLoadPrefix + QStringLiteral("Ошибка подгрузки файла messages.xml: ") + error.message(), logFile,
                      LogError);
        return 0;
    }
    const TMSXMLDOMNode root = document.documentElement();
    if (!root || root.nodeName() != QLatin1String("messages"))
        return 0;
    for (const TMSXMLDOMNode &row : root.childElements()) {
        if (row.nodeName() != QLatin1String("request"))
            continue;
        TMessageInterval interval;
        interval.Type = row.getAttribute(QStringLiteral("type"));
        interval.NameRu = row.getAttribute(QStringLiteral("name_ru"));
        interval.Interval = readInterval(row, path, logFile);
        // An absent show_form means the window is shown; when present, only the exact text "1"
        // shows it.
        interval.ShowForm = !row.hasAttribute(QStringLiteral("show_form"))
            || row.getAttribute(QStringLiteral("show_form")) == QLatin1String("1");
        interval.Responce = row.getAttribute(QStringLiteral("responce"));
        m_intervals.Add(std::move(interval));
    }
    // Rows with a repeated type are not counted, since Add refused them.
    return int(m_intervals.Count());
}

QString TMessageMonitor::RequestClassOf(const TDSMessage &message) const
{
    return TMessageTypeClass::RequestClassOf(message);
}

int TMessageMonitor::pendingIndex(const QString &requestClass) const
{
    // Finds at most one match in practice, because RegisterSentRequest never adds a second request
    // of a pending class.
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i].Type == requestClass)
            return int(i);
    return -1;
}

void TMessageMonitor::remove(int index)
{
    m_requests.erase(m_requests.begin() + index);
    // The removed request may have had the earliest end, so the timer is armed again.
    scheduleExpiry();
}

bool TMessageMonitor::IsRequestAllowed(const QString &requestClass)
{
    // Without this an expired class whose window never opens would stay refused until an
    // answer or a restart.
    PurgeExpired();
    return pendingIndex(requestClass) < 0;
}

int TMessageMonitor::SecondsBlocked(const QString &requestClass) const
{
    const int index = pendingIndex(requestClass);
    // No purge happens here, so a request past its end but not yet purged reports 0 while it still
    // blocks.
    return index < 0 ? 0 : RemainingSeconds(m_requests[size_t(index)]);
}

void TMessageMonitor::ShowBlockedWindow(const QString &requestClass)
{
    const TMessageInterval *row = m_intervals.Find(requestClass);
    // A class without a row also opens the window; nothing happens while no opener is set.
    if ((!row || row->ShowForm) && m_openWindow)
        m_openWindow();
}

void TMessageMonitor::RegisterSent(const QString &requestClass)
{
    RegisterSentRequest(requestClass);
}

bool TMessageMonitor::RegisterSentRequest(const QString &requestClass)
{
    const TMessageInterval *row = m_intervals.Find(requestClass);
    // A second put of a pending class does not restart its interval.
    if (!row || pendingIndex(requestClass) >= 0)
        return false;
    TMessageRequest request;
    request.Type = requestClass;
    request.Name = row->NameRu;
    request.SentTime = Clock::current().now();
    request.Interval = row->Interval;
    request.SentSteadyMs = SteadyClock::current().elapsedMs();
    m_requests.push_back(std::move(request));
    scheduleExpiry();
    return true;
}

bool TMessageMonitor::ReleaseRequest(const QString &answerType, const QString &linkType)
{
    if (!linkType.isEmpty()) {
        const QString operationPrefix = linkType + QLatin1Char('-');
        for (size_t i = 0; i < m_requests.size(); ++i) {
            const QString &type = m_requests[i].Type;
            // For example linkType "A" releases "A" or "A-op7" but not "AB"; only the first match
            // in sending order goes.
            if (type == linkType || type.startsWith(operationPrefix)) {
                remove(int(i));
                return true;
            }
        }
    }
    const TMessageInterval *row = m_intervals.FindByResponce(answerType);
    const int index = row ? pendingIndex(row->Type) : -1;
    if (index < 0)
        return false;
    remove(index);
    return true;
}

int TMessageMonitor::RemainingSeconds(const TMessageRequest &request) const
{
    const qint64 left = request.EndSteadyMs() - SteadyClock::current().elapsedMs();
    // Rounds up, so 1500 ms left shows as 2 seconds and 1 ms left as 1.
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

QList<QStringList> TMessageMonitor::GridRows()
{
    PurgeExpired();
    QList<QStringList> rows;
    // Requests are appended in sending order, so walking backwards puts the latest first.
    for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request)
        rows.append({ request->Name, request->SentTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                      TMessageTypeClass::FormatSeconds(request->Interval),
                      TMessageTypeClass::FormatSeconds(RemainingSeconds(*request)) });
    return rows;
}

void TMessageMonitor::PurgeExpired()
{
    const qint64 now = SteadyClock::current().elapsedMs();
    QStringList expired;
    // Walking from the end keeps the indices still to be visited valid after an erase; prepend
    // keeps the expired classes in sending order.
    for (size_t i = m_requests.size(); i-- > 0;) {
        // Strictly past the end: at exactly EndSteadyMs the request still blocks.
        if (now > m_requests[i].EndSteadyMs()) {
            expired.prepend(m_requests[i].Type);
            m_requests.erase(m_requests.begin() + qsizetype(i));
        }
    }
    if (expired.isEmpty())
        return;
    // The timer is armed again and the listeners are called only after the list no longer holds
    // the expired requests, so a listener sees the updated state.
    scheduleExpiry();
    if (m_onExpired)
        for (const QString &requestClass : expired)
            m_onExpired(requestClass);
}

void TMessageMonitor::scheduleExpiry()
{
    if (m_requests.empty()) {
        m_expiry.stop();
        return;
    }
    qint64 firstEnd = m_requests.front().EndSteadyMs();
    for (const TMessageRequest &request : m_requests)
        firstEnd = qMin(firstEnd, request.EndSteadyMs());
    // The purge drops a request once the clock is past its end.
    const qint64 delay = qMax<qint64>(0, firstEnd - SteadyClock::current().elapsedMs() + 1);
    m_expiry.start(delay, [this] {
        PurgeExpired();
        // Re-arms even when the purge found nothing expired, since PurgeExpired schedules only
        // when it dropped something.
        scheduleExpiry();
    });
}

} // namespace orva

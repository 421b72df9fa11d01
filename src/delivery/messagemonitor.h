#pragma once
// The watch of unanswered requests: the repository's table names the request classes that may
// not be repeated before the authority answers or their interval has passed, and which answer
// releases them. The version 3 driver asks it before every put; the answer plugins release.
// Pending requests live in memory only and expire on the monotonic clock.

#include "delivery/messagegate.h"
#include "foundation/steadytime.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>
#include <vector>

namespace orva {

// One row of messages.xml.
struct TMessageInterval
{
    static constexpr int kMaxInterval = 3600;

    QString Type;
    QString NameRu;
    qint32 Interval = 0; // seconds, 0..kMaxInterval
    bool ShowForm = true;
    QString Responce; // the answer type that releases the class
};

// The rows in file order; the first row of a type wins.
class TMessageIntervalList
{
public:
    // False (and nothing added) when a row of that type is present already.
    bool Add(TMessageInterval row);
    const TMessageInterval *Find(const QString &type) const;
    const TMessageInterval *FindByResponce(const QString &answerType) const;
    qsizetype Count() const { return qsizetype(m_rows.size()); }
    const TMessageInterval &At(qsizetype index) const { return m_rows.at(size_t(index)); }
    void Clear() { m_rows.clear(); }

private:
    std::vector<TMessageInterval> m_rows;
};

// A request put and not yet released.
struct TMessageRequest
{
    QString Type;
    QString Name;
    QDateTime SentTime; // wall clock, for display only
    qint32 Interval = 0;
    qint64 SentSteadyMs = 0; // the monotonic clock at the put

    qint64 EndSteadyMs() const { return SentSteadyMs + qint64(Interval) * 1000; }
};

// The class helpers without instance data.
class TMessageTypeClass
{
public:
    // The message's type, followed by "-" and the id of its body's operation when it has one.
    static QString RequestClassOf(const TDSMessage &message);
    // "mm:ss" of whole seconds; the minutes run past 59 (3600 gives "60:00").
    static QString FormatSeconds(int seconds);
};

class TMessageMonitor : public TMessageGate
{
public:
    // Opens the blocking window; the monitor itself stays free of widgets.
    using WindowOpener = std::function<void()>;
    // Told of each class whose interval ended without an answer.
    using ExpiryListener = std::function<void(const QString &requestClass)>;

    TMessageMonitor() = default;
    TMessageMonitor(const TMessageMonitor &) = delete;
    TMessageMonitor &operator=(const TMessageMonitor &) = delete;

    // Replaces the table with the rows of `path`: a missing file or another document element
    // leaves it empty. A file that does not parse is logged (level 1) and leaves it empty too.
    // Answers the number of rows read.
    int LoadIntervals(const QString &path, const QString &logFile = {});

    QString RequestClassOf(const TDSMessage &message) const override;
    // True when no request of the class is pending; expired requests are dropped first.
    bool IsRequestAllowed(const QString &requestClass) override;
    int SecondsBlocked(const QString &requestClass) const override;
    // Opens the window unless the class's row says not to.
    void ShowBlockedWindow(const QString &requestClass) override;
    void RegisterSent(const QString &requestClass) override;
    // True when a request was added: the class has a row and none of it is pending.
    bool RegisterSentRequest(const QString &requestClass);

    // Releases the pending class equal to `linkType` or beginning with `linkType` + "-";
    // else the class of the first row whose `responce` is `answerType`. True when one went.
    bool ReleaseRequest(const QString &answerType, const QString &linkType);
    // Drops every request whose interval has ended.
    void PurgeExpired();
    // Whole seconds until the request's interval ends; 0 once it has.
    int RemainingSeconds(const TMessageRequest &request) const;
    // The rows of the blocking window, the latest request first, after a purge: name, time of
    // sending, interval and time left (both "mm:ss").
    QList<QStringList> GridRows();

    const TMessageIntervalList &Intervals() const { return m_intervals; }
    const std::vector<TMessageRequest> &Requests() const { return m_requests; }

    void setWindowOpener(WindowOpener opener) { m_openWindow = std::move(opener); }
    void setExpiryListener(ExpiryListener listener) { m_onExpired = std::move(listener); }

private:
    int pendingIndex(const QString &requestClass) const;
    void remove(int index);
    void scheduleExpiry();

    TMessageIntervalList m_intervals;
    std::vector<TMessageRequest> m_requests;
    WindowOpener m_openWindow;
    ExpiryListener m_onExpired;
    SteadyTimer m_expiry;
};

} // namespace orva

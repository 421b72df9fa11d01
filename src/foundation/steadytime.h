#pragma once
// Monotonic time and the one source of timers for every polling, back-off and expiry
// interval. Both are process-wide and replaceable, so tests advance time instead of sleeping.

#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>

namespace orva {

// A clock that never goes back and ignores changes of the wall clock: for intervals only,
// never for display.
class SteadyClock
{
public:
    virtual ~SteadyClock() = default;
    // Milliseconds since a fixed but arbitrary start.
    virtual qint64 elapsedMs() const;

    static const SteadyClock &current();
    // Installs `clock` for the whole process; nullptr restores the system's monotonic clock.
    // The caller keeps ownership.
    static void setCurrent(const SteadyClock *clock);
};

// Starts one-shot timers. The system source runs each callback from the event loop of the
// thread that started the timer; start and stop a timer on the same thread.
class TimerSource
{
public:
    using Callback = std::function<void()>;
    virtual ~TimerSource() = default;

    // Calls `callback` once, `delayMs` (at least 0) from now. Answers a non-zero id for stop().
    virtual quint64 start(qint64 delayMs, Callback callback);
    // A timer that has fired or was stopped already is ignored.
    virtual void stop(quint64 id);

    static TimerSource &current();
    // Installs `source` for the whole process; nullptr restores the system source.
    static void setCurrent(TimerSource *source);
};

// A one-shot timer on the current source that stops itself when it goes.
class SteadyTimer
{
public:
    SteadyTimer() = default;
    ~SteadyTimer() { stop(); }
    SteadyTimer(const SteadyTimer &) = delete;
    SteadyTimer &operator=(const SteadyTimer &) = delete;

    // (Re)starts the timer; a pending call is dropped.
    void start(qint64 delayMs, TimerSource::Callback callback);
    void stop();
    bool isActive() const { return m_id != 0; }

private:
    TimerSource *m_source = nullptr;
    quint64 m_id = 0;
};

// Time that moves only when a test says so: a steady clock and a timer source in one.
class ManualTime : public SteadyClock, public TimerSource
{
public:
    explicit ManualTime(qint64 startMs = 1000000)
        : m_now(startMs)
    {
    }

    qint64 elapsedMs() const override;
    quint64 start(qint64 delayMs, Callback callback) override;
    void stop(quint64 id) override;

    // Moves time forward by `ms`, firing every timer that falls due on the way in the order of
    // its due time (equal times in start order), with the clock showing that due time.
    // Timers started by a callback fire in the same call when they fall due within it.
    void advance(qint64 ms);
    int pendingTimers() const;

private:
    mutable std::recursive_mutex m_mutex;
    qint64 m_now;
    quint64 m_nextId = 1;
    // (due time, id) -> callback
    std::map<std::pair<qint64, quint64>, Callback> m_timers;
};

// Installs a ManualTime as both the steady clock and the timer source for its own lifetime.
class ScopedManualTime
{
public:
    explicit ScopedManualTime(ManualTime &time);
    ~ScopedManualTime();
    ScopedManualTime(const ScopedManualTime &) = delete;
    ScopedManualTime &operator=(const ScopedManualTime &) = delete;

private:
    const SteadyClock *m_previousClock;
    TimerSource *m_previousSource;
};

} // namespace orva

/*
 * Provides the process-wide steady clock and timer source behind two atomic pointers, falling back
 * to static system instances when no replacement is installed. The system source keeps every
 * pending QTimer in a mutex-guarded map by id. Whichever of firing and stop removes the entry
 * first deletes the timer, so each callback runs at most once. SteadyTimer wraps one id and clears
 * itself before its callback runs. ManualTime keeps due timers ordered by (due time, id) and fires
 * them from advance.
 */
#include "foundation/steadytime.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace orva {

namespace {

const SteadyClock &systemSteadyClock()
{
    static const SteadyClock clock;
    return clock;
}

TimerSource &systemTimerSource()
{
    static TimerSource source;
    return source;
}

// Null means the system instance. Acquire loads in current() pair with release stores in
// setCurrent, so an installed object is seen fully built.
std::atomic<const SteadyClock *> g_clock { nullptr };
std::atomic<TimerSource *> g_source { nullptr };

// Timers of the system source, by id. QTimer objects live on the thread that started them.
struct SystemTimers
{
    std::mutex mutex;
    quint64 nextId = 1;
    std::map<quint64, QTimer *> timers;
};

SystemTimers &systemTimers()
{
    static SystemTimers timers;
    return timers;
}

} // namespace

qint64 SteadyClock::elapsedMs() const
{
    // The start point is captured on the first call in the process and shared by every SteadyClock
    // that uses this implementation.
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Offset so that a fresh process never shows a time near 0, which callers might take
    // for "never".
    return start.elapsed() + 1000000;
}

const SteadyClock &SteadyClock::current()
{
    const SteadyClock *clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : systemSteadyClock();
}

void SteadyClock::setCurrent(const SteadyClock *clock)
{
    g_clock.store(clock, std::memory_order_release);
}

quint64 TimerSource::start(qint64 delayMs, Callback callback)
{
    SystemTimers &all = systemTimers();
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    quint64 id;
    {
        std::lock_guard lock(all.mutex);
        id = all.nextId++;
        all.timers.emplace(id, timer);
    }
    // The timer is the connection's context object, so the connection ends when deleteLater
    // destroys the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [id, callback = std::move(callback)] {
        SystemTimers &all = systemTimers();
        QTimer *self = nullptr;
        {
            std::lock_guard lock(all.mutex);
            // A missing entry means stop() already took this timer and will delete it, so the
            // lambda returns without touching it.
            auto it = all.timers.find(id);
            if (it == all.timers.end())
                return;
            self = it->second;
            all.timers.erase(it);
        }
        self->deleteLater();
        // The callback runs after the entry is gone, so a stop() for this id from inside the
        // callback does nothing.
        callback();
    });
    // QTimer takes an int, so delays are clamped to 0..INT_MAX ms; a delay of -5 starts a
    // zero-delay timer.
    timer->start(int(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
    return id;
}

void TimerSource::stop(quint64 id)
{
    SystemTimers &all = systemTimers();
    QTimer *timer = nullptr;
    {
        std::lock_guard lock(all.mutex);
        auto it = all.timers.find(id);
        if (it == all.timers.end())
            return;
        timer = it->second;
        all.timers.erase(it);
    }
    timer->stop();
    timer->deleteLater();
}

TimerSource &TimerSource::current()
{
    TimerSource *source = g_source.load(std::memory_order_acquire);
    return source ? *source : systemTimerSource();
}

void TimerSource::setCurrent(TimerSource *source)
{
    g_source.store(source, std::memory_order_release);
}

void SteadyTimer::start(qint64 delayMs, TimerSource::Callback callback)
{
    stop();
    m_source = &TimerSource::current();
    // The fields are reset before the callback runs, so the callback may restart this SteadyTimer,
    // and isActive reports false while it runs.
    m_id = m_source->start(delayMs, [this, callback = std::move(callback)] {
        m_id = 0;
        m_source = nullptr;
        callback();
    });
}

void SteadyTimer::stop()
{
    if (m_id != 0 && m_source)
        m_source->stop(m_id);
    m_id = 0;
    m_source = nullptr;
}

qint64 ManualTime::elapsedMs() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

quint64 ManualTime::start(qint64 delayMs, Callback callback)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_nextId++;
    // Because ids only grow, equal due times sort by id, which is start order.
    m_timers.emplace(std::make_pair(m_now + qMax<qint64>(0, delayMs), id), std::move(callback));
    return id;
}

void ManualTime::stop(quint64 id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->first.second == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void ManualTime::advance(qint64 ms)
{
    std::unique_lock lock(m_mutex);
    const qint64 target = m_now + qMax<qint64>(0, ms);
    // Timers started by a callback enter the map and fire in this same loop when they are due by
    // target. With now 0, advance(100) fires a timer due at 30; if that timer starts one of 50 ms,
    // the new one fires at 80.
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        auto node = m_timers.extract(m_timers.begin());
        m_now = qMax(m_now, node.key().first);
        Callback callback = std::move(node.mapped());
        // The lock is released around the callback so other threads can use this ManualTime
        // meanwhile. The recursive mutex also lets the same thread call back in.
        lock.unlock();
        callback();
        lock.lock();
    }
    m_now = target;
}

int ManualTime::pendingTimers() const
{
    std::lock_guard lock(m_mutex);
    return int(m_timers.size());
}

// The previous pointers, null included, are saved, so the destructor restores exactly what was
// installed before and nested scopes unwind correctly.
ScopedManualTime::ScopedManualTime(ManualTime &time)
    : m_previousClock(g_clock.load())
    , m_previousSource(g_source.load())
{
    SteadyClock::setCurrent(&time);
    TimerSource::setCurrent(&time);
}

ScopedManualTime::~ScopedManualTime()
{
    SteadyClock::setCurrent(m_previousClock);
    TimerSource::setCurrent(m_previousSource);
}

} // namespace orva

/*
 * Tests the replaceable clock and timer source. While a ScopedManualTime is alive,
 * SteadyClock::current() and TimerSource::current() answer from a ManualTime, whose time moves
 * only through advance, which fires due timers in order of due time; the system sources come back
 * when the scope ends. SteadyTimer holds one timer and drops it when it is restarted or destroyed.
 */
#include "foundation/steadytime.h"

#include "testregistry.h"

#include <QElapsedTimer>
#include <QTest>

using namespace orva;

class TestSteadyTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Timers due together fire in start order, a before b at 100, and the stopped id never fires.
    // The 150 ms callback starts a 10 ms timer, which fires at 160, before c at 300.
    void manualTimeFiresInDueOrder()
    {
        ManualTime time(0);
        ScopedManualTime scoped(time);
        QStringList fired;
        QList<qint64> seen;
        const auto record = [&](const QString &name) {
            return [&, name] {
                fired.append(name);
                seen.append(SteadyClock::current().elapsedMs());
            };
        };
        TimerSource &source = TimerSource::current();
        source.start(300, record(QStringLiteral("c")));
        source.start(100, record(QStringLiteral("a")));
        const quint64 stopped = source.start(200, record(QStringLiteral("never")));
        source.start(100, record(QStringLiteral("b")));
        source.stop(stopped);
        // A timer started by a callback fires in the same advance when it falls due.
        source.start(150, [&] { source.start(10, record(QStringLiteral("chained"))); });

        time.advance(99);
        QVERIFY(fired.isEmpty());
        time.advance(201);
        QCOMPARE(fired, QStringList({ "a", "b", "chained", "c" }));
        QCOMPARE(seen, QList<qint64>({ 100, 100, 160, 300 }));
        QCOMPARE(SteadyClock::current().elapsedMs(), 300);
        QCOMPARE(time.pendingTimers(), 0);
    }

    // The first timer is destroyed before any advance, so its callback never runs. The second
    // start replaces the 50 ms timer, so only the 80 ms callback adds 100.
    void steadyTimerStopsWhenItGoes()
    {
        ManualTime time;
        ScopedManualTime scoped(time);
        int calls = 0;
        {
            SteadyTimer timer;
            timer.start(50, [&] { ++calls; });
            QVERIFY(timer.isActive());
        }
        SteadyTimer restarted;
        restarted.start(50, [&] { calls += 10; });
        restarted.start(80, [&] { calls += 100; });
        time.advance(60);
        QCOMPARE(calls, 0);
        time.advance(20);
        QCOMPARE(calls, 100);
        QVERIFY(!restarted.isActive());
    }

    void scopeRestoresTheSystemSources()
    {
        const SteadyClock *system = &SteadyClock::current();
        {
            ManualTime time;
            ScopedManualTime scoped(time);
            QCOMPARE(&SteadyClock::current(), static_cast<const SteadyClock *>(&time));
        }
        QCOMPARE(&SteadyClock::current(), system);
    }

    // Without a ManualTime the real source runs the callback later from the event loop, which
    // QTRY_VERIFY_WITH_TIMEOUT spins for up to 5000 ms.
    void systemTimerRunsFromTheEventLoop()
    {
        bool fired = false;
        SteadyTimer timer;
        timer.start(1, [&] { fired = true; });
        QVERIFY(!fired);
        QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
        QVERIFY(!timer.isActive());
    }
};

ORVA_REGISTER_TEST(TestSteadyTime)
#include "tst_steadytime.moc"

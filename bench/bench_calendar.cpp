// The tax calendar with a file of many deadlines: switching through the twelve months, in the
// model alone and in the calendar window (offscreen), each against reading the same calendar
// file in the same run. The counter "x_read" is the time of the twelve months over one reading.

#include "calendar/calendarfile.h"
#include "calendar/monthplacement.h"
#include "foundation/texts/resourcestr.h"
#include "ui/calendar/calendarwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

using namespace orva;

namespace {

// Processor time of this thread: the machine is shared, and wall time would count the others.
double now()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Sample
{
    QTemporaryDir home;
    int events = 0;
};

// A home whose calendar.edb holds `count` deadlines spread over every day of the year.
Sample &sample(int count)
{
    static std::map<int, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample> &s = samples[count];
    if (!s) {
        s = std::make_unique<Sample>();
        s->events = count;
        QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<calendar>\n";
        const char types[] = { 'M', 'Q', 'Y' };
        for (int i = 0; i < count; ++i) {
            const int month = i % 12 + 1;
            const int day = (i / 12) % 28 + 1;
            text += QStringLiteral("<event><type>%1</type><day>%2</day><month>%3</month>"
                                   "<content>%4</content><section>%5</section></event>\n")
                        .arg(QLatin1Char(types[i % 3]))
                        .arg(day)
                        .arg(month)
                        .arg(160150 + i % 8)
                        .arg(i % 5)
                        .toUtf8();
        }
        text += "</calendar>\n";
        QFile file(calendarFilePath(s->home.path()));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            std::abort();
    }
    return *s;
}

double readOnce(const Sample &s)
{
    const double t0 = now();
    const CalendarFile file = readCalendarFile(calendarFilePath(s.home.path()));
    const double t1 = now();
    if (file.events.size() != size_t(s.events))
        std::abort();
    return t1 - t0;
}

void BM_CalendarMonths(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    const CalendarFile file = readCalendarFile(calendarFilePath(s.home.path()));
    const TCalendarYear calendar(file.events);
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double t0 = now();
        int shown = 0;
        for (int month = 1; month <= 12; ++month) {
            const MonthPlacement placement(calendar, 2008, month, ViewMode::Grid);
            for (int d = 1; d <= placement.dayCount(); ++d)
                shown += int(placement.day(d).events.size());
        }
        const double t1 = now();
        benchmark::DoNotOptimize(shown);
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += readOnce(s);
    }
    state.counters["x_read"] = ours / baseline;
}

void BM_CalendarWindowMonths(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    const ViewMode mode = state.range(1) == 0 ? ViewMode::Grid : ViewMode::List;
    TResourceStr texts;
    TForm1 window(s.home.path(), texts);
    window.setViewMode(mode);
    window.show();
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        while (window.month() > 1)
            window.previousMonth();
        const double t0 = now();
        for (int month = 2; month <= 12; ++month)
            window.nextMonth();
        window.previousMonth();
        const double t1 = now();
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += readOnce(s);
    }
    state.counters["x_read"] = ours / baseline;
}

} // namespace

BENCHMARK(BM_CalendarMonths)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarWindowMonths)
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

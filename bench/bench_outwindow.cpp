// The outgoing documents window's table over a registry of 100,000 entries: the first filled
// view (the model and its filter proxy over the registry, and the cells of a screen of rows)
// and a change of the filter, each against loading the registry alone in the same run. The
// line after the table gives the first view over the load.

#include "foundation/guid.h"
#include "inbox/outdocmanager.h"
#include "ratiomain.h"
#include "ui/outdocs/outdoctablemodel.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orva;

namespace {

constexpr int kEntries = 100000;
// touchScreen stops earlier when the proxy has fewer rows than this.
constexpr int kScreenRows = 40;
// The same owner is used for the data and for setUser. Entries with i % 10 == 0, 10,000 in all,
// get another owner.
const QString kOwner = QStringLiteral("{5D2B7C1E-3F4A-4B6C-8D9E-0A1B2C3D4E5F}");

struct Sample
{
    QTemporaryDir dir;
    QString path;
};

// Built once per process. The registry here is local and discarded, so every benchmark reloads
// from the saved file.
const Sample &sample()
{
    static std::unique_ptr<Sample> s;
    if (!s) {
        s = std::make_unique<Sample>();
        QDir().mkpath(s->dir.filePath(QStringLiteral("Repository")));
        s->path = s->dir.filePath(QStringLiteral("Repository/OutDocs.xml"));
        TOutDocManager registry(s->path, s->dir.path());
        registry.RefreshReadOnly();
        for (int i = 0; i < kEntries; ++i) {
            auto e = std::make_unique<TDocument>();
            // The day is i % 28 + 1 and the month is i % 12 + 1, both padded to two digits.
            e->date = QStringLiteral("%1.%2.2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
            e->name = QStringLiteral("Декларация по корпоративному подоходному налогу");
            // The test for 7 comes first. So i = 35 gives 3, i = 10 gives 6, and i = 1 gives 2.
            e->state = i % 7 == 0 ? 3 : (i % 5 == 0 ? 6 : 2);
            e->id = newGuidText();
            e->VKRTID = newGuidText();
            e->ownerid = i % 10 == 0 ? QStringLiteral("{OTHER}") : kOwner;
            e->code = QStringLiteral("d110.00");
            e->ver = QStringLiteral("19");
            // Only the entries with state 3 carry an error text, and it contains a line break.
            e->terror = i % 7 == 0 ? QStringLiteral("Неверный\nпериод") : QString();
            e->PathOfMessage.psrnconfirm = s->dir.filePath(QStringLiteral("Repository/Incoming/") + e->id);
            registry.Add(std::move(e));
        }
        if (!registry.SaveToFile())
            std::abort();
    }
    return *s;
}

// Reads the display value and the background of every cell in the first rows, as a view asks for
// one screen.
void touchScreen(const QAbstractItemModel &view)
{
    for (int row = 0; row < kScreenRows && row < view.rowCount(); ++row)
        for (int column = 0; column < view.columnCount(); ++column) {
            benchmark::DoNotOptimize(view.data(view.index(row, column)));
            benchmark::DoNotOptimize(view.data(view.index(row, column), Qt::BackgroundRole));
        }
}

// This is the baseline the first view is divided by in main.
void BM_LoadRegistry(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        TOutDocManager registry(s.path, s.dir.path());
        registry.RefreshReadOnly();
        benchmark::DoNotOptimize(registry.Count());
    }
}
BENCHMARK(BM_LoadRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load, then the window's first view of it.
void BM_FirstView(benchmark::State &state)
{
    const Sample &s = sample();
    for (auto _ : state) {
        TOutDocManager registry(s.path, s.dir.path());
        registry.RefreshReadOnly();
        // The model and proxy are built inside the loop, so their cost adds to the load in the
        // same timing.
        OutDocTableModel table(registry);
        OutDocFilterProxy proxy;
        proxy.setSourceModel(&table);
        proxy.setUser(QStringLiteral("buh"), kOwner);
        // Item 0 with empty dates is the starting filter.
        proxy.setFilter({ 0, {}, {} });
        benchmark::DoNotOptimize(proxy.rowCount());
        touchScreen(proxy);
    }
}
BENCHMARK(BM_FirstView)->Unit(benchmark::kMillisecond)->UseRealTime();

// A filter chosen in the dialog on the loaded window.
void BM_FilterChange(benchmark::State &state)
{
    const Sample &s = sample();
    // The window is built once. Only the filter change and the screen read are timed.
    TOutDocManager registry(s.path, s.dir.path());
    registry.RefreshReadOnly();
    OutDocTableModel table(registry);
    OutDocFilterProxy proxy;
    proxy.setSourceModel(&table);
    proxy.setUser(QStringLiteral("buh"), kOwner);
    int item = 0;
    for (auto _ : state) {
        // Alternates between 2 and 3, with the first pass setting 2 because item starts at 0. Each
        // setFilter is therefore a real change.
        item = item == 2 ? 3 : 2;
        proxy.setFilter({ item, QDate(2026, 3, 1), QDate(2026, 9, 30) });
        benchmark::DoNotOptimize(proxy.rowCount());
        touchScreen(proxy);
    }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return orva::bench::runWithRatio(argc, argv, "BM_FirstView/real_time", "BM_LoadRegistry/real_time",
        [](double measured, double baseline) {
            std::printf("first view (load included) %.1f ms, registry load %.1f ms, ratio %.2f\n", measured, baseline,
                measured / baseline);
        });
}

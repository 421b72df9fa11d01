// Start-up of the desktop program up to its ready, painted main window, offscreen: the whole
// start-up sequence (lock, home, texts, repository, settings, checks, logging) and the main
// window's creation (language, catalogue, menus, profile and login of the demo user "buh"
// through the user-steps seam, rights). On the demo home and on a home whose catalogue lists
// 300 document versions. Baseline: Qt showing an empty main window with a menu bar. Targets:
// under 1 s on the demo home, under 1.5 s with 300 versions. Each iteration starts on a fresh
// copy of the home, made outside the timing; `first_ms` is the first start of the process,
// before Qt has cached its fonts and styles.

#include "foundation/logging/logging.h"
#include "generatedcatalogue.h"
#include "platform/homefolder.h"
#include "repository/seal.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"
#include "users/userstartup.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orva;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "start-up failed: %s\n", qPrintable(text));
    std::abort();
}

// The demo user logs in; anything else the steps would show ends the benchmark.
class DemoUserSteps : public UserStartupUi
{
public:
    explicit DemoUserSteps(TStore &store)
        : m_store(store)
    {
    }
    QString askProfilePath() override { return m_store.ProfilePath(); }
    std::optional<Credentials> askLogin(
        const QStringList &, const QString &, const QString &error) override
    {
        if (!error.isEmpty())
            fail(error);
        return Credentials { QStringLiteral("buh"), QStringLiteral("buh123") };
    }
    void showError(const QString &text) override { fail(text); }
    void showWarning(const QString &, const QString &) override { }
    bool runRequisitesWizard(TUserInfo &) override { return true; }

private:
    TStore &m_store;
};

// Ends the timing when the message loop would start, with the main window shown and painted.
class TimedStartupUi : public StartupUi
{
public:
    std::unique_ptr<TfmMain> window;
    Clock::time_point ready;

    void showError(const QString &text, const QString &) override { fail(text); }
    int runMessageLoop() override
    {
        QApplication::processEvents();
        ready = Clock::now();
        window.reset(); // it uses the settings and the repository, which end with the start-up
        return 0;
    }
};

// A fresh home: the bundled demo home, or with a generated catalogue of `versions` versions
// (sealed, so the integrity check finds nothing to report).
std::unique_ptr<QTemporaryDir> makeHome(int versions)
{
    auto dir = std::make_unique<QTemporaryDir>();
    HomeFolder home { dir->filePath(QStringLiteral("home")), HomeFolder::CommandLine, false };
    ensureHomeFolder(home, QStringLiteral(ORVA_BUNDLED_HOME));
    if (versions > 0) {
        bench::writeGeneratedCatalogue(home.path, versions);
        RepositorySeal::seal(home.path + QStringLiteral("/Repository"));
    }
    return dir;
}

double startOnce(const QString &home)
{
    StartupOptions options;
    options.programFolder = home;
    options.executablePath = QCoreApplication::applicationFilePath();
    TimedStartupUi ui;
    const Clock::time_point start = Clock::now();
    const int code = RunStartup(options, ui, [&ui](StartupContext &context) {
        MainWindowServices services;
        services.userStartupUi = [](TManagerUser &, TStore &store, QWidget *) {
            return std::make_unique<DemoUserSteps>(store);
        };
        ui.window = std::make_unique<TfmMain>(context, std::move(services));
        if (!ui.window->FormCreate())
            return false;
        ui.window->show();
        return true;
    });
    if (code != 0)
        fail(QStringLiteral("exit code %1").arg(code));
    const double elapsed = seconds(start, ui.ready);
    StopLogging();
    TStore::destroyInstance();
    return elapsed;
}

void startup(benchmark::State &state, int versions)
{
    double first = -1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<QTemporaryDir> dir = makeHome(versions);
        state.ResumeTiming();
        const double elapsed = startOnce(dir->filePath(QStringLiteral("home")));
        state.SetIterationTime(elapsed);
        if (first < 0)
            first = elapsed;
    }
    state.counters["first_ms"] = first * 1000;
    state.counters["versions"] = versions;
}

void BM_StartupDemoHome(benchmark::State &state)
{
    startup(state, 0);
}

void BM_StartupCatalogue300(benchmark::State &state)
{
    startup(state, 300);
}

// Qt's own share: an empty main window with a menu bar, shown and painted.
void BM_EmptyMainWindow(benchmark::State &state)
{
    double first = -1;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        {
            QMainWindow window;
            window.menuBar()->addMenu(QStringLiteral("Файл"))->addAction(QStringLiteral("Выход"));
            window.resize(1024, 720);
            window.show();
            QApplication::processEvents();
            const double elapsed = seconds(start, Clock::now());
            state.SetIterationTime(elapsed);
            if (first < 0)
                first = elapsed;
        }
    }
    state.counters["first_ms"] = first * 1000;
}

} // namespace

BENCHMARK(BM_StartupDemoHome)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupCatalogue300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

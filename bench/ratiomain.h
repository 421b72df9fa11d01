#pragma once
// The main of a benchmark that measures one thing against a baseline run in the same process:
// the usual console table, then one line with both times and their ratio (left out when
// another output format is asked for).

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orva::bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The adjusted real time of `name` ("BM_X/real_time"); negative when it did not run.
    double time(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? -1 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

// Runs the benchmarks; `printRatio` gets the times of `measured` and `baseline` when both ran.
inline int runWithRatio(int argc, char **argv, const std::string &measured, const std::string &baseline,
    const std::function<void(double measured, double baseline)> &printRatio)
{
    // A benchmark that needs a GUI application makes it before.
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    bool ownFormat = false;
    for (int i = 1; i < argc; ++i)
        ownFormat = ownFormat || std::string(argv[i]).rfind("--benchmark_format", 0) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double a = reporter.time(measured);
        const double b = reporter.time(baseline);
        if (a >= 0 && b > 0)
            printRatio(a, b);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace orva::bench

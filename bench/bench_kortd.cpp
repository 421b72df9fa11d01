// orva-kortd through its socket: put+commit and get+commit of 100 KB bodies, against the bare
// SQLite work underneath in the same run: an insert and a delete of the same bytes in a WAL
// database with synchronous=FULL. The ratios are printed at the end (bench/report.py puts them
// in its table).

#include "kortdaemon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace orva;

namespace {

constexpr int kBodySize = 100 * 1024;
constexpr int kRefill = 200;

QByteArray body()
{
    static const QByteArray bytes = [] {
        QByteArray b(kBodySize, Qt::Uninitialized);
        QRandomGenerator random(31);
        random.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
        return b;
    }();
    return bytes;
}

TDSMessage message()
{
    TDSMessage m;
    m.MsgType = QStringLiteral("rn-doc");
    m.Version = QStringLiteral("1");
    m.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
               QStringLiteral("s-tax-payer"), {} };
    m.To = m.From;
    m.SetBody(body());
    return m;
}

void BM_KortdPutCommit(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("none"));
    TDSMessage m = message();
    for (auto _ : state) {
        m.MsgID.clear();
        benchmark::DoNotOptimize(daemon.client->put(m, {}));
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_KortdPutCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KortdGetCommit(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    TDSMessage m = message();
    for (auto _ : state) {
        auto got = daemon.client->get();
        if (!got) {
            state.PauseTiming();
            for (int i = 0; i < kRefill; ++i) {
                m.MsgID.clear();
                daemon.client->put(m, {});
            }
            while (daemon.client->outboxCount() > 0)
                QThread::msleep(5);
            state.ResumeTiming();
            got = daemon.client->get();
        }
        daemon.client->commitGet(got->MsgID);
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_KortdGetCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare database work: one row of the same bytes, WAL, synchronous=FULL.
struct BareDatabase
{
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_stmt *remove = nullptr;

    BareDatabase()
    {
        sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("bare.db"))).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                         "CREATE TABLE t(id INTEGER PRIMARY KEY, body BLOB NOT NULL)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO t(body) VALUES(?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM t WHERE id=(SELECT min(id) FROM t)", -1, &remove, nullptr);
    }
    ~BareDatabase()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(remove);
        sqlite3_close(db);
    }
    void add()
    {
        const QByteArray b = body();
        sqlite3_bind_blob(insert, 1, b.constData(), int(b.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    bool take()
    {
        sqlite3_step(remove);
        sqlite3_reset(remove);
        return sqlite3_changes(db) > 0;
    }
};

void BM_BareSqliteInsert(benchmark::State &state)
{
    BareDatabase database;
    for (auto _ : state)
        database.add();
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareSqliteDelete(benchmark::State &state)
{
    BareDatabase database;
    for (auto _ : state) {
        if (!database.take()) {
            state.PauseTiming();
            sqlite3_exec(database.db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < kRefill; ++i)
                database.add();
            sqlite3_exec(database.db, "COMMIT", nullptr, nullptr, nullptr);
            state.ResumeTiming();
            database.take();
        }
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_BareSqliteDelete)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\n100 KB bodies through orva-kortd against the bare SQLite work:\n");
        ratio("put+commit", "BM_KortdPutCommit/real_time", "BM_BareSqliteInsert/real_time");
        ratio("get+commit", "BM_KortdGetCommit/real_time", "BM_BareSqliteDelete/real_time");
    }

private:
    void ratio(const char *what, const char *ours, const char *baseline) const
    {
        const auto a = m_seconds.find(ours);
        const auto b = m_seconds.find(baseline);
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        std::printf("%-12s %10.3f ms  baseline %10.3f ms  ratio %.2f\n", what, a->second,
                    b->second, a->second / b->second);
    }

    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A chosen output format (bench/report.py reads JSON) gets the library's own reporter.
    bool ownFormat = false;
    for (int i = 1; i < argc; ++i)
        ownFormat = ownFormat || QByteArray(argv[i]).startsWith("--benchmark_format");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

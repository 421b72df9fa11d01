// The notice list (remotenotice.xml) of 10,000 notices of five taxpayers. Loading one
// taxpayer's notices is set against libxml2 parsing the same file into a tree; a save (which
// re-reads the file, merges and replaces it) against libxml2 parsing it and writing the tree
// back. The counter "x_baseline" is the time of ours over the baseline's.

#include "foundation/logging/logging.h"
#include "inbox/remotenoticefile.h"
#include "inbox/remotenoticelist.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <ctime>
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

constexpr int kTaxpayers = 5;

QString taxpayer(int i)
{
    return QStringLiteral("60040012345%1").arg(i % kTaxpayers);
}

struct Sample
{
    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
};

Sample &sample(int count)
{
    static std::unique_ptr<Sample> s;
    if (s)
        return *s;
    s = std::make_unique<Sample>();
    s->path = s->dir.filePath(QStringLiteral("remotenotice.xml"));
    QList<NoticeAttributes> records;
    for (int i = 0; i < count; ++i) {
        TNotice notice;
        notice.regnum = QStringLiteral("6001%1%2").arg(QStringLiteral("%1032008").arg(i % 28 + 1, 2, 10, QLatin1Char('0')))
                            .arg(i, 6, 10, QLatin1Char('0'));
        notice.rnn = taxpayer(i);
        notice.name = QStringLiteral("Товарищество с ограниченной ответственностью «Берёзка»");
        notice.state = i % 4 + 1;
        notice.cc_taxperiod = QStringLiteral("2007");
        notice.cc_date = QStringLiteral("15.01.2008");
        notice.cc_number = QString::number(i);
        notice.cc_type = QStringLiteral("Камеральный контроль по НДС");
        notice.advice_date = QStringLiteral("20.03.2008");
        notice.noticepath = QStringLiteral("/home/user/.local/share/orva/Repository/Notice/{6F1E0C52-9A4B-4C1D-8E2F-3A5B7C9D1E2F}");
        records << remotenoticefile::fromNotice(notice);
    }
    QFile file(s->path);
    if (!file.open(QIODevice::WriteOnly) || file.write(remotenoticefile::write(records)) < 0)
        std::abort();
    file.close();
    s->size = QFileInfo(s->path).size();
    return *s;
}

double libxmlParse(const QString &path, bool writeBack)
{
    const QByteArray name = QFile::encodeName(path);
    xmlDocPtr doc = xmlReadFile(name.constData(), nullptr, XML_PARSE_NONET);
    if (!doc)
        std::abort();
    if (writeBack) {
        const QByteArray copy = name + ".libxml2";
        if (xmlSaveFormatFileEnc(copy.constData(), doc, "utf-8", 1) < 0)
            std::abort();
    }
    xmlFreeDoc(doc);
    return 0;
}

void BM_NoticesLoad(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    double ours = 0;
    double baseline = 0;
    for (auto _ : state) {
        const double t0 = now();
        TRemoteNoticeList list(s.path, taxpayer(0));
        list.Refresh();
        const double t1 = now();
        libxmlParse(s.path, false);
        const double t2 = now();
        if (list.Count() != state.range(0) / kTaxpayers)
            std::abort();
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += t2 - t1;
    }
    state.counters["x_baseline"] = ours / baseline;
    state.SetBytesProcessed(state.iterations() * s.size);
}

void BM_NoticesSave(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    TRemoteNoticeList list(s.path, taxpayer(0));
    list.Refresh();
    double ours = 0;
    double baseline = 0;
    int round = 0;
    for (auto _ : state) {
        // A change, as closing the warning makes one.
        list.Items(0)->state = ++round % 2 ? noticestate::Shown : noticestate::New;
        const double t0 = now();
        if (!list.Save())
            std::abort();
        const double t1 = now();
        libxmlParse(s.path, true);
        const double t2 = now();
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += t2 - t1;
    }
    state.counters["x_baseline"] = ours / baseline;
    state.SetBytesProcessed(state.iterations() * s.size);
}

} // namespace

BENCHMARK(BM_NoticesLoad)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoticesSave)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

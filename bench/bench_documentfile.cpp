// Opening and saving document files of 1,000, 10,000 and 100,000 rows. Each iteration also
// runs the baseline on the same data: for opening, libxml2's bare SAX parse of the file; for
// saving, a bare libxml2 text-writer pass writing the same elements. The counter "x_baseline"
// is the time of ours over the baseline's (target: 3 or less). Creating a document of as many
// rows is measured against building the same elements into a bare libxml2 tree.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "foundation/xml/saxreader.h"
#include "processmemory.h"
#include "repository/store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

using namespace orva;

namespace {

constexpr int kRowsPerSheet = 20;

// A return of one simple page and a register of rows: line number, name, date, partner,
// amount and note per row, twenty rows a sheet. Written into the home folder `home`.
void writeRepository(const QString &home)
{
    using test::element;
    test::writeBareRepository(home);
    test::FixtureForm main;
    main.id = QStringLiteral("form_main");
    main.pages.append({ QStringLiteral("page_main"),
        element("numeric", "rnn", {}, "length=\"12\"")
            + element("string", "fio", {}, "length=\"100\"")
            + element("currency", "total", {}, "length=\"15.2\""),
        {} });
    test::FixtureForm rows;
    rows.id = QStringLiteral("form_rows");
    rows.type = "list";
    rows.servertype = "list";
    rows.addsheet = true;
    rows.pages.append({ QStringLiteral("page_rows"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"4\"")
            + test::rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"6\""),
                               element("string", "name", {}, "length=\"60\""),
                               element("date", "date", {}, "length=\"10\""),
                               element("numeric", "partner", {}, "length=\"12\""),
                               element("currency", "amount", {}, "length=\"15.2\""),
                               element("string", "note", {}, "length=\"100\"") },
                kRowsPerSheet, 0)
            + element("currency", "sheet_total", {}, "length=\"15.2\""),
        {} });
    test::writeDocument(home, QStringLiteral("b100.00"), QStringLiteral("1"), { main, rows });
}

struct Repository
{
    QTemporaryDir home;
    std::unique_ptr<TStore> store;

    Repository()
    {
        writeRepository(home.path());
        store = std::make_unique<TStore>(home.path());
    }
};

Repository &repository()
{
    static Repository instance;
    return instance;
}

// One element event of a document file, replayed by the text-writer baseline.
struct Event
{
    enum Kind { Start, End, Value } kind;
    QByteArray name;
    QByteArray text;
};

class EventRecorder : public DocumentFileVisitor
{
public:
    std::vector<Event> events;
    void startForm(const Form &form) override { start(form.id()); }
    void endForm(const Form &) override { end(); }
    void startSheet(int) override { start(QStringLiteral("sheet")); }
    void endSheet(int) override { end(); }
    void startPage(const Page &page, int) override { start(page.code()); }
    void endPage(const Page &, int) override { end(); }
    void startRowset() override { start(QStringLiteral("rowset")); }
    void endRowset() override { end(); }
    void startRow(int) override { start(QStringLiteral("row")); }
    void endRow() override { end(); }
    void value(const BaseElement &element, int, int, const QString &text) override
    {
        events.push_back({ Event::Value, element.tag().toUtf8(), text.toUtf8() });
    }

private:
    void start(const QString &name) { events.push_back({ Event::Start, name.toUtf8(), {} }); }
    void end() { events.push_back({ Event::End, {}, {} }); }
};

// A document of `rows` filled rows, saved once; the data the baselines work on.
struct Sample
{
    std::unique_ptr<TDocumentData> document;
    QString path;
    std::vector<Event> events;
};

// Fills `rows` rows into a new document of the benchmark repository, as a user's import would.
std::unique_ptr<TDocumentData> createDocument(int rows, TStore &store)
{
    auto created
        = std::make_unique<TDocumentData>(store, QStringLiteral("b100.00"), QStringLiteral("1"));
    TDocumentData &doc = *created;
    doc.FindElement("page_main", "fio")->SetValue(1, -1, QStringLiteral("ТОО «Әлем»"));
    auto &form = dynamic_cast<MultiRowForm &>(*doc.FindForm("form_rows"));
    RecordTable &table = *form.rowsetTable();
    const Page &page = *form.pages().first();
    const QList<BaseElement *> &cells = page.cellElements();
    const int sheets = (rows + kRowsPerSheet - 1) / kRowsPerSheet;
    while (form.sheetCount() < sheets)
        form.AddSheet(false);
    for (int id = 1; id <= rows; ++id) {
        table.insert(id);
        const QString n = QString::number(id);
        table.setValue(id, cells.at(0)->column(), n);
        table.setValue(id, cells.at(1)->column(), QStringLiteral("Поставщик № ") + n);
        table.setValue(id, cells.at(2)->column(), QStringLiteral("15.03.2024"));
        table.setValue(
            id, cells.at(3)->column(), QStringLiteral("6004001") + n.rightJustified(5, '0'));
        table.setValue(id, cells.at(4)->column(), n + QStringLiteral(".25"));
        table.setValue(id, cells.at(5)->column(), QStringLiteral("счёт-фактура & акт <") + n + '>');
    }
    return created;
}

std::unique_ptr<TDocumentData> createDocument(int rows)
{
    return createDocument(rows, *repository().store);
}

Sample &sample(int rows)
{
    static std::map<int, std::unique_ptr<Sample>> samples;
    auto &slot = samples[rows];
    if (slot)
        return *slot;
    slot = std::make_unique<Sample>();
    Sample &s = *slot;
    s.document = createDocument(rows);
    TDocumentData &doc = *s.document;
    s.path = repository().home.path() + QStringLiteral("/rows-%1.ovz").arg(rows);
    TDocumentWriter(doc, IdRenewal::OnChange).SaveToFile(s.path);
    EventRecorder recorder;
    walkDocumentFile(doc, recorder);
    s.events = std::move(recorder.events);
    return s;
}

void noStart(void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int,
    int, const xmlChar **)
{
}
void noEnd(void *, const xmlChar *, const xmlChar *, const xmlChar *) { }
void noCharacters(void *, const xmlChar *, int) { }

void bareSaxParse(const QString &path)
{
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = noStart;
    sax.endElementNs = noEnd;
    sax.characters = noCharacters;
    const QByteArray name = QFile::encodeName(path);
    if (xmlSAXUserParseFile(&sax, nullptr, name.constData()) != 0)
        std::abort();
}

QByteArray bareWrite(const Sample &s)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterStartDocument(writer, nullptr, "utf-8", nullptr);
    xmlTextWriterStartElement(writer, BAD_CAST "document");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "type", BAD_CAST "b100.00");
    for (const Event &event : s.events) {
        switch (event.kind) {
        case Event::Start:
            xmlTextWriterStartElement(writer, BAD_CAST event.name.constData());
            break;
        case Event::End:
            xmlTextWriterEndElement(writer);
            break;
        case Event::Value:
            xmlTextWriterWriteElement(
                writer, BAD_CAST event.name.constData(), BAD_CAST event.text.constData());
            break;
        }
    }
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
    QByteArray bytes(reinterpret_cast<const char *>(buffer->content), int(buffer->use));
    xmlBufferFree(buffer);
    return bytes;
}

// The same elements built into a bare libxml2 tree: the least an in-memory document costs.
void bareTree(const Sample &s)
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "document");
    xmlDocSetRootElement(doc, node);
    for (const Event &event : s.events) {
        switch (event.kind) {
        case Event::Start:
            node = xmlNewChild(node, nullptr, BAD_CAST event.name.constData(), nullptr);
            break;
        case Event::End:
            node = node->parent;
            break;
        case Event::Value:
            xmlNewTextChild(
                node, nullptr, BAD_CAST event.name.constData(), BAD_CAST event.text.constData());
            break;
        }
    }
    xmlFreeDoc(doc);
}

// Processor time of this thread: the machine is shared, and wall time would count the others.
struct Clock
{
    using time_point = double;
    static double now()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

double seconds(double from, double to)
{
    return to - from;
}

// Times `ours` and then `baseline` in every iteration: the figure is ours, and the counter
// "x_baseline" ours over the baseline's. What `ours` answers lives until both have run, so
// that its destruction is not timed.
template <typename Ours, typename Baseline>
void againstBaseline(benchmark::State &state, Ours &&ours, Baseline &&baseline)
{
    double oursTotal = 0;
    double baselineTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto kept = ours();
        const auto t1 = Clock::now();
        baseline();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(&kept);
        state.SetIterationTime(seconds(t0, t1));
        oursTotal += seconds(t0, t1);
        baselineTotal += seconds(t1, t2);
    }
    state.counters["x_baseline"] = oursTotal / baselineTotal;
}

void BM_Create(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Sample &s = sample(rows);
    againstBaseline(state, [&] { return createDocument(rows); }, [&] { bareTree(s); });
}

void BM_Open(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    againstBaseline(
        state, [&] { return ReadDocumentFile(*repository().store, s.path); },
        [&] { bareSaxParse(s.path); });
    state.SetBytesProcessed(state.iterations() * QFileInfo(s.path).size());
}

void BM_Save(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    qint64 bytes = 0;
    againstBaseline(
        state,
        [&] {
            QByteArray written = TDocumentWriter(*s.document, IdRenewal::OnChange).toBytes();
            bytes = written.size();
            return written;
        },
        [&] { benchmark::DoNotOptimize(bareWrite(s).size()); });
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The whole save as the user waits for it: into memory, then the atomic replacement of the
// file with its flushes (no baseline: the disk decides).
void BM_SaveToFile(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    const QString path = s.path + QStringLiteral(".saved");
    for (auto _ : state)
        TDocumentWriter(*s.document, IdRenewal::OnChange).SaveToFile(path);
}

// The floor under opening: the XML toolkit's reader on the same file without a handler (the
// push parse and the start-tag guard), against the same bare parse.
void BM_OpenParseOnly(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    againstBaseline(
        state,
        [&] {
            TSAXMSXmlReader().parseURL(s.path);
            return 0;
        },
        [&] { bareSaxParse(s.path); });
}

// Peak memory of opening the file of `rows` rows, and of libxml2's tree of it, beside the
// file's size; printed as one JSON object. Run on its own: nothing else may be counted.
int peakMemory(int rows)
{
    Sample &s = sample(rows);
    const QString path = s.path;
    const qint64 size = QFileInfo(path).size();
    s.document.reset();
    s.events.clear();
    s.events.shrink_to_fit();

    test::resetPeak();
    long long before = test::statusBytes("VmRSS");
    long long ours = 0;
    {
        std::unique_ptr<TDocumentData> doc = ReadDocumentFile(*repository().store, path);
        ours = test::statusBytes("VmHWM") - before;
    }
    test::resetPeak();
    before = test::statusBytes("VmRSS");
    long long tree = 0;
    {
        const QByteArray name = QFile::encodeName(path);
        xmlDocPtr doc = xmlReadFile(name.constData(), nullptr, XML_PARSE_NONET);
        if (!doc)
            std::abort();
        tree = test::statusBytes("VmHWM") - before;
        xmlFreeDoc(doc);
    }
    std::printf("{\"rows\": %d, \"file_bytes\": %lld, \"peak_bytes\": %lld, "
                "\"libxml2_tree_bytes\": %lld}\n",
        rows, static_cast<long long>(size), ours, tree);
    return 0;
}

// Writes the benchmark repository into the home folder `home` and a document of `rows` rows
// beside it, and prints the document's path: what orva-cli's start-up is measured on.
int writeSample(const QString &home, int rows)
{
    writeRepository(home);
    TStore store(home);
    const QString path = home + QStringLiteral("/rows-%1.ovz").arg(rows);
    TDocumentWriter(*createDocument(rows, store), IdRenewal::OnChange).SaveToFile(path);
    std::printf("%s\n", qPrintable(path));
    return 0;
}

} // namespace

BENCHMARK(BM_Create)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_OpenParseOnly)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// `--peak-memory ROWS` prints the peak memory of opening a document of ROWS rows, and
// `--write-sample HOME ROWS` writes a home folder with a document of ROWS rows, instead of
// running the benchmarks.
int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--write-sample") == 0)
        return writeSample(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The outgoing registry at 10,000 and 100,000 entries. Each iteration also runs the baseline on
// the same file: for loading, libxml2's bare SAX parse of OutDocs.xml; for saving, a bare
// libxml2 text-writer pass writing the same elements and attributes. The counter "x_baseline"
// is the time of ours over the baseline's. FindById right after Add is timed on the loaded
// registry of 100,000 entries.

#include "foundation/guid.h"
#include "foundation/xml/saxreader.h"
#include "inbox/outdocmanager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace orva;

namespace {

// Processor time of this thread: the machine is shared, and wall time would count the others.
double now()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread's processor time, so time spent
    // blocked while the file is read from disk is left out of all three measured spans alike.
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// An entry as a sent return ends up: delivered, confirmed, with its registry lines, the files
// received for it and, for every third, a charge result.
std::unique_ptr<TDocument> entry(int i, const QString &home)
{
    auto e = std::make_unique<TDocument>();
    // The day is i % 28 + 1, padded to two digits. For example i = 27 gives day 28, and i = 28
    // wraps back to day 01.
    e->date = QStringLiteral("%1.04.2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    e->name = QStringLiteral("Декларация по корпоративному подоходному налогу");
    // Entries 0, 5, 10 and so on are Delivered, and every other entry is Confirmed.
    e->state = i % 5 == 0 ? outdocstate::Delivered : outdocstate::Confirmed;
    e->id = newGuidText();
    e->VKRTID = newGuidText();
    e->ownerid = QStringLiteral("{5D2B7C1E-3F4A-4B6C-8D9E-0A1B2C3D4E5F}");
    // The index is padded to twelve digits after a fixed prefix, so each rvkid is unique. For
    // example i = 42 ends in 000000000042.
    e->rvkid = QStringLiteral("620300%1").arg(i, 12, 10, QLatin1Char('0'));
    e->code = QStringLiteral("d110.00");
    e->ver = QStringLiteral("19");
    e->period = QStringLiteral("K%1-2026").arg(i % 4 + 1);
    e->NCode = QStringLiteral("6203");
    // i % 1000000 is padded to six digits. This keeps RNN unique for both registered sizes, which
    // stay below a million.
    e->RNN = QStringLiteral("600400%1").arg(i % 1000000, 6, 10, QLatin1Char('0'));
    e->vidFNO = QStringLiteral("1");
    e->date_time = QStringLiteral("20260415103000");
    e->recipclient = QStringLiteral("is-orva-server");
    e->recipapp = QStringLiteral("is-orva-server");
    e->recipsession = QStringLiteral("s-isorvaserver-doc");
    e->recipname = QStringLiteral("Налоговый орган");
    // Two registry lines per entry. The amount is i * 37 + k, with i % 100 as a two-digit
    // fraction. For example i = 3 and k = 1 give "112.03".
    for (int k = 0; k < 2; ++k) {
        TReestrAmount line(QStringLiteral("25.05.2026"), QStringLiteral("6203"), true,
            QStringLiteral("%1.%2").arg(i * 37 + k).arg(i % 100, 2, 10, QLatin1Char('0')),
            QStringLiteral("10110%1").arg(k + 1), QStringLiteral("_110.00.0%1").arg(k + 10),
            QStringLiteral("1"));
        line.amountKind = 1;
        e->reestr.append(line);
    }
    const QString folder = home + QStringLiteral("/Repository/Incoming/");
    // Only paths are stored and no files are created. The sent message is named after VKRTID, and
    // the other two names are fresh GUIDs.
    e->PathOfMessage.vkrtmessagesent = folder + e->VKRTID + QStringLiteral(".xml");
    e->PathOfMessage.vkrtmessagedelivered = folder + newGuidText() + QStringLiteral(".xml");
    e->PathOfMessage.psrnconfirm = folder + newGuidText() + QStringLiteral(".xml");
    // Entries 0, 3, 6 and so on get a charge result. That is 3,334 of the 10,000 entries.
    if (i % 3 == 0) {
        TChargeInfo &charge = e->chargeInfo[0];
        charge.makedate = QStringLiteral("01.05.2026");
        charge.status = QStringLiteral("1");
        charge.ChargeResult = QStringLiteral("Начислено");
        TChargeDetails detail;
        detail.kbk = QStringLiteral("101101");
        detail.setSumm(QStringLiteral("%1.1234").arg(i));
        detail.taxdate = QStringLiteral("25.05.2026");
        charge.chargedetails.append(detail);
    }
    return e;
}

// One start, end or text of the file, as libxml2's SAX parse delivers it.
struct Event
{
    // Start carries the element's local name and attributes, Text carries character data, and End
    // carries nothing.
    enum Kind { Start, End, Text } kind;
    QByteArray name;
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    QByteArray text;
};

// One per entry count. Members are destroyed in reverse order, so the registry and events go
// before dir removes the temporary folder.
struct Sample
{
    QTemporaryDir dir;
    QString home;
    QString path;
    std::unique_ptr<TOutDocManager> registry;
    std::vector<Event> events;
};

// In libxml2's SAX2 callback, each attribute takes five pointers: local name, prefix, URI, value
// start and value end. The value is not null-terminated, so its length is a[4] - a[3]. Prefixes
// and namespaces are dropped.
void onStart(void *context, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
    const xmlChar **, int count, int, const xmlChar **attributes)
{
    auto &events = *static_cast<std::vector<Event> *>(context);
    Event event { Event::Start, QByteArray(reinterpret_cast<const char *>(localname)), {}, {} };
    for (int i = 0; i < count; ++i) {
        const xmlChar **a = attributes + 5 * i;
        event.attributes.emplace_back(QByteArray(reinterpret_cast<const char *>(a[0])),
            QByteArray(reinterpret_cast<const char *>(a[3]), int(a[4] - a[3])));
    }
    events.push_back(std::move(event));
}

void onEnd(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    // An End has no name. When bareWrite replays it, xmlTextWriterEndElement closes the innermost
    // open element.
    static_cast<std::vector<Event> *>(context)->push_back({ Event::End, {}, {}, {} });
}

void onText(void *context, const xmlChar *text, int length)
{
    auto &events = *static_cast<std::vector<Event> *>(context);
    const QByteArray chunk(reinterpret_cast<const char *>(text), length);
    if (chunk.trimmed().isEmpty())
        return; // indentation
    // libxml2 may deliver one text value in several calls, so adjacent chunks are joined into a
    // single Text event.
    if (!events.empty() && events.back().kind == Event::Text)
        events.back().text += chunk;
    else
        events.push_back({ Event::Text, {}, {}, chunk });
}

// These no-op handlers let the baseline pay for libxml2's tokenizing and callback dispatch while
// storing nothing.
void noStart(void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int,
    int, const xmlChar **)
{
}
void noEnd(void *, const xmlChar *, const xmlChar *, const xmlChar *) { }
void noCharacters(void *, const xmlChar *, int) { }

void saxParse(const QString &path, void *context, bool record)
{
    // The handler starts zeroed. XML_SAX2_MAGIC makes libxml2 use the namespace-aware
    // startElementNs and endElementNs callbacks.
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = record ? onStart : noStart;
    sax.endElementNs = record ? onEnd : noEnd;
    sax.characters = record ? onText : noCharacters;
    const QByteArray name = QFile::encodeName(path);
    // A nonzero result means the parse failed. The abort stops a broken file from ever producing a
    // timing.
    if (xmlSAXUserParseFile(&sax, context, name.constData()) != 0)
        std::abort();
}

// Replays the recorded events into an in-memory buffer with indentation, giving the same elements,
// attributes and text as OutDocs.xml. Nothing is written to disk, as with outdocsfile::write.
QByteArray bareWrite(const std::vector<Event> &events)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterStartDocument(writer, nullptr, "utf-8", nullptr);
    for (const Event &event : events) {
        switch (event.kind) {
        case Event::Start:
            xmlTextWriterStartElement(writer, BAD_CAST event.name.constData());
            for (const auto &[name, value] : event.attributes)
                xmlTextWriterWriteAttribute(
                    writer, BAD_CAST name.constData(), BAD_CAST value.constData());
            break;
        case Event::End:
            xmlTextWriterEndElement(writer);
            break;
        case Event::Text:
            xmlTextWriterWriteString(writer, BAD_CAST event.text.constData());
            break;
        }
    }
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
    // The content is copied before xmlBufferFree. The byte count is buffer->use.
    QByteArray bytes(reinterpret_cast<const char *>(buffer->content), int(buffer->use));
    xmlBufferFree(buffer);
    return bytes;
}

// Built lazily once per entry count and kept in a function-static map for the whole process.
// Generating, saving and recording the file is therefore never timed and never repeated across
// benchmarks.
Sample &sample(int entries)
{
    static std::map<int, std::unique_ptr<Sample>> samples;
    std::unique_ptr<Sample> &s = samples[entries];
    if (!s) {
        s = std::make_unique<Sample>();
        s->home = s->dir.path();
        s->path = s->home + QStringLiteral("/Repository/OutDocs.xml");
        s->registry = std::make_unique<TOutDocManager>(s->path, s->home);
        s->registry->RefreshReadOnly();
        for (int i = 0; i < entries; ++i)
            s->registry->Add(entry(i, s->home));
        // SaveToFile writes into Repository, so the folder must exist by then.
        QDir().mkpath(s->home + QStringLiteral("/Repository"));
        if (!s->registry->SaveToFile())
            std::abort();
        // The events are recorded once from the saved file so bareWrite can replay exactly what
        // ours wrote.
        saxParse(s->path, &s->events, true);
    }
    return *s;
}

void BM_OutDocsLoad(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    double ours = 0;
    double baseline = 0;
    double toolkit = 0;
    for (auto _ : state) {
        const double t0 = now();
        // A fresh registry each iteration, so every load reads the file from scratch instead of
        // reusing s.registry.
        TOutDocManager registry(s.path, s.home);
        registry.RefreshReadOnly();
        const double t1 = now();
        // A null context is fine here because the no-op handlers never touch it.
        saxParse(s.path, nullptr, false);
        const double t2 = now();
        // The XML toolkit's SAX reader with nothing to do: what of the ratio is the reader's.
        TSAXContentHandler nothing;
        TSAXMSXmlReader reader;
        reader.putContentHandler(&nothing);
        reader.parseURL(s.path);
        const double t3 = now();
        // The count check runs after t3, outside every timed span.
        if (registry.Count() != state.range(0))
            std::abort();
        // With UseManualTime only our load is reported. The baseline and toolkit times are summed
        // and reported as ratios of totals, so ours at 120 ms against a baseline of 40 ms gives
        // x_baseline 3.0.
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += t2 - t1;
        toolkit += t3 - t2;
    }
    state.counters["x_baseline"] = ours / baseline;
    state.counters["x_toolkit_reader"] = ours / toolkit;
    state.SetBytesProcessed(state.iterations() * QFileInfo(s.path).size());
}

void BM_OutDocsSave(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    double ours = 0;
    double baseline = 0;
    qint64 bytes = 0;
    OutDocEntries entries;
    // Deep copies are made once before the loop, so the write gets its own entries and s.registry
    // is left as it is.
    for (int i = 0; i < s.registry->Count(); ++i)
        entries.push_back(std::make_unique<TDocument>(*s.registry->Items(i)));
    for (auto _ : state) {
        const double t0 = now();
        const QByteArray written = outdocsfile::write(entries, s.home);
        const double t1 = now();
        const QByteArray bare = bareWrite(s.events);
        const double t2 = now();
        // Keeps the bare write from being optimised away, since its result is otherwise unused.
        benchmark::DoNotOptimize(bare.size());
        // The entries never change, so the last iteration's size stands for every iteration.
        bytes = written.size();
        state.SetIterationTime(t1 - t0);
        ours += t1 - t0;
        baseline += t2 - t1;
    }
    state.counters["x_baseline"] = ours / baseline;
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Add of a new entry and FindById of its id in other letters, on a loaded registry.
void BM_FindByIdAfterAdd(benchmark::State &state)
{
    Sample &s = sample(int(state.range(0)));
    // Loaded once outside the loop. Each iteration adds one entry and then deletes it, so the
    // lookup always runs on 100,000 entries plus the new one.
    TOutDocManager registry(s.path, s.home);
    registry.RefreshReadOnly();
    for (auto _ : state) {
        auto added = std::make_unique<TDocument>();
        added->id = newGuidText();
        // The lookup uses the lowercase form of the id. The abort below fails the run if FindById
        // does not match across letter case.
        const QString lower = added->id.toLower();
        // Generating the GUID and lowering it happen before t0, so only Add and FindById are
        // timed.
        const double t0 = now();
        registry.Add(std::move(added));
        TDocument *found = registry.FindById(lower);
        const double t1 = now();
        if (!found)
            std::abort();
        state.SetIterationTime(t1 - t0);
        // Removing the entry at the last index restores the count. This happens outside the timed
        // span.
        registry.Delete(registry.Count() - 1);
    }
}

} // namespace

// UseManualTime makes the reported time the SetIterationTime values, not the benchmark's own
// clock.
BENCHMARK(BM_OutDocsLoad)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutDocsSave)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindByIdAfterAdd)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

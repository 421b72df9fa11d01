// The XML toolkit on a generated 18 MB file of 100,000 rows (500,000 elements), each part against
// the libxml2 operation that does the same work on the same bytes, measured in the same run:
//   SAX reader  against libxml2's bare SAX parse (no tree, callbacks that do nothing);
//   SAX writer  against xmlTextWriter writing the same events;
//   own model   against libxml2's tree parse and tree save;
//   UTF-8 decoding of the own parser against QString::fromUtf8;
//   the editable DOM building and serialising 100,000 rows against libxml2's tree API doing
//   the same;
//   the own model's exact-text load against its default load of the same file.
// The counter "x_baseline" is the ratio of the two CPU times. The child-list benchmarks show that
// emptying or walking a list of 100,000 children stays linear.

#include "foundation/xml/convertutf8.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"
#include "foundation/xml/xmldocument.h"

#include "xmlsample.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlwriter.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace orva;

namespace {

using orva::bench::kRows;
using orva::bench::sample;

// CPU time of this thread in milliseconds: the machine is shared, so wall time says little.
double cpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Mean CPU time of `run` in milliseconds over a few repetitions after one warm-up.
double millisecondsOf(const std::function<void()> &run)
{
    run();
    constexpr int kRepetitions = 5;
    const double start = cpuMilliseconds();
    for (int i = 0; i < kRepetitions; ++i)
        run();
    return (cpuMilliseconds() - start) / kRepetitions;
}

// Runs the benchmark loop and reports its CPU time per iteration against `baseline` (ms).
template <typename Body> void measureAgainst(benchmark::State &state, double baseline, Body body)
{
    const double start = cpuMilliseconds();
    for (auto _ : state)
        body();
    const double perIteration = (cpuMilliseconds() - start) / double(state.iterations());
    state.counters["x_baseline"] = perIteration / baseline;
    state.counters["baseline_ms"] = baseline;
    state.SetBytesProcessed(state.iterations() * sample().size());
}

// ---- SAX reading ----

struct Libxml2Counts
{
    long elements = 0;
    long textBytes = 0;
};

void libxml2SaxParse()
{
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs
        = [](void *user, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **,
              int, int, const xmlChar **) { ++static_cast<Libxml2Counts *>(user)->elements; };
    sax.endElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *) {};
    sax.characters = [](void *user, const xmlChar *, int length) {
        static_cast<Libxml2Counts *>(user)->textBytes += length;
    };
    Libxml2Counts counts;
    xmlSAXUserParseMemory(&sax, &counts, sample().constData(), int(sample().size()));
    benchmark::DoNotOptimize(counts.elements);
}

double libxml2SaxMs()
{
    static const double ms = millisecondsOf(libxml2SaxParse);
    return ms;
}

// What a reader of documents does at the least: looks at every name, attribute and text.
class Reader : public TSAXContentHandler
{
public:
    long elements = 0;
    long textChars = 0;
    void startElement(const QString &, const QString &, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        ++elements;
        textChars += qName.size();
        for (int i = 0; i < attributes.getLength(); ++i)
            textChars += attributes.getValue(i).size();
    }
    void characters(const QString &text) override { textChars += text.size(); }
};

void ownSaxParse()
{
    Reader reader;
    TSAXMSXmlReader sax;
    sax.putContentHandler(&reader);
    sax.parse(sample());
    if (reader.elements != kRows * 5 + 1)
        std::abort();
}

void BM_Libxml2SaxParse(benchmark::State &state)
{
    measureAgainst(state, libxml2SaxMs(), libxml2SaxParse);
}

void BM_SaxReader(benchmark::State &state)
{
    measureAgainst(state, libxml2SaxMs(), ownSaxParse);
}

// The same through a file, as documents are read.
void BM_SaxReaderFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(sample()) != sample().size())
        std::abort();
    file.close();
    measureAgainst(state, libxml2SaxMs(), [&] {
        Reader reader;
        TSAXMSXmlReader sax;
        sax.putContentHandler(&reader);
        sax.parseURL(path);
    });
}

// ---- SAX writing ----

// The sample's events, recorded once, replayed to both writers.
struct Event
{
    enum Kind { Start, End, Text } kind;
    QString name;
    QList<std::pair<QString, QString>> attributes;
    QString text;
    QByteArray nameUtf8;
    std::vector<std::pair<QByteArray, QByteArray>> attributesUtf8;
    QByteArray textUtf8;
};

class Recorder : public TSAXContentHandler
{
public:
    std::vector<Event> events;
    void startElement(const QString &, const QString &, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        Event event { Event::Start, qName, {}, {}, qName.toUtf8(), {}, {} };
        for (int i = 0; i < attributes.getLength(); ++i) {
            event.attributes.append({ attributes.getQName(i), attributes.getValue(i) });
            event.attributesUtf8.push_back(
                { attributes.getQName(i).toUtf8(), attributes.getValue(i).toUtf8() });
        }
        events.push_back(std::move(event));
    }
    void endElement(const QString &, const QString &, const QString &qName) override
    {
        events.push_back({ Event::End, qName, {}, {}, qName.toUtf8(), {}, {} });
    }
    void characters(const QString &text) override
    {
        // Indentation is the writers' own business.
        if (!text.trimmed().isEmpty())
            events.push_back({ Event::Text, {}, {}, text, {}, {}, text.toUtf8() });
    }
};

const std::vector<Event> &events()
{
    static const std::vector<Event> recorded = [] {
        Recorder recorder;
        TSAXMSXmlReader reader;
        reader.putContentHandler(&recorder);
        reader.parse(sample());
        return std::move(recorder.events);
    }();
    return recorded;
}

void libxml2TextWriter()
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterStartDocument(writer, nullptr, "utf-8", nullptr);
    const auto utf8 = [](const QByteArray &bytes) {
        return reinterpret_cast<const xmlChar *>(bytes.constData());
    };
    for (const Event &event : events()) {
        switch (event.kind) {
        case Event::Start:
            xmlTextWriterStartElement(writer, utf8(event.nameUtf8));
            for (const auto &[name, value] : event.attributesUtf8)
                xmlTextWriterWriteAttribute(writer, utf8(name), utf8(value));
            break;
        case Event::End:
            xmlTextWriterEndElement(writer);
            break;
        case Event::Text:
            xmlTextWriterWriteString(writer, utf8(event.textUtf8));
            break;
        }
    }
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
    benchmark::DoNotOptimize(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
}

double libxml2WriterMs()
{
    static const double ms = millisecondsOf(libxml2TextWriter);
    return ms;
}

void ownSaxWriter()
{
    TSAXMSXmlWriter writer;
    writer.setIndent(true);
    writer.startDocument();
    TSAXAttributes attributes;
    for (const Event &event : events()) {
        switch (event.kind) {
        case Event::Start:
            attributes.clear();
            for (const auto &[name, value] : event.attributes)
                attributes.addAttribute(name, value);
            writer.startElement(event.name, attributes);
            break;
        case Event::End:
            writer.endElement(event.name);
            break;
        case Event::Text:
            writer.characters(event.text);
            break;
        }
    }
    writer.endDocument();
    benchmark::DoNotOptimize(writer.output().size());
}

void BM_Libxml2TextWriter(benchmark::State &state)
{
    events();
    measureAgainst(state, libxml2WriterMs(), libxml2TextWriter);
}

void BM_SaxWriter(benchmark::State &state)
{
    events();
    measureAgainst(state, libxml2WriterMs(), ownSaxWriter);
}

// ---- Own model ----

double libxml2TreeParseMs()
{
    static const double ms = millisecondsOf([] {
        xmlDocPtr doc = xmlReadMemory(
            sample().constData(), int(sample().size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    });
    return ms;
}

void BM_OwnModelLoad(benchmark::State &state)
{
    measureAgainst(state, libxml2TreeParseMs(), [] {
        XMLDocument document;
        document.LoadFromBuffer(sample());
        benchmark::DoNotOptimize(document.Root());
    });
    // Memory the loaded tree holds, as a multiple of the file's size.
    const auto held = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const size_t before = held();
    auto document = std::make_unique<XMLDocument>();
    document->LoadFromBuffer(sample());
    const size_t after = held();
    state.counters["tree_x_file"] = double(after - before) / double(sample().size());
}

void BM_OwnModelSave(benchmark::State &state)
{
    xmlDocPtr doc = xmlReadMemory(
        sample().constData(), int(sample().size()), nullptr, nullptr, XML_PARSE_NONET);
    const double baseline = millisecondsOf([&] {
        xmlChar *out = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc, &out, &size, "utf-8", 1);
        benchmark::DoNotOptimize(size);
        xmlFree(out);
    });
    xmlFreeDoc(doc);
    XMLDocument document;
    document.LoadFromBuffer(sample());
    measureAgainst(
        state, baseline, [&] { benchmark::DoNotOptimize(document.SaveToBuffer().size()); });
}

// The exact-text mode keeps every blank of the file's indentation-free texts and drops the
// indentation before children, as the default mode does: the same work but for the trimming.
void BM_OwnModelLoadExactText(benchmark::State &state)
{
    const double baseline = millisecondsOf([] {
        XMLDocument document;
        document.LoadFromBuffer(sample());
        benchmark::DoNotOptimize(document.Root());
    });
    measureAgainst(state, baseline, [] {
        XMLDocument document;
        document.SetTextMode(XMLTextMode::Exact);
        document.LoadFromBuffer(sample());
        benchmark::DoNotOptimize(document.Root());
    });
}

// ---- Building and serialising a new document ----

// 100,000 elements under one root: each with two attributes and a text, as an export or a
// registry file is built.
constexpr int kBuiltElements = 100000;

void libxml2BuildAndSerialise()
{
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "registry", nullptr);
    xmlDocSetRootElement(doc, root);
    for (int i = 0; i < kBuiltElements; ++i) {
        const QByteArray n = QByteArray::number(i);
        xmlNodePtr line = xmlNewDocNode(doc, nullptr, BAD_CAST "line", nullptr);
        xmlAddChild(root, line);
        xmlSetProp(line, BAD_CAST "kbk", BAD_CAST n.constData());
        xmlSetProp(line, BAD_CAST "kind", BAD_CAST "a&b");
        const QByteArray text = "Сумма " + n;
        xmlAddChild(line, xmlNewDocTextLen(doc, BAD_CAST text.constData(), int(text.size())));
    }
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT);
    xmlSaveDoc(context, doc);
    xmlSaveClose(context);
    benchmark::DoNotOptimize(xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
}

void domBuildAndSerialise()
{
    TMSXMLDOMDocument2 doc;
    doc.createNew(QStringLiteral("registry"));
    const TMSXMLDOMNode root = doc.documentElement();
    const QString line = QStringLiteral("line"), kbk = QStringLiteral("kbk"),
                  kind = QStringLiteral("kind"), ab = QStringLiteral("a&b");
    for (int i = 0; i < kBuiltElements; ++i) {
        const QString n = QString::number(i);
        const TMSXMLDOMNode element = root.appendChildElement(line);
        element.setAttribute(kbk, n);
        element.setAttribute(kind, ab);
        element.setText(QStringLiteral("Сумма ") + n);
    }
    benchmark::DoNotOptimize(doc.xml(true, true).size());
}

void BM_DomBuildAndSerialise(benchmark::State &state)
{
    const double baseline = millisecondsOf(libxml2BuildAndSerialise);
    const double start = cpuMilliseconds();
    for (auto _ : state)
        domBuildAndSerialise();
    const double perIteration = (cpuMilliseconds() - start) / double(state.iterations());
    state.counters["x_baseline"] = perIteration / baseline;
    state.counters["baseline_ms"] = baseline;
}

// ---- Decoding the file for the own parser, against the platform's decoder alone ----

void BM_DecodeUtf8(benchmark::State &state)
{
    const double baseline
        = millisecondsOf([] { benchmark::DoNotOptimize(QString::fromUtf8(sample()).size()); });
    measureAgainst(
        state, baseline, [] { benchmark::DoNotOptimize(TConvertUTF8::Decode(sample()).size()); });
}

// ---- Child lists of 100,000 children ----

std::unique_ptr<XMLNode> wideNode()
{
    auto node = std::make_unique<XMLNode>(QStringLiteral("list"));
    for (int i = 0; i < kRows; ++i)
        node->AddChild(QStringLiteral("item"));
    return node;
}

// How code empties a list to rebuild it: always the first child.
void BM_TakeEveryChildFromTheFront(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto node = wideNode();
        state.ResumeTiming();
        while (node->HasChildren())
            benchmark::DoNotOptimize(node->TakeChild(0));
    }
}

void BM_TakeEveryChildFromTheBack(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto node = wideNode();
        state.ResumeTiming();
        while (node->HasChildren())
            benchmark::DoNotOptimize(node->TakeChild(node->ChildCount() - 1));
    }
}

// Interleaved takes from the front and walks: the walk must not pay for earlier takes.
void BM_TakeFrontAndWalk(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto node = wideNode();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(node->TakeChild(0));
            benchmark::DoNotOptimize(node->FirstChild()->NextSibling());
            benchmark::DoNotOptimize(node->Child(node->ChildCount() / 2)->Index());
        }
    }
}

void BM_InsertEveryChildAtTheFront(benchmark::State &state)
{
    for (auto _ : state) {
        XMLNode node(QStringLiteral("list"));
        for (int i = 0; i < kRows; ++i)
            node.InsertChild(0, std::make_unique<XMLNode>(QStringLiteral("item")));
        benchmark::DoNotOptimize(node.ChildCount());
    }
}

void BM_WalkWithNextSibling(benchmark::State &state)
{
    const auto node = wideNode();
    for (auto _ : state) {
        long count = 0;
        for (XMLNode *child = node->FirstChild(); child; child = child->NextSibling())
            ++count;
        benchmark::DoNotOptimize(count);
    }
}

} // namespace

BENCHMARK(BM_Libxml2SaxParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxReaderFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2TextWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnModelSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnModelLoadExactText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomBuildAndSerialise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeEveryChildFromTheFront)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TakeEveryChildFromTheBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeFrontAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertEveryChildAtTheFront)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WalkWithNextSibling)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

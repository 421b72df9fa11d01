// The XML toolkit on a 20,000-record file (about 2 MB, like the larger reference books):
// the own model's load and save and the SAX reader, each against libxml2's bare parse of the
// same bytes as the baseline.

#include "foundation/xml/saxreader.h"
#include "foundation/xml/xmldocument.h"

#include <QByteArray>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

using namespace orva;

namespace {

const QByteArray &sample()
{
    static const QByteArray bytes = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spr>\n";
        for (int i = 0; i < 20000; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "  <row code=\"" + n + "\" kind=\"a&amp;b\"><name>Организация номер " + n
                + "</name><address>г. Алматы, ул. Абая, " + n + "</address></row>\n";
        }
        return xml + "</spr>\n";
    }();
    return bytes;
}

void BM_Libxml2Baseline(benchmark::State &state)
{
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(
            sample().constData(), int(sample().size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * sample().size());
}

void BM_OwnModelLoad(benchmark::State &state)
{
    for (auto _ : state) {
        XMLDocument document;
        document.LoadFromBuffer(sample());
        benchmark::DoNotOptimize(document.Root());
    }
    state.SetBytesProcessed(state.iterations() * sample().size());
}

void BM_OwnModelSave(benchmark::State &state)
{
    XMLDocument document;
    document.LoadFromBuffer(sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(document.SaveToBuffer());
    state.SetBytesProcessed(state.iterations() * sample().size());
}

class Counter : public TSAXContentHandler
{
public:
    long elements = 0;
    void startElement(
        const QString &, const QString &, const QString &, const TSAXAttributes &) override
    {
        ++elements;
    }
};

void BM_SaxReader(benchmark::State &state)
{
    for (auto _ : state) {
        Counter counter;
        TSAXMSXmlReader reader;
        reader.putContentHandler(&counter);
        reader.parse(sample());
        benchmark::DoNotOptimize(counter.elements);
    }
    state.SetBytesProcessed(state.iterations() * sample().size());
}

} // namespace

BENCHMARK(BM_Libxml2Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnModelLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnModelSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxReader)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

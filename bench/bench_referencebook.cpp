// Loading a reference book of 100,000 records and looking codes up in it, against a bare parse
// of the same file by the XML model as the baseline.

#include "repository/referencebook.h"
#include "repository/sprfile.h"

#include "foundation/xml/xmldocument.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace orva;

namespace {

// The expected row count of a loaded book, and the modulus that keeps lookup codes in range.
constexpr int kRecords = 100000;

// A book like the authority's larger lists: a code attribute and three text fields.
struct LargeBook
{
    // Holds large.def and large.xml, and is removed when the static instance is destroyed at exit.
    QTemporaryDir dir;

    LargeBook()
    {
        QFile def(dir.filePath("large.def"));
        def.open(QIODevice::WriteOnly);
        // Four fields, each with a width, a display name and visibility. The code field is the
        // only one hidden.
        def.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<def>\n"
                  "  <numericcode fieldwidth=\"6\" displayfieldname=\"Код\" visible=\"1\"/>\n"
                  "  <name fieldwidth=\"60\" displayfieldname=\"Наименование\" visible=\"1\"/>\n"
                  "  <address fieldwidth=\"60\" displayfieldname=\"Адрес\" visible=\"1\"/>\n"
                  "  <code fieldwidth=\"6\" displayfieldname=\"Код\" visible=\"0\"/>\n"
                  "</def>\n");
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<large>\n";
        for (int i = 0; i < kRecords; ++i) {
            const QByteArray n = QByteArray::number(i);
            // The numericcode attribute and the code element of each item both equal i, so codes
            // run from 0 to 99999.
            xml += "  <item numericcode=\"" + n + "\"><code>" + n
                + "</code><name>Организация номер " + n
                + "</name><address>г. Приозёрск, ул. Береговая, дом " + n + "</address></item>\n";
        }
        xml += "</large>\n";
        QFile data(dir.filePath("large.xml"));
        data.open(QIODevice::WriteOnly);
        data.write(xml);
    }
};

// Written on the first call only, so every benchmark reuses the same files.
LargeBook &book()
{
    static LargeBook instance;
    return instance;
}

void BM_BaselineXmlParse(benchmark::State &state)
{
    const QString path = book().dir.filePath("large.xml");
    for (auto _ : state) {
        XMLDocument document;
        document.LoadFromFile(path);
        // Uses the parse result, so the load cannot be optimised away.
        benchmark::DoNotOptimize(document.Root()->ChildCount());
    }
}
BENCHMARK(BM_BaselineXmlParse)->Unit(benchmark::kMillisecond);

void BM_LoadReferenceBookFromFile(benchmark::State &state)
{
    const ReferenceBooks books(book().dir.path());
    for (auto _ : state) {
        // Emptied before each load, so every iteration starts with an empty cache.
        SprCache::instance().clear();
        ReferenceTable table;
        const QString error = books.LoadReferenceBook(table, "large");
        // Any error text, or a row count other than 100,000, marks the run as failed.
        if (!error.isEmpty() || table.rowCount() != kRecords)
            state.SkipWithError("the book did not load");
    }
}
BENCHMARK(BM_LoadReferenceBookFromFile)->Unit(benchmark::kMillisecond);

void BM_LoadReferenceBookUnchanged(benchmark::State &state)
{
    const ReferenceBooks books(book().dir.path());
    ReferenceTable warm;
    // One complete load before timing, so each timed load follows a finished load of the same
    // book.
    books.LoadReferenceBook(warm, "large");
    for (auto _ : state) {
        ReferenceTable table;
        benchmark::DoNotOptimize(books.LoadReferenceBook(table, "large", true));
    }
}
BENCHMARK(BM_LoadReferenceBookUnchanged)->Unit(benchmark::kMicrosecond);

void BM_GetElValueByCodeUnchanged(benchmark::State &state)
{
    const ReferenceBooks books(book().dir.path());
    // One lookup outside the timed loop, so the timed lookups come after a first use of the file.
    books.GetElValueByCode("0", "large.xml");
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(books.GetElValueByCode(QString::number(i), "large.xml"));
        // 7919 shares no factor with 100,000, so every code is visited before any repeats: 95028 +
        // 7919 wraps to 2947.
        i = (i + 7919) % kRecords;
    }
}
BENCHMARK(BM_GetElValueByCodeUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

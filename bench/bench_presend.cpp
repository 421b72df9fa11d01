// The check before sending on a generated value added tax return whose list form holds 500
// sheets (each with its own amounts and names), against the whole-document check of the same
// document in the same run.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "registry/presendcheck.h"
#include "repository/store.h"
#include "session/documentsession.h"
#include "testfiles.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orva;

namespace {

// 500 sheets of 10 rows give 5,000 amount rows.
constexpr int kRowsPerSheet = 10;
constexpr int kSheets = 500;
// The head page gets this value, and it is also passed to BasedCheckedDocument, so the two match.
const QString kRnn = QStringLiteral("600400123457");

// Every element shares one fixed placement and differs only in its vertical top. The length
// defaults to "20".
QByteArray element(const QByteArray &type, const QByteArray &tag, int top,
    const QByteArray &attributes = {}, const QByteArray &length = "20")
{
    return test::element(type, tag, attributes, "length=\"" + length + "\"", { 10, top, 40, 20 });
}

struct BenchReturn
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<DocumentSession> session;

    // The reference files are written first, then the forms, then the store that reads them. Type
    // d300.00 version 5 is the same throughout.
    BenchReturn()
    {
        const QString home = dir.path();
        test::writeFile(home + QStringLiteral("/Repository/docs.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs crc=\"\" v=\"1\"><document "
            "type=\"d300.00\" version=\"5\" name=\"x\" toreestr=\"1\" formgroup=\"x\" "
            "formgroupchecked=\"1\" versiongroupchecked=\"1\" checked=\"true\"/></docs>\n");
        const QString spr = home + QStringLiteral("/Repository/spr/");
        test::writeFile(spr + QStringLiteral("checked.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<checked><form type=\"300.00\" "
            "version=\"5\" rnn=\"1\" nalperiod=\"2\" comitiicode=\"1\" typeform=\"1\" "
            "currencycod=\"1\" uvedno=\"0\"/></checked>\n");
        test::writeFile(spr + QStringLiteral("nccode.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nccode><committee><code>0302</code>"
            "<name>x</name></committee></nccode>\n");
        // The document code, version and year here match the values set on the head page below, as
        // the NC code 0302 in nccode.xml does. If they disagreed, preSendCheck would stop with the
        // check's message.
        test::writeFile(spr + QStringLiteral("docsconformity.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docsconformity><doc code=\"d300.00\" "
            "version=\"5\"><years><year>2008</year></years></doc></docsconformity>\n");

        test::FixtureForm head;
        head.id = QStringLiteral("form_h");
        head.pages.append({ QStringLiteral("page_h"),
            element("string", "rnn", 10, "reestr=\"rnn\"")
                + element("string", "kv", 20, "reestr=\"kv\"")
                + element("string", "year", 30, "reestr=\"date\"")
                + element("string", "nc", 40, "reestr=\"nc-code\"")
                + element("string", "name", 50, "reestr=\"name\"")
                + element("string", "code", 60, "reestr=\"code\"")
                + element("string", "vidperv", 70, "reestr=\"vidperv\"")
                + element("string", "fio1", 80) + element("string", "fio_head", 90),
            {} });
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        // The rows form is a list form that allows new sheets. Its row set holds kRowsPerSheet
        // rows, with amounts carrying the registry, budget code and payment date attributes.
        rows.pages.append({ QStringLiteral("page_r"),
            element("numeric", "sheet_no", 0, "page=\"1\"", "3") + element("string", "fio1", 20)
                + element("string", "fio_head", 40)
                + test::rowset({ element("numeric", "nn", 100, "linenbr=\"1\"", "5"),
                                   element("currency", "amount", 100,
                                       "reestr=\"sum\" kbk=\"105101\" kno=\"0302\" "
                                       "paydate=\"25.M.Y\"",
                                       "15.2") },
                    kRowsPerSheet, 20),
            {} });
        test::writeDocument(home, QStringLiteral("d300.00"), QStringLiteral("5"), { head, rows });
        store = std::make_unique<TStore>(home);
        auto document = std::make_unique<TDocumentData>(
            *store, QStringLiteral("d300.00"), QStringLiteral("5"));
        // Each head value goes to sheet 1 with row -1, the element's single non-row value.
        for (const auto &[tag, value] :
            { std::pair { "rnn", kRnn }, std::pair { "kv", QStringLiteral("2") },
                std::pair { "year", QStringLiteral("2008") },
                std::pair { "nc", QStringLiteral("0302") },
                std::pair { "name", QStringLiteral("ТОО") },
                std::pair { "code", QStringLiteral("KZT") },
                std::pair { "vidperv", QStringLiteral("1") },
                std::pair { "fio1", QStringLiteral("Иванов") },
                std::pair { "fio_head", QStringLiteral("Петров") } })
            document->FindElement(QStringLiteral("page_h"), QLatin1String(tag))
                ->SetValue(1, -1, value);
        auto *list = dynamic_cast<MultiRowForm *>(document->FindForm(QStringLiteral("form_r")));
        // The list grows one sheet at a time until it holds kSheets sheets.
        while (list->sheetCount() < kSheets)
            list->AddSheet(true);
        BaseElement *amount
            = document->FindElement(QStringLiteral("page_r"), QStringLiteral("amount"));
        BaseElement *fio = document->FindElement(QStringLiteral("page_r"), QStringLiteral("fio1"));
        BaseElement *head2
            = document->FindElement(QStringLiteral("page_r"), QStringLiteral("fio_head"));
        // The names on each list sheet are filled in for sheets 1 to 500.
        for (int sheet = 1; sheet <= kSheets; ++sheet) {
            fio->SetValue(sheet, -1, QStringLiteral("Иванов"));
            head2->SetValue(sheet, -1, QStringLiteral("Петров"));
        }
        // Rows are numbered 1 to 5,000 across all sheets, and sheetOfRow finds each one's sheet.
        // Row 12 gets "12.50".
        for (int row = 1; row <= kSheets * kRowsPerSheet; ++row)
            amount->SetValue(list->sheetOfRow(row), row, QStringLiteral("%1.50").arg(row));
        // Changes are flushed before the session takes ownership of the document.
        document->FlushChanges();
        session = std::make_unique<DocumentSession>(std::move(document));
    }
};

BenchReturn &benchReturn()
{
    // Built once and shared by both benchmarks, so the build is never timed.
    static BenchReturn instance;
    return instance;
}

void wholeDocumentCheck(benchmark::State &state)
{
    BenchReturn &doc = benchReturn();
    // DoNotOptimize keeps the errors of each check from being discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.session->check().errors);
    // Each iteration counts as kSheets items, so both checks report sheets per second.
    state.SetItemsProcessed(state.iterations() * kSheets);
}
BENCHMARK(wholeDocumentCheck)->Unit(benchmark::kMillisecond);

void preSendCheck(benchmark::State &state)
{
    BenchReturn &doc = benchReturn();
    for (auto _ : state) {
        const PreSendResult result = BasedCheckedDocument(doc.session->document(), kRnn);
        // A failing result stops the benchmark with its message, so a wrong setup never shows up
        // as a fast check.
        if (!result.passed()) {
            state.SkipWithError(qPrintable(result.message()));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSheets);
}
BENCHMARK(preSendCheck)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();

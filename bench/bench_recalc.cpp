// Recalculation and the whole-document check on generated documents of 1,000, 10,000 and
// 100,000 rows: a list of 20 rows a sheet whose rows multiply two amounts, with a total per
// sheet, a total of the form and, in another form, a total of that total.
//
// Measured: one edit with its recalculation and flush (into a column no total reads, and into
// one that feeds every total), the header edit that feeds a formula of every row, a full
// RecalcDocument, and the whole-document check. Baseline: reading every value of the
// document once, the least any whole-document run must do.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "formula/documentformulaengine.h"
#include "formula/documenttotalcontrol.h"
#include "formula/recalcdocument.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace orva;

namespace {

constexpr int kRowsPerSheet = 20;

QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &length, int top,
    const QString &formula = {}, const QByteArray &attributes = {})
{
    const QByteArray check = "length=\"" + length + "\"";
    const test::Box box { 10, top, 40, 20 };
    return formula.isEmpty() ? test::element(type, tag, attributes, check, box)
                             : test::calculated(type, tag, formula, attributes, check, box);
}

struct BenchHome
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;

    BenchHome()
    {
        test::writeBareRepository(dir.path());
        test::FixtureForm simple;
        simple.id = QStringLiteral("form_m");
        simple.pages.append({ QStringLiteral("page_m"),
            element("currency", "grand", "15.2", 10, QStringLiteral("Res = @page_r.total * 2")),
            {} });
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        const int top = 100;
        rows.pages.append({ QStringLiteral("page_r"),
            element("numeric", "sheet_no", "3", 0, {}, "page=\"1\"")
                + element("string", "hdr", "20", 5)
                + element("currency", "ptotal", "15.2", 10,
                    QStringLiteral("Res = @formula.csumpage.amount"))
                + element(
                    "currency", "total", "15.2", 15, QStringLiteral("Res = @formula.csum.amount"))
                + test::rowset({ element("numeric", "nn", "6", top, {}, "linenbr=\"1\""),
                                   element("string", "name", "20", top),
                                   element("string", "label", "40", top,
                                       QStringLiteral("Res = @page.hdr & @page.row.name")),
                                   element("currency", "qty", "15.2", top),
                                   element("currency", "price", "15.2", top),
                                   element("currency", "amount", "15.2", top,
                                       QStringLiteral("Res = @page.row.qty * @page.row.price")) },
                    kRowsPerSheet, 20),
            {} });
        test::writeDocument(
            dir.path(), QStringLiteral("t902.00"), QStringLiteral("1"), { simple, rows });
        store = std::make_unique<TStore>(dir.path());
    }
};

// A filled, recalculated document of `rows` rows, kept for the whole run per size.
struct BenchDocument
{
    BenchHome home;
    std::unique_ptr<TDocumentData> document;
    std::unique_ptr<DocumentFormulaEngine> engine;
    MultiRowForm *list = nullptr;

    explicit BenchDocument(int rows)
    {
        document = std::make_unique<TDocumentData>(
            *home.store, QStringLiteral("t902.00"), QStringLiteral("1"));
        list = dynamic_cast<MultiRowForm *>(document->FindForm(QStringLiteral("form_r")));
        while (list->sheetCount() * kRowsPerSheet < rows)
            list->AddSheet(true);
        BaseElement &name = element("page_r", "name");
        BaseElement &qty = element("page_r", "qty");
        BaseElement &price = element("page_r", "price");
        // Typed before the engine is set: no formula runs while the document fills.
        for (int row = 1; row <= rows; ++row) {
            const int sheet = list->sheetOfRow(row);
            name.SetValue(sheet, row, QStringLiteral("item %1").arg(row));
            qty.SetValue(sheet, row, QString::number(row % 17 + 1));
            price.SetValue(sheet, row, QStringLiteral("%1.25").arg(row % 100));
        }
        document->FlushChanges();
        engine = std::make_unique<DocumentFormulaEngine>(*document);
        document->setFormulaEngine(engine.get());
        TReCalcDocument(*document).RecalcDocument();
    }
    ~BenchDocument() { document->setFormulaEngine(nullptr); }

    BaseElement &element(const char *page, const char *tag)
    {
        return *document->FindElement(QString::fromLatin1(page), QString::fromLatin1(tag));
    }
};

BenchDocument &benchDocument(int rows)
{
    static std::map<int, std::unique_ptr<BenchDocument>> documents;
    auto &slot = documents[rows];
    if (!slot)
        slot = std::make_unique<BenchDocument>(rows);
    return *slot;
}

// One value typed into a row spread over the list, then the form's changes flushed as when
// the user leaves the page.
void editRow(benchmark::State &state, const char *tag)
{
    const int rows = int(state.range(0));
    BenchDocument &doc = benchDocument(rows);
    BaseElement &element = doc.element("page_r", tag);
    Form &form = *doc.list;
    int step = 0;
    for (auto _ : state) {
        const int row = (step++ * 7919) % rows + 1;
        const int sheet = doc.list->sheetOfRow(row);
        // Always a new value: an unchanged one is stored by returning at once, and the rows
        // come round again within one run at 1,000 rows.
        const int next = int(element.GetValue(sheet, row).toDouble()) % 50 + 1;
        element.SetValue(sheet, row, QString::number(next));
        form.FlushChanges();
    }
    state.SetItemsProcessed(state.iterations());
}

void editFeedingNoTotal(benchmark::State &state)
{
    editRow(state, "name");
}
BENCHMARK(editFeedingNoTotal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void editFeedingTotals(benchmark::State &state)
{
    editRow(state, "qty");
}
BENCHMARK(editFeedingTotals)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The header of sheet 1 feeds the label formula of every row of the list.
void editHeaderFeedingEveryRow(benchmark::State &state)
{
    BenchDocument &doc = benchDocument(int(state.range(0)));
    BaseElement &header = doc.element("page_r", "hdr");
    int step = 0;
    for (auto _ : state) {
        header.SetValue(1, -1, QStringLiteral("H%1").arg(++step));
        doc.list->FlushChanges();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(editHeaderFeedingEveryRow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void recalcDocument(benchmark::State &state)
{
    BenchDocument &doc = benchDocument(int(state.range(0)));
    for (auto _ : state)
        TReCalcDocument(*doc.document).RecalcDocument();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(recalcDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void wholeDocumentCheck(benchmark::State &state)
{
    BenchDocument &doc = benchDocument(int(state.range(0)));
    bool error = false;
    for (auto _ : state) {
        const TDocumentTotalControl check(*doc.document);
        error = error || check.error();
    }
    if (error)
        state.SkipWithError("the check found errors on a recalculated document");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(wholeDocumentCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: every value of the document read once.
void readEveryValue(benchmark::State &state)
{
    BenchDocument &doc = benchDocument(int(state.range(0)));
    for (auto _ : state) {
        qsizetype length = 0;
        for (Form *form : doc.document->forms()) {
            for (Page *page : form->pages()) {
                for (BaseElement *element : page->formElements())
                    for (int sheet = 1; sheet <= form->sheetCount(); ++sheet)
                        length += element->GetValue(sheet, -1).size();
                if (RecordTable *rows = form->rowsetTable()) {
                    for (const int row : rows->ids())
                        for (BaseElement *element : page->cellElements())
                            length += element->GetValue(doc.list->sheetOfRow(row), row).size();
                }
            }
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readEveryValue)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

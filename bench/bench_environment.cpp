// Formulas run through the document's environment. A run of a formula with element references
// (compiled once, and compiled afresh) against the same script with the values written in as
// literals, parsed once (the bare interpreter: what the references cost); and a value typed into a
// row of a growing list, whose row formula recalculates, against the same typing without formulas
// (the cost per edit must not grow with the rows there are).

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "formula/calcparser.h"
#include "formula/documentformulaengine.h"
#include "formula/environment.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace orva;

namespace {

constexpr int kRowsPerSheet = 20;

QByteArray element(const QByteArray &type, const QByteArray &tag, const QByteArray &length, int top,
    const QString &formula = {})
{
    const QByteArray check = "length=\"" + length + "\"";
    const test::Box box { 10, top, 40, 20 };
    return formula.isEmpty() ? test::element(type, tag, {}, check, box)
                             : test::calculated(type, tag, formula, {}, check, box);
}

// A simple form with three amounts and their formula, and a list whose rows double their
// amount.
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
            element("currency", "a", "15.2", 10) + element("currency", "b", "15.2", 30)
                + element("string", "c", "20", 50)
                + element("currency", "total", "15.2", 70,
                    QStringLiteral("Res = @page.a + @page.b * 2 - @page.c")),
            {} });
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        rows.pages.append({ QStringLiteral("page_r"),
            test::rowset({ element("currency", "amount", "15.2", 100),
                             element("currency", "twice", "15.2", 100,
                                 QStringLiteral("Res = @page.row.amount * 2")) },
                kRowsPerSheet, 20),
            {} });
        test::writeDocument(
            dir.path(), QStringLiteral("t901.00"), QStringLiteral("1"), { simple, rows });
        store = std::make_unique<TStore>(dir.path());
    }

    std::unique_ptr<TDocumentData> document() const
    {
        return std::make_unique<TDocumentData>(
            *store, QStringLiteral("t901.00"), QStringLiteral("1"));
    }
};

void environmentRun(benchmark::State &state)
{
    BenchHome home;
    auto document = home.document();
    document->FindElement("page_m", "a")->SetValue(-1, -1, "10");
    document->FindElement("page_m", "b")->SetValue(-1, -1, "5");
    document->FindElement("page_m", "c")->SetValue(-1, -1, "3");
    BaseElement &total = *document->FindElement("page_m", "total");
    EnterpretatorEnviroment environment(*document);
    const QString formula = total.options().calcProc;
    for (auto _ : state)
        benchmark::DoNotOptimize(environment.Execute({}, formula, QuotedIds::AsText, -1, -1, total));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(environmentRun);

// The same formula compiled afresh every time: what the per-element cache saves.
void environmentCompileAndRun(benchmark::State &state)
{
    BenchHome home;
    auto document = home.document();
    BaseElement &total = *document->FindElement("page_m", "total");
    const QString formula = total.options().calcProc;
    for (auto _ : state) {
        EnterpretatorEnviroment environment(*document);
        benchmark::DoNotOptimize(environment.Execute({}, formula, QuotedIds::AsText, -1, -1, total));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(environmentCompileAndRun);

void literalScriptBaseline(benchmark::State &state)
{
    TCalcParser parser;
    const QStringList lines { QStringLiteral("Res = 10 + 5 * 2 - 3") };
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Run(lines));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(literalScriptBaseline);

// Types amounts into rows spread over a list of `rows` rows, each edit recalculating the row's
// formula when `withFormulas`.
void typeIntoRows(benchmark::State &state, bool withFormulas)
{
    const int rows = int(state.range(0));
    BenchHome home;
    auto document = home.document();
    DocumentFormulaEngine engine(*document);
    if (withFormulas)
        document->setFormulaEngine(&engine);
    auto &list = dynamic_cast<MultiRowForm &>(*document->FindForm("form_r"));
    BaseElement &amount = *document->FindElement("page_r", "amount");
    while (list.sheetCount() * kRowsPerSheet < rows)
        list.AddSheet(true);
    for (int row = 1; row <= rows; ++row)
        amount.SetValue(list.sheetOfRow(row), row, QString::number(row));
    int step = 0;
    for (auto _ : state) {
        const int row = (step * 7919) % rows + 1;
        amount.SetValue(list.sheetOfRow(row), row, QString::number(++step));
    }
    state.SetItemsProcessed(state.iterations());
    document->setFormulaEngine(nullptr);
}

void editWithFormulas(benchmark::State &state)
{
    typeIntoRows(state, true);
}
BENCHMARK(editWithFormulas)->Arg(100)->Arg(1000)->Arg(10000);

void editBaseline(benchmark::State &state)
{
    typeIntoRows(state, false);
}
BENCHMARK(editBaseline)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace

BENCHMARK_MAIN();

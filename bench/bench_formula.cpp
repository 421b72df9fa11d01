// Formula evaluations per second on typical repository scripts, each against the same
// expression in muparser (numbers only) as the baseline, run in the same process. The text
// operators have no muparser counterpart. "Fresh" runs tokenise and parse the script every
// time, as a one-pass interpreter would; "compiled" runs the program compiled once, as the
// system does. "elementValues" is a calculation formula of a document reading three amounts
// of its page through the formula environment.

#include "docfixture.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "formula/calcparser.h"
#include "formula/calcrunner.h"
#include "formula/calcvariables.h"
#include "formula/environment.h"
#include "repository/store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <memory>

using namespace orva;

namespace {

struct Case
{
    const char *script; // the expression language
    const char *muparser; // the same in muparser, or nullptr
};

const Case kArithmetic { "Res = (x + y) * 3 - x / 4 + 12.5", "Res = (x + y) * 3 - x / 4 + 12.5" };
const Case kIfChain { "IF x > 100 THEN Res = 1 ELSE IF x > 50 THEN Res = 2 ELSE IF x > 10 THEN "
                      "Res = 3 ELSE Res = 4",
    "Res = x > 100 ? 1 : (x > 50 ? 2 : (x > 10 ? 3 : 4))" };
const Case kComparisons { "Res = (x >= 10) + (y < 3) + (x = y) + (x <> y)",
    "Res = (x >= 10) + (y < 3) + (x == y) + (x != y)" };
const Case kFunctions { "Res = mx(x, y) + mn(x, 2)", "Res = mx(x, y) + mn(x, 2)" };
const Case kElementValues { "Res = @page.a + @page.b * 2 - @page.c / 4",
    "Res = a + b * 2 - c / 4" };
const Case kText { "Res = 'Итого: ' & x & ' тенге' - ' тенге' + '/' + y * 'ab'", nullptr };

// Variables kept apart from the script; mx and mn answered by reading their call text with
// the engine's own number reading and writing.
class BenchHost : public CalcHost
{
public:
    BenchHost()
    {
        variables.setValue(QStringLiteral("x"), QStringLiteral("42"));
        variables.setValue(QStringLiteral("y"), QStringLiteral("2.5"));
    }
    QString GetVariable(const QString &name) override { return variables.value(name); }
    void SetVariable(const QString &name, const QString &value) override
    {
        variables.setValue(name, value);
    }
    QString CallFunction(const QString &call) override
    {
        const qsizetype open = call.indexOf(QLatin1Char('('));
        const QStringView arguments = QStringView(call).mid(open + 1, call.size() - open - 2);
        const qsizetype comma = arguments.indexOf(QLatin1Char(','));
        const long double a = parseCalcNumber(arguments.left(comma)).value_or(0);
        const long double b = parseCalcNumber(arguments.mid(comma + 1)).value_or(0);
        const bool isMax = call.startsWith(QLatin1String("mx("));
        return CalcValue::fromNumber(isMax ? std::max(a, b) : std::min(a, b)).text();
    }

    CalcVariables variables;
};

// A document of one page whose element "total" calculates kElementValues from a, b and c.
struct ElementDocument
{
    QTemporaryDir dir;
    std::unique_ptr<TStore> store;
    std::unique_ptr<TDocumentData> document;

    ElementDocument()
    {
        test::writeBareRepository(dir.path());
        QByteArray xml;
        int top = 10;
        for (const char *tag : { "a", "b", "c" })
            xml += test::element("currency", tag, {}, "length=\"15.2\"", { 10, top += 20, 40, 20 });
        xml += test::calculated("currency", "total", QString::fromUtf8(kElementValues.script), {},
            "length=\"15.2\"", { 10, top += 20, 40, 20 });
        test::FixtureForm form;
        form.id = QStringLiteral("form_m");
        form.pages.append({ QStringLiteral("page_m"), xml, {} });
        test::writeDocument(dir.path(), QStringLiteral("t903.00"), QStringLiteral("1"), { form });
        store = std::make_unique<TStore>(dir.path());
        document = std::make_unique<TDocumentData>(
            *store, QStringLiteral("t903.00"), QStringLiteral("1"));
        document->FindElement("page_m", "a")->SetValue(-1, -1, QStringLiteral("42"));
        document->FindElement("page_m", "b")->SetValue(-1, -1, QStringLiteral("2.5"));
        document->FindElement("page_m", "c")->SetValue(-1, -1, QStringLiteral("17"));
    }
};

void orvaElementValues(benchmark::State &state)
{
    ElementDocument doc;
    BaseElement &total = *doc.document->FindElement("page_m", "total");
    EnterpretatorEnviroment environment(*doc.document);
    const QString formula = total.options().calcProc;
    for (auto _ : state)
        benchmark::DoNotOptimize(environment.Execute({}, formula, QuotedIds::AsText, -1, -1, total));
    state.SetItemsProcessed(state.iterations());
}

// x and y bound when the script is compiled, as the environment binds element references. The
// host hands its readings of their texts as the environment hands the document's values: a
// value whose text is unchanged since the last run keeps its reading (the environment compares
// the text's shared buffer), so a run reads no number again. One runner runs the program again
// and again, as the environment keeps one per compiled formula.
class BoundHost : public CalcBoundValues
{
public:
    CalcValue boundValue(int binding) override { return CalcValue(texts[binding]); }
    const CalcValue *boundReading(int binding) override
    {
        auto &[lastText, reading] = readings[binding];
        const QString &text = texts[binding];
        if (text.constData() != lastText.constData() || text.size() != lastText.size()) {
            reading = CalcValue::bound(text);
            lastText = text;
        }
        return &reading;
    }
    QString CallFunction(const QString &call) override { return host.CallFunction(call); }

    const QString texts[2] { QStringLiteral("42"), QStringLiteral("2.5") };
    std::pair<QString, CalcValue> readings[2];
    BenchHost host;
};

void orvaCompiled(benchmark::State &state, const Case &c)
{
    BoundHost host;
    const CalcProgram program(QStringList { QString::fromUtf8(c.script) }, [](const QString &name) {
        if (name == QLatin1String("x"))
            return 0;
        return name == QLatin1String("y") ? 1 : -1;
    });
    const int result = program.slotOf(QStringLiteral("Res"));
    CalcRunner runner(program, host);
    for (auto _ : state) {
        runner.execute();
        benchmark::DoNotOptimize(runner.slotValue(result).text());
    }
    state.SetItemsProcessed(state.iterations());
}

// The same through the parser's interface of texts (the host answers every name).
void orvaCachedRun(benchmark::State &state, const Case &c)
{
    BenchHost host;
    TCalcParser parser;
    parser.setHost(&host);
    const QStringList lines { QString::fromUtf8(c.script) };
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Run(lines));
    state.SetItemsProcessed(state.iterations());
}

double mx(double a, double b)
{
    return std::max(a, b);
}

double mn(double a, double b)
{
    return std::min(a, b);
}

void muparserBaseline(benchmark::State &state, const Case &c)
{
    double x = 42;
    double y = 2.5;
    double res = 0;
    mu::Parser parser;
    double a = 42;
    double b = 2.5;
    double cc = 17;
    parser.DefineVar("x", &x);
    parser.DefineVar("y", &y);
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &cc);
    parser.DefineVar("Res", &res);
    parser.DefineFun("mx", mx);
    parser.DefineFun("mn", mn);
    parser.SetExpr(c.muparser);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Eval());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

#define ORVA_FORMULA_BENCHMARKS(name, c)                                                           \
    BENCHMARK_CAPTURE(orvaCompiled, name, c);                                                      \
    BENCHMARK_CAPTURE(orvaCachedRun, name, c)

ORVA_FORMULA_BENCHMARKS(arithmetic, kArithmetic);
BENCHMARK_CAPTURE(muparserBaseline, arithmetic, kArithmetic);
ORVA_FORMULA_BENCHMARKS(ifChain, kIfChain);
BENCHMARK_CAPTURE(muparserBaseline, ifChain, kIfChain);
ORVA_FORMULA_BENCHMARKS(comparisons, kComparisons);
BENCHMARK_CAPTURE(muparserBaseline, comparisons, kComparisons);
ORVA_FORMULA_BENCHMARKS(functions, kFunctions);
BENCHMARK_CAPTURE(muparserBaseline, functions, kFunctions);
ORVA_FORMULA_BENCHMARKS(textOperators, kText);
BENCHMARK(orvaElementValues)->Name("orvaCompiled/elementValues");
BENCHMARK_CAPTURE(muparserBaseline, elementValues, kElementValues);

BENCHMARK_MAIN();

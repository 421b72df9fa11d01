// Fuzz target for the expression language: any script either runs or fails with ECalcExcept,
// within the interpreter's limits on depth and text size. A script that runs gives the same
// result and the same variables when it runs again from the parsed form the parser kept; run
// with variables of its own (the host's values bound at compile time, as the formula
// environment runs it), the same again, both with expressions of kept numbers run as number
// code and node by node only.

#include "formula/calcparser.h"
#include "formula/calcrunner.h"
#include "formula/calcvariables.h"
#include "formula/ecalcexcept.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

// A few variables of the kinds the environment puts in (numbers, dates, texts, empty), and
// functions that answer from their call text, so their results feed back into the script.
class Host : public CalcHost
{
public:
    Host()
    {
        variables.setValue(QStringLiteral("a"), QStringLiteral("12.5"));
        variables.setValue(QStringLiteral("b"), QStringLiteral("-3"));
        variables.setValue(QStringLiteral("d"), QStringLiteral("31.12.2009"));
        variables.setValue(QStringLiteral("t"), QStringLiteral("текст"));
        variables.setValue(QStringLiteral("e"), QString());
        variables.setValue(QStringLiteral("big"), QStringLiteral("1e4000"));
    }
    QString GetVariable(const QString &name) override { return variables.value(name); }
    void SetVariable(const QString &name, const QString &value) override
    {
        variables.setValue(name, value);
    }
    QString CallFunction(const QString &call) override
    {
        calls.append(call);
        return call.size() % 3 == 0 ? call.left(8) : QString::number(call.size());
    }

    CalcVariables variables;
    QStringList calls;
};

struct Outcome
{
    std::optional<QString> result;
    std::vector<std::pair<QString, QString>> variables;
    QStringList calls;
    QString error;

    bool operator==(const Outcome &other) const = default;
};

const QStringList &presetNames()
{
    static const QStringList names { "a", "b", "d", "t", "e", "big" };
    return names;
}

// The host's preset variables as values bound at compile time; calls answered as the host does.
class Bound : public CalcBoundValues
{
public:
    CalcValue boundValue(int binding) override
    {
        return CalcValue(host.variables.value(presetNames().at(binding)));
    }
    QString CallFunction(const QString &call) override { return host.CallFunction(call); }

    Host host;
};

// Runs with variables of its own and compares with the outcome of the run through the host,
// when the script left the host's preset variables as they were (bound values are read-only).
void compareBound(const QStringList &lines, const Outcome &expected)
{
    const Host fresh;
    for (const QString &name : presetNames()) {
        bool same = false;
        for (const auto &[known, value] : expected.variables) {
            if (known == name)
                same = value == fresh.variables.value(name);
        }
        if (!same)
            return;
    }
    const CalcProgram program(lines, [](const QString &name) {
        for (qsizetype i = 0; i < presetNames().size(); ++i) {
            if (presetNames().at(i).compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    });
    // With number code and node by node only: the same outcome.
    for (const bool numberCode : { true, false }) {
        CalcRunner::setNumberCodeEnabled(numberCode);
        Bound bound;
        CalcRunner runner(program, bound);
        QString error;
        try {
            runner.execute();
        } catch (const ECalcExcept &failure) {
            error = failure.message();
        }
        CalcRunner::setNumberCodeEnabled(true);
        if (error != expected.error || bound.host.calls != expected.calls)
            std::abort();
        if (error.isEmpty() && runner.result() != expected.result)
            std::abort();
        for (const auto &[name, value] : expected.variables) {
            if (!presetNames().contains(name) && runner.variable(name) != value)
                std::abort();
        }
    }
}

Outcome run(TCalcParser &parser, const QStringList &lines)
{
    Host host;
    parser.setHost(&host);
    Outcome outcome;
    try {
        outcome.result = parser.execute(lines);
    } catch (const ECalcExcept &error) {
        outcome.error = error.message();
    }
    outcome.variables = host.variables.entries();
    outcome.calls = host.calls;
    parser.setHost(nullptr);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString script = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = script.split(QLatin1Char('\n'));
    TCalcParser parser;
    const Outcome first = run(parser, lines);
    // The second run reads the script from the parser's cache.
    if (run(parser, lines) != first)
        std::abort();
    if (!lines.isEmpty())
        compareBound(lines, first);
    return 0;
}

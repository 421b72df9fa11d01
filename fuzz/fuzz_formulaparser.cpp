// Fuzz target for the expression language: any script either runs or fails with ECalcExcept,
// within the interpreter's limits on depth and text size. A script that runs gives the same
// result and the same variables when it runs again from the parsed form the parser kept.

#include "formula/calcparser.h"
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
    return 0;
}

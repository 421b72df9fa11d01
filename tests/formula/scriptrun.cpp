/*
 * Runs a script through TCalcParser with a RecordingHost, printing each variable as NAME=VALUE,
 * then "=" plus any result.
 */
#include "scriptrun.h"

#include "formula/calcparser.h"
#include "formula/ecalcexcept.h"

namespace orva::test {

ScriptOutcome runScript(const QString &script)
{
    RecordingHost host;
    TCalcParser parser;
    parser.setHost(&host);
    ScriptOutcome outcome;
    try {
        const std::optional<QString> result = parser.execute(script.split(QLatin1Char('\n')));
        for (const auto &[name, value] : host.variables.entries())
            outcome.output += name + QLatin1Char('=') + value + QLatin1Char('\n');
        if (result)
            outcome.output += QLatin1Char('=') + *result + QLatin1Char('\n');
    } catch (const ECalcExcept &error) {
        // Execute threw before any output was built, so only error is set.
        outcome.error = error.message();
    }
    return outcome;
}

} // namespace orva::test

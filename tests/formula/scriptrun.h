#pragma once
// Runs a script through TCalcParser with the host orva-cli eval uses, and renders the outcome
// as eval prints it, so one expected text serves both.

#include "formula/calchost.h"
#include "formula/calcvariables.h"

#include <QString>
#include <QStringList>

namespace orva::test {

// Variables kept apart from the script; every call recorded and answered with a fixed text.
class RecordingHost : public CalcHost
{
public:
    QString GetVariable(const QString &name) override
    {
        reads.append(name);
        return variables.value(name);
    }
    void SetVariable(const QString &name, const QString &value) override
    {
        variables.setValue(name, value);
    }
    QString CallFunction(const QString &call) override
    {
        calls.append(call);
        return QStringLiteral("Функция была вызвана");
    }

    CalcVariables variables;
    QStringList reads;
    QStringList calls;
};

struct ScriptOutcome
{
    QString output; // NAME=VALUE lines, then "=" + result
    QString error; // the ECalcExcept message, empty when the run succeeded
};

// The script's lines split at "\n".
ScriptOutcome runScript(const QString &script);

} // namespace orva::test

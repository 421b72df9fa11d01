#pragma once
// Runs a parsed program once against a host: walks the statements over the program's token
// positions as the one-pass interpreter would, and evaluates the parsed expressions.

#include "formula/calchost.h"
#include "formula/calcprogram.h"

#include <optional>

namespace orva {

class CalcEvaluator
{
public:
    // Without a host, variables and functions read "0" and assignments go nowhere.
    CalcEvaluator(const CalcProgram &program, CalcHost *host);

    // The value of the last expression statement run, nothing when none ran. Throws
    // ECalcExcept.
    std::optional<QString> run();

private:
    int runStatements(int at, bool inBlock, int depth);
    int runStatement(int at, int depth);
    int runBranch(int at, int depth);

    CalcValue evaluate(int node);
    // `token` is where a text grown too long is reported.
    QString evaluateName(int node, int token);
    QString joinedArguments(int first, int count, int token);
    void append(QString &text, const QString &more, int token) const;

    [[noreturn]] void fail(const QString &reason, int token) const;

    const CalcProgram &m_program;
    CalcHost *m_host;
    std::optional<QString> m_result;
};

} // namespace orva

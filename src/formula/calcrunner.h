#pragma once
// Runs a compiled program once on typed values: walks the statements over the program's token
// positions as the one-pass interpreter would, evaluates the parsed expressions without writing
// intermediate numbers as texts, and keeps the script's variables in the program's slots.

#include "formula/calchost.h"
#include "formula/calcprogram.h"
#include "formula/calcvalue.h"

#include <QVarLengthArray>

#include <optional>
#include <utility>
#include <vector>

namespace orva {

// What a run with variables of its own asks of its host: the values bound to names at compile
// time, and function calls.
class CalcBoundValues
{
public:
    virtual ~CalcBoundValues() = default;
    // Asked at most once per binding and run. A text is read as CalcValue::bound reads it; a
    // kept number (the host's own earlier reading of the same text) is taken as it is.
    virtual CalcValue boundValue(int binding) = 0;
    // A host that keeps its readings may answer one here instead: it must stay as it is until
    // the run ends. Null (the default) asks boundValue.
    virtual const CalcValue *boundReading(int /*binding*/) { return nullptr; }
    // `call` is the name, "(", the argument values joined by "," and ")".
    virtual QString CallFunction(const QString &call) = 0;
};

class CalcRunner
{
public:
    // Every variable read, write and function call goes to `host` by name, as texts; without a
    // host, variables and functions read "0" and assignments go nowhere.
    CalcRunner(const CalcProgram &program, CalcHost *host);
    // The script's variables live in the run; bound names and calls are answered by `bound`.
    CalcRunner(const CalcProgram &program, CalcBoundValues &bound);

    // Runs the program, from the start each time: a runner may run its program again, its
    // variables and bound values starting afresh. Throws ECalcExcept.
    void execute();
    // Whether runs evaluate expressions of kept numbers by the program's number code (the
    // default) or node by node only; the two give the same results (for differential checks).
    static void setNumberCodeEnabled(bool enabled);
    // The value of the last expression statement run, nothing when none ran.
    std::optional<QString> result() const;
    // After a run with variables of its own: the text of a variable named without an index
    // ("" when the script never set it).
    QString variable(const QString &name) const;
    // The same by the program's slot (CalcProgram::slotOf); "" for slot -1.
    const CalcValue &slotValue(int slot) const;
    // Its text, moved out: the slot is left unspecified until the next run.
    QString takeSlotText(int slot);
    // A reading of a bound value for the next run only, handed over before it starts by a host
    // that knows it cheaply (kept as boundReading's answers are): the run does not ask for it.
    void presetReading(int binding, const CalcValue &reading);
    // A runner with variables of its own answered by another host from now on (the host of
    // the next run, when a runner is kept between runs).
    void setBound(CalcBoundValues &bound) { m_bound = &bound; }

private:
    int runStatements(int at, bool inBlock, int depth);
    int runStatement(int at, int depth);
    int runBranch(int at, int depth);

    // Evaluates a node. A kept number (CalcValue::isNumber) is answered as the result, without
    // building a value; anything else in `value`, with NaN as the result (kept numbers are
    // finite). The number travels in a register: a long double copied through memory stalls.
    long double evaluate(int node, CalcValue &value);
    CalcValue evaluate(int node);
    long double evaluateChain(const CalcProgram::Expr &expr, CalcValue &value);
    CalcValue evaluateText(const CalcProgram::Expr &expr);
    // The operator on two evaluated operands (NaN: the operand is in `a` or `b`), answered as
    // evaluate answers.
    long double combine(CalcOp op, int token, int xNode, const long double &x, CalcValue &a,
        int yNode, const long double &y, CalcValue &b, CalcValue &value);
    const CalcValue *storedValue(int node) const;
    void operandValue(int node, const long double &number, CalcValue &value) const;
    long double operand(int node, CalcValue &value);
    long double read(int nameNode, int token, CalcValue &value);
    const CalcValue &boundAt(int binding);
    // The number code of `expr` run: its kept number, or NaN where an operand or a result is
    // no kept number (or an operator fails), which the node walk then answers.
    long double runNumberCode(const CalcProgram::Expr &expr);
    bool numberOperand(CalcProgram::NumberStep::Kind kind, int index, long double &number);
    void assign(int nameNode, int token, CalcValue value, const QString &dynamicName);
    QString call(const QString &text);
    // `token` is where a text grown too long is reported.
    QString evaluateName(int node, int token);
    QString joinedArguments(int first, int count, int token);
    void append(QString &text, const QString &more, int token) const;

    [[noreturn]] void fail(const QString &reason, int token) const;

    const CalcProgram &m_program;
    CalcHost *m_host = nullptr;
    CalcBoundValues *m_bound = nullptr;
    QVarLengthArray<CalcValue, 8> m_slots;
    // Per slot, the memory of the number text the last run wrote there, for the next one.
    QVarLengthArray<QString, 8> m_spareText;
    // Bound values asked for in this run, each read from the host once and read as a number
    // once, however often the script names it: the host's own reading, or one kept here.
    struct BoundRead
    {
        const CalcValue *value = nullptr;
        quint32 run = 0; // the run it is for: older readings are forgotten
    };
    QVarLengthArray<BoundRead, 8> m_boundRead;
    quint32 m_run = 1; // the run going on, or the next one
    std::vector<CalcValue> m_boundOwned;
    std::vector<std::pair<QString, CalcValue>> m_dynamic; // variables named with an index
    std::optional<CalcValue> m_result;
    bool m_ran = false;
};

} // namespace orva

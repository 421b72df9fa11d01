#pragma once
// A script tokenised and parsed once, ready to be run any number of times.
//
// The language is defined as a one-pass interpreter: the branch an IF takes is run, the one
// it does not take is skipped token by token, and where a statement ends can depend on which
// of the two happened ("IF c THEN a = 1 b = 2" skips "b = 2" only when c is false). So the
// program keeps the token list as its backbone and parses, once, every expression, name and
// skip that a run can reach from each token position; running walks the statements over
// these positions exactly as a fresh one-pass run would.
//
// Syntax errors are parsed into the program as failure nodes at the place they occur; a run
// raises them only when it gets there, after everything before them was evaluated.

#include "formula/calctokenizer.h"
#include "formula/calcvalue.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace orva {

class CalcProgram
{
public:
    // Deeper nesting of parentheses, signs, IFs or blocks is refused with an error.
    static constexpr int kMaxDepth = 200;

    // Answers, for a variable name of the script, the number of a value the host binds to it
    // (an element reference the environment put there), or -1 for the script's own variable.
    using Binder = std::function<int(const QString &name)>;

    explicit CalcProgram(QStringList lines, const Binder &binder = {});

    // "yyyymmdd" of a 'd.m.yyyy' text that names a real day; empty otherwise.
    static QString compactDate(const QString &text);

    struct Expr
    {
        enum Kind : std::uint8_t {
            Literal, // literals[index]
            Variable, // names[index]
            Negate, // lhs negated once (count 1) or twice (count 2)
            Binary, // op, lhs, rhs
            Chain, // args[first .. first + count) joined left to right by links[first + 1 ..]
            Paren, // arguments args[first .. first + count)
            Call, // names[index] + "(" + arguments + ")"
            DateNumber, // TX_DT: yyyymmdd of lhs's value, "0" when it is no date
            Fail, // raises failures[index]
        };
        Kind kind = Literal;
        CalcOp op = CalcOp::None;
        int token = 0; // where a failure of this node is reported
        int index = 0;
        int lhs = -1;
        int rhs = -1;
        int first = 0;
        int count = 0;
        // The expression as number code, when it has one: numbers[code .. code + codeSize).
        int code = -1;
        int codeSize = 0;
    };

    // A step of number code: an expression of kept numbers, operators and variables without
    // an index, written in the order a run evaluates it (operands left to right, each operator
    // after its operands). A run that meets anything but kept numbers leaves the code and
    // evaluates the expression's nodes instead, from the start.
    struct NumberStep
    {
        enum Kind : std::uint8_t {
            Number, // literals[index], a kept number
            Slot, // the script's variable in slot index
            Binding, // the host's bound value index
            Negate, // the top negated; count 1 or 2 as in the node
            Negate2,
            Operator, // op on the two top values
            // op on the top and the operand as above (Number, Slot, Binding): one step for both
            NumberOperand,
            SlotOperand,
            BindingOperand,
        };
        Kind kind = Number;
        CalcOp op = CalcOp::None;
        int index = 0;
    };
    // The most values the number code of one expression keeps at once.
    static constexpr int kNumberStackSize = 16;

    // A name: its texts and the index lists between them, "a[" + i + "," + j + "]b".
    struct Name
    {
        struct Segment
        {
            QString text;
            int first = -1; // an index list args[first .. first + count) when >= 0
            int count = 0;
        };
        QString text; // the whole name when it has no index
        std::vector<Segment> segments; // empty when it has no index
        bool isFunction = false;
        // A variable named without an index: its slot among the script's own variables (names
        // that differ only in letter case share one), or the host's bound value it reads.
        int slot = -1;
        int binding = -1;
    };

    // The operator before an operand of a chain ("+" in "a + b - c"), where it is reported.
    struct Link
    {
        CalcOp op = CalcOp::None;
        int token = 0;
    };

    // A parsed piece starting at a token: the node (expression or name) and the token after it.
    struct Parsed
    {
        int node = -1;
        int end = -1;
    };

    static constexpr int kSkipTooDeep = -2;

    const QStringList &lines() const { return m_lines; }
    const std::vector<CalcToken> &tokens() const { return m_tokens; }
    const CalcToken &token(int at) const { return m_tokens[size_t(at)]; }

    const Expr &expr(int node) const { return m_exprs[size_t(node)]; }
    const Name &name(int node) const { return m_names[size_t(node)]; }
    const CalcValue &literal(int index) const { return m_literals[size_t(index)]; }
    const NumberStep *numberCode(const Expr &expr) const { return m_numberCode.data() + expr.code; }
    // One more than the highest binding a name reads (0 when none does).
    int bindingCount() const { return m_bindingCount; }
    // A script that is one assignment to a variable of its own of an expression with number
    // code ("Res = a + b"): the variable's slot and the expression's node; slot -1 otherwise.
    struct SingleAssignment
    {
        int slot = -1;
        int node = -1;
    };
    const SingleAssignment &singleAssignment() const { return m_single; }

    // The script's own variables named without an index, one slot each.
    int slotCount() const { return int(m_slotNames.size()); }
    const QString &slotName(int slot) const { return m_slotNames[size_t(slot)]; }
    // The slot of `name` (letter case ignored), -1 when the script never names it.
    int slotOf(const QString &name) const;
    const QString &failure(int index) const { return *m_failures[size_t(index)]; }
    int arg(int at) const { return m_args[size_t(at)]; }
    const Link &link(int at) const { return m_links[size_t(at)]; }

    // The expression, or the name of an assignment, starting at a token a run can reach.
    Parsed expressionAt(int at) const { return m_expressionAt[size_t(at)]; }
    Parsed nameAt(int at) const { return m_nameAt[size_t(at)]; }
    // Where skipping a branch that starts at `at` stops (kSkipTooDeep when nested too deep).
    int skipEnd(int at) const { return m_skipEnd[size_t(at)]; }

private:
    class Parser;

    void compileReachable();
    void assignSlots(const Binder &binder);
    void compileNumberCode();
    void findSingleAssignment();
    bool appendNumberCode(int node, int depth, int &height);
    void appendOperator(CalcOp op, size_t operandStart);
    int skipStatement(int at, int depth) const;
    int skipIf(int at, int depth) const;

    QStringList m_lines;
    std::vector<CalcToken> m_tokens;
    std::vector<Expr> m_exprs;
    std::vector<Name> m_names;
    std::vector<CalcValue> m_literals; // read as numbers once, when compiled
    std::vector<QString> m_slotNames;
    std::vector<const QString *> m_failures;
    std::vector<int> m_args;
    std::vector<Link> m_links; // beside m_args, used by chains
    std::vector<Parsed> m_expressionAt;
    std::vector<Parsed> m_nameAt;
    std::vector<int> m_skipEnd;
    std::vector<NumberStep> m_numberCode;
    int m_bindingCount = 0;
    SingleAssignment m_single;
};

} // namespace orva

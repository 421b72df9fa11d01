#include "formula/calcrunner.h"

#include "formula/calcoperators.h"
#include "formula/ecalcexcept.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orva {

namespace {

bool isBranchEnd(const CalcToken &token)
{
    return token.kind == CalcToken::End || token.is(CalcOp::Semicolon)
        || token.is(CalcKeyword::Then) || token.is(CalcKeyword::Else) || token.is(CalcKeyword::End);
}

const CalcValue &zero()
{
    static const CalcValue value(QStringLiteral("0"));
    return value;
}

constexpr long double kNotNumber = std::numeric_limits<long double>::quiet_NaN();

bool numberCodeEnabled = true;

// A value as evaluate answers it: a kept number as the result, anything else in `value`.
long double answer(const CalcValue &from, CalcValue &value)
{
    if (from.isNumber())
        return from.number();
    value = from;
    return kNotNumber;
}

// A result: a number travels as a number unless it carries a text already (an operand an
// operator gave back as it was), which a later text operator would otherwise write again.
long double answer(CalcValue &&from, CalcValue &value)
{
    if (from.isNumber() && !from.hasWrittenText())
        return from.number();
    value = std::move(from);
    return kNotNumber;
}

// The operator on two kept numbers when its result is kept: the result, without the general
// path. NaN otherwise ("&", a fault, a result written as text). Inlined, so that the numbers
// stay in registers.
__attribute__((always_inline)) inline long double combineNumbers(
    CalcOp op, long double x, long double y)
{
    long double result = 0;
    if (!CalcOperators::takesNumbers(op) || !CalcOperators::applyToNumbers(op, x, y, result))
        return kNotNumber;
    // Adding zero turns -0 into 0, as kept numbers are (and changes nothing else).
    if (CalcOperators::isComparison(op) || CalcValue::keepsInline(result))
        return result + 0.0L;
    return kNotNumber;
}

// The same for operands that may be no kept number (NaN).
__attribute__((always_inline)) inline long double combineKept(
    CalcOp op, long double x, long double y)
{
    if (std::isnan(x) || std::isnan(y))
        return kNotNumber;
    return combineNumbers(op, x, y);
}

} // namespace

CalcRunner::CalcRunner(const CalcProgram &program, CalcHost *host)
    : m_program(program)
    , m_host(host)
{
}

CalcRunner::CalcRunner(const CalcProgram &program, CalcBoundValues &bound)
    : m_program(program)
    , m_bound(&bound)
    , m_slots(program.slotCount())
    , m_spareText(program.slotCount())
    , m_boundRead(program.bindingCount())
{
}

void CalcRunner::setNumberCodeEnabled(bool enabled)
{
    numberCodeEnabled = enabled;
}

void CalcRunner::presetReading(int binding, const CalcValue &reading)
{
    // For the next run: the one that execute() starts (the count goes up as it starts).
    if (binding >= 0 && binding < m_boundRead.size())
        m_boundRead[binding] = { &reading, m_ran ? m_run + 1 : m_run };
}

void CalcRunner::execute()
{
    if (m_ran) {
        for (qsizetype i = 0; i < m_slots.size(); ++i)
            m_slots[i].clearSparing(m_spareText[i]);
        if (++m_run == 0) {
            // After 2^32 runs the count starts again: every reading is forgotten for real.
            std::fill(m_boundRead.begin(), m_boundRead.end(), BoundRead());
            m_run = 1;
        }
        m_dynamic.clear();
        m_result.reset();
    }
    m_ran = true;
    if (m_program.lines().isEmpty())
        return;
    // One assignment of a kept number: what the statement walk would do, without the walk.
    const CalcProgram::SingleAssignment &single = m_program.singleAssignment();
    if (single.slot >= 0 && m_bound && numberCodeEnabled) {
        const long double number = runNumberCode(m_program.expr(single.node));
        if (!std::isnan(number)) {
            m_slots[single.slot].setKept(number, std::move(m_spareText[single.slot]));
            return;
        }
    }
    runStatements(0, false, 0);
}

std::optional<QString> CalcRunner::result() const
{
    if (!m_result)
        return std::nullopt;
    return m_result->text();
}

QString CalcRunner::variable(const QString &name) const
{
    const int slot = m_program.slotOf(name);
    if (slot >= 0 && slot < m_slots.size())
        return m_slots[slot].text();
    for (const auto &[dynamicName, value] : m_dynamic) {
        if (dynamicName.compare(name, Qt::CaseInsensitive) == 0)
            return value.text();
    }
    return {};
}

const CalcValue &CalcRunner::slotValue(int slot) const
{
    static const CalcValue none;
    return slot >= 0 && slot < m_slots.size() ? m_slots[slot] : none;
}

QString CalcRunner::takeSlotText(int slot)
{
    if (slot < 0 || slot >= m_slots.size())
        return slotValue(slot).text();
    return std::move(m_slots[slot]).takeText();
}

void CalcRunner::fail(const QString &reason, int token) const
{
    const CalcToken &t = m_program.token(token);
    const QStringList &lines = m_program.lines();
    const QString lineText
        = t.line >= 0 && t.line < lines.size() ? lines.at(t.line) : QStringLiteral("Не определено");
    throw ECalcExcept(reason, t.line, t.column, lineText);
}

// Statements in order up to the end (or, in a block, up to its END, which is consumed).
// ";" is skipped, and so are THEN, ELSE and END outside their construct.
int CalcRunner::runStatements(int at, bool inBlock, int depth)
{
    for (;;) {
        const CalcToken &t = m_program.token(at);
        if (t.kind == CalcToken::End)
            return at;
        if (t.is(CalcKeyword::End) && inBlock)
            return at + 1;
        if (t.is(CalcOp::Semicolon) || t.is(CalcKeyword::Then) || t.is(CalcKeyword::Else)
            || t.is(CalcKeyword::End)) {
            ++at;
            continue;
        }
        at = runStatement(at, depth);
    }
}

// The branch of an IF: one statement, or nothing when a separator or keyword follows.
int CalcRunner::runBranch(int at, int depth)
{
    if (isBranchEnd(m_program.token(at)))
        return at;
    return runStatement(at, depth);
}

int CalcRunner::runStatement(int at, int depth)
{
    if (depth >= CalcProgram::kMaxDepth)
        fail(ECalcExcept::kTooDeep, at);
    const CalcToken &t = m_program.token(at);

    if (t.kind == CalcToken::Identifier) {
        const CalcProgram::Parsed target = m_program.nameAt(at);
        const CalcProgram::Name &name = m_program.name(target.node);
        if (!name.isFunction) {
            // The name (with its index values) first, as the one-pass run reads it.
            QString dynamicName;
            if (name.slot < 0 && name.binding < 0)
                dynamicName = evaluateName(target.node, at);
            if (!m_program.token(target.end).is(CalcOp::Eq))
                fail(ECalcExcept::kAssignment, target.end);
            const CalcProgram::Parsed value = m_program.expressionAt(target.end + 1);
            const CalcProgram::Expr &expr = m_program.expr(value.node);
            if (name.slot >= 0 && m_bound && numberCodeEnabled) {
                // A kept number goes to the script's variable as it is (a literal's has no
                // text either).
                long double number = kNotNumber;
                if (expr.code >= 0)
                    number = runNumberCode(expr);
                else if (expr.kind == CalcProgram::Expr::Literal
                    && m_program.literal(expr.index).isNumber())
                    number = m_program.literal(expr.index).number();
                if (!std::isnan(number)) {
                    m_slots[name.slot].setKept(number, std::move(m_spareText[name.slot]));
                    return value.end;
                }
            }
            assign(target.node, at, evaluate(value.node), dynamicName);
            return value.end;
        }
    } else if (t.is(CalcKeyword::If) || t.is(CalcKeyword::Or)) {
        const CalcProgram::Parsed condition = m_program.expressionAt(at + 1);
        CalcValue text;
        const long double number = evaluate(condition.node, text);
        const bool value = std::isnan(number) ? text.isTrue() : number != 0;
        const CalcToken &keyword = m_program.token(condition.end);
        if (!keyword.is(CalcKeyword::Then) && !keyword.is(CalcKeyword::Else))
            fail(ECalcExcept::kScriptError, condition.end);
        const bool thenFirst = keyword.is(CalcKeyword::Then);
        const CalcKeyword other = thenFirst ? CalcKeyword::Else : CalcKeyword::Then;
        const bool firstTaken = thenFirst == value;

        auto skip = [&](int from) {
            const int end = m_program.skipEnd(from);
            if (end == CalcProgram::kSkipTooDeep)
                fail(ECalcExcept::kTooDeep, from);
            return end;
        };
        const int first = condition.end + 1;
        const int afterFirst = firstTaken ? runBranch(first, depth + 1) : skip(first);
        int second;
        if (m_program.token(afterFirst).is(CalcOp::Semicolon)
            && m_program.token(afterFirst + 1).is(other))
            second = afterFirst + 2;
        else if (m_program.token(afterFirst).is(other))
            second = afterFirst + 1;
        else
            return afterFirst;
        return firstTaken ? skip(second) : runBranch(second, depth + 1);
    } else if (t.is(CalcKeyword::Begin)) {
        return runStatements(at + 1, true, depth + 1);
    }

    const CalcProgram::Parsed expression = m_program.expressionAt(at);
    m_result = evaluate(expression.node);
    return expression.end;
}

long double CalcRunner::read(int nameNode, int token, CalcValue &value)
{
    const CalcProgram::Name &name = m_program.name(nameNode);
    if (m_bound) {
        if (name.binding >= 0)
            return answer(boundAt(name.binding), value);
        if (name.slot >= 0)
            return answer(m_slots[name.slot], value);
        const QString dynamicName = evaluateName(nameNode, token);
        for (const auto &[known, stored] : m_dynamic) {
            if (known.compare(dynamicName, Qt::CaseInsensitive) == 0)
                return answer(stored, value);
        }
        value = CalcValue();
        return kNotNumber;
    }
    const QString text = evaluateName(nameNode, token);
    return answer(m_host ? CalcValue(m_host->GetVariable(text)) : zero(), value);
}

const CalcValue &CalcRunner::boundAt(int binding)
{
    BoundRead &known = m_boundRead[binding];
    if (known.run == m_run)
        return *known.value;
    const CalcValue *reading = m_bound->boundReading(binding);
    if (!reading) {
        // A number written as a result would be is kept as that number, so the operators
        // take it without reading its text again. (Sized once, so that readings stay put.)
        if (m_boundOwned.empty())
            m_boundOwned.resize(size_t(m_boundRead.size()));
        CalcValue fetched = m_bound->boundValue(binding);
        CalcValue &owned = m_boundOwned[size_t(binding)];
        owned = fetched.isNumber() ? std::move(fetched)
                                   : CalcValue::bound(std::move(fetched).takeText());
        reading = &owned;
    }
    known = { reading, m_run };
    return *reading;
}

// A number or variable of number code as a kept number; false when it holds none.
inline bool CalcRunner::numberOperand(
    CalcProgram::NumberStep::Kind kind, int index, long double &number)
{
    const CalcValue *value;
    if (kind == CalcProgram::NumberStep::Number)
        value = &m_program.literal(index);
    else if (kind == CalcProgram::NumberStep::Slot)
        value = &m_slots[index];
    else if (const BoundRead &known = m_boundRead[index]; known.run == m_run)
        value = known.value; // read already (or handed over before the run)
    else
        value = &boundAt(index);
    number = value->number();
    return value->isNumber();
}

long double CalcRunner::runNumberCode(const CalcProgram::Expr &expr)
{
    using Step = CalcProgram::NumberStep;
    // The top of the stack stays in a register; the values below it wait in memory.
    long double below[CalcProgram::kNumberStackSize];
    int depth = -1; // the first operand has nothing on top to move below it
    long double top = 0;
    const Step *step = m_program.numberCode(expr);
    const Step *const end = step + expr.codeSize;
    for (; step != end; ++step) {
        long double operand;
        switch (step->kind) {
        case Step::Number:
        case Step::Slot:
        case Step::Binding:
            if (!numberOperand(step->kind, step->index, operand))
                return kNotNumber;
            if (depth >= 0)
                below[depth] = top;
            ++depth;
            top = operand;
            break;
        case Step::Negate:
        case Step::Negate2:
            // Zero negated is the text "-0".
            if (top == 0)
                return kNotNumber;
            if (step->kind == Step::Negate)
                top = -top;
            break;
        case Step::Operator:
            top = combineNumbers(step->op, below[--depth], top);
            if (std::isnan(top))
                return kNotNumber;
            break;
        case Step::NumberOperand:
        case Step::SlotOperand:
        case Step::BindingOperand:
            if (!numberOperand(Step::Kind(step->kind - Step::NumberOperand + Step::Number),
                    step->index, operand))
                return kNotNumber;
            top = combineNumbers(step->op, top, operand);
            if (std::isnan(top))
                return kNotNumber;
            break;
        }
    }
    return top;
}

void CalcRunner::assign(int nameNode, int token, CalcValue value, const QString &dynamicName)
{
    const CalcProgram::Name &name = m_program.name(nameNode);
    if (m_bound) {
        if (name.slot >= 0) {
            m_slots[name.slot] = std::move(value);
            return;
        }
        if (name.binding >= 0)
            return; // bound names are the host's; the script cannot spell them anyway
        for (auto &[known, stored] : m_dynamic) {
            if (known.compare(dynamicName, Qt::CaseInsensitive) == 0) {
                stored = std::move(value);
                return;
            }
        }
        m_dynamic.emplace_back(dynamicName, std::move(value));
        return;
    }
    if (m_host)
        m_host->SetVariable(
            dynamicName.isEmpty() ? evaluateName(nameNode, token) : dynamicName, value.text());
}

QString CalcRunner::call(const QString &text)
{
    if (m_bound)
        return m_bound->CallFunction(text);
    return m_host ? m_host->CallFunction(text) : QStringLiteral("0");
}

// The value a literal, a bound value already read or a variable held, where reading it again
// changes nothing; null for any other node.
inline const CalcValue *CalcRunner::storedValue(int node) const
{
    if (node < 0)
        return nullptr;
    const CalcProgram::Expr &expr = m_program.expr(node);
    if (expr.kind == CalcProgram::Expr::Literal)
        return &m_program.literal(expr.index);
    if (expr.kind != CalcProgram::Expr::Variable || !m_bound)
        return nullptr;
    const CalcProgram::Name &name = m_program.name(expr.index);
    if (name.binding >= 0)
        return m_boundRead[name.binding].run == m_run ? m_boundRead[name.binding].value : nullptr;
    return name.slot >= 0 ? &m_slots[name.slot] : nullptr;
}

CalcValue CalcRunner::evaluate(int node)
{
    // A literal or a stored value as it is, with its text.
    if (const CalcValue *stored = storedValue(node))
        return *stored;
    CalcValue value;
    const long double number = evaluate(node, value);
    // A bound value read just now is stored now, with its text.
    operandValue(node, number, value);
    return value;
}

// A number an operand answered, as a value: the stored value it came from (with the text it
// already has), or the kept number.
void CalcRunner::operandValue(int node, const long double &number, CalcValue &value) const
{
    if (std::isnan(number))
        return;
    const CalcValue *stored = storedValue(node);
    value = stored && stored->isNumber() ? CalcValue(*stored) : CalcValue::kept(number);
}

long double CalcRunner::combine(CalcOp op, int token, int xNode, const long double &x, CalcValue &a,
    int yNode, const long double &y, CalcValue &b, CalcValue &value)
{
    const long double kept = combineKept(op, x, y);
    if (!std::isnan(kept))
        return kept;
    try {
        operandValue(xNode, x, a);
        operandValue(yNode, y, b);
        return answer(CalcOperators::apply(op, a, b), value);
    } catch (const CalcFault &fault) {
        fail(fault.reason, token);
    }
}

// An operand: a literal number, or a bound value or variable that holds a number, is taken as
// it is; anything else evaluated.
inline long double CalcRunner::operand(int node, CalcValue &value)
{
    const CalcValue *stored = storedValue(node);
    if (stored && stored->isNumber())
        return stored->number();
    return evaluate(node, value);
}

long double CalcRunner::evaluate(int node, CalcValue &value)
{
    const CalcProgram::Expr &expr = m_program.expr(node);
    if (expr.code >= 0 && m_bound && numberCodeEnabled) {
        const long double number = runNumberCode(expr);
        if (!std::isnan(number))
            return number;
    }
    switch (expr.kind) {
    case CalcProgram::Expr::Literal:
        return answer(m_program.literal(expr.index), value);
    case CalcProgram::Expr::Variable:
        return read(expr.index, expr.token, value);
    case CalcProgram::Expr::Negate: {
        // A number other than zero changes its sign and stays kept; zero becomes the text "-0".
        const long double number = evaluate(expr.lhs, value);
        if (!std::isnan(number)) {
            if (number != 0)
                return expr.count == 1 ? -number : number;
            value = CalcValue::kept(number);
        }
        CalcValue negated = CalcOperators::negate(value);
        if (expr.count == 2)
            negated = CalcOperators::negate(negated);
        return answer(std::move(negated), value);
    }
    case CalcProgram::Expr::Binary: {
        CalcValue a;
        CalcValue b;
        const long double x = operand(expr.lhs, a);
        const long double y = operand(expr.rhs, b);
        const long double kept = combineKept(expr.op, x, y);
        return std::isnan(kept)
            ? combine(expr.op, expr.token, expr.lhs, x, a, expr.rhs, y, b, value)
            : kept;
    }
    case CalcProgram::Expr::Chain:
        return evaluateChain(expr, value);
    case CalcProgram::Expr::Paren:
        if (expr.count == 1) {
            // One argument: its value reads exactly as its text would, so it is passed on.
            const long double number = evaluate(m_program.arg(expr.first), value);
            if (std::isnan(number) && value.text().size() > CalcOperators::kMaxTextLength)
                fail(ECalcExcept::kTextTooLong, expr.token);
            return number;
        }
        break;
    default:
        break;
    }
    value = evaluateText(expr);
    return kNotNumber;
}

// Operands joined left to right; numbers stay numbers while every operator keeps them.
long double CalcRunner::evaluateChain(const CalcProgram::Expr &expr, CalcValue &value)
{
    CalcValue a;
    // Holds an operand only while it is no number (it is written whenever it is not one).
    CalcValue b;
    int xNode = m_program.arg(expr.first); // -1 once `x` is a result
    long double x = operand(xNode, a);
    for (int i = 1; i < expr.count; ++i) {
        const int yNode = m_program.arg(expr.first + i);
        const long double y = operand(yNode, b);
        const CalcProgram::Link &link = m_program.link(expr.first + i);
        const long double kept = combineKept(link.op, x, y);
        if (!std::isnan(kept)) {
            x = kept;
            xNode = -1;
            continue;
        }
        if (std::isnan(x) && std::isnan(y)) {
            // Two values: the operator alone, the result staying a value.
            try {
                a = CalcOperators::apply(link.op, a, b);
            } catch (const CalcFault &fault) {
                fail(fault.reason, link.token);
            }
            xNode = -1;
            continue;
        }
        // `a` is both the left operand and where a text result goes: combine reads it
        // before it writes there.
        const long double left = x;
        x = combine(link.op, link.token, xNode, left, a, yNode, y, b, a);
        xNode = -1;
    }
    if (std::isnan(x))
        value = std::move(a);
    return x;
}

// The nodes whose value is always a text: kept apart so that the evaluation of numbers stays
// small.
CalcValue CalcRunner::evaluateText(const CalcProgram::Expr &expr)
{
    switch (expr.kind) {
    case CalcProgram::Expr::Paren:
        return CalcValue(joinedArguments(expr.first, expr.count, expr.token));
    case CalcProgram::Expr::Call: {
        QString text = evaluateName(expr.index, expr.token);
        text += QLatin1Char('(');
        append(text, joinedArguments(expr.first, expr.count, expr.token), expr.token);
        text += QLatin1Char(')');
        return CalcValue(call(text));
    }
    case CalcProgram::Expr::DateNumber: {
        const QString date = CalcProgram::compactDate(evaluate(expr.lhs).text());
        return CalcValue(date.isEmpty() ? QStringLiteral("0") : date);
    }
    case CalcProgram::Expr::Fail:
        fail(m_program.failure(expr.index), expr.token);
    default:
        break;
    }
    return {};
}

QString CalcRunner::joinedArguments(int first, int count, int token)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            append(text, QStringLiteral(","), token);
        append(text, evaluate(m_program.arg(first + i)).text(), token);
    }
    return text;
}

QString CalcRunner::evaluateName(int node, int token)
{
    const CalcProgram::Name &name = m_program.name(node);
    if (name.segments.empty())
        return name.text;
    QString text;
    for (const CalcProgram::Name::Segment &segment : name.segments) {
        if (segment.first >= 0)
            append(text, joinedArguments(segment.first, segment.count, token), token);
        else
            append(text, segment.text, token);
    }
    return text;
}

void CalcRunner::append(QString &text, const QString &more, int token) const
{
    if (text.size() + more.size() > CalcOperators::kMaxTextLength)
        fail(ECalcExcept::kTextTooLong, token);
    text += more;
}

} // namespace orva

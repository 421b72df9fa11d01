#include "formula/calcrunner.h"

#include "formula/calcoperators.h"
#include "formula/ecalcexcept.h"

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
{
}

void CalcRunner::execute()
{
    m_result.reset();
    if (m_program.lines().isEmpty())
        return;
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
            assign(target.node, at, evaluate(value.node), dynamicName);
            return value.end;
        }
    } else if (t.is(CalcKeyword::If) || t.is(CalcKeyword::Or)) {
        const CalcProgram::Parsed condition = m_program.expressionAt(at + 1);
        const bool value = evaluate(condition.node).isTrue();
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

CalcValue CalcRunner::read(int nameNode, int token)
{
    const CalcProgram::Name &name = m_program.name(nameNode);
    if (m_bound) {
        if (name.binding >= 0) {
            if (name.binding >= m_boundCache.size())
                m_boundCache.resize(name.binding + 1);
            std::optional<CalcValue> &value = m_boundCache[name.binding];
            if (!value) {
                value = m_bound->boundValue(name.binding);
                value->arithmetic();
            }
            return *value;
        }
        if (name.slot >= 0)
            return m_slots[name.slot];
        const QString dynamicName = evaluateName(nameNode, token);
        for (const auto &[known, value] : m_dynamic) {
            if (known.compare(dynamicName, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    const QString text = evaluateName(nameNode, token);
    return m_host ? CalcValue(m_host->GetVariable(text)) : zero();
}

void CalcRunner::assign(
    int nameNode, int token, const CalcValue &value, const QString &dynamicName)
{
    const CalcProgram::Name &name = m_program.name(nameNode);
    if (m_bound) {
        if (name.slot >= 0) {
            m_slots[name.slot] = value;
            return;
        }
        if (name.binding >= 0)
            return; // bound names are the host's; the script cannot spell them anyway
        for (auto &[known, stored] : m_dynamic) {
            if (known.compare(dynamicName, Qt::CaseInsensitive) == 0) {
                stored = value;
                return;
            }
        }
        m_dynamic.emplace_back(dynamicName, value);
        return;
    }
    if (m_host)
        m_host->SetVariable(dynamicName.isEmpty() ? evaluateName(nameNode, token) : dynamicName,
            value.text());
}

QString CalcRunner::call(const QString &text)
{
    if (m_bound)
        return m_bound->CallFunction(text);
    return m_host ? m_host->CallFunction(text) : QStringLiteral("0");
}

CalcValue CalcRunner::evaluate(int node)
{
    const CalcProgram::Expr &expr = m_program.expr(node);
    switch (expr.kind) {
    case CalcProgram::Expr::Literal:
        return m_program.literal(expr.index);
    case CalcProgram::Expr::Variable:
        return read(expr.index, expr.token);
    case CalcProgram::Expr::Negate: {
        CalcValue value = CalcOperators::negate(evaluate(expr.lhs));
        if (expr.count == 2)
            value = CalcOperators::negate(value);
        return value;
    }
    case CalcProgram::Expr::Binary: {
        const CalcValue a = evaluate(expr.lhs);
        const CalcValue b = evaluate(expr.rhs);
        try {
            return CalcOperators::apply(expr.op, a, b);
        } catch (const CalcFault &fault) {
            fail(fault.reason, expr.token);
        }
    }
    case CalcProgram::Expr::Chain: {
        CalcValue value = evaluate(m_program.arg(expr.first));
        for (int i = 1; i < expr.count; ++i) {
            const CalcValue operand = evaluate(m_program.arg(expr.first + i));
            const CalcProgram::Link &link = m_program.link(expr.first + i);
            try {
                value = CalcOperators::apply(link.op, value, operand);
            } catch (const CalcFault &fault) {
                fail(fault.reason, link.token);
            }
        }
        return value;
    }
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

/*
 * Turns script lines into tokens and then into flat arrays of expressions, literals, names,
 * argument indices and operator links, where nodes refer to one another by index. The
 * constructor's steps depend on each other in order. compileReachable parses every statement start
 * a run can reach, per token. assignSlots gives each plain name a binder index or a
 * case-insensitive slot. compileNumberCode uses those to emit stack code for number-only statement
 * expressions. findSingleAssignment uses the results to recognise a script that is one assignment.
 * Syntax errors become Fail nodes instead of exceptions, so parsing always finishes.
 */
#include "formula/calcprogram.h"

#include "formula/ecalcexcept.h"

#include "foundation/textnum.h"

#include <algorithm>
#include <cmath>

namespace orva {

namespace {

bool isComparison(CalcOp op)
{
    return op == CalcOp::Eq || op == CalcOp::Ne || op == CalcOp::Lt || op == CalcOp::Gt
        || op == CalcOp::Le || op == CalcOp::Ge;
}

bool isSumOperator(CalcOp op)
{
    return op == CalcOp::Plus || op == CalcOp::Minus || op == CalcOp::Amp;
}

bool isProductOperator(CalcOp op)
{
    return op == CalcOp::Star || op == CalcOp::Slash || op == CalcOp::Bar;
}

// Where a skipped branch stops: ";" or THEN, ELSE, END at the same level, or the end.
bool endsSkip(const CalcToken &token)
{
    // The End token closes the token list, so every scan that stops here cannot run past it.
    return token.kind == CalcToken::End || token.is(CalcOp::Semicolon)
        || token.is(CalcKeyword::Then) || token.is(CalcKeyword::Else) || token.is(CalcKeyword::End);
}

} // namespace

// "yyyymmdd" of a 'd.m.yyyy' text that names a real day; empty otherwise.
QString CalcProgram::compactDate(const QString &text)
{
    // The text must split into exactly three dot-separated parts, with a four-character year and
    // day and month of at most two characters. Any other shape is rejected even if parseDate would
    // accept it.
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[2].size() != 4 || parts[0].size() > 2 || parts[1].size() > 2)
        return {};
    const QDate date = parseDate(trimmed);
    if (!date.isValid())
        return {};
    // The result is eight digits, with the year first, so the values order as numbers.
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// Recursive descent over the token list. A syntax error becomes a Fail node in the place
// where the one-pass run would raise it, and parsing of that expression stops there.
class CalcProgram::Parser
{
public:
    explicit Parser(CalcProgram &program)
        : m(program)
    {
        m.m_literals.push_back(CalcValue::literal(QString())); // index 0: of empty arguments
    }

    // m_failed is reset on each entry, so a failure in one statement does not stop another from
    // being parsed. The returned end is the token after the expression, or where the failure
    // stopped it.
    Parsed expression(int at)
    {
        m_failed = false;
        int pos = at;
        const int node = comparison(pos, 0);
        return { node, pos };
    }

    Parsed name(int at)
    {
        m_failed = false;
        int pos = at;
        const int node = parseName(pos, 0);
        return { node, pos };
    }

private:
    const CalcToken &token(int at) const { return m.m_tokens[size_t(at)]; }

    int add(const Expr &expr)
    {
        m.m_exprs.push_back(expr);
        return int(m.m_exprs.size()) - 1;
    }

    // Only the address of reason is kept, so reason must outlive the program. Setting m_failed
    // makes every enclosing loop stop at this node.
    int fail(const QString &reason, int at)
    {
        m_failed = true;
        m.m_failures.push_back(&reason);
        Expr expr;
        expr.kind = Expr::Fail;
        expr.token = at;
        expr.index = int(m.m_failures.size()) - 1;
        return add(expr);
    }

    int literal(const QString &text, int at)
    {
        // Read as numbers now: every run then starts from a literal that knows its numbers,
        // and a run never writes into the program.
        CalcValue value = CalcValue::literal(text);
        value.comparable();
        m.m_literals.push_back(std::move(value));
        Expr expr;
        expr.kind = Expr::Literal;
        expr.token = at;
        expr.index = int(m.m_literals.size()) - 1;
        return add(expr);
    }

    // Every empty argument points at the shared literal 0 that the constructor pushed, so no new
    // literal is added.
    int emptyLiteral(int at)
    {
        Expr expr;
        expr.kind = Expr::Literal;
        expr.token = at;
        expr.index = 0;
        return add(expr);
    }

    // Appends a run of operands (and their operators) to the shared argument list.
    int appendArgs(const std::vector<int> &items, const std::vector<Link> &links = {})
    {
        // m_args and m_links grow together, so index i means the same operand in both. An item
        // without a link gets a default Link.
        const int first = int(m.m_args.size());
        for (size_t i = 0; i < items.size(); ++i) {
            m.m_args.push_back(items[i]);
            m.m_links.push_back(i < links.size() ? links[i] : Link());
        }
        return first;
    }

    // comparison := sum [ ("=" | "<>" | "<" | ">" | "<=" | ">=") comparison ]
    int comparison(int &pos, int depth)
    {
        // The grammar is right-recursive, so "a=b=c" parses as a=(b=c). Each nested comparison
        // adds one to depth, and a long enough run of comparisons hits kMaxDepth.
        if (depth >= kMaxDepth)
            return fail(ECalcExcept::kTooDeep, pos);
        const int lhs = chain(pos, depth, true);
        // Without a comparison operator after the sum, or after a failure, the sum stands alone.
        if (m_failed || !isComparison(token(pos).op) || token(pos).kind != CalcToken::Operator)
            return lhs;
        Expr expr;
        expr.kind = Expr::Binary;
        expr.op = token(pos).op;
        expr.token = pos;
        expr.lhs = lhs;
        ++pos;
        expr.rhs = comparison(pos, depth + 1);
        return add(expr);
    }

    // sum := product { ("+" | "-" | "&") product }; product := signed { ("*" | "/" | "|") signed }
    int chain(int &pos, int depth, bool sum)
    {
        // Operands are kept as a flat list with one link each, not as nested binaries, and
        // links[0] stays empty. For example, "1+2*3" gives a sum of [1, product [2, 3]] with links
        // [none, "+"].
        std::vector<int> items { sum ? chain(pos, depth, false) : signedPrimary(pos, depth) };
        std::vector<Link> links(1);
        while (!m_failed && token(pos).kind == CalcToken::Operator
            && (sum ? isSumOperator(token(pos).op) : isProductOperator(token(pos).op))) {
            links.push_back({ token(pos).op, pos });
            ++pos;
            items.push_back(sum ? chain(pos, depth, false) : signedPrimary(pos, depth));
        }
        if (items.size() == 1)
            return items.front();
        Expr expr;
        expr.kind = Expr::Chain;
        // The chain reports at its first operator's token.
        expr.token = links[1].token;
        expr.first = appendArgs(items, links);
        expr.count = int(items.size());
        return add(expr);
    }

    // signed := { "+" | "-" } primary; each "-" negates.
    int signedPrimary(int &pos, int depth)
    {
        // Signs are counted, not nested: "--5" and "-+-5" give count 2, and "---5" gives count 1.
        int minus = 0;
        const int signAt = pos;
        while (token(pos).is(CalcOp::Plus) || token(pos).is(CalcOp::Minus)) {
            if (token(pos).is(CalcOp::Minus))
                ++minus;
            ++pos;
        }
        const int operand = primary(pos, depth);
        if (minus == 0)
            return operand;
        // Negating twice is the same as negating four times: keep one or two.
        Expr expr;
        expr.kind = Expr::Negate;
        expr.token = signAt;
        expr.lhs = operand;
        expr.count = minus % 2 == 1 ? 1 : 2;
        return add(expr);
    }

    int primary(int &pos, int depth)
    {
        // This depth check limits nesting through parentheses and arguments, which the chains do
        // not increase.
        if (depth >= kMaxDepth)
            return fail(ECalcExcept::kTooDeep, pos);
        const CalcToken &t = token(pos);
        switch (t.kind) {
        case CalcToken::Number:
        case CalcToken::String:
            return literal(t.text, pos++);
        case CalcToken::Identifier:
        case CalcToken::Function: {
            const int at = pos;
            const int nameNode = parseName(pos, depth);
            // After a failure inside an index, the name is still wrapped as a Variable, so its
            // Fail node stays inside the tree.
            if (m_failed || !m.m_names[size_t(nameNode)].isFunction) {
                Expr expr;
                expr.kind = Expr::Variable;
                expr.token = at;
                expr.index = nameNode;
                return add(expr);
            }
            // The comparison is case-sensitive, so only the exact name TX_DT gets date handling.
            if (m.m_names[size_t(nameNode)].text == QLatin1String("TX_DT"))
                return dateNumber(pos, depth, at);
            return arguments(pos, depth, nameNode, at);
        }
        case CalcToken::Operator:
            if (t.op == CalcOp::LParen) {
                // A "(" that does not follow a function name is parsed as an argument list with no
                // name. One item comes back unwrapped, and more than one becomes a Paren node.
                const int at = pos++;
                return arguments(pos, depth, -1, at);
            }
            break;
        default:
            break;
        }
        // Any other token, the End token included, fails with a script error at that position.
        return fail(ECalcExcept::kScriptError, pos);
    }

    // TX_DT(x) is the number yyyymmdd of the date x holds, so that dates compare as numbers.
    // The argument is any expression (references arrive as variables); an empty or invalid
    // date is 0. A literal date is read once, here.
    int dateNumber(int &pos, int depth, int at)
    {
        // "TX_DT()" becomes the literal 0 at the name's token.
        if (token(pos).is(CalcOp::RParen)) {
            ++pos;
            return literal(QStringLiteral("0"), at);
        }
        // A lone string argument is converted once here by compactDate, and text that is not a
        // date becomes "0".
        if (token(pos).kind == CalcToken::String && token(pos + 1).is(CalcOp::RParen)) {
            const QString date = compactDate(token(pos).text);
            pos += 2;
            return literal(date.isEmpty() ? QStringLiteral("0") : date, at);
        }
        // Any other argument becomes a DateNumber node evaluated at run time; a missing ")" fails
        // with kBadDate.
        const int argument = comparison(pos, depth + 1);
        if (m_failed)
            return argument;
        if (!token(pos).is(CalcOp::RParen))
            return fail(ECalcExcept::kBadDate, pos);
        ++pos;
        Expr expr;
        expr.kind = Expr::DateNumber;
        expr.token = at;
        expr.lhs = argument;
        return add(expr);
    }

    // After "(" or a function name: arguments separated by "," up to ")". An argument is
    // empty when "," or ")" follows directly; a sign or "(" starts an argument like any other.
    int arguments(int &pos, int depth, int nameNode, int at)
    {
        const bool call = nameNode >= 0;
        std::vector<int> items;
        for (;;) {
            // "f(,)" gives two empty arguments, one before the comma and one before ")".
            if (token(pos).is(CalcOp::Comma) || token(pos).is(CalcOp::RParen))
                items.push_back(emptyLiteral(pos));
            else
                items.push_back(comparison(pos, depth + 1));
            if (m_failed)
                break;
            if (token(pos).is(CalcOp::RParen)) {
                ++pos;
                break;
            }
            if (token(pos).is(CalcOp::Comma) && call) {
                ++pos;
                continue;
            }
            // A comma inside plain parentheses fails with kNotFunction, so "(1,2)" becomes [1,
            // Fail]. Any other stray token fails as a script error.
            items.push_back(fail(token(pos).is(CalcOp::Comma) ? ECalcExcept::kNotFunction
                                                              : ECalcExcept::kScriptError,
                pos));
            break;
        }
        if (!call && items.size() == 1)
            return items.front();
        Expr expr;
        expr.kind = call ? Expr::Call : Expr::Paren;
        expr.token = at;
        expr.index = nameNode;
        expr.first = appendArgs(items);
        expr.count = int(items.size());
        return add(expr);
    }

    // A name at pos; with an index, "[" + index values joined by "," + "]" become part of it.
    int parseName(int &pos, int depth)
    {
        Name name;
        const CalcToken &first = token(pos);
        // A name that does not open an index is its single token.
        if (!first.opensIndex) {
            name.text = first.text;
            name.isFunction = first.kind == CalcToken::Function;
            ++pos;
            return addName(std::move(name));
        }
        // Text and index lists alternate in the segments: "a[i]" gives the text "a[", the list for
        // i, and the text "]". Tokens that continue the name are appended to the text after "]",
        // and a function token ends the name and makes it a call.
        QString text;
        for (;;) {
            const CalcToken &part = token(pos);
            text += part.text;
            ++pos;
            if (part.kind == CalcToken::Function) {
                name.isFunction = true;
                break;
            }
            if (!part.opensIndex)
                break;
            text += QLatin1Char('[');
            name.segments.push_back({ text });
            text.clear();
            name.segments.push_back(indexList(pos, depth));
            if (m_failed)
                break;
            text = QStringLiteral("]");
            if (!token(pos).continuesName)
                break;
        }
        if (!text.isEmpty())
            name.segments.push_back({ text });
        return addName(std::move(name));
    }

    Name::Segment indexList(int &pos, int depth)
    {
        std::vector<int> items;
        for (;;) {
            // This works like the argument list but ends at "]", and anything other than "," or
            // "]" fails with kIndexNotClosed.
            if (token(pos).is(CalcOp::Comma) || token(pos).is(CalcOp::RBracket))
                items.push_back(emptyLiteral(pos));
            else
                items.push_back(comparison(pos, depth + 1));
            if (m_failed)
                break;
            if (token(pos).is(CalcOp::RBracket)) {
                ++pos;
                break;
            }
            if (token(pos).is(CalcOp::Comma)) {
                ++pos;
                continue;
            }
            items.push_back(fail(ECalcExcept::kIndexNotClosed, pos));
            break;
        }
        Name::Segment segment;
        segment.first = appendArgs(items);
        segment.count = int(items.size());
        return segment;
    }

    int addName(Name name)
    {
        m.m_names.push_back(std::move(name));
        return int(m.m_names.size()) - 1;
    }

    CalcProgram &m;
    bool m_failed = false;
};

CalcProgram::CalcProgram(QStringList lines, const Binder &binder)
    : m_lines(std::move(lines))
    , m_tokens(CalcTokenizer::tokenize(m_lines))
{
    compileReachable();
    assignSlots(binder);
    compileNumberCode();
    findSingleAssignment();
}

void CalcProgram::findSingleAssignment()
{
    // Only a script whose first statement assigns to a slot qualifies. Bound, indexed and function
    // names are excluded, and the value must have number code and reach the end of all tokens. For
    // example, "x = y * 2" gives m_single = {slot of x, node of y * 2}.
    if (m_tokens.empty() || m_tokens.front().kind != CalcToken::Identifier)
        return;
    const Parsed target = m_nameAt.front();
    if (target.node < 0)
        return;
    const Name &name = m_names[size_t(target.node)];
    if (name.isFunction || name.slot < 0 || !m_tokens[size_t(target.end)].is(CalcOp::Eq))
        return;
    // compileReachable already parsed this position, because the statement at token 0 pushes the
    // expression after "=".
    const Parsed value = m_expressionAt[size_t(target.end) + 1];
    if (value.node < 0 || m_exprs[size_t(value.node)].code < 0
        || m_tokens[size_t(value.end)].kind != CalcToken::End)
        return;
    m_single = { name.slot, value.node };
}

// Number code for every expression a statement starts with whose operands may all be kept
// numbers. A lone literal or variable has none: its value is taken as it stands.
void CalcProgram::compileNumberCode()
{
    // done stops a node from being compiled twice.
    std::vector<char> done(m_exprs.size(), 0);
    for (const Parsed &parsed : m_expressionAt) {
        if (parsed.node < 0 || done[size_t(parsed.node)])
            continue;
        done[size_t(parsed.node)] = 1;
        Expr &expr = m_exprs[size_t(parsed.node)];
        if (expr.kind == Expr::Literal || expr.kind == Expr::Variable)
            continue;
        const size_t start = m_numberCode.size();
        int height = 0;
        if (appendNumberCode(parsed.node, 0, height)) {
            expr.code = int(start);
            expr.codeSize = int(m_numberCode.size() - start);
        } else {
            // Partial code from a failed attempt is discarded.
            m_numberCode.resize(start);
        }
    }
}

// The operator after its right operand's code, which starts at `operandStart`: one step with
// the operand when that is a single number or variable.
void CalcProgram::appendOperator(CalcOp op, size_t operandStart)
{
    NumberStep &last = m_numberCode.back();
    // A single Number, Slot or Binding step is fused with the operator into one step. This relies
    // on the Number, Slot and Binding kinds being declared in the same order as their operand
    // kinds.
    if (m_numberCode.size() == operandStart + 1 && last.kind <= NumberStep::Binding) {
        last.kind = NumberStep::Kind(NumberStep::NumberOperand + last.kind - NumberStep::Number);
        last.op = op;
        // Dividing by a power of two is multiplying by its reciprocal, exactly (both only
        // scale the exponent), and a multiplication is quicker.
        int exponent = 0;
        const long double divisor = last.kind == NumberStep::NumberOperand && op == CalcOp::Slash
            ? m_literals[size_t(last.index)].number()
            : 0.0L;
        // frexp gives a mantissa of magnitude 0.5 only for powers of two. "x/4" therefore becomes
        // x * 0.25 through a new literal, while "x/3" stays a division. Only "/" is rewritten,
        // never "|".
        if (divisor != 0 && std::fabs(std::frexp(divisor, &exponent)) == 0.5L
            && std::abs(exponent) < 60) {
            m_literals.push_back(CalcValue::kept(1 / divisor));
            last.index = int(m_literals.size()) - 1;
            last.op = CalcOp::Star;
        }
        return;
    }
    m_numberCode.push_back({ NumberStep::Operator, op, 0 });
}

// Appends the code of `node`; false when the node can never be a kept number (a text literal,
// a call, a name with an index) or needs more stack than the code has.
bool CalcProgram::appendNumberCode(int node, int depth, int &height)
{
    // height counts the operands on the stack. Each operand pushed adds one and each operator
    // takes one away. For example, "a+b*c" reaches 3 after c, then drops to 2 after "*" and 1
    // after "+". The highest point is checked against kNumberStackSize.
    if (depth >= kMaxDepth)
        return false;
    const Expr &expr = m_exprs[size_t(node)];
    switch (expr.kind) {
    case Expr::Literal:
        if (!m_literals[size_t(expr.index)].isNumber())
            return false;
        m_numberCode.push_back({ NumberStep::Number, CalcOp::None, expr.index });
        break;
    case Expr::Variable: {
        const Name &name = m_names[size_t(expr.index)];
        // A binding is preferred to a slot, and an indexed name has neither, so it cannot be
        // compiled.
        if (name.binding >= 0)
            m_numberCode.push_back({ NumberStep::Binding, CalcOp::None, name.binding });
        else if (name.slot >= 0)
            m_numberCode.push_back({ NumberStep::Slot, CalcOp::None, name.slot });
        else
            return false;
        break;
    }
    case Expr::Negate:
        if (!appendNumberCode(expr.lhs, depth + 1, height))
            return false;
        m_numberCode.push_back(
            { expr.count == 1 ? NumberStep::Negate : NumberStep::Negate2, CalcOp::None, 0 });
        return true;
    case Expr::Binary: {
        if (!appendNumberCode(expr.lhs, depth + 1, height))
            return false;
        const size_t operand = m_numberCode.size();
        if (!appendNumberCode(expr.rhs, depth + 1, height))
            return false;
        appendOperator(expr.op, operand);
        --height;
        return true;
    }
    case Expr::Chain:
        for (int i = 0; i < expr.count; ++i) {
            const CalcOp op = m_links[size_t(expr.first + i)].op;
            // Only links after the first carry an operator, and "&" joins texts, so no number code
            // exists for it.
            if (i > 0 && op == CalcOp::Amp)
                return false; // joins texts
            const size_t operand = m_numberCode.size();
            if (!appendNumberCode(m_args[size_t(expr.first + i)], depth + 1, height))
                return false;
            if (i > 0) {
                appendOperator(op, operand);
                --height;
            }
        }
        return true;
    case Expr::Paren:
        return expr.count == 1 && appendNumberCode(m_args[size_t(expr.first)], depth + 1, height);
    default:
        return false;
    }
    // An operand was pushed.
    return ++height <= kNumberStackSize;
}

void CalcProgram::assignSlots(const Binder &binder)
{
    for (Name &name : m_names) {
        // Functions and indexed names get neither a binding nor a slot.
        if (name.isFunction || !name.segments.empty())
            continue;
        // With no binder, every plain name falls through to a slot. m_bindingCount ends as the
        // largest binding plus one.
        name.binding = binder ? binder(name.text) : -1;
        if (name.binding >= 0) {
            m_bindingCount = std::max(m_bindingCount, name.binding + 1);
            continue;
        }
        // Names differing only in case share a slot, so "X" and "x" are one variable.
        name.slot = slotOf(name.text);
        if (name.slot < 0) {
            m_slotNames.push_back(name.text);
            name.slot = int(m_slotNames.size()) - 1;
        }
    }
}

int CalcProgram::slotOf(const QString &name) const
{
    // Compared as the script's variables are: ignoring letter case.
    for (size_t i = 0; i < m_slotNames.size(); ++i) {
        if (m_slotNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Parses everything a run can reach: statements start at the first token, after ";", THEN,
// ELSE, BEGIN and END, after each statement, and where a skipped branch stops.
void CalcProgram::compileReachable()
{
    const int n = int(m_tokens.size());
    m_expressionAt.assign(size_t(n), {});
    m_nameAt.assign(size_t(n), {});
    m_skipEnd.assign(size_t(n), -1);
    std::vector<char> visited(size_t(n), 0);
    // This is a worklist of token positions where statements start. visited ensures each position
    // is handled once, and the expression lambda parses a position only the first time.
    std::vector<int> work { 0 };
    Parser parser(*this);

    auto push = [&](int at) {
        if (at >= 0 && at < n && !visited[size_t(at)])
            work.push_back(at);
    };
    auto expression = [&](int at) {
        if (m_expressionAt[size_t(at)].node < 0)
            m_expressionAt[size_t(at)] = parser.expression(at);
        return m_expressionAt[size_t(at)].end;
    };
    // After THEN or ELSE, a run may either take the branch or skip it. Both the branch's start and
    // its cached skip end are therefore pushed.
    auto branch = [&](int at) {
        if (at >= n)
            return;
        if (m_skipEnd[size_t(at)] == -1)
            m_skipEnd[size_t(at)] = skipStatement(at, 0);
        push(m_skipEnd[size_t(at)]);
        push(at);
    };

    while (!work.empty()) {
        const int at = work.back();
        work.pop_back();
        if (visited[size_t(at)])
            continue;
        visited[size_t(at)] = 1;
        const CalcToken &t = m_tokens[size_t(at)];
        switch (t.kind) {
        case CalcToken::End:
            break;
        case CalcToken::Keyword:
            // IF and OR are followed by a condition, and the statement continues after it.
            if (t.keyword == CalcKeyword::If || t.keyword == CalcKeyword::Or) {
                const int end = expression(at + 1);
                push(end);
            } else {
                // BEGIN, END, THEN and ELSE continue at the next token.
                push(at + 1);
                if (t.keyword == CalcKeyword::Then || t.keyword == CalcKeyword::Else)
                    branch(at + 1);
            }
            break;
        case CalcToken::Identifier: {
            if (m_nameAt[size_t(at)].node < 0)
                m_nameAt[size_t(at)] = parser.name(at);
            const Parsed name = m_nameAt[size_t(at)];
            // A call is parsed as an expression from the name. An assignment parses the expression
            // after "=". Any other name pushes nothing, so that path stops here.
            if (m_names[size_t(name.node)].isFunction)
                push(expression(at));
            else if (m_tokens[size_t(name.end)].is(CalcOp::Eq))
                push(expression(name.end + 1));
            break;
        }
        case CalcToken::Operator:
            if (t.op == CalcOp::Semicolon) {
                push(at + 1);
                break;
            }
            // Any other operator, such as "(" or a sign, starts an expression statement, as do
            // numbers and strings below.
            push(expression(at));
            break;
        default:
            push(expression(at));
            break;
        }
    }
}

int CalcProgram::skipStatement(int at, int depth) const
{
    if (depth >= kMaxDepth)
        return kSkipTooDeep;
    for (;;) {
        const CalcToken &t = m_tokens[size_t(at)];
        if (endsSkip(t))
            return at;
        // A BEGIN is passed by counting nested BEGIN and END until level 0. The scan then
        // continues from the token after the matching END, or stops at the End token.
        if (t.is(CalcKeyword::Begin)) {
            // A block is skipped to its matching END.
            int level = 1;
            ++at;
            while (level > 0 && m_tokens[size_t(at)].kind != CalcToken::End) {
                if (m_tokens[size_t(at)].is(CalcKeyword::Begin))
                    ++level;
                else if (m_tokens[size_t(at)].is(CalcKeyword::End))
                    --level;
                ++at;
            }
        } else if (t.is(CalcKeyword::If) || t.is(CalcKeyword::Or)) {
            // A nested IF or OR is passed whole, so its THEN or ELSE does not end this skip.
            at = skipIf(at + 1, depth + 1);
            if (at == kSkipTooDeep)
                return at;
        } else {
            ++at;
        }
    }
}

// A nested IF is skipped as a whole: its condition, its branch and its other branch.
int CalcProgram::skipIf(int at, int depth) const
{
    if (depth >= kMaxDepth)
        return kSkipTooDeep;
    // The condition is passed up to the first THEN, ELSE, END, ";" or end. If that is not THEN or
    // ELSE, the IF ends there.
    while (!endsSkip(m_tokens[size_t(at)]))
        ++at;
    const CalcToken &keyword = m_tokens[size_t(at)];
    if (!keyword.is(CalcKeyword::Then) && !keyword.is(CalcKeyword::Else))
        return at;
    const CalcKeyword other = keyword.is(CalcKeyword::Then) ? CalcKeyword::Else : CalcKeyword::Then;
    at = skipStatement(at + 1, depth + 1);
    if (at == kSkipTooDeep)
        return at;
    // The other branch may follow directly or after ";". For example, in "IF c THEN x=1; ELSE
    // x=2", both branches are passed. The first keyword decides which one counts as "other".
    if (m_tokens[size_t(at)].is(CalcOp::Semicolon) && m_tokens[size_t(at) + 1].is(other))
        return skipStatement(at + 2, depth + 1);
    if (m_tokens[size_t(at)].is(other))
        return skipStatement(at + 1, depth + 1);
    return at;
}

} // namespace orva

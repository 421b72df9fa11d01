/*
 * Turns the script's lines into tokens in one left-to-right pass. Stream presents the lines as a
 * single character sequence with negative marks for line ends and the text's end, and Tokenizer
 * skips blanks, line marks and "_/" comments, then chooses a token's kind by its first character.
 * A name with an index is split: "[" ends the Identifier with opensIndex, m_openIndexes pairs it
 * with the "]" that gets closesIndex, and a name part or "(" right after that "]" becomes a
 * further token with continuesName. Each token records where it starts, and the list always ends
 * with one End token.
 */
#include "formula/calctokenizer.h"

#include "foundation/textnum.h"

namespace orva {

namespace {

// Marks in the character stream; never characters of the script.
constexpr int kEndOfLine = -1;
// Both marks are negative, so they can never equal a UTF-16 code unit; the surrogate check in
// run() relies on this through peek() >= 0.
constexpr int kEndOfText = -2;

// Latin, Cyrillic А..я without Ё/ё, "_", "." and "[".
bool isNameStart(int c)
{
    // "[" and "." may begin a name, so "[x" reads as an Identifier with empty text that opens an
    // index.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x0410 && c <= 0x044F)
        || c == '_' || c == '.' || c == '[';
}

bool isNameChar(int c)
{
    return isNameStart(c) || isAsciiDigit(c);
}

CalcKeyword keywordOf(const QString &name)
{
    // Every keyword has two to five letters, so longer or shorter names are rejected without
    // building an upper-case copy.
    if (name.size() < 2 || name.size() > 5)
        return CalcKeyword::None;
    // Matching is case-insensitive: "then", "Then" and "THEN" all give CalcKeyword::Then.
    const QString upper = name.toUpper();
    if (upper == QLatin1String("IF"))
        return CalcKeyword::If;
    if (upper == QLatin1String("OR"))
        return CalcKeyword::Or;
    if (upper == QLatin1String("BEGIN"))
        return CalcKeyword::Begin;
    if (upper == QLatin1String("THEN"))
        return CalcKeyword::Then;
    if (upper == QLatin1String("ELSE"))
        return CalcKeyword::Else;
    if (upper == QLatin1String("END"))
        return CalcKeyword::End;
    return CalcKeyword::None;
}

// The character stream of the script: an end-of-line mark before each line, the line's
// characters, and the end-of-text mark after the last line.
class Stream
{
public:
    explicit Stream(const QStringList &lines)
        : m_lines(lines)
    {
    }

    int peek() const
    {
        if (m_line >= m_lines.size())
            return kEndOfText;
        if (m_column < 0)
            return kEndOfLine;
        const QString &line = m_lines.at(m_line);
        if (m_column < line.size())
            return line.at(m_column).unicode();
        // At the end of a line the next line's mark is reported; only the last line's end gives
        // kEndOfText.
        if (m_line + 1 < m_lines.size())
            return kEndOfLine;
        return kEndOfText;
    }

    void next()
    {
        if (m_line >= m_lines.size())
            return;
        if (m_column < 0) {
            m_column = 0;
            return;
        }
        if (m_column < m_lines.at(m_line).size()) {
            ++m_column;
            return;
        }
        if (m_line + 1 < m_lines.size()) {
            ++m_line;
            m_column = 0; // the end-of-line mark of the next line is consumed here
        }
    }

    // Place of the next character for a token starting there. The end of text lies just
    // after the last line.
    int line() const { return std::min<int>(m_line, int(m_lines.size()) - 1); }
    // Column -1, before a line's mark, is reported as 1, the same as the line's first character.
    int column() const
    {
        if (m_line >= m_lines.size())
            return 1;
        return int(std::max<qsizetype>(m_column, 0)) + 1;
    }

private:
    // The lines are only referenced, so they must outlive the Stream and every copy of it.
    const QStringList &m_lines;
    qsizetype m_line = 0;
    qsizetype m_column = -1; // -1: before the end-of-line mark of the line
};

class Tokenizer
{
public:
    explicit Tokenizer(const QStringList &lines)
        : m_in(lines)
    {
    }

    std::vector<CalcToken> run()
    {
        std::vector<CalcToken> tokens;
        for (;;) {
            skipBlanks();
            CalcToken token;
            token.line = m_in.line();
            token.column = m_in.column();
            const int c = m_in.peek();
            if (c == kEndOfText) {
                tokens.push_back(std::move(token));
                return tokens;
            }
            if (c == '\'' || c == '"') {
                readString(token);
            } else if (isAsciiDigit(c)) {
                readNumber(token);
            } else if (isNameStart(c)) {
                readName(token);
            } else if (c == '{' || c == '}') {
                m_in.next();
                token.kind = CalcToken::Keyword;
                token.keyword = c == '{' ? CalcKeyword::Begin : CalcKeyword::End;
                token.text = QChar(char16_t(c));
            } else if (!readOperator(token)) {
                token.kind = CalcToken::Unknown;
                token.text = QChar(char16_t(c));
                m_in.next();
                // A surrogate pair stays together in one Unknown token instead of giving two
                // broken halves.
                if (QChar::isHighSurrogate(char16_t(c)) && m_in.peek() >= 0
                    && QChar::isLowSurrogate(char16_t(m_in.peek()))) {
                    token.text += QChar(char16_t(m_in.peek()));
                    m_in.next();
                }
            }
            // Read before the token is moved into the list, since the moved-from token can no
            // longer be relied on.
            const bool closedIndex = token.closesIndex;
            tokens.push_back(std::move(token));
            if (closedIndex)
                continueName(tokens);
        }
    }

private:
    void skipBlanks()
    {
        for (;;) {
            const int c = m_in.peek();
            // Line marks count as blanks, so a line break separates tokens only as a space would.
            if (c == ' ' || c == '\t' || c == kEndOfLine) {
                m_in.next();
            } else if (c == '_' && startsComment()) {
                // The comment stops before the line mark and leaves it for the next round of this
                // loop.
                while (m_in.peek() != kEndOfLine && m_in.peek() != kEndOfText)
                    m_in.next();
            } else {
                return;
            }
        }
    }

    // "_/" runs to the end of its line; any other "_" starts a name.
    bool startsComment()
    {
        // A copy of the stream looks one character ahead without consuming the "_".
        Stream ahead = m_in;
        ahead.next();
        return ahead.peek() == '/';
    }

    // A line break inside a string becomes one blank when white space follows it (which is
    // dropped), and nothing otherwise. Without its closing quote the string runs to the end.
    void readString(CalcToken &token)
    {
        token.kind = CalcToken::String;
        const int quote = m_in.peek();
        m_in.next();
        for (;;) {
            const int c = m_in.peek();
            // A string without its closing quote ends at the end of the text, not at the end of
            // its line.
            if (c == kEndOfText)
                return;
            m_in.next();
            // Only the opening kind of quote closes the string; the other kind is kept as an
            // ordinary character.
            if (c == quote)
                return;
            if (c == kEndOfLine) {
                if (m_in.peek() == ' ' || m_in.peek() == '\t') {
                    token.text += QLatin1Char(' ');
                    while (m_in.peek() == ' ' || m_in.peek() == '\t')
                        m_in.next();
                }
                continue;
            }
            token.text += QChar(char16_t(c));
        }
    }

    void readNumber(CalcToken &token)
    {
        token.kind = CalcToken::Number;
        // Only digits and points are read, so "1.2.3" is one token, and "1e5" gives Number "1"
        // followed by Identifier "e5".
        while (isAsciiDigit(m_in.peek()) || m_in.peek() == '.') {
            token.text += QChar(char16_t(m_in.peek()));
            m_in.next();
        }
    }

    // A name, up to an index "[" or a "(" that makes it a function.
    void readName(CalcToken &token)
    {
        token.kind = CalcToken::Identifier;
        readNameRest(token);
        // A keyword is recognised only as a whole plain name: not before "[" or "(", and not after
        // an index.
        if (!token.opensIndex && token.kind == CalcToken::Identifier && !token.continuesName) {
            const CalcKeyword keyword = keywordOf(token.text);
            if (keyword != CalcKeyword::None) {
                token.kind = CalcToken::Keyword;
                token.keyword = keyword;
                return;
            }
        }
    }

    void readNameRest(CalcToken &token)
    {
        // Digits and "." continue a name, so "a.b1" is one Identifier.
        while (isNameChar(m_in.peek())) {
            const int c = m_in.peek();
            m_in.next();
            if (c == '[') {
                token.opensIndex = true;
                ++m_openIndexes;
                return;
            }
            token.text += QChar(char16_t(c));
        }
        // "IF(" stays an Identifier, later turned into the keyword, with "(" read as an operator;
        // after an index, though, a keyword-like part such as "if(" becomes a Function.
        if (m_in.peek() == '('
            && (token.continuesName || keywordOf(token.text) == CalcKeyword::None)) {
            m_in.next();
            token.kind = CalcToken::Function;
        }
    }

    // After the "]" of an index the name goes on when a name character or "(" follows.
    void continueName(std::vector<CalcToken> &tokens)
    {
        const int c = m_in.peek();
        // Any other character, such as a blank, ends the name at the "]".
        if (!isNameChar(c) && c != '(')
            return;
        CalcToken token;
        token.kind = CalcToken::Identifier;
        token.continuesName = true;
        token.line = m_in.line();
        token.column = m_in.column();
        if (c == '(') {
            m_in.next();
            token.kind = CalcToken::Function;
        } else {
            // The continued part may open an index of its own, as "c" does in "a[1]c[2]", whose
            // "]" then continues the name again.
            readNameRest(token);
        }
        tokens.push_back(std::move(token));
    }

    bool readOperator(CalcToken &token)
    {
        const int c = m_in.peek();
        CalcOp op = CalcOp::None;
        switch (c) {
        case '+':
            op = CalcOp::Plus;
            break;
        case '-':
            op = CalcOp::Minus;
            break;
        case '&':
            op = CalcOp::Amp;
            break;
        case '*':
            op = CalcOp::Star;
            break;
        case '/':
            op = CalcOp::Slash;
            break;
        case '|':
            op = CalcOp::Bar;
            break;
        case '=':
            op = CalcOp::Eq;
            break;
        case '<':
            op = CalcOp::Lt;
            break;
        case '>':
            op = CalcOp::Gt;
            break;
        case '(':
            op = CalcOp::LParen;
            break;
        case ')':
            op = CalcOp::RParen;
            break;
        case ',':
            op = CalcOp::Comma;
            break;
        case ';':
            op = CalcOp::Semicolon;
            break;
        case ']':
            op = CalcOp::RBracket;
            break;
        default:
            return false;
        }
        token.kind = CalcToken::Operator;
        token.text = QChar(char16_t(c));
        m_in.next();
        // Only "<=", "<>" and ">=" pair up; "=<" gives two operators.
        if (op == CalcOp::Lt && (m_in.peek() == '=' || m_in.peek() == '>')) {
            op = m_in.peek() == '=' ? CalcOp::Le : CalcOp::Ne;
            token.text += QChar(char16_t(m_in.peek()));
            m_in.next();
        } else if (op == CalcOp::Gt && m_in.peek() == '=') {
            op = CalcOp::Ge;
            token.text += QChar(char16_t(m_in.peek()));
            m_in.next();
        } else if (op == CalcOp::RBracket && m_openIndexes > 0) {
            --m_openIndexes;
            token.closesIndex = true;
        }
        token.op = op;
        return true;
    }

    Stream m_in;
    int m_openIndexes = 0;
};

} // namespace

std::vector<CalcToken> CalcTokenizer::tokenize(const QStringList &lines)
{
    return Tokenizer(lines).run();
}

} // namespace orva

#pragma once
// Splits a script into the tokens of the expression language, each with its place in the text.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace orva {

enum class CalcOp : std::uint8_t {
    None,
    Plus,
    Minus,
    Amp,
    Star,
    Slash,
    Bar,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    LParen,
    RParen,
    Comma,
    Semicolon,
    RBracket,
};

enum class CalcKeyword : std::uint8_t { None, If, Or, Begin, Then, Else, End };

struct CalcToken
{
    enum Kind : std::uint8_t {
        End, // end of text
        Operator,
        String,
        Identifier, // a name, or one part of a name with an index
        Function, // a name directly followed by "(" (the "(" belongs to the token)
        Number,
        Keyword,
        Unknown, // a character the language has no use for
    };

    Kind kind = End;
    CalcOp op = CalcOp::None;
    CalcKeyword keyword = CalcKeyword::None;
    // An Identifier whose name goes on with an index: the "[" followed it.
    bool opensIndex = false;
    // An Identifier or Function that goes on with the name whose index "]" just closed
    // ("b" in "a[1]b"; an empty Function for "a[1](").
    bool continuesName = false;
    // An Operator "]" that closes the index of a name.
    bool closesIndex = false;
    int line = 0; // 0-based script line
    int column = 1; // 1-based column of the first character
    QString text; // name (without "[" or "("), string contents, number, operator or character

    bool is(CalcOp o) const { return kind == Operator && op == o; }
    bool is(CalcKeyword k) const { return kind == Keyword && keyword == k; }
};

class CalcTokenizer
{
public:
    // Every token of the script, ending with one End token placed just after the last line.
    static std::vector<CalcToken> tokenize(const QStringList &lines);
};

} // namespace orva

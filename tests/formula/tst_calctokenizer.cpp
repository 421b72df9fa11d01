// Tokens of the expression language with their places: the kinds, the two-character
// operators, names with an index, strings over lines and comments.

#include "testregistry.h"

#include "formula/calctokenizer.h"

#include <QTest>

using namespace orva;

namespace {

// "kind:text@line:column" per token; the End token is left out.
QStringList describe(const QStringList &lines)
{
    // The array is indexed by token.kind, so its entries must follow the order of CalcToken's
    // kinds; End is index 0, and the loop never prints it.
    static const char *const kinds[] = { "end", "op", "str", "id", "fn", "num", "kw", "unknown" };
    QStringList result;
    for (const CalcToken &token : CalcTokenizer::tokenize(lines)) {
        if (token.kind == CalcToken::End)
            continue;
        // A token that opens an index gets '[' after its text, and one that continues a name gets
        // a leading '+'. For example, the b of "a[1]b[2](" prints as "+id:b[@0:5".
        QString text = QString::fromLatin1(kinds[token.kind]) + ':' + token.text;
        if (token.opensIndex)
            text += '[';
        if (token.continuesName)
            text.prepend('+');
        // Lines count from 0 and columns from 1, so the first character of the first line is
        // "@0:1".
        text += QStringLiteral("@%1:%2").arg(token.line).arg(token.column);
        result.append(text);
    }
    return result;
}

} // namespace

class TestCalcTokenizer : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("two-character operators")
            << QStringList { "a<=b<>c>=d<e" }
            << QStringList { "id:a@0:1", "op:<=@0:2", "id:b@0:4", "op:<>@0:5", "id:c@0:7",
                   "op:>=@0:8", "id:d@0:10", "op:<@0:11", "id:e@0:12" };
        QTest::newRow("keywords and braces")
            << QStringList { "if x Then {", "  }" }
            << QStringList { "kw:if@0:1", "id:x@0:4", "kw:Then@0:6", "kw:{@0:11", "kw:}@1:3" };
        QTest::newRow("function and keyword before (")
            << QStringList { "f(IF(" } << QStringList { "fn:f@0:1", "kw:IF@0:3", "op:(@0:5" };
        QTest::newRow("number then name")
            << QStringList { "1.2.3abc" } << QStringList { "num:1.2.3@0:1", "id:abc@0:6" };
        // After a closing ']' the name goes on: b continues a's name, and the '(' becomes a
        // function token with empty text that also continues it.
        QTest::newRow("name with an index that goes on")
            << QStringList { "a[1]b[2](" }
            << QStringList { "id:a[@0:1", "num:1@0:3", "op:]@0:4", "+id:b[@0:5", "num:2@0:7",
                   "op:]@0:8", "+fn:@0:9" };
        QTest::newRow("bracket outside an index")
            << QStringList { "a ]" } << QStringList { "id:a@0:1", "op:]@0:3" };
        // The string keeps the place of its opening quote, and the name after its closing quote is
        // placed on the line where the quote ended.
        QTest::newRow("string over lines")
            << QStringList { "'a", "  b", "c'd" } << QStringList { "str:a bc@0:1", "id:d@2:3" };
        // The "_/" mark makes the rest of its line a comment, so "x = 1" yields no token; "_a" is
        // still a name.
        QTest::newRow("comment and underscore")
            << QStringList { "_a _/ x = 1", "y" } << QStringList { "id:_a@0:1", "id:y@1:1" };
        QTest::newRow("characters outside the language")
            << QStringList { "a@ Ё" }
            << QStringList { "id:a@0:1", "unknown:@@0:2", "unknown:Ё@0:4" };
    }
    void tokens()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, tokens);
        QCOMPARE(describe(lines), tokens);
    }

    void endOfTextFollowsTheLastLine()
    {
        const std::vector<CalcToken> tokens = CalcTokenizer::tokenize({ "a", "bc" });
        QCOMPARE(tokens.back().kind, CalcToken::End);
        QCOMPARE(tokens.back().line, 1);
        QCOMPARE(tokens.back().column, 3);
    }
};

ORVA_REGISTER_TEST(TestCalcTokenizer)
#include "tst_calctokenizer.moc"

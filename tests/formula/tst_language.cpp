// The expression language run through TCalcParser: the reference cases, the operators on
// texts and numbers, comparisons, statements, and every error with its place.

#include "edgecases.h"
#include "scriptrun.h"
#include "testregistry.h"

#include "formula/calcparser.h"
#include "formula/ecalcexcept.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// These three columns are shared by every data table here; an empty error column means the script
// must run without failing.
void addColumns()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
}

void row(const char *name, const QString &script, const QString &output)
{
    QTest::newRow(name) << script << output << QString();
}

// Builds the text runScript reports: the reason, " [line :L pos: P]", "\r\n", two blanks and the
// line. Lines count from 0 and positions count from 1.
void failingRow(const char *name, const QString &script, const QString &reason, int line,
    int position, const QString &lineText)
{
    // A long line is shown by its first 200 characters.
    const QString shown
        = lineText.size() > 200 ? lineText.left(200) + QStringLiteral("…") : lineText;
    QTest::newRow(name) << script << QString()
                        << reason
            + QStringLiteral(" [line :%1 pos: %2]\r\n  ").arg(line).arg(position) + shown;
}

// This is the one check behind every data table. The error is compared first, so a failing script
// reports its message rather than just an output mismatch.
void checkScript()
{
    QFETCH(QString, script);
    QFETCH(QString, output);
    QFETCH(QString, error);
    const ScriptOutcome outcome = runScript(script);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.output, output);
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // These are the same reference rows that tst_eval runs through the command line; here they run
    // in process.
    void edgeCases_data() { addLanguageEdgeCases(); }
    void edgeCases() { checkScript(); }

    void textAndNumbers_data()
    {
        addColumns();
        // A text that reads fully as a number adds: '5' + 1 gives 6. Any other text joins, so 'a'
        // + 1 gives a1.
        row("numeric text literal adds", "Res = '5' + 1", "Res=6\n");
        row("text and number join", "Res = 'a' + 1", "Res=a1\n");
        row("number and text join", "Res = 1 + 'a'", "Res=1a\n");
        row("exponent text is a number", "Res = '1e3' + 0", "Res=1000\n");
        row("leading plus is a number", "Res = '+5' + 1", "Res=6\n");
        // The leading blank stops ' 5' from reading as a number, so + joins the two texts into "
        // 51".
        row("blank makes a text", "Res = ' 5' + 1", "Res= 51\n");
        row("inf is a text", "Res = 'inf' + 1", "Res=inf1\n");
        row("nan is a text", "Res = 'nan' - 1", "Res=nan\n");
        row("hex is a text", "Res = '0x10' + 1", "Res=0x101\n");
        row("comma is not a decimal point in arithmetic", "Res = '1,5' + 1", "Res=1,51\n");
        // Minus on texts removes the right-hand text. 'a1b1' - 1 gives a1b, so only the last "1"
        // goes, and a text that is not found leaves the left side unchanged.
        row("minus of a missing text", "Res = 'abc' - 'x'", "Res=abc\n");
        row("minus of the empty text", "Res = 'abc' - ''", "Res=abc\n");
        row("minus of a number from a text", "Res = 'a1b1' - 1", "Res=a1b\n");
        row("& keeps numbers as text", "Res = 1.50 & 2", "Res=1.502\n");
        row("number times text keeps the number", "Res = 2 * 'ab'", "Res=2\n");
        row("text times zero", "Res = 'ab' * 0", "Res=ab\n");
        row("text times negative", "Res = 'ab' * -1", "Res=ab\n");
        row("text times fraction", "Res = 'ab' * 1.5", "Res=ab\n");
        row("text times numeric text", "Res = 'ab' * '1'", "Res=abab\n");
        row("text times text", "Res = 'ab' * 'c'", "Res=ab\n");
        row("text divided by empty", "Res = 'ab' / ''", "Res=ab\n");
        // On texts, | removes every occurrence. On numbers it divides and rounds halves to even:
        // -5 | 2 = -2.5 gives -2, and 7 | 2 = 3.5 gives 4.
        row("| on texts removes", "Res = 'a.b.c' | '.'", "Res=abc\n");
        row("| rounds negative half to even", "Res = -5 | 2", "Res=-2\n");
        row("| rounds 3.5 up", "Res = 7 | 2", "Res=4\n");
        row("binary noise does not show", "Res = 0.1 + 0.2", "Res=0.3\n");
        // Results show up to 18 significant digits. The 18-digit whole number stays whole, while
        // the 19-digit one switches to scientific form, keeping 18 digits.
        row("18 significant digits", "Res = 1 / 3", "Res=0.333333333333333333\n");
        row("big whole number stays whole", "Res = 123456789012345678 + 1",
            "Res=123456789012345679\n");
        row("beyond 18 digits is scientific", "Res = 1234567890123456789 + 1",
            "Res=1.23456789012345679E18\n");
        row("small is scientific", "Res = 0.000001 * 1", "Res=1E-6\n");
        row("product before sum", "Res = 1 + 2 * 3", "Res=7\n");
        row("left to right", "Res = 10 - 2 - 3", "Res=5\n");
        row("mixed chain", "Res = 'a' & 1 + 2", "Res=a12\n");
        row("double minus", "Res = --5", "Res=5\n");
        row("minus plus", "Res = -+5", "Res=-5\n");
        row("negated plus-signed text", "x = '+5'; Res = -x", "x=+5\nRes=-5\n");
        row("negation keeps the written digits", "x = '5.50'; Res = -x", "x=5.50\nRes=-5.50\n");
        row("negated text unchanged", "Res = -'abc'", "Res=abc\n");
        // A run of 1001 minus signs is an odd count, so the result is negative.
        row("many signs", "Res = " + QString(1001, QLatin1Char('-')) + "5", "Res=-5\n");
        row("empty parenthesis", "Res = ()", "Res=\n");
        row("unset variable is empty", "Res = y & 'x'", "Res=x\n");
        // Both spellings name one variable, so it is listed once, under the spelling that first
        // set it, with the final value 2.
        row("variables ignore letter case", "a = 1; A = a + 1", "a=2\n");
    }
    void textAndNumbers() { checkScript(); }

    void comparisons_data()
    {
        addColumns();
        // Comparisons accept a comma as the decimal point, although arithmetic treats '1,5' as
        // text and joins it.
        row("comma number equals point number", "Res = '1,5' = '1.5'", "Res=1\n");
        row("comma number compares", "Res = '1,5' < 2", "Res=1\n");
        // Two number texts compare as numbers, so 9 < 10. If either side is not a number, the
        // texts compare as texts: '9a' comes after '10a' because '9' > '1'.
        row("numbers not in text order", "Res = '9' < '10'", "Res=1\n");
        row("texts in text order", "Res = '9a' < '10a'", "Res=0\n");
        row("text equality is exact", "Res = 'abc' = 'ABC'", "Res=0\n");
        row("numbers differ", "Res = 0.1 <> 0.10", "Res=0\n");
        row("texts differ", "Res = 'a' <> 'b'", "Res=1\n");
        row("less or equal", "Res = 2 <= 2", "Res=1\n");
        row("greater or equal on texts", "Res = 'b' >= 'a'", "Res=1\n");
        row("less or equal on texts", "Res = 'b' <= 'a'", "Res=0\n");
        // Day.month.year texts compare as dates. 02.01.2009 is later than 10.12.2008, so < gives
        // 0, even though '0' < '1' as text.
        row("later date greater", "Res = '01.02.2009' > '15.01.2009'", "Res=1\n");
        row("date order beats text order", "Res = '02.01.2009' < '10.12.2008'", "Res=0\n");
        row("short date form", "Res = '1.2.2009' > '15.01.2009'", "Res=1\n");
        // 'P-2' and 'P-10' are not numbers, so they compare as texts, and '2' > '1' makes < false.
        row("texts with a minus in text order", "Res = 'P-2' < 'P-10'", "Res=0\n");
        row("minus before letters", "Res = '-' < 'a'", "Res=1\n");
        row("empty before a date", "Res = '' < '01.01.2009'", "Res=1\n");
        row("date after empty", "Res = '01.01.2009' > ''", "Res=1\n");
        // Day 32 is not a date, so these compare as texts, and '3' > '0' gives 1.
        row("invalid day is text", "Res = '32.01.2009' > '01.02.2009'", "Res=1\n");
        // Texts order by their Windows-1251 bytes: "ё" (B8) comes before "а" (E0).
        row("code page order", "Res = 'ё' < 'а'", "Res=1\n");
        row("code page order of capitals", "Res = 'Я' < 'а'", "Res=1\n");
        row("Latin before Cyrillic", "Res = 'z' < 'а'", "Res=1\n");
        // A comparison yields the number 1 or 0, so it can take part in arithmetic: (2 > 1) + 1
        // gives 2.
        row("comparison result is a number", "Res = (2 > 1) + 1", "Res=2\n");
    }
    void comparisons() { checkScript(); }

    void statements_data()
    {
        addColumns();
        row("THEN taken", "IF 1 THEN a = 1 ELSE a = 2", "a=1\n");
        row("OR is IF", "OR 1 THEN a = 1", "a=1\n");
        row("keywords ignore letter case", "if 1 then a = 1 else a = 2", "a=1\n");
        row("ELSE first", "IF 0 ELSE a = 1", "a=1\n");
        row("ELSE first then THEN", "IF 1 ELSE a = 1 THEN b = 2", "b=2\n");
        row("semicolon before ELSE", "IF 0 THEN a = 1; ELSE a = 2", "a=2\n");
        row("zero text is false, 0.0 is true", "IF '0' THEN a = 1; IF 0.0 THEN b = 1", "b=1\n");
        row("nested IF in a block", "BEGIN IF 1 THEN IF 0 THEN a = 1 ELSE a = 2; b = 3 END",
            "a=2\nb=3\n");
        // The outer condition is 0, so the inner IF and its ELSE are skipped together, and the
        // last ELSE belongs to the outer IF: a=3.
        row("ELSE belongs to the nearest IF", "IF 0 THEN IF 1 THEN a = 1 ELSE a = 2 ELSE a = 3",
            "a=3\n");
        row("skipped nested IF with its ELSE",
            "IF 1 THEN a = 0 ELSE IF 1 THEN a = 1 ELSE a = 2; b = 3", "a=0\nb=3\n");
        row("blocks as branches",
            "BEGIN IF 0 THEN BEGIN a = 1; b = 2 END ELSE BEGIN a = 3 END; c = 4 END", "a=3\nc=4\n");
        row("braces", "{ IF 1 THEN { a = 1; b = 2 } }", "a=1\nb=2\n");
        row("statements without separators", "a = 1 b = a + 1", "a=1\nb=2\n");
        // A taken branch ends after its one statement, so b = 2 runs as the next statement.
        row("run branch ends at its statement", "IF 1 THEN a = 1 b = 2", "a=1\nb=2\n");
        // A skipped branch runs on to the ";", so b = 2 is skipped along with a = 1.
        row("skipped branch runs to a separator", "IF 0 THEN a = 1 b = 2; c = 3", "c=3\n");
        row("error in a skipped branch is not raised", "IF 0 THEN a = ) ELSE b = 1", "b=1\n");
        row("stray keywords are skipped", "THEN a = 1 ELSE END b = 2", "a=1\nb=2\n");
        row("block runs to the end of text", "BEGIN a = 1", "a=1\n");
        // The value of the last statement, an assignment included, is printed as "=value" after
        // the variables; "3 4" leaves 4.
        row("last expression is the result", "1 + 1; a = 2", "a=2\n=2\n");
        row("juxtaposed expressions", "3 4", "=4\n");
        row("function call", "Res = f(1, 'a')", "Res=Функция была вызвана\n");
        row("empty arguments stay", "f(,x)", "=Функция была вызвана\n");
        row("lines of a script", "a = 1\nIF a = 1 THEN\n  b = 2\nELSE\n  b = 3", "a=1\nb=2\n");
        row("string across lines with indent", "Res = 'a\n   b'", "Res=a b\n");
        row("string across lines without indent", "Res = 'a\nb'", "Res=ab\n");
        row("unterminated string", "Res = 'abc", "Res=abc\n");
        row("double quotes", "Res = \"it's\"", "Res=it's\n");
        row("comment alone", "_/ nothing here\na = 1", "a=1\n");
        row("underscore name", "_x = 1", "_x=1\n");
        row("Cyrillic name", "Итог = 2", "Итог=2\n");
        row("dotted name", "a.b = 1; Res = a.b + 1", "a.b=1\nRes=2\n");
        // Bracketed indexes in a name are evaluated first: with i = 2, a[i, i + 1]b becomes the
        // name a[2,3]b.
        row("index in a name", "i = 2; a[i, i + 1]b = 5; Res = a[2,3]b", "i=2\na[2,3]b=5\nRes=5\n");
        // TX_DT turns day.month.year text, short day and month forms included, into the number
        // yyyymmdd.
        row("TX_DT each occurrence",
            "a = TX_DT('01.01.2009'); b = TX_DT('1.2.2009'); c = TX_DT(\"31.12.2010\")",
            "a=20090101\nb=20090201\nc=20101231\n");
        row("TX_DT in a skipped branch", "IF 0 THEN a = TX_DT('') ELSE a = 1", "a=1\n");
        // References reach the script as variables: TX_DT reads the value at run time.
        row("TX_DT of a variable", "x = '05.03.2011'; Res = TX_DT(x)",
            "x=05.03.2011\nRes=20110305\n");
        row("TX_DT of an expression", "x = '05.03.'; Res = TX_DT(x & '2011') > TX_DT('1.1.2011')",
            "x=05.03.\nRes=1\n");
        // An empty text, no argument and an unset variable all give 0, so the sum is 0.
        row("TX_DT of nothing is 0", "Res = TX_DT('') + TX_DT() + TX_DT(x)", "Res=0\n");
        row("TX_DT of no such day is 0",
            "a = TX_DT('31.02.2009'); b = TX_DT('31.12.09'); "
            "c = TX_DT('abc')",
            "a=0\nb=0\nc=0\n");
        // A flat chain of 100000 additions must evaluate to 100000.
        row("sum of many terms", "Res = 0" + QString(" + 1").repeated(100000), "Res=100000\n");
    }
    void statements() { checkScript(); }

    void errors_data()
    {
        addColumns();
        // "Res = a[1" has 9 characters, so the missing "]" is reported one past its end, at
        // position 10.
        failingRow("index not closed", "Res = a[1", "\"]\" expected", 0, 10, "Res = a[1");
        failingRow("index not closed on line 2", "a = 1\nRes = b[2 3]", "\"]\" expected", 1, 11,
            "Res = b[2 3]");
        failingRow("division by zero at |", "Res = 1 | 0", "Division by zero", 0, 9, "Res = 1 | 0");
        failingRow("division by zero on line 2", "a = 1\nb = 1 / 0", "Division by zero", 1, 7,
            "b = 1 / 0");
        failingRow("comma in a parenthesis", "Res = (1,2)", "Is not function", 0, 9, "Res = (1,2)");
        failingRow("assignment without =", "a 5", "Assignment error", 0, 3, "a 5");
        failingRow(
            "IF without THEN", "IF 1 Res = 2", "Message: script error", 0, 6, "IF 1 Res = 2");
        failingRow("unexpected token", "Res = )", "Message: script error", 0, 7, "Res = )");
        failingRow(
            "missing operand at the end", "Res = 1 +", "Message: script error", 0, 10, "Res = 1 +");
        failingRow(
            "parenthesis not closed", "Res = (1 2)", "Message: script error", 0, 10, "Res = (1 2)");
        // Ё is not accepted in a name, although Итог in the statement rows is, so the error stands
        // at position 1.
        failingRow(
            "letter outside the alphabet", "Ёж = 1", "Message: script error", 0, 1, "Ёж = 1");
        failingRow("TX_DT of two arguments", "Res = TX_DT('01.01.2009', 1)",
            "TX_DT: one date expected", 0, 25, "Res = TX_DT('01.01.2009', 1)");
        failingRow("repetition too long", "Res = 'x' * 100000000", "Text too long", 0, 11,
            "Res = 'x' * 100000000");
        // Every way of building text is bounded, not only repetition.
        failingRow("joining too long", "a = 'x' * 999999\nRes = a & a", "Text too long", 1, 9,
            "Res = a & a");
        failingRow("text sum too long", "a = 'x' * 999999\nRes = 'y' + a + a", "Text too long", 1,
            15, "Res = 'y' + a + a");
        failingRow("arguments too long", "a = 'x' * 999999\nRes = f(a, a)", "Text too long", 1, 7,
            "Res = f(a, a)");
        failingRow("index too long", "a = 'x' * 999999\nb[a, a] = 1", "Text too long", 1, 1,
            "b[a, a] = 1");
        failingRow("overflow", "Res = '1e4932' * 10", "Floating point overflow", 0, 16,
            "Res = '1e4932' * 10");
        const QString parentheses = "Res = " + QString(10000, '(') + "1" + QString(10000, ')');
        // "Res = " takes 6 characters, so the k-th "(" stands at 6 + k. The 200th is accepted, and
        // the 201st, at 207, raises the error.
        failingRow("parentheses too deep", parentheses, "Nesting too deep", 0,
            6 + 201, // the 200th "(" is the last
            parentheses);
        QString ifs = "Res = 0";
        for (int i = 0; i < 10000; ++i)
            ifs += " IF 1 THEN";
        ifs += " Res = 1";
        // "Res = 0" is 7 characters and each " IF 1 THEN" adds 10, so the k-th IF starts at 10k -
        // 1. The 201st IF, at 2009, is the first one refused.
        failingRow("IFs too deep", ifs, "Nesting too deep", 0, 9 + 10 * 200, ifs);
        QString skipped = "IF 0 THEN";
        for (int i = 0; i < 10000; ++i)
            skipped += " IF 1 THEN";
        skipped += " Res = 1";
        // When the outer condition is false, the error is reported at the first nested IF,
        // position 11, right after "IF 0 THEN".
        failingRow("skipped IFs too deep", skipped, "Nesting too deep", 0, 11, skipped);
    }
    void errors() { checkScript(); }
};

ORVA_REGISTER_TEST(TestLanguage)
#include "tst_language.moc"

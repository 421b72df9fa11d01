/*
 * Fills the shared table of expression-language cases. Each row pairs a script with the text it
 * should print, or with the error built by failure when the run must fail.
 */
#include "edgecases.h"

#include <QString>
#include <QTest>

namespace orva::test {

namespace {

// An empty error means the script must run without failing.
void row(const char *name, const QString &script, const QString &output, const QString &error = {})
{
    QTest::newRow(name) << script << output << error;
}

// Builds the message as reason, " [line :L pos: P]", CRLF, two spaces and the failing line. For
// example: "Division by zero [line :0 pos: 9]", then "  Res = 1 / 0".
QString failure(const QString &reason, int line, int position, const QString &lineText)
{
    return reason + QStringLiteral(" [line :%1 pos: %2]\r\n  ").arg(line).arg(position) + lineText;
}

} // namespace

void addLanguageEdgeCases()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    row("numbers add", "Res = 2 + 3", "Res=5\n");
    row("& joins numbers", "Res = 2 & 3", "Res=23\n");
    row("texts add by joining", "Res = 'ab' + 'cd'", "Res=abcd\n");
    row("division", "Res = 10 / 4", "Res=2.5\n");
    row("| rounds half to even down", "Res = 10 | 4", "Res=2\n");
    row("| rounds half to even up", "Res = 14 | 4", "Res=4\n");
    row("division by zero", "Res = 1 / 0", {}, failure("Division by zero", 0, 9, "Res = 1 / 0"));
    row("text minus removes the last occurrence", "Res = 'abcab' - 'ab'", "Res=abc\n");
    row("text divided removes every occurrence", "Res = 'abcab' / 'ab'", "Res=c\n");
    // The expected text holds three copies of "ab" for a count of 2.
    row("text times n is n + 1 copies", "Res = 'ab' * 2", "Res=ababab\n");
    row("0.1 equals 0.10", "Res = 0.1 = 0.10", "Res=1\n");
    row("dates compare as dates", "Res = '01.02.2009' < '15.01.2009'", "Res=0\n");
    row("texts compare in order", "Res = 'b' > 'a'", "Res=1\n");
    row("comparison is right-associative", "Res = 1 = 1 = 1", "Res=1\n");
    row("IF takes ELSE", "IF 0 THEN Res = 1 ELSE Res = 2", "Res=2\n");
    // No output is expected, because the assignment never runs and nothing else is printed.
    row("empty condition is false", "IF '' THEN Res = 1", "");
    row("IF in a block", "BEGIN IF 1 THEN a = 1; b = 2 END", "a=1\nb=2\n");
    // A sign right after "(" is a sign, not an empty argument.
    row("sign after parenthesis", "Res = (-5)", "Res=-5\n");
    row("sign before parenthesis", "Res = -(5)", "Res=-5\n");
    row("sign with a blank", "Res = - 5", "Res=-5\n");
    row("negated negative variable", "x = -5; Res = -x", "x=-5\nRes=5\n");
    row("nested parentheses", "Res = ((1+2)*3)", "Res=9\n");
    // "_/" ends the line, so "Res = 2" never runs and Res2 copies 1.
    row("comment to the end of its line", "Res = 1 _/ Res = 2\nRes2 = Res", "Res=1\nRes2=1\n");
    row("TX_DT dates compare", "Res = TX_DT('31.12.2009') > TX_DT('01.01.2009')", "Res=1\n");
    row("identifier alone", "x", {}, failure("Assignment error", 0, 2, "x"));
}

} // namespace orva::test

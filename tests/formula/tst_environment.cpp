// The formula environment on a small document of three forms (a simple form, a multi-row list
// and a multi-sheet list): every reference form, the sums and built-in functions, values that
// must stay values whatever they hold, failures that name the formula's element, and the
// special checks.

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "formula/environment.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

#include "docfixture.h"
#include "envfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

class TestEnvironment : public QObject
{
    Q_OBJECT

private:
    // Owned through pointers so that initTestCase can build the fixture once and cleanupTestCase
    // can tear it down; every slot shares this document.
    std::unique_ptr<FixtureDocument> m_doc;
    // Built over m_doc's document, so it must not outlive m_doc.
    std::unique_ptr<EnterpretatorEnviroment> m_env;

    // Runs a formula as the element named by owner, in the form "page.tag". Sheet and row default
    // to -1, which the cases use for a simple form's single value. value is what the formula sees
    // as @value, and quotedIds chooses how seven-digit quoted ids are read.
    FormulaResult run(const QString &owner, const QString &formula, int sheet = -1, int row = -1,
        const QString &value = {}, QuotedIds quotedIds = QuotedIds::AsText)
    {
        // The page is everything before the first dot and the tag is everything after it. Every
        // owner in these cases has exactly one dot.
        const qsizetype dot = owner.indexOf(QLatin1Char('.'));
        BaseElement &element = m_doc->element(owner.left(dot), owner.mid(dot + 1));
        // Execute takes row before sheet, the reverse of run's own parameter order, so the two are
        // swapped here on purpose.
        return m_env->Execute(value, formula, quotedIds, row, sheet, element);
    }

private slots:
    // One document for all cases: the cases that change a value set it themselves.
    void initTestCase()
    {
        // Every case reads this one filled document, and some cases write to it. Values written by
        // an earlier slot, such as txt or the passport lookup, are still there for the slots after
        // it.
        m_doc = std::make_unique<FixtureDocument>(envForms());
        fillEnvDocument(*m_doc);
        // The environment is created only after the document is filled.
        m_env = std::make_unique<EnterpretatorEnviroment>(m_doc->document());
    }

    void cleanupTestCase()
    {
        // The environment goes first because it was built over the document that m_doc owns.
        m_env.reset();
        m_doc.reset();
    }

    // Each row runs one formula as owner at the given sheet and row, with value as @value, and
    // expects the exact text of the result.
    void references_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected");

        const QString main = QStringLiteral("page_main.res");
        const QString header = QStringLiteral("page_list.hdr");
        const QString amount = QStringLiteral("page_list.amount");
        // s1 holds 10 and s2 holds 5, as the page-by-code and page-of-the-form rows confirm, so
        // the sum is 15.
        QTest::newRow("currencies add") << main << -1 << -1 << ""
                                        << "Res=@page.s1 + @page.s2;"
                                        << "15";
        // name holds text with an apostrophe, and it is joined as one value without ending the
        // quoted 'c'.
        QTest::newRow("text joins") << main << -1 << -1 << ""
                                    << "Res=@page.name & 'c';"
                                    << "O'Brienc";
        // An empty currency is read as the number 0, so the join shows 0 before the bar.
        QTest::newRow("empty currency reads 0") << main << -1 << -1 << ""
                                                << "Res=@page.e1 & '|'"
                                                << "0|";
        // An empty string element stays empty, so only the bar is left.
        QTest::newRow("empty string reads empty") << main << -1 << -1 << ""
                                                  << "Res=@page.e2 & '|'"
                                                  << "|";
        // References reach TX_DT as values: dates of elements compare as yyyymmdd.
        QTest::newRow("TX_DT of a date element") << main << -1 << -1 << ""
                                                 << "Res=TX_DT(@page.d)"
                                                 << "20100315";
        // The own value 01.02.2009 gives 20090201, which is below the 20100315 of d, so the
        // comparison gives 1.
        QTest::newRow("TX_DT of the own value") << main << -1 << -1 << "01.02.2009"
                                                << "Res=TX_DT(@value) < TX_DT(@page.d)"
                                                << "1";
        // An empty date gives 0 rather than failing.
        QTest::newRow("TX_DT of an empty date") << main << -1 << -1 << ""
                                                << "Res=TX_DT(@page.d0)"
                                                << "0";
        QTest::newRow("page by code") << main << -1 << -1 << ""
                                      << "Res=@page_main.s1 * 2"
                                      << "20";
        QTest::newRow("page of the current form") << main << -1 << -1 << ""
                                                  << "Res=@form.page_main.s2"
                                                  << "5";
        // The list header is evaluated at sheet 1 and reaches into a different form by its form
        // and page codes.
        QTest::newRow("page of another form") << header << 1 << -1 << ""
                                              << "Res=@form_main.page_main.s1"
                                              << "10";
        // Row 2 of sheet 1 holds name b, and the next row shows the same cell reached through @row
        // without the page.
        QTest::newRow("cell of the current row") << amount << 1 << 2 << ""
                                                 << "Res=@page.row.name"
                                                 << "b";
        QTest::newRow("row cell") << amount << 1 << 2 << ""
                                  << "Res=@row.name"
                                  << "b";
        // rowout2 picks row 2 by number, whatever the current row is; here the current row is 1.
        QTest::newRow("rowout on the page") << amount << 1 << 1 << ""
                                            << "Res=@page.rowout2.name"
                                            << "b";
        QTest::newRow("rowout on another page") << main << -1 << -1 << ""
                                                << "Res=@page_list.rowout4.name"
                                                << "d";
        // The owner sits at sheet 2, row 4.
        QTest::newRow("rowset cell by index") << amount << 2 << 4 << ""
                                              << "Res=@rowset.1"
                                              << "d";
        QTest::newRow("rowset of the current form") << amount << 1 << 1 << ""
                                                    << "Res=@form.rowset.2"
                                                    << "1.5";
        QTest::newRow("table element of a multi-sheet form from a simple form")
            << main << -1 << -1 << ""
            << "Res=@form_sheets.rowset.0"
            << "100";
        // A simple form has no sheet of its own, so a list's form-level element is read at sheet
        // 1.
        QTest::newRow("list header from a simple form reads sheet 1") << main << -1 << -1 << ""
                                                                      << "Res=@page_list.hdr"
                                                                      << "H1";
        // From inside a list, the header is read at the sheet of the running row, which is sheet 2
        // here.
        QTest::newRow("list header at the row's sheet") << amount << 2 << 4 << ""
                                                        << "Res=@page.hdr"
                                                        << "H2";
        QTest::newRow("multi-sheet table element at the sheet")
            << "page_sheets.fio" << 2 << -1 << ""
            << "Res=@rowset.0"
            << "50.5";
        // Empty and non-numeric cells add nothing. The numeric amounts are 1.5 and 2.25 on sheet 1
        // and 10 on sheet 2 (the repeated-runs case doubles them to 3, 4.5 and 20), so the sum is
        // 13.75.
        QTest::newRow("column sum over empty and non-numeric cells") << header << 1 << -1 << ""
                                                                     << "Res=@formula.csum.amount"
                                                                     << "13.75";
        // A column of text sums to 0 instead of failing.
        QTest::newRow("column sum of a text column") << header << 1 << -1 << ""
                                                     << "Res=@formula.csum.name"
                                                     << "0";
        // The owner's form has no amount column, and the sum comes out as 0 rather than as an
        // error.
        QTest::newRow("column sum in a simple form") << main << -1 << -1 << ""
                                                     << "Res=@formula.csum.amount"
                                                     << "0";
        // The owner is at sheet 1, yet the expected total is larger than the sheet-2 value alone,
        // which shows that csum takes in every sheet.
        QTest::newRow("column sum over sheets") << "page_sheets.fio" << 1 << -1 << ""
                                                << "Res=@formula.csum.income"
                                                << "150.5";
        // csumpage sums only the owner's sheet: 1.5 + 2.25 = 3.75 on sheet 1.
        QTest::newRow("page sum of sheet 1") << header << 1 << -1 << ""
                                             << "Res=@formula.csumpage.amount"
                                             << "3.75";
        // Sheet 2 has only the amount 10.
        QTest::newRow("page sum of sheet 2") << header << 2 << -1 << ""
                                             << "Res=@formula.csumpage.amount"
                                             << "10";
        // Only the row named b counts, giving 2.25. The text after the closing parenthesis is
        // still evaluated, so the result is 2.25 + 1 = 3.25.
        QTest::newRow("keyed sum, literal key, formula goes on")
            << main << -1 << -1 << ""
            << "Res=@formula.pagesum(@page_list.name,@page_list.amount,'b') + 1"
            << "3.25";
        // The key comes from the running row, sheet 2 row 4, whose name is d; only that row's
        // amount of 10 is summed.
        QTest::newRow("keyed sum, key from the row")
            << amount << 2 << 4 << ""
            << "Res=@formula.pagesum(@page_list.name, @page_list.amount, @page.row.name)"
            << "10";
        QTest::newRow("typenp of an element (U)") << main << -1 << -1 << ""
                                                  << "Res=@formula.typenp.(@page.rnn)"
                                                  << "U";
        QTest::newRow("typenp I") << main << -1 << -1 << ""
                                  << "Res=@formula.typenp.('580010111116')"
                                  << "I";
        QTest::newRow("typenp F") << main << -1 << -1 << ""
                                  << "Res=@formula.typenp.('700130123450')"
                                  << "F";
        QTest::newRow("svid C") << main << -1 << -1 << ""
                                << "Res=@formula.svid.('603450123458')"
                                << "C";
        QTest::newRow("svid of an element, in parentheses") << main << -1 << -1 << ""
                                                            << "Res=(@formula.svid.(@page.rnn))"
                                                            << "N";
        // An unknown function name yields empty text, not a failure.
        QTest::newRow("unknown function is empty") << main << -1 << -1 << ""
                                                   << "Res=@formula.nothing & '|'"
                                                   << "|";
        QTest::newRow("day number") << main << -1 << -1 << ""
                                    << "Res=@date.page_main.d"
                                    << "40252";
        QTest::newRow("day number of an empty date") << main << -1 << -1 << ""
                                                     << "Res=@date.page_main.d0"
                                                     << "0";
        QTest::newRow("day") << main << -1 << -1 << ""
                             << "Res=@getday.page_main.d"
                             << "15";
        QTest::newRow("month") << main << -1 << -1 << ""
                               << "Res=@getmonth.page_main.d"
                               << "3";
        QTest::newRow("year") << main << -1 << -1 << ""
                              << "Res=@getyear.page_main.d"
                              << "2010";
        // Unlike the day number, which gives 0 for an empty date, the year of an empty date is not
        // 0; this row pins the value it does give.
        QTest::newRow("year of an empty date") << main << -1 << -1 << ""
                                               << "Res=@getyear.page_main.d0"
                                               << "2009";
        // @sheet_no is the sheet that Execute was given.
        QTest::newRow("sheet number") << header << 2 << -1 << ""
                                      << "Res=@sheet_no"
                                      << "2";
        // @value is read by the owner's element type: empty reads as 0 for a currency and stays
        // empty for a string.
        QTest::newRow("empty value of a currency reads 0") << "page_main.s1" << -1 << -1 << ""
                                                           << "Res=@value & '|'"
                                                           << "0|";
        QTest::newRow("empty value of a string stays empty") << "page_main.name" << -1 << -1 << ""
                                                             << "Res=@value & '|'"
                                                             << "|";
        QTest::newRow("taxpayer listed as special") << main << -1 << -1 << ""
                                                    << "Res=@sr.page.rnnsr"
                                                    << "1";
        QTest::newRow("taxpayer not listed") << main << -1 << -1 << ""
                                             << "Res=@sr.page.rnn"
                                             << "0";
        QTest::newRow("reference-book field of the chosen record")
            << main << -1 << -1 << ""
            << "Res=@spr.page.curcode-numericcode"
            << "398";
        // No passport lookup has been installed on the environment at this point, so the reference
        // gives empty text.
        QTest::newRow("registration data without a source") << main << -1 << -1 << ""
                                                            << "Res=@passport.rnn & '|'"
                                                            << "|";
        // Plain names are script variables and are not resolved against the document.
        QTest::newRow("variables are not the script") << main << -1 << -1 << ""
                                                      << "a=1; Res=a+1;"
                                                      << "2";
        // Both \n and \r\n separate lines. a is 2, b is 2 * 5 = 10, and Res is 11.
        QTest::newRow("several lines") << main << -1 << -1 << ""
                                       << "a = 2\nb = a * @page.s2\r\nRes = b + 1"
                                       << "11";
        // An @ inside a quoted string is not treated as a reference.
        QTest::newRow("a reference inside a string is text") << main << -1 << -1 << ""
                                                             << "Res='mail@page.s1'"
                                                             << "mail@page.s1";
        // The apostrophe inside a comment does not open a string, so the next line still runs.
        QTest::newRow("a comment with an apostrophe") << main << -1 << -1 << ""
                                                      << "_/ don't\nRes=@page.s1"
                                                      << "10";
        // A variable named like an internal reference name does not disturb the real reference: 5
        // + 10 = 15.
        QTest::newRow("the script's own names never clash") << main << -1 << -1 << ""
                                                            << "__ref0 = 5; Res = __ref0 + @page.s1"
                                                            << "15";
        // A script that never assigns Res still succeeds, with an empty result.
        QTest::newRow("Res never assigned") << main << -1 << -1 << ""
                                            << "a = @page.s1"
                                            << "";
    }

    void references()
    {
        QFETCH(QString, owner);
        QFETCH(int, sheet);
        QFETCH(int, row);
        QFETCH(QString, value);
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        const FormulaResult result = run(owner, formula, sheet, row, value);
        // The check on ok comes first so that a failing formula prints its error instead of an
        // empty-value mismatch.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, expected);
    }

    // User text goes into a script as one value: quotes, operators, signs and line breaks in it
    // change nothing of the formula.
    void valuesStayValues_data()
    {
        // Each row's text is stored in txt and also passed as @value. Whatever characters the text
        // holds, the result must be the same as if it were a plain value.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected");

        QTest::newRow("apostrophe") << "O'Brien"
                                    << "Res=@page.txt"
                                    << "O'Brien";
        QTest::newRow("apostrophe at both ends") << "'x'"
                                                 << "Res=@page.txt & ''"
                                                 << "'x'";
        // The whole text is compared with 'ok', so the quote and semicolon inside it cannot assign
        // Res; Res stays '0'.
        QTest::newRow("injected assignment") << "x' ; Res = '1"
                                             << "Res='0'; IF @page.txt = 'ok' THEN Res = 'ok'"
                                             << "0";
        QTest::newRow("double quotes") << "say \"hi\""
                                       << "Res=@page.txt & '!'"
                                       << "say \"hi\"!";
        // The text 1+1 is not evaluated, so it does not equal 2 and the comparison gives 0.
        QTest::newRow("operators stay text") << "1+1"
                                             << "Res=@page.txt = 2"
                                             << "0";
        QTest::newRow("line break") << "a\nRes=1"
                                    << "Res=@page.txt"
                                    << "a\nRes=1";
        QTest::newRow("comment mark") << "_/ x"
                                      << "Res=@page.txt & '|'"
                                      << "_/ x|";
        // A leading minus makes the text one number: -5 + 1 = -4, and negating it gives 5.
        QTest::newRow("negative number is one value") << "-5"
                                                      << "Res=@page.txt + 1"
                                                      << "-4";
        QTest::newRow("negated negative") << "-5"
                                          << "Res=-@page.txt"
                                          << "5";
        // The comma inside the value does not split the parenthesised expression.
        QTest::newRow("text with comma in parentheses") << "a,b"
                                                        << "Res=(@page.txt)"
                                                        << "a,b";
    }

    void valuesStayValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        // As a file may hold it: a line break could not be typed or stored.
        m_doc->element(QStringLiteral("page_main"), QStringLiteral("txt")).SetRawValue(text);
        const FormulaResult fromText = run(QStringLiteral("page_main.res"), formula);
        QVERIFY2(fromText.ok, qPrintable(fromText.error));
        QCOMPARE(fromText.value, expected);
        // The same text as the value of an element whose values are amounts.
        QString asValue = formula;
        // Every @page.txt is replaced, so the second run reads only the passed value.
        asValue.replace(QStringLiteral("@page.txt"), QStringLiteral("@value"));
        // s1 is a currency element, yet the same text given as @value must give the same result as
        // the string element did.
        const FormulaResult fromValue = run(QStringLiteral("page_main.s1"), asValue, -1, -1, text);
        QVERIFY2(fromValue.ok, qPrintable(fromValue.error));
        QCOMPARE(fromValue.value, expected);
    }

    void keyOfALookupIsText()
    {
        // The element referenced is curcode, and its reference yields the key text KZT rather than
        // a field of the record.
        const FormulaResult result = run(QStringLiteral("page_main.res"), "Res=@page.curcode");
        QCOMPARE(result.value, QStringLiteral("KZT"));
    }

    // On-exit formulas may quote a seven-digit string id for its interface text; the text is
    // one value whatever it holds.
    void resourceLiterals_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("expected");
        // With ids enabled, the id's interface text replaces the literal. The apostrophes inside
        // that text stay inside it, and the text is joined with '!'.
        QTest::newRow("text of the id") << true << "Res='1234567' & '!'"
                                        << "Не больше 'ста'!";
        QTest::newRow("disabled") << false << "Res='1234567' & '!'"
                                  << "1234567!";
        // An id with no stored text stays as the literal digits.
        QTest::newRow("id without a text") << true << "Res='7654321'"
                                           << "7654321";
        // Literals of six and eight digits are not ids and are joined untouched.
        QTest::newRow("not seven digits") << true << "Res='123456' & '12345678'"
                                          << "12345612345678";
    }

    void resourceLiterals()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, formula);
        QFETCH(QString, expected);
        // The text source is a shared instance, so its folder and language are set in every row
        // before the run.
        TResourceStr::instance().setFolder(QStringLiteral(ORVA_TEST_FIXTURES "/texts"));
        TResourceStr::instance().SetLanguage(1251);
        const FormulaResult result
            = run(QStringLiteral("page_main.res"), formula, -1, -1, {},
                enabled ? QuotedIds::AsInterfaceTexts : QuotedIds::AsText);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, expected);
    }

    void registrationDataComeFromTheLookup()
    {
        // The lookup stays installed on the shared environment for every later slot. It answers
        // rnn and gives empty text for any other key.
        m_env->setPassportLookup([](const QString &key) {
            return key == QLatin1String("rnn") ? QStringLiteral("600700123458") : QString();
        });
        // @passport.x has no answer, so nothing follows the slash.
        QCOMPARE(
            run(QStringLiteral("page_main.res"), "Res=@passport.rnn & '/' & @passport.x").value,
            QStringLiteral("600700123458/"));
    }

    // A failed formula says so, naming its element; it never throws.
    void failures_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("reason");

        // Each row must fail with its reason and also name the owner as form_main.page_main.res,
        // which failures() checks for every row.
        QTest::newRow("missing element") << "Res=@page.sx;"
                                         << "элемент @page.sx не найден";
        QTest::newRow("missing page") << "Res=@page_none.s1;"
                                      << "@page_none.s1";
        // The missing element is still reported, even though the branch that refers to it never
        // runs.
        QTest::newRow("missing element in a branch not taken") << "IF 0 THEN Res=@page.sx"
                                                               << "@page.sx";
        QTest::newRow("division by zero") << "Res = @page.s1 / 0"
                                          << "Division by zero";
        QTest::newRow("syntax") << "IF 1 Res = 2"
                                << "Message: script error";
        // rowout must be followed by a row number; rowoutx fails rather than reading some row.
        QTest::newRow("rowout without a number") << "Res=@page_list.rowoutx.name"
                                                 << "rowout";
        QTest::newRow("day number of a non-date") << "Res=@date.page_main.s1"
                                                  << "датами";
        QTest::newRow("reference book of a non-lookup") << "Res=@spr.page.s1-code"
                                                        << "справочником";
        QTest::newRow("keyed sum without its arguments") << "Res=@formula.pagesum(@page_list.name)"
                                                         << "pagesum";
        QTest::newRow("unclosed function") << "Res=@formula.typenp.(@page.rnn"
                                           << "скобки";
    }

    void failures()
    {
        QFETCH(QString, formula);
        QFETCH(QString, reason);
        const FormulaResult result = run(QStringLiteral("page_main.res"), formula);
        // A failure returns ok false with an empty value, and the error is carried in the result.
        QVERIFY(!result.ok);
        QVERIFY(result.value.isEmpty());
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY2(result.error.contains(QStringLiteral("form_main.page_main.res")),
            qPrintable(result.error));
    }

    // Broken formulas of a damaged repository fail or run, but never throw or read elsewhere.
    void brokenFormulas_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        // Malformed references must fail or give a value; any throw from Execute would abort the
        // test.
        QTest::newRow("bare @") << "Res=@ & 'x'" << false << "";
        QTest::newRow("@ twice") << "Res=@@page.s1" << false << "";
        QTest::newRow("page without tag") << "Res=@page." << false << "";
        // A rowset index past the cells fails, while a rowout row past the last row succeeds with
        // an empty value; the two cases are meant to differ.
        QTest::newRow("rowset index past the cells") << "Res=@form_list.rowset.3" << false << "";
        // Indexes that do not fit in an int fail instead of wrapping to some other cell or row.
        QTest::newRow("rowset index beyond int")
            << "Res=@form_list.rowset.99999999999" << false << "";
        QTest::newRow("rowout beyond int")
            << "Res=@page_list.rowout99999999999.name" << false << "";
        QTest::newRow("rowout past the rows")
            << "Res=@page_list.rowout999.name & '|'" << true << "|";
        QTest::newRow("keyed sum unclosed") << "Res=@formula.pagesum(a,b" << false << "";
        // Extra parentheses around the argument give the same U as the plain form.
        QTest::newRow("nested parentheses in typenp")
            << "Res=@formula.typenp.((@page.rnn))" << true << "U";
        // A string with no closing quote runs and keeps the text up to the end.
        QTest::newRow("unterminated string") << "Res='abc" << true << "abc";
        QTest::newRow("unknown first component") << "Res=@other.s1" << false << "";
    }

    void brokenFormulas()
    {
        QFETCH(QString, formula);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        const FormulaResult result = run(QStringLiteral("page_main.res"), formula);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.value, expected);
    }

    // A run error names the line as the author wrote it, not the script it became.
    void errorShowsTheFormulaLine()
    {
        const FormulaResult result
            = run(QStringLiteral("page_main.res"), "\n\na = @page.s1\r\nRes = @page.s2 / 0\nb = 1");
        QVERIFY(!result.ok);
        QVERIFY2(result.error.endsWith(
                     QStringLiteral("Division by zero [line :3]\r\n  Res = @page.s2 / 0")),
            qPrintable(result.error));
    }

    void emptyFormulasGiveEmpty()
    {
        // Blank text and a special check given to Execute both give an empty value.
        QCOMPARE(run(QStringLiteral("page_main.res"), "  ").value, QString());
        QCOMPARE(run(QStringLiteral("page_main.res"), "#rnn").value, QString());
    }

    void references_listed()
    {
        // The list must equal these elements in this order, so the order of references is part of
        // what is checked.
        BaseElement &total = m_doc->element(QStringLiteral("page_main"), QStringLiteral("total"));
        BaseElement &s1 = m_doc->element(QStringLiteral("page_main"), QStringLiteral("s1"));
        BaseElement &s2 = m_doc->element(QStringLiteral("page_main"), QStringLiteral("s2"));
        QCOMPARE(m_env->GetReferences(total), (QList<BaseElement *> { &s1, &s2 }));
        // A keyed sum depends on its key and sum columns and on the element holding the key.
        BaseElement &keyed = m_doc->element(QStringLiteral("page_main"), QStringLiteral("keyed"));
        BaseElement &name = m_doc->element(QStringLiteral("page_list"), QStringLiteral("name"));
        BaseElement &amount = m_doc->element(QStringLiteral("page_list"), QStringLiteral("amount"));
        BaseElement &txt = m_doc->element(QStringLiteral("page_main"), QStringLiteral("txt"));
        // The key column, the sum column and the element holding the key are all listed.
        QCOMPARE(m_env->GetReferences(keyed), (QList<BaseElement *> { &name, &amount, &txt }));
    }

    // Unlike Execute, GetReferences reports a missing element by throwing TDocError, with code
    // BrokenFormula. The message names both the bad reference and the element whose formula holds
    // it.
    void references_missingElementNamesTheFormula()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_bad");
        form.pages.append({ QStringLiteral("page_bad"),
            withChild(element("currency", "a", "auto-calc=\"true\"", "length=\"15.2\""),
                "calc-proc", "Res=@page.sx + 1"),
            {} });
        FixtureDocument bad({ form });
        EnterpretatorEnviroment env(bad.document());
        // QFAIL is reached only if no exception is thrown; any other exception type escapes the
        // test.
        try {
            env.GetReferences(bad.element(QStringLiteral("page_bad"), QStringLiteral("a")));
            QFAIL("no error");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::BrokenFormula);
            QVERIFY2(
                error.message().contains(QStringLiteral("@page.sx")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("form_bad.page_bad.a")),
                qPrintable(error.message()));
        }
    }

    // value is name's value and other is stored in txt. An empty result means the rule passes.
    void orRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both filled") << "x"
                                     << "y"
                                     << "Должно быть заполнено только одно поле: name или txt";
        // A value made only of a space counts as empty, so the message is the one for both fields
        // empty.
        QTest::newRow("both empty") << " "
                                    << ""
                                    << "Должно быть заполнено одно из полей: name или txt";
        QTest::newRow("one filled") << "x"
                                    << ""
                                    << "";
    }

    void orRule()
    {
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, expected);
        // txt is set on the shared document before name's rule is run against it.
        m_doc->element(QStringLiteral("page_main"), QStringLiteral("txt"))
            .SetValue(-1, -1, other);
        QCOMPARE(run(QStringLiteral("page_main.name"), "#or txt", -1, -1, value).value, expected);
    }

    // A formula runs again and again on values that change between runs: each run reads the
    // value as it is then, whatever an earlier run read.
    void repeatedRunsReadCurrentValues()
    {
        const QString amount = QStringLiteral("page_list.amount");
        const QString twice = QStringLiteral("Res=@page.row.amount * 2");
        // The first round and the second must give the same results. Row 1 holds 1.5, row 2 holds
        // 2.25, and sheet 2 row 4 holds 10, so the doubled values are 3, 4.5 and 20.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(run(amount, twice, 1, 1).value, QStringLiteral("3"));
            QCOMPARE(run(amount, twice, 1, 2).value, QStringLiteral("4.5"));
            QCOMPARE(run(amount, twice, 2, 4).value, QStringLiteral("20"));
        }

        BaseElement &s1 = m_doc->element(QStringLiteral("page_main"), QStringLiteral("s1"));
        const QString main = QStringLiteral("page_main.res");
        const QString sum = QStringLiteral("Res=@page.s1 + @page.s2");
        // s1 plus 5 each time: 20 gives 25, -3 gives 2, and 2.50 gives 7.5 with the trailing zero
        // dropped. The last value puts s1 back to the 10 that the earlier cases read.
        const char *const values[] = { "20", "10", "-3", "2.50", "10" };
        const char *const expected[] = { "25", "15", "2", "7.5", "15" };
        QCOMPARE(run(main, sum).value, QStringLiteral("15"));
        for (size_t i = 0; i < std::size(values); ++i) {
            s1.SetValue(-1, -1, QString::fromLatin1(values[i]));
            QCOMPARE(run(main, sum).value, QString::fromLatin1(expected[i]));
        }
    }

    // The clock is fixed at 15.06.2020, so the day before it, the day itself and the day after
    // cover both date checks at their boundary.
    void specialChecks_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("fails");
        QTest::newRow("valid taxpayer number") << "600700123458"
                                               << "#rnn" << false;
        QTest::newRow("wrong check digit") << "600400112230"
                                           << "#rnn" << true;
        QTest::newRow("all digits equal") << "111111111111"
                                          << "#rnn" << true;
        QTest::newRow("empty value passes") << ""
                                            << "#rnn" << false;
        QTest::newRow("past date, not after today") << "14.06.2020"
                                                    << "#date_le_current" << false;
        QTest::newRow("today, not after today") << "15.06.2020"
                                                << "#date_le_current" << false;
        QTest::newRow("future date, not after today") << "16.06.2020"
                                                      << "#date_le_current" << true;
        // A date that does not exist fails the not-after-today check.
        QTest::newRow("not a date") << "31.02.2020"
                                    << "#date_le_current" << true;
        QTest::newRow("past date, not before today") << "14.06.2020"
                                                     << "#date_mo_current" << true;
        QTest::newRow("today, not before today") << "15.06.2020"
                                                 << "#date_mo_current" << false;
        // A formula that is not one of the special checks gives no message.
        QTest::newRow("other formula") << "x"
                                       << "#stavka_nds" << false;
    }

    void specialChecks()
    {
        QFETCH(QString, value);
        QFETCH(QString, check);
        QFETCH(bool, fails);
        // The fixed clock is installed only for this scope, and it is in place before CheckSpecial
        // reads the current date.
        FixedClock clock(QDateTime(QDate(2020, 6, 15), QTime(12, 0)));
        ScopedClock installed(clock);
        const QString message = EnterpretatorEnviroment::CheckSpecial(value, check);
        QCOMPARE(!message.isEmpty(), fails);
        // A failing number check ends its message with the checked number.
        if (fails && check == QLatin1String("#rnn"))
            QVERIFY(message.endsWith(value));
    }

    void taxpayerNumbers_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "600700123458" << true;
        // The case name describes an input where the first pass gives 10 and a second pass sets
        // the check digit.
        QTest::newRow("first pass gives 10, the second decides") << "600700123470" << true;
        QTest::newRow("second pass, wrong digit") << "600700123471" << false;
        QTest::newRow("check digit off by one") << "600700123459" << false;
        // Numbers of the wrong length, with a letter, or all zeros fail, whatever their digits sum
        // to.
        QTest::newRow("eleven digits") << "60070012345" << false;
        QTest::newRow("a letter") << "60070012345a" << false;
        QTest::newRow("all zeros") << "000000000000" << false;
    }

    void taxpayerNumbers()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(EnterpretatorEnviroment::IsValidRnn(number), valid);
    }
};

ORVA_REGISTER_TEST(TestEnvironment)
#include "tst_environment.moc"

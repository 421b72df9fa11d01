/*
 * Builds the three forms of the environment fixture and then fills in their values. envForms gives
 * the structure; fillEnvDocument writes into a FixtureDocument built from these forms. That
 * document must hold form_list and form_sheets as these types, because a dynamic_cast on a
 * reference throws std::bad_cast otherwise. Sheet and row -1 address a single value, and list
 * values use sheet and row numbers.
 */
#include "envfixture.h"

#include "document/baseelement.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"

namespace orva::test {

QList<FixtureForm> envForms()
{
    FixtureForm main;
    main.id = QStringLiteral("form_main");
    // total sums s1 and s2 on its own page. keyed calls pagesum over the list's name and amount
    // columns, keyed by page_main.txt.
    main.pages.append({ QStringLiteral("page_main"),
        element("currency", "s1", {}, "length=\"15.2\"")
            + element("currency", "s2", {}, "length=\"15.2\"")
            + element("currency", "e1", {}, "length=\"15.2\"")
            + withChild(element("currency", "total", "auto-calc=\"true\"", "length=\"15.2\""),
                "calc-proc", QStringLiteral("Res=@page.s1 + @page.s2;"))
            + withChild(element("currency", "keyed", "auto-calc=\"true\"", "length=\"15.2\""),
                "calc-proc",
                QStringLiteral("Res=@formula.pagesum(@page_list.name,@page_list.amount,"
                               "@page_main.txt)"))
            + element("string", "name", {}, "length=\"50\"")
            + element("string", "txt", {}, "length=\"50\"")
            + element("string", "e2", {}, "length=\"50\"")
            + element("string", "res", {}, "length=\"100\"")
            + element("date", "d", {}, "length=\"10\"") + element("date", "d0", {}, "length=\"10\"")
            + element("numeric", "rnn", {}, "length=\"12\"")
            + element("numeric", "rnnsr", {}, "length=\"12\"")
            + element(
                "lookupcombobox", "curcode", "source=\"currency\" keyfield=\"literarycode\"", ""),
        {} });

    FixtureForm list;
    list.id = QStringLiteral("form_list");
    list.type = "list";
    list.servertype = "list";
    // With addsheet set, the list form can gain sheets, which fillEnvDocument relies on when it
    // adds a second sheet.
    list.addsheet = true;
    list.pages.append({ QStringLiteral("page_list"),
        element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
            + element("string", "hdr", "value=\"H\"", "length=\"20\"")
            + rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                         element("string", "name", {}, "length=\"20\""),
                         element("currency", "amount", {}, "length=\"15.2\"") },
                3),
        {} });

    return { main, list,
        multiSheetForm(QStringLiteral("form_sheets"), QStringLiteral("page_sheets")) };
}

void fillEnvDocument(FixtureDocument &fixture)
{
    const auto set = [&](const char *page, const char *tag, int sheet, int row, const char *text) {
        fixture.element(QString::fromLatin1(page), QString::fromLatin1(tag))
            .SetValue(sheet, row, QString::fromUtf8(text));
    };
    set("page_main", "s1", -1, -1, "10");
    set("page_main", "s2", -1, -1, "5");
    set("page_main", "name", -1, -1, "O'Brien");
    set("page_main", "d", -1, -1, "15.03.2010");
    set("page_main", "rnn", -1, -1, "600700123458");
    set("page_main", "rnnsr", -1, -1, "600100000017");
    set("page_main", "curcode", -1, -1, "KZT");

    // The cast to MultiRowForm is needed to call AddSheet.
    auto &list = dynamic_cast<MultiRowForm &>(fixture.form(QStringLiteral("form_list")));
    set("page_list", "hdr", 1, -1, "H1");
    set("page_list", "name", 1, 1, "a");
    set("page_list", "amount", 1, 1, "1.5");
    set("page_list", "name", 1, 2, "b");
    set("page_list", "amount", 1, 2, "2.25");
    // The second sheet must exist before its values are set. Rows continue across sheets, so with
    // three rows per sheet, rows 4 and 5 are the first two rows of sheet 2.
    list.AddSheet(true);
    set("page_list", "hdr", 2, -1, "H2");
    set("page_list", "name", 2, 4, "d");
    set("page_list", "amount", 2, 4, "10");
    set("page_list", "name", 2, 5, "e");
    set("page_list", "amount", 2, 5, "x");

    // The fio and income tags come from the page that multiSheetForm builds.
    auto &sheets = dynamic_cast<MultiSheetForm &>(fixture.form(QStringLiteral("form_sheets")));
    set("page_sheets", "fio", 1, -1, "Ivanov");
    set("page_sheets", "income", 1, -1, "100");
    sheets.AddSheet();
    set("page_sheets", "fio", 2, -1, "Petrov");
    set("page_sheets", "income", 2, -1, "50.5");
}

} // namespace orva::test

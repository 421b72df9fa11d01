/*
 * Sets up a temporary home through the test fixture helpers. It first writes a bare repository,
 * then four forms under each of three document types, and finally opens a TStore on that home.
 * Everything is done in the constructor, and a logging failure aborts the process before any input
 * is fuzzed.
 */
#pragma once
// A small fixed form repository for the document fuzz targets: simple, multi-row (two pages
// sharing rows, work element) and multi-sheet forms, a combo box page, under three document
// types whose files are laid out differently.

#include "docfixture.h"
#include "foundation/logging/logging.h"
#include "repository/store.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace orva::fuzz {

struct Repository
{
    // Declared before store, so the store is destroyed first and the temporary folder is removed
    // last.
    QTemporaryDir home;
    std::unique_ptr<TStore> store;

    Repository()
    {
        using test::element;
        using test::rowset;
        // Written first; writeDocument below adds the document types into this repository.
        test::writeBareRepository(home.path());
        test::FixtureForm simple;
        simple.id = QStringLiteral("form_s");
        simple.pages.append({ QStringLiteral("page_s1"),
            element("string", "name", {}, "length=\"40\"")
                + element("currency", "sum", {}, "length=\"15.2\"")
                + element("currency", "w", "work=\"1\"", "length=\"15.2\"")
                + element("check", "flag", {}, "length=\"1\"")
                + element("date", "d", {}, "length=\"10\"")
                + element("numeric", "n", {}, "length=\"5\" is-length-fixed=\"true\""),
            {} });
        test::FixtureForm rows;
        rows.id = QStringLiteral("form_r");
        rows.type = "list";
        rows.servertype = "list";
        rows.addsheet = true;
        // sheet_no carries page="1" and nn carries linenbr="1", so this page holds numbered
        // elements as well as plain row values.
        rows.pages.append({ QStringLiteral("page_r1"),
            element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
                + rowset({ element("numeric", "nn", "linenbr=\"1\"", "length=\"5\""),
                             element("string", "nm", {}, "length=\"20\""),
                             element("currency", "am", {}, "length=\"15.2\"") },
                    3)
                + element("string", "hdr", {}, "length=\"20\""),
            {} });
        // A second page with its own row set, so the list form spans two pages.
        rows.pages.append({ QStringLiteral("page_r2"),
            rowset({ element("string", "x", {}, "length=\"20\"") }, 3), {} });
        test::FixtureForm sheets;
        sheets.id = QStringLiteral("form_m");
        sheets.type = "list";
        sheets.servertype = "multilist";
        sheets.pages.append({ QStringLiteral("page_m"),
            element("string", "fio", {}, "length=\"50\"")
                + rowset({ element("currency", "inc", {}, "length=\"15.2\"") }, 1),
            {} });
        test::FixtureForm choice;
        choice.id = QStringLiteral("form_z");
        choice.pages.append({ QStringLiteral("page_zav1"),
            test::withChildXml(element("combobox", "c", {}, "length=\"5\""),
                "<valuelist><item>A</item><item>B</item><item>C</item></valuelist>"),
            {} });
        // Each of the three types gets all four forms with version "1".
        for (const char *type : { "f100.00", "rn-unreg-str", "d500.00" }) {
            test::writeDocument(home.path(), QString::fromLatin1(type), QStringLiteral("1"),
                { simple, rows, sheets, choice });
        }
        // Log lines would otherwise pile up in memory for the whole run.
        if (!StartLogging(home.path()).isEmpty())
            std::abort();
        store = std::make_unique<TStore>(home.path());
    }
};

} // namespace orva::fuzz

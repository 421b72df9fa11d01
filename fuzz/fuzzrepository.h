#pragma once
// A small fixed form repository for the document fuzz targets: simple, multi-row (two pages
// sharing rows, work element) and multi-sheet forms, a combo box page, under three document
// types whose files are laid out differently.

#include "foundation/logging/logging.h"
#include "repository/store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace orva::fuzz {

inline QByteArray element(const char *type, const char *tag, const char *attributes, const char *check)
{
    return QByteArray("<element type=\"") + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" "
        + attributes + "><check " + check
        + "/><show left=\"1\" top=\"1\" width=\"1\" height=\"1\"/></element>";
}

inline QByteArray rowset(const QByteArray &cells, const QList<QByteArray> &tags, int rows)
{
    QByteArray xml = "<rowset><row>" + cells + "</row>";
    for (int r = 1; r < rows; ++r) {
        xml += "<row>";
        for (const QByteArray &tag : tags)
            xml += "<element tag=\"" + tag + "\"><show left=\"1\" top=\"1\"/></element>";
        xml += "</row>";
    }
    return xml + "</rowset>";
}

inline void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
}

struct Page
{
    const char *code;
    QByteArray body;
};
struct FormDef
{
    const char *id;
    const char *attributes;
    QList<Page> pages;
};

inline void writeVersion(const QString &repository, const QString &folder, const QList<FormDef> &forms)
{
    QByteArray list = "<formlist cvsid=\"$Id: f 1 $\">";
    for (const FormDef &form : forms) {
        list += QByteArray("<form id=\"") + form.id + "\" name=\"n\" " + form.attributes + "/>";
        QByteArray pages = "<form>";
        for (const Page &page : form.pages) {
            pages += QByteArray("<page code=\"") + page.code + "\"/>";
            write(repository + folder + '/' + form.id + '/' + page.code + "/structure.xml",
                "<structure name=\"p\">" + page.body + "</structure>");
        }
        write(repository + folder + '/' + form.id + "/form.xml", pages + "</form>");
    }
    write(repository + folder + "/formlist.xml", list + "</formlist>");
}

struct Repository
{
    QTemporaryDir home;
    std::unique_ptr<TStore> store;

    Repository()
    {
        const QString repository = home.path() + QStringLiteral("/Repository/");
        write(repository + "docs.xml", "<docs crc=\"\" v=\"1\"/>");
        const QList<FormDef> forms {
            { "form_s", "type=\"simple\"",
                { { "page_s1",
                    element("string", "name", "", "length=\"40\"")
                        + element("currency", "sum", "", "length=\"15.2\"")
                        + element("currency", "w", "work=\"1\"", "length=\"15.2\"")
                        + element("check", "flag", "", "length=\"1\"")
                        + element("date", "d", "", "length=\"10\"")
                        + element("numeric", "n", "", "length=\"5\" is-length-fixed=\"true\"") } } },
            { "form_r", "type=\"list\" servertype=\"list\" addsheet=\"1\"",
                { { "page_r1",
                      element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
                          + rowset(element("numeric", "nn", "linenbr=\"1\"", "length=\"5\"")
                                  + element("string", "nm", "", "length=\"20\"")
                                  + element("currency", "am", "", "length=\"15.2\""),
                              { "nn", "nm", "am" }, 3)
                          + element("string", "hdr", "", "length=\"20\"") },
                    { "page_r2",
                        rowset(element("string", "x", "", "length=\"20\""), { "x" }, 3) } } },
            { "form_m", "type=\"list\" servertype=\"multilist\"",
                { { "page_m",
                    element("string", "fio", "", "length=\"50\"")
                        + rowset(element("currency", "inc", "", "length=\"15.2\""), { "inc" },
                            1) } } },
            { "form_z", "type=\"simple\"",
                { { "page_zav1",
                    "<element type=\"combobox\" tag=\"c\" name=\"c\"><check length=\"5\"/>"
                    "<show left=\"1\" top=\"1\" width=\"1\" height=\"1\"/><valuelist>"
                    "<item>A</item><item>B</item><item>C</item></valuelist></element>" } } },
        };
        writeVersion(repository, QStringLiteral("f100.00.1"), forms);
        writeVersion(repository, QStringLiteral("rn-unreg-str.1"), forms);
        writeVersion(repository, QStringLiteral("d500.00.1"), forms);
        // Log lines would otherwise pile up in memory for the whole run.
        if (!StartLogging(home.path()).isEmpty())
            std::abort();
        store = std::make_unique<TStore>(home.path());
    }
};

} // namespace orva::fuzz

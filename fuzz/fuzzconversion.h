/*
 * Builds a document type folder, Repository/t001.00.1, inside a temporary home: a form list, one
 * simple and one list form, page structures, and history scripts at type, form and page level. It
 * then starts logging and opens a TStore on that home. The constructor's order matters: typeFolder
 * is set before the first write, and every file and the log exist before the store is made.
 * olderDocument is a fixed input for the targets.
 */
#pragma once
// A fixed small repository for the conversion fuzz targets: one simple and one list form
// with their scripts at every level, and a document of its older revisions.

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace orva::fuzz {

struct ConversionRepository
{
    // Declared before store, so it is destroyed after the store (members are destroyed in reverse
    // order) and the folder outlives everything the store holds.
    QTemporaryDir home;
    std::unique_ptr<TStore> store;
    // Every relative path given to write is resolved against this folder, so it must be set before
    // the first write; left empty, the paths would resolve against the working directory.
    QString typeFolder;

    void write(const QString &relative, const QByteArray &content) const
    {
        const QString path = QDir(typeFolder).filePath(relative);
        // Creates the missing parent folders first, so nested paths such as
        // form_a/page_a/structure.xml can be saved in one call.
        QDir().mkpath(QFileInfo(path).path());
        saveFileAtomically(path, content);
    }

    ConversionRepository()
    {
        typeFolder = home.filePath(QStringLiteral("Repository/t001.00.1"));
        write(QStringLiteral("formlist.xml"),
            "<formlist cvsid=\"$Id: cur $\"><form id=\"form_a\" type=\"simple\"/>"
            "<form id=\"form_l\" type=\"list\"/></formlist>");
        write(QStringLiteral("form_a/form.xml"),
            "<form cvsid=\"$Id: cur $\"><page code=\"page_a\"/></form>");
        write(QStringLiteral("form_a/page_a/structure.xml"),
            "<structure cvsid=\"$Id: cur $\"><element type=\"string\" tag=\"a\"/>"
            "<element type=\"numeric\" tag=\"b\"/></structure>");
        write(QStringLiteral("form_l/form.xml"),
            "<form cvsid=\"$Id: cur $\"><page code=\"page_l\"/></form>");
        write(QStringLiteral("form_l/page_l/structure.xml"),
            "<structure cvsid=\"$Id: cur $\"><element type=\"string\" tag=\"h\"/><rowset>"
            "<element type=\"string\" tag=\"x\"/><element type=\"currency\" "
            "tag=\"y\"/></rowset></structure>");
        for (const char *page : { "form_a/page_a/text.xml", "form_l/page_l/text.xml" })
            write(QString::fromLatin1(page), "<text/>");
        // This type-level script runs from r1 to cur and maps form_x to form_a; olderDocument
        // still names its first form form_x.
        write(QStringLiteral("history.xml"),
            "<h><entry from=\"$Id: r1 $\" to=\"$Id: cur $\"><change_ids><item id=\"form_x\" "
            "value=\"form_a\"/>"
            "</change_ids><move_forms><from number=\"0\"/><to "
            "id=\"form_a\"/></move_forms></entry></h>");
        write(QStringLiteral("form_a/history.xml"),
            "<h><entry from=\"$Id: r1 $\" to=\"$Id: cur $\"><add_pages><add_page number=\"0\" "
            "code=\"page_a\">"
            "<e tag=\"a\"/><e tag=\"b\"/></add_page></add_pages></entry></h>");
        // This page-level script holds two chained entries, r1 to r2 and r2 to cur, each with its
        // own row steps.
        write(QStringLiteral("form_l/page_l/history.xml"),
            "<h><entry from=\"$Id: r1 $\" to=\"$Id: r2 $\"><move_rowset tag=\"h\" "
            "count_rowset=\"2\"/>"
            "<add_row_element><item after_tag=\"x\" tag=\"y\" "
            "value=\"0\"/></add_row_element></entry>"
            "<entry from=\"$Id: r2 $\" to=\"$Id: cur $\"><div_row row_number=\"1\" "
            "elements_count=\"2\"/>"
            "<delete_row number=\"1\" count=\"1\"/><insert_row number=\"0\" "
            "count=\"1\"><x/><y/></insert_row></entry></h>");
        write(QStringLiteral("form_l/page_l/versions.xml"),
            "<v><rowcount count=\"1\" version=\"$Id: r2 $\"/><have tag=\"/page_l/x\" "
            "version=\"$Id: r1 $\"/></v>");
        // The conversion's failures are logged; the log stays in the temporary home.
        StartLogging(home.path());
        // Made last, once every file and the log folder are in place.
        store = std::make_unique<TStore>(home.path());
    }
};

// A document of the older revisions the scripts above bring forward.
inline QByteArray olderDocument()
{
    // The second sheet's page_l carries its own cvsid of r2, while the document's own cvsid names
    // r1, so the pages state different revisions.
    return "<document type=\"t001.00\" version=\"1\" cvsid=\"$: r1 $\"><form_x><page_a><a> 1 "
           "</a></page_a></form_x>"
           "<form_l><sheet><page_l><h>t</h><x>1</x><x>2</x></page_l></sheet><sheet><page_l "
           "cvsid=\"$: r2 $\">"
           "<h/><rowset><row><x>3</x><y>4</y><z/></row></rowset></page_l></sheet></form_l></"
           "document>";
}

} // namespace orva::fuzz

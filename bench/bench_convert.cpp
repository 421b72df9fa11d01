// Converting a document of 10,000 rows along four revisions of its page, against loading and
// saving the same file through the own XML model in exact text mode (the conversion's own
// reading and writing), in the same run.

#include "foundation/atomicsave.h"
#include "foundation/xml/xmldocument.h"
#include "legacy/convertfile.h"
#include "ratiomain.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace orva;

constexpr int kRows = 10000;

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    saveFileAtomically(path, content);
}

struct Sample
{
    QTemporaryDir dir;
    QString input;

    Sample()
    {
        const QString type = dir.filePath(QStringLiteral("Repository/t950.00.1/"));
        write(type + QStringLiteral("formlist.xml"),
            "<formlist cvsid=\"$Id: cur $\"><form id=\"form_l\" type=\"list\"/></formlist>");
        write(type + QStringLiteral("form_l/form.xml"),
            "<form cvsid=\"$Id: cur $\"><page code=\"page_l\"/></form>");
        write(type + QStringLiteral("form_l/page_l/structure.xml"),
            "<structure cvsid=\"$Id: cur $\"><element type=\"string\" tag=\"head\"/><rowset>"
            "<element type=\"string\" tag=\"x\"/><element type=\"currency\" tag=\"b\"/>"
            "<element type=\"numeric\" tag=\"c\"/></rowset></structure>");
        write(type + QStringLiteral("form_l/page_l/text.xml"), "<text/>");
        write(type + QStringLiteral("form_l/page_l/history.xml"),
            "<history>"
            "<entry from=\"$Id: r1 $\" to=\"$Id: r2 $\"><change_row_tags><item name=\"a\" "
            "value=\"x\"/></change_row_tags></entry>"
            "<entry from=\"$Id: r2 $\" to=\"$Id: r3 $\"><add_row_element><item after_tag=\"b\" "
            "tag=\"c\" value=\"0\"/></add_row_element></entry>"
            "<entry from=\"$Id: r3 $\" to=\"$Id: cur $\"><delete_row_element><item "
            "tag=\"old\"/></delete_row_element></entry>"
            "</history>");
        QByteArray document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<document type=\"t950.00\" version=\"1\" cvsid=\"$: cur $\"><form_l "
                              "cvsid=\"$: cur $\">"
                              "<sheet><page_l cvsid=\"$: r1 $\"><head>Заголовок</head><rowset>";
        for (int row = 1; row <= kRows; ++row)
            document += "<row><a>Строка " + QByteArray::number(row) + "</a><b>"
                + QByteArray::number(row) + ".50</b><old>x</old></row>";
        document += "</rowset></page_l></sheet></form_l></document>\n";
        input = dir.filePath(QStringLiteral("input.xml"));
        write(input, document);
    }
};

Sample &sample()
{
    static Sample instance;
    return instance;
}

void BM_LoadAndSave(benchmark::State &state)
{
    const QString output = sample().dir.filePath(QStringLiteral("copy.xml"));
    for (auto _ : state) {
        XMLDocument document;
        document.SetTextMode(XMLTextMode::Exact);
        document.LoadFromFile(sample().input);
        saveFileAtomically(output, document.SaveToBuffer(true, true));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert(benchmark::State &state)
{
    const TStore store(sample().dir.path());
    const QString output = sample().dir.filePath(QStringLiteral("converted.xml"));
    for (auto _ : state)
        convertDocumentFile(store, sample().input, output);
    QFile converted(output);
    if (!converted.open(QIODevice::ReadOnly) || !converted.readAll().contains("<c>0</c>"))
        state.SkipWithError("nothing converted");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return orva::bench::runWithRatio(argc, argv, "BM_Convert/real_time", "BM_LoadAndSave/real_time",
        [](double measured, double baseline) {
            std::printf("\nA document of %d rows along three revisions: conversion %.2f ms, load "
                        "and save %.2f ms, ratio %.2f\n",
                kRows, measured, baseline, measured / baseline);
        });
}

#pragma once
// Where the words of a printed PDF are against the layout that painted them.

#include <QList>
#include <QString>

#include "pdfwords.h"
#include "print/printlayout.h"
#include "ui/print/printpainter.h"

namespace orva::test {

// A text operation the PDF does not show at its place; positions in points.
struct PdfMiss
{
    QString source;
    QString text;
    double x;
    double y;
};

// Every text operation of `pages` (page i of the list is page i of the PDF) whose first word
// the PDF does not show within 1.5 points across and 2.5 down of its place; `checked` counts
// the operations looked at.
QList<PdfMiss> misplacedTexts(const QList<PrintedPage> &pages, const QList<PdfWord> &words,
    PageStretch stretch, int *checked);

// The first misses with the words near them, for a failure message.
QString describeMisses(const QList<PdfMiss> &misses, const QList<PdfWord> &words);

} // namespace orva::test

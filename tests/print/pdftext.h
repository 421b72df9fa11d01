#pragma once
// Words of a PDF as a real PDF reader sees them: pdftotext -bbox from poppler-utils.

#include <QList>
#include <QString>

#include "print/printlayout.h"
#include "ui/print/printpainter.h"

namespace orva::test {

struct PdfWord
{
    int page = 0; // from 0
    double x = 0; // points from the page's top left
    double y = 0;
    QString text;
};

// Every word of `pdf`; fails the calling test (empty list, `error` set) when the reader is
// missing or refuses the file.
QList<PdfWord> pdfWords(const QString &pdf, QString *error);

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

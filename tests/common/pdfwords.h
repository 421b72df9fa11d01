#pragma once
// Words of a PDF as a real PDF reader sees them: pdftotext -bbox from poppler-utils.

#include <QList>
#include <QString>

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

} // namespace orva::test

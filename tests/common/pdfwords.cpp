/*
 * Turns a PDF into positioned words by running pdftotext with bounding boxes to standard output
 * and scanning its HTML with one regular expression. Page tags only advance a page counter, and
 * each word tag adds a word on the current page with its top-left corner and unescaped text.
 */
#include "pdfwords.h"

#include <QProcess>
#include <QRegularExpression>

namespace orva::test {

QList<PdfWord> pdfWords(const QString &pdf, QString *error)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
            QStringLiteral("-") });
    // Fails on a 60-second timeout, a crash or a non-zero exit; `error` must not be null, since it
    // is written without a check.
    if (!reader.waitForFinished(60000) || reader.exitStatus() != QProcess::NormalExit
        || reader.exitCode() != 0) {
        *error
            = QStringLiteral("pdftotext (poppler-utils) failed on %1: %2 %3")
                  .arg(pdf, reader.errorString(), QString::fromUtf8(reader.readAllStandardError()));
        return {};
    }
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    static const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                       "yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<PdfWord> words;
    // Starts at -1 so that the first page tag makes it 0.
    int page = -1;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = match.captured(3);
        // &amp; is undone last, so "&amp;lt;" becomes "&lt;" and not "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({ page, match.captured(1).toDouble(), match.captured(2).toDouble(), text });
    }
    return words;
}

} // namespace orva::test

/*
 * Compares laid-out pages with the words read back from their PDF. misplacedTexts turns each Text
 * operation's dots into points and looks on the same PDF page for a word that starts with the
 * operation's first word near that point. describeMisses turns the first misses into a failure
 * message and lists the words near each one.
 */
#include "pdftext.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace orva::test {

QList<PdfMiss> misplacedTexts(
    const QList<PrintedPage> &pages, const QList<PdfWord> &words, PageStretch stretch, int *checked)
{
    QList<PdfMiss> misses;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const PrintedPage &page = pages.at(p);
        // Dots to points, with the horizontal dpi used for both axes: at 600 dpi one dot is 0.12
        // points, so x 600 becomes 72.
        const double toPoints = 72.0 / page.device.dpiX;
        // Blank pages are written stretched vertically by 50/49, so the expected y grows with
        // them.
        const double stretchY = stretch == PageStretch::Blank ? 50.0 / 49.0 : 1.0;
        for (const DrawOp &op : page.ops) {
            const QString first
                = op.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            // Only Text operations with at least one non-space word are looked for; boxes, lines
            // and TextInRect are skipped.
            if (op.kind != DrawOp::Kind::Text || first.isEmpty())
                continue;
            // `checked` must point at a counter; it is increased here, never reset.
            ++*checked;
            const double x = op.x * toPoints;
            const double y = op.y * toPoints * stretchY;
            const bool found = std::any_of(words.cbegin(), words.cend(), [&](const PdfWord &w) {
                // The word may be longer than `first`, and it must be on page index p of the PDF.
                return w.page == p && w.text.startsWith(first) && qAbs(w.x - x) <= 1.5
                    && qAbs(w.y - y) <= 2.5;
            });
            if (!found)
                misses.append({ op.source, op.text, x, y });
        }
    }
    return misses;
}

QString describeMisses(const QList<PdfMiss> &misses, const QList<PdfWord> &words)
{
    QString text;
    // At most five misses are described, each followed by the words that share its first letter
    // within 20 points vertically, on any page.
    for (const PdfMiss &miss : misses.mid(0, 5)) {
        text += QStringLiteral("\n%1 \"%2\" expected at %3,%4")
                    .arg(miss.source, miss.text)
                    .arg(miss.x)
                    .arg(miss.y);
        for (const PdfWord &w : words) {
            if (miss.text.startsWith(w.text.left(1)) && qAbs(w.y - miss.y) < 20)
                text += QStringLiteral(" | near: \"%1\" %2,%3").arg(w.text).arg(w.x).arg(w.y);
        }
    }
    return text;
}

} // namespace orva::test

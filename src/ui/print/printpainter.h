#pragma once
// Executes the print layout's drawing operations on a QPainter, and prints laid-out pages as
// one job on a printer or into a PDF file.

#include "foundation/orvaerror.h"
#include "print/printlayout.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace orva {

// A print job that could not start or a PDF that could not be written; names the printer or
// file.
class PrintError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// Blank printing stretches the page vertically by 50/49, on paper and in the preview alike.
enum class PageStretch { None, Blank };

inline PageStretch stretchOf(PrintMode mode)
{
    return mode == PrintMode::Blank ? PageStretch::Blank : PageStretch::None;
}

// Maps a page of `pageDots` device dots onto `target` of the painter's device.
void applyPageMapping(QPainter &painter, QSize pageDots, const QRect &target, PageStretch stretch);

// Draws the operations of `page` in its device dots (mapping already applied).
void paintPage(QPainter &painter, const PrintedPage &page);

// The family of the value font and of elements that name none.
QString defaultPrintFamily();

// Prints `pages` on `device` as one job, a new page between pages, each page in its own
// orientation. PrintError naming `deviceName` when the job cannot start.
void printPages(QPagedPaintDevice &device, const QString &deviceName,
    const QList<PrintedPage> &pages, PageStretch stretch);

// `pages` as an A4 PDF at their resolution, saved atomically to `path`. PrintError naming the
// file when it cannot be written. Nothing is written for no pages.
void writePdf(const QString &path, const QList<PrintedPage> &pages, PageStretch stretch);

} // namespace orva

/*
 * Draws laid-out pages with a QPainter and runs print jobs. printPages sets each page's
 * orientation, opens the device, maps the page's dot grid onto the device page through
 * applyPageMapping and replays its operations with paintPage. writePdf sends the same path into an
 * in-memory QPdfWriter and saves the bytes afterwards. The caller's stretch applies to every page
 * of a job.
 */
#include "printpainter.h"

#include "foundation/atomicsave.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace orva {

namespace {

QColor colourOf(quint32 rgb)
{
    return QColor::fromRgb(QRgb(rgb));
}

QFont fontOf(const PrintFont &font, const DeviceResolution &device)
{
    // An empty family falls back to the default print family. Sizes become pixels at the smaller
    // resolution: 10 pt at 600 dpi gives round(83.3) = 83 dots, and at 96 dpi 13. A result below 1
    // is raised to 1.
    QFont qfont(font.family.isEmpty() ? defaultPrintFamily() : font.family);
    // Points into dots at the device's smaller resolution, as on the printer so in the preview.
    const int dpi = std::min(device.dpiX, device.dpiY);
    qfont.setPixelSize(std::max(1, int(std::lround(font.pointSize * dpi / 72.0))));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    return qfont;
}

int alignmentOf(const DrawOp &op)
{
    // Texts in a rectangle always hang from its top; only the horizontal part follows the op, with
    // wrapping added on request.
    int flags = Qt::AlignTop;
    switch (op.align) {
    case PrintAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case PrintAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case PrintAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    if (op.wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

QPageLayout::Orientation orientationOf(const PrintedPage &page, QPageLayout::Orientation current)
{
    switch (page.orientation) {
    case PageOrientation::Portrait:
        return QPageLayout::Portrait;
    case PageOrientation::Landscape:
        return QPageLayout::Landscape;
    // Unchanged keeps whatever orientation the device already has.
    case PageOrientation::Unchanged:
        break;
    }
    return current;
}

QSize pageDotsOf(const QPagedPaintDevice &device, int dpi)
{
    return device.pageLayout().fullRectPixels(dpi).size();
}

} // namespace

QString defaultPrintFamily()
{
    return QStringLiteral("DejaVu Sans");
}

void applyPageMapping(QPainter &painter, QSize pageDots, const QRect &target, PageStretch stretch)
{
    // The window is the page's dot grid and the viewport is the target, so layout coordinates
    // scale onto any target size. With Blank the viewport is 50/49 taller in integer arithmetic: a
    // 3508-dot target becomes 3579, so the page's bottom runs 71 dots past it.
    painter.setWindow(0, 0, pageDots.width(), pageDots.height());
    const int height = stretch == PageStretch::Blank ? target.height() * 50 / 49 : target.height();
    painter.setViewport(target.x(), target.y(), target.width(), height);
}

void paintPage(QPainter &painter, const PrintedPage &page)
{
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::Box:
            // Pen width 0 is a cosmetic pen, one device dot wide whatever the mapping; a missing
            // pen or brush draws no outline or no fill.
            painter.setPen(op.pen ? QPen(colourOf(*op.pen), 0) : QPen(Qt::NoPen));
            painter.setBrush(op.brush ? QBrush(colourOf(*op.brush)) : QBrush(Qt::NoBrush));
            painter.drawRect(op.x, op.y, op.width, op.height);
            break;
        case DrawOp::Kind::Line:
            // Lines are always drawn; without a pen the colour value 0 is used.
            painter.setPen(QPen(colourOf(op.pen.value_or(0)), 0));
            painter.drawLine(op.x, op.y, op.x2, op.y2);
            break;
        case DrawOp::Kind::Text:
            painter.setPen(colourOf(op.colour));
            painter.setFont(fontOf(op.font, page.device));
            // Top-left anchored, as the layout places texts; the rectangle only bounds it.
            painter.drawText(
                QRect(op.x, op.y, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, op.text);
            break;
        case DrawOp::Kind::TextInRect:
            painter.setPen(colourOf(op.colour));
            painter.setFont(fontOf(op.font, page.device));
            painter.drawText(QRect(op.x, op.y, op.width, op.height), alignmentOf(op), op.text);
            break;
        }
    }
}

void printPages(QPagedPaintDevice &device, const QString &deviceName,
    const QList<PrintedPage> &pages, PageStretch stretch)
{
    if (pages.isEmpty())
        return;
    // One resolution for the whole job, taken from the first page, so every page's dot grid is
    // computed alike.
    const int dpi = std::min(pages.constFirst().device.dpiX, pages.constFirst().device.dpiY);
    // The first page's orientation is set before begin(), and later pages set theirs before
    // newPage(), so each page starts in its own orientation.
    device.setPageOrientation(orientationOf(pages.constFirst(), device.pageLayout().orientation()));
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError(QStringLiteral("Не удалось начать печать на \"%1\"").arg(deviceName));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            device.setPageOrientation(
                orientationOf(pages.at(i), device.pageLayout().orientation()));
            if (!device.newPage())
                throw PrintError(
                    QStringLiteral("Печать на \"%1\" прервана: новая страница не начата")
                        .arg(deviceName));
        }
        // Recomputed for each page because an orientation change swaps the page's width and
        // height.
        const QSize dots = pageDotsOf(device, dpi);
        // Saving and restoring keeps one page's mapping, pen and font from carrying into the next.
        painter.save();
        applyPageMapping(painter, dots, QRect(QPoint(0, 0), dots), stretch);
        paintPage(painter, pages.at(i));
        painter.restore();
    }
    if (!painter.end())
        throw PrintError(QStringLiteral("Печать на \"%1\" не завершена").arg(deviceName));
}

void writePdf(const QString &path, const QList<PrintedPage> &pages, PageStretch stretch)
{
    if (pages.isEmpty())
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        const DeviceResolution &device = pages.constFirst().device;
        writer.setResolution(std::min(device.dpiX, device.dpiY));
        // Zero margins and the pages' own resolution give the same full-page dot grid the layout
        // used.
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setCreator(QStringLiteral("ORVA"));
        printPages(writer, path, pages, stretch);
    }
    try {
        saveFileAtomically(path, buffer.data());
    } catch (const OrvaError &error) {
        // The saving failure keeps its code but is rethrown naming the PDF path.
        throw PrintError(
            QStringLiteral("Файл PDF \"%1\" не записан: %2").arg(path, error.message()),
            error.code());
    }
}

} // namespace orva

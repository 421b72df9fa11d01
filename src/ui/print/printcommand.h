#pragma once
// The document window's form-printing commands: the whole document, the current form or the
// current page, as one job after the print dialog (which also offers a PDF file).

#include "print/printplan.h"

class QPagedPaintDevice;
class QWidget;

namespace orva {

enum class PrintScope { Document, Form, Page };

// Plans what `scope` prints (asking about list forms of several sheets), shows the print
// dialog and prints one job; a job that cannot start shows an error naming the printer.
// `page` and `sheet` are the current page and sheet (ignored for the whole document).
void printDocument(QWidget *parent, const TDocumentData &document, PrintScope scope,
    const Page *page = nullptr, int sheet = 1);

// `plan` laid out at `device`'s resolution and printed as one job; PrintError naming
// `deviceName` when the job cannot start.
void printPlanTo(QPagedPaintDevice &device, const QString &deviceName, const QList<PrintItem> &plan,
    PrintMode mode, const BlankCalibration &calibration = {});

} // namespace orva

/*
 * Turns the document window's print commands into one print job. printDocument picks the items for
 * a scope and shows the print dialog. printPlanTo lays those items out at the chosen device's
 * resolution and hands the pages to printPages. A PrintError from either step ends in an error
 * box.
 */
#include "printcommand.h"

#include "document/form.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"
#include "ui/print/blankpreview.h"
#include "ui/print/printpainter.h"

#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace orva {

void printPlanTo(QPagedPaintDevice &device, const QString &deviceName, const QList<PrintItem> &plan,
    PrintMode mode, const BlankCalibration &calibration)
{
    // The layout uses the device's logical dots, so the laid-out pages match the grid printPages
    // maps onto.
    const DeviceResolution resolution { device.logicalDpiX(), device.logicalDpiY() };
    printPages(
        device, deviceName, layoutPlan(plan, mode, resolution, calibration), stretchOf(mode));
}

void printDocument(
    QWidget *parent, const TDocumentData &document, PrintScope scope, const Page *page, int sheet)
{
    QList<PrintItem> plan;
    switch (scope) {
    case PrintScope::Document:
        plan = planPrintAll(document, [parent](const Form &, int) {
            // The callback answers true only when the user presses Yes.
            return QMessageBox::question(parent, GetStringOr(392, QStringLiteral("Печать")),
                       GetStringOr(56,
                           QStringLiteral(
                               "Форма содержит несколько листов. Напечатать все листы?")))
                == QMessageBox::Yes;
        });
        break;
    case PrintScope::Form:
        if (page)
            plan = planPrintForm(page->form(), sheet);
        break;
    case PrintScope::Page:
        if (page)
            plan.append({ page, sheet });
        break;
    }
    // A Form or Page scope without a current page leaves the plan empty, so no dialog is shown and
    // nothing prints.
    if (plan.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The error names the PDF file when the dialog chose printing to file, otherwise the
        // printer.
        const QString name = printer.outputFormat() == QPrinter::PdfFormat
            ? printer.outputFileName()
            : printer.printerName();
        printPlanTo(printer, name, plan, PrintMode::Form);
    } catch (const PrintError &error) {
        showPrintError(parent, error.message());
    }
}

} // namespace orva

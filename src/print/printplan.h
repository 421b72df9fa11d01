#pragma once
// Which forms and sheets a print command prints: the whole document (forms chained to their
// check boxes, sheet limits, the question for list forms of several sheets), one form or one
// page, in order.

#include "print/printlayout.h"

#include <QList>

#include <functional>

namespace orva {

class Form;
class Page;
class TDocumentData;

// One page of one sheet to print.
struct PrintItem
{
    const Page *page = nullptr;
    int sheet = 1;
};

// Asked for a list form with more than one sheet: true prints its sheets, false skips it.
using PrintSheetsQuestion = std::function<bool(const Form &form, int sheets)>;

// The whole document: every printable form, every sheet up to its limit.
QList<PrintItem> planPrintAll(const TDocumentData &document, const PrintSheetsQuestion &ask);
// Every page of `form` for one sheet.
QList<PrintItem> planPrintForm(const Form &form, int sheet);

// The pages of `plan` laid out in one mode at one resolution.
QList<PrintedPage> layoutPlan(const QList<PrintItem> &plan, PrintMode mode,
    const DeviceResolution &device, const BlankCalibration &calibration = {});

} // namespace orva

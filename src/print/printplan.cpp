/*
 * Builds print plans, ordered lists of page-and-sheet pairs, and lays them out. planPrintAll walks
 * the forms in order: a form with a check box prints only when ticked and then becomes the main
 * form, and a form without one that names a different main form is skipped. A sheet limit can drop
 * a form or cap its sheets. List forms print one sheet per record, asking first when there are
 * several. planPrintForm expands one sheet to every page of a form.
 */
#include "printplan.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "document/recordtable.h"

#include <optional>

namespace orva {

namespace {

constexpr int kNoLimit = -1;

// The most sheets printed of `form` by the first page's sheet-count elements: kNoLimit when
// none names the form, 0 when one names it and holds no positive whole number.
int sheetLimit(const TDocumentData &document, const Form &form)
{
    // Callers must pass a document with at least one form, since constFirst is taken unchecked;
    // planPrintAll returns before calling this when there is none.
    const QList<Form *> forms = document.forms();
    const QList<Page *> pages = forms.constFirst()->pages();
    if (pages.isEmpty())
        return kNoLimit;
    const Page &first = *pages.constFirst();
    // Each line reads "tag=form id"; the first line that names this form and whose element exists
    // decides.
    for (const QString &line : first.pageCountList()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.mid(eq + 1).trimmed() != form.id())
            continue;
        const BaseElement *element = first.FindElement(line.left(eq));
        if (!element)
            continue;
        bool ok = false;
        const int limit = element->GetValue(1, -1).trimmed().toInt(&ok);
        // A value such as " 3 " gives 3; "0", "-2" or text give 0, which drops the form.
        return ok && limit > 0 ? limit : 0;
    }
    return kNoLimit;
}

} // namespace

QList<PrintItem> planPrintForm(const Form &form, int sheet)
{
    QList<PrintItem> plan;
    for (const Page *page : form.pages())
        plan.append({ page, sheet });
    return plan;
}

QList<PrintItem> planPrintAll(const TDocumentData &document, const PrintSheetsQuestion &ask)
{
    QList<PrintItem> plan;
    const QList<Form *> forms = document.forms();
    if (forms.isEmpty())
        return plan;
    QString mainFormId;
    for (const Form *form : forms) {
        if (!form->checkbox().isEmpty()) {
            if (form->GetCheckboxValue() != QLatin1String("1"))
                continue;
            mainFormId = form->id();
        } else if (!form->mainFormId().isEmpty() && form->mainFormId() != mainFormId) {
            continue;
        }
        const int limit = sheetLimit(document, *form);
        if (limit == 0)
            continue;
        if (!form->isList()) {
            plan += planPrintForm(*form, 1);
            continue;
        }
        const int records = form->formTable() ? form->formTable()->recordCount() : 0;
        if (records == 0)
            continue;
        // With several records the question decides; with no question set, the form is skipped.
        if (records > 1 && !(ask && ask(*form, records)))
            continue;
        // E.g. 5 records and a limit of 3 print sheets 1 to 3.
        const int sheets = limit == kNoLimit ? records : std::min(records, limit);
        for (int sheet = 1; sheet <= sheets; ++sheet)
            plan += planPrintForm(*form, sheet);
    }
    return plan;
}

QList<PrintedPage> layoutPlan(const QList<PrintItem> &plan, PrintMode mode,
    const DeviceResolution &device, const BlankCalibration &calibration)
{
    QList<PrintedPage> pages;
    // At least one page per item; layoutPages may add continuation pages.
    pages.reserve(plan.size());
    for (const PrintItem &item : plan)
        pages += layoutPages(*item.page, item.sheet, mode, device, calibration);
    return pages;
}

} // namespace orva

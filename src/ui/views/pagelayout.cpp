/*
 * Works out, without widgets, which views each page of a form shows for one sheet and where.
 * planPage walks the page's form-level elements in list order and splices the row block in before
 * them, after the K-th of them or at the end; addRowBlock places each cell of each shown row at
 * the display position of that row's slot. The canvas then grows to cover every view, and tabOrder
 * sorts view indexes by position. planForm runs planPage for every page once the sheet is checked.
 */
#include "ui/views/pagelayout.h"

#include "document/baseelement.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"

#include <algorithm>

namespace orva {

bool PageLayoutPlanner::hasView(const BaseElement &element)
{
    return element.elementType() == ElementType::StaticMemo || !element.isWork();
}

bool PageLayoutPlanner::isValidSheet(const Form &form, int sheet)
{
    // A simple form has only sheet 1; other forms have sheets 1 to sheetCount, so a count of 0
    // leaves no valid sheet.
    return sheet >= 1 && sheet <= (form.kind() == FormKind::Simple ? 1 : form.sheetCount());
}

int PageLayoutPlanner::slotOf(int row, int sheet, int rowsPerSheet)
{
    // Example: 10 rows per sheet, sheet 2: row 11 gives slot 0 and row 20 gives slot 9; rows of
    // other sheets fall outside 0..9.
    return row - rowsPerSheet * (sheet - 1) - 1;
}

bool PageLayoutPlanner::isRowShown(const Page &page, int row, int sheet, int rowsPerSheet)
{
    const int slot = slotOf(row, sheet, rowsPerSheet);
    if (slot < 0 || slot >= rowsPerSheet)
        return false;
    const int firstWork = page.firstWorkRow();
    // A firstWorkRow of 0 shows every slot; a firstWorkRow of 4 shows only slots 0 to 2.
    return firstWork == 0 || slot < firstWork - 1;
}

namespace {

QRect rectOf(const ElementShow &show)
{
    return QRect(show.left, show.top, show.width, show.height);
}

void addRowBlock(PlannedPage &plan, const Page &page, const MultiRowForm &form, int sheet)
{
    const int rowsPerSheet = form.rowsPerSheet();
    // No rows per sheet or no cells: nothing is added and no problem is logged.
    if (rowsPerSheet <= 0 || page.cellElements().isEmpty())
        return;
    // Global numbering: with 10 rows per sheet, sheet 3 starts at row 21.
    const int first = (sheet - 1) * rowsPerSheet + 1;
    for (int row = first; row < first + rowsPerSheet; ++row) {
        if (!PageLayoutPlanner::isRowShown(page, row, sheet, rowsPerSheet))
            continue;
        const int slot = PageLayoutPlanner::slotOf(row, sheet, rowsPerSheet);
        for (BaseElement *cell : page.cellElements()) {
            const QList<DisplayPosition> &positions = cell->displayPositions();
            if (slot >= positions.size()) {
                // A definition with fewer rows than the page: nothing to place the cell at.
                plan.problems.append(
                    QStringLiteral("%1: row %2 has no position").arg(cell->place()).arg(row));
                continue;
            }
            const DisplayPosition &at = positions.at(slot);
            // A working cell shows only in the slots whose position is not marked working.
            if (cell->isWork() && at.work)
                continue;
            // The rect comes from the slot's display position, not from the element's own show.
            plan.views.append({ cell, sheet, row, QRect(at.left, at.top, at.width, at.height) });
        }
    }
}

} // namespace

PlannedPage PageLayoutPlanner::planPage(const Page &page, int sheet)
{
    PlannedPage plan;
    plan.page = &page;
    // Null for any other form kind; rowsAfter is then -1, so no row block is added and `rows` is
    // never dereferenced.
    const auto *rows = dynamic_cast<const MultiRowForm *>(&page.form());
    const QList<BaseElement *> &fixed = page.formElements();
    // -1 means no row block, 0 puts it first, and K puts it after the K-th form-level element.
    const int rowsAfter = rows && page.hasRowset() ? page.formElementsBeforeRowset() : -1;
    if (rowsAfter == 0)
        addRowBlock(plan, page, *rows, sheet);
    for (int k = 0; k < fixed.size(); ++k) {
        BaseElement *element = fixed.at(k);
        if (hasView(*element))
            plan.views.append({ element, sheet, -1, rectOf(element->show()) });
        if (k + 1 == rowsAfter)
            addRowBlock(plan, page, *rows, sheet);
    }
    // A K beyond the element count never matches inside the loop, so the block goes last. With 3
    // elements and K = 5 it lands here; with K = 3 it is already added after the third element.
    if (rowsAfter > fixed.size())
        addRowBlock(plan, page, *rows, sheet);

    // At least kMinCanvasSide and the background size. QRect::right() is left + width - 1, so +1
    // gives the pixel just past the view.
    int width = std::max(kMinCanvasSide, page.backgroundWidth());
    int height = std::max(kMinCanvasSide, page.backgroundHeight());
    for (const PlannedView &view : plan.views) {
        width = std::max(width, view.rect.right() + 1);
        height = std::max(height, view.rect.bottom() + 1);
    }
    plan.canvasSize = QSize(width, height);

    plan.tabOrder.resize(plan.views.size());
    for (int i = 0; i < plan.views.size(); ++i)
        plan.tabOrder[i] = i;
    // Stable sort: views at the same top and left keep their creation order.
    std::stable_sort(plan.tabOrder.begin(), plan.tabOrder.end(), [&plan](int a, int b) {
        const QRect &ra = plan.views.at(a).rect;
        const QRect &rb = plan.views.at(b).rect;
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return plan;
}

QList<PlannedPage> PageLayoutPlanner::planForm(const Form &form, int sheet)
{
    QList<PlannedPage> plans;
    if (!isValidSheet(form, sheet))
        return plans;
    for (const Page *page : form.pages())
        plans.append(planPage(*page, sheet));
    return plans;
}

} // namespace orva

#pragma once
// Which views a page shows for one sheet and where: the form-level elements, the row block
// with its working-row slots, the canvas size and the reading order. No widgets, so the
// placement rules are tested without a display.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace orva {

class BaseElement;
class Form;
class Page;

struct PlannedView
{
    BaseElement *element = nullptr;
    int sheet = 1;
    int row = -1; // -1 for a form-level element; rows are numbered across sheets
    QRect rect;
    bool operator==(const PlannedView &) const = default;
};

struct PlannedPage
{
    const Page *page = nullptr;
    // In creation order: form-level elements, with the row block after the K-th of them.
    QList<PlannedView> views;
    // Indexes into `views` in reading order (top to bottom, then left to right): tab order.
    QList<int> tabOrder;
    QSize canvasSize;
    // Cells that could not be placed (no slot in their position list), for the log.
    QStringList problems;
};

class PageLayoutPlanner
{
public:
    static constexpr int kMinCanvasSide = 1477;

    // Whether an element of this kind gets a view at all (working elements do not, except
    // the static memo, which is never stored and so always counts as working).
    static bool hasView(const BaseElement &element);
    // Whether `sheet` is a page the form can show.
    static bool isValidSheet(const Form &form, int sheet);
    // The slot of a global row in its sheet's row block: 0 .. rowsPerSheet - 1.
    static int slotOf(int row, int sheet, int rowsPerSheet);
    // Whether the row block of `page` shows global row `row` of `sheet`: every row of the
    // sheet up to the one before the page's first working row.
    static bool isRowShown(const Page &page, int row, int sheet, int rowsPerSheet);

    static PlannedPage planPage(const Page &page, int sheet);
    // One plan per page of the form; empty when `sheet` is out of range.
    static QList<PlannedPage> planForm(const Form &form, int sheet);
};

} // namespace orva

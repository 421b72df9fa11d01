/*
 * Turns a document into the sequence of visitor calls a file of it consists of: forms in order,
 * the sheets of list forms, each page, and on a page its form-level values with the rows placed
 * among them. pageFileLayout decides once per page which elements and rows are written, leaving
 * out work elements, and writtenValue converts each stored value into its file text.
 * walkDocumentFile is the one traversal, and documentFileValues reuses it to list every written
 * value with its form, page, tag, sheet and row.
 */
#include "document/documentwalk.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/documentfilecases.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/textelements.h"

namespace orva {

PageFileLayout pageFileLayout(const Page &page, int pageIndex)
{
    // formBeforeRows counts only non-work elements ahead of the rowset; e.g. elements A, work W, B
    // with two before the rowset (A, W) give formBeforeRows 1, so the rows go between A and B.
    PageFileLayout layout;
    const QList<BaseElement *> &all = page.formElements();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i)->isWork())
            continue;
        if (i < page.formElementsBeforeRowset())
            ++layout.formBeforeRows;
        layout.formElements.append(all.at(i));
    }
    // Only multi-row forms whose page has a rowset get cells and rows; other pages return with
    // hasRows false and write form-level elements only.
    if (page.form().kind() != FormKind::MultiRow || !page.hasRowset())
        return layout;
    layout.hasRows = true;
    for (BaseElement *cell : page.cellElements()) {
        if (!cell->isWork())
            layout.cells.append(cell);
    }
    const TDocumentData &document = page.document();
    layout.unwrapped = DocumentFileCases::unwrapsCells(document.type(), pageIndex);
    // The cast rests on the kind check above: a MultiRow form is taken to be a MultiRowForm.
    layout.rowsPerSheet = static_cast<const MultiRowForm &>(page.form()).rowsPerSheet();
    layout.firstWorkRow = page.firstWorkRow();
    layout.omitWorkRows = DocumentFileCases::omitsWorkRows(page.code());
    return layout;
}

QString writtenValue(const BaseElement &element, const QString &stored)
{
    switch (element.elementType()) {
    case ElementType::Check:
    case ElementType::ApplicationCheck:
    case ElementType::Radio:
        // An empty check or radio value stays empty; any value other than "1" is written as "0".
        if (stored.isEmpty())
            return stored;
        return stored == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    case ElementType::ComboBox: {
        if (!DocumentExceptions::comboReadsIndexes(element.page().code()))
            return stored;
        const auto &combo = static_cast<const ComboBoxElement &>(element);
        // A value that is not among the items is written as stored; otherwise the 0-based index is
        // written, e.g. the seventh item gives 6, or 7 in a shifted version, while the fifth
        // (index 4) stays 4.
        qsizetype index = combo.items().indexOf(stored);
        if (index < 0)
            return stored;
        // Files of that version count the items after the fifth one higher.
        if (DocumentExceptions::comboIndexShifted(element.document().version()) && index > 4)
            ++index;
        return QString::number(index);
    }
    default:
        return stored;
    }
}

namespace {

class Walk
{
public:
    // For documents whose files omit sheets every sheet is still walked; only the sheet start and
    // end calls are left out.
    Walk(const TDocumentData &document, DocumentFileVisitor &visitor)
        : m_document(document)
        , m_visitor(visitor)
        , m_sheets(!DocumentFileCases::omitsSheets(document.type(), document.version()))
    {
    }

    void run()
    {
        for (const Form *form : m_document.forms()) {
            m_visitor.startForm(*form);
            if (form->isList())
                listForm(*form);
            else
                pages(*form, 0);
            m_visitor.endForm(*form);
        }
    }

private:
    void listForm(const Form &form)
    {
        // Sheets are numbered from 1 to sheetCount; a list form with no sheets produces only its
        // form start and end.
        for (int sheet = 1; sheet <= form.sheetCount(); ++sheet) {
            if (m_sheets)
                m_visitor.startSheet(sheet);
            pages(form, sheet);
            if (m_sheets)
                m_visitor.endSheet(sheet);
        }
    }

    void pages(const Form &form, int sheet)
    {
        const QList<Page *> list = form.pages();
        for (int i = 0; i < list.size(); ++i) {
            const Page &page = *list.at(i);
            m_visitor.startPage(page, sheet);
            const PageFileLayout layout = pageFileLayout(page, i);
            if (form.kind() == FormKind::MultiRow)
                multiRowPage(layout, sheet);
            else if (form.kind() == FormKind::MultiSheet)
                multiSheetPage(layout, sheet);
            else
                simplePage(layout);
            m_visitor.endPage(page, sheet);
        }
    }

    void simplePage(const PageFileLayout &layout)
    {
        for (const BaseElement *element : layout.formElements)
            m_visitor.value(*element, 0, 0, writtenValue(*element, element->GetValue(1, -1)));
    }

    void formValue(const BaseElement &element, int sheet)
    {
        m_visitor.value(element, sheet, 0, writtenValue(element, element.GetValue(sheet, -1)));
    }

    // The table elements of a page go together into one rowset of one row.
    void multiSheetPage(const PageFileLayout &layout, int sheet)
    {
        bool inTable = false;
        for (const BaseElement *element : layout.formElements) {
            // Crossing between table and non-table elements opens or closes a rowset, so each
            // contiguous run of table elements gets its own rowset with row 1; e.g. F, T1, T2, G
            // gives F, rowset{row 1{T1, T2}}, G.
            if (element->isTableElement() != inTable) {
                if (inTable) {
                    m_visitor.endRow();
                    m_visitor.endRowset();
                } else {
                    m_visitor.startRowset();
                    m_visitor.startRow(1);
                }
                inTable = !inTable;
            }
            formValue(*element, sheet);
        }
        // Closes a run of table elements that reaches the end of the page.
        if (inTable) {
            m_visitor.endRow();
            m_visitor.endRowset();
        }
    }

    // The rows stand where the rowset stands among the form-level elements, first when
    // nothing precedes it, so no page loses its rows.
    void multiRowPage(const PageFileLayout &layout, int sheet)
    {
        for (int i = 0; i < layout.formElements.size(); ++i) {
            if (layout.hasRows && i == layout.formBeforeRows)
                rows(layout, sheet);
            formValue(*layout.formElements.at(i), sheet);
        }
        // When every form-level element stands before the rowset, or there are none, the loop
        // never reached formBeforeRows, so the rows go last.
        if (layout.hasRows && layout.formBeforeRows >= layout.formElements.size())
            rows(layout, sheet);
    }

    void rows(const PageFileLayout &layout, int sheet)
    {
        if (!layout.unwrapped)
            m_visitor.startRowset();
        const int R = layout.rowsPerSheet;
        // Every row position 1..rowsPerSheet is written, whether or not it holds data.
        for (int k = 1; k <= R; ++k) {
            // Wrapped layouts write a work row as an empty row unless the page omits work rows;
            // unwrapped layouts write nothing for it.
            if (layout.isWorkRow(k)) {
                if (!layout.unwrapped && !layout.omitWorkRows) {
                    m_visitor.startRow(k);
                    m_visitor.endRow();
                }
                continue;
            }
            if (!layout.unwrapped)
                m_visitor.startRow(k);
            // Row ids run on across sheets; e.g. with 10 rows per sheet, row 4 of sheet 3 is id
            // 24.
            const int id = (sheet - 1) * R + k;
            for (const BaseElement *cell : layout.cells)
                m_visitor.value(*cell, sheet, k, writtenValue(*cell, cell->GetValue(sheet, id)));
            if (!layout.unwrapped)
                m_visitor.endRow();
        }
        if (!layout.unwrapped)
            m_visitor.endRowset();
    }

    const TDocumentData &m_document;
    DocumentFileVisitor &m_visitor;
    bool m_sheets;
};

} // namespace

void walkDocumentFile(const TDocumentData &document, DocumentFileVisitor &visitor)
{
    Walk(document, visitor).run();
}

QList<DocumentFileValue> documentFileValues(const TDocumentData &document)
{
    // Overrides only value, so the structural calls keep DocumentFileVisitor's own behaviour and
    // the list holds just the values in walk order.
    class Collect : public DocumentFileVisitor
    {
    public:
        void value(const BaseElement &element, int sheet, int row, const QString &text) override
        {
            values.append(
                { element.form().id(), element.page().code(), element.tag(), sheet, row, text });
        }
        QList<DocumentFileValue> values;
    } collect;
    walkDocumentFile(document, collect);
    return collect.values;
}

} // namespace orva

#pragma once
// What the file of a document holds, in file order: forms, sheets, pages, row areas and the
// value text of every element that is not a work element. The writer, its checksum pass and
// the dump all follow this one walk, so they cannot disagree about order or content.

#include <QList>
#include <QString>

namespace orva {

class BaseElement;
class Form;
class Page;
class TDocumentData;

class DocumentFileVisitor
{
public:
    virtual ~DocumentFileVisitor() = default;
    virtual void startForm(const Form &form) { (void)form; }
    virtual void endForm(const Form &form) { (void)form; }
    // Only in files that have sheet elements.
    virtual void startSheet(int sheet) { (void)sheet; }
    virtual void endSheet(int sheet) { (void)sheet; }
    virtual void startPage(const Page &page, int sheet) { (void)page, (void)sheet; }
    virtual void endPage(const Page &page, int sheet) { (void)page, (void)sheet; }
    virtual void startRowset() { }
    virtual void endRowset() { }
    virtual void startRow(int rowInSheet) { (void)rowInSheet; }
    virtual void endRow() { }
    // One value as written. `sheet` is 0 in simple forms; `rowInSheet` is 0 outside the rows
    // of a multi-row form.
    virtual void value(const BaseElement &element, int sheet, int rowInSheet, const QString &text)
        = 0;
};

void walkDocumentFile(const TDocumentData &document, DocumentFileVisitor &visitor);

// One value of the file with its place: `sheet` 0 in simple forms, `rowInSheet` 0 outside rows.
struct DocumentFileValue
{
    QString formId;
    QString pageCode;
    QString tag;
    int sheet = 0;
    int rowInSheet = 0;
    QString text;

    bool operator==(const DocumentFileValue &) const = default;
};

// Every value the file of `document` holds, in file order.
QList<DocumentFileValue> documentFileValues(const TDocumentData &document);

// How one page of a form lies in the file.
struct PageFileLayout
{
    // The form-level elements written (not work), in order; in a multi-sheet form the table
    // elements among them.
    QList<BaseElement *> formElements;
    // How many of them stand before the rows of a multi-row page.
    int formBeforeRows = 0;
    // The cells written (multi-row pages with a rowset only).
    QList<BaseElement *> cells;
    bool hasRows = false;
    // Cells written row after row without <rowset>/<row> around them.
    bool unwrapped = false;
    int rowsPerSheet = 0;
    // 1-based first work row; 0 when none.
    int firstWorkRow = 0;
    bool omitWorkRows = false;

    bool isWorkRow(int rowInSheet) const { return firstWorkRow > 0 && rowInSheet >= firstWorkRow; }
};

// `pageIndex` is the page's 0-based position within its form.
PageFileLayout pageFileLayout(const Page &page, int pageIndex);

// The text written for a stored value: ticks as "1"/"0", items of "page_zav" lists as their
// index, everything else as stored.
QString writtenValue(const BaseElement &element, const QString &stored);

} // namespace orva

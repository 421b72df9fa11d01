#pragma once
// Bulk recalculation of a document: every formula of the document, of one form, of the work
// fields only, or every calculated element with the forms taken in reverse order.

#include <QString>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;

class TReCalcDocument
{
public:
    explicit TReCalcDocument(TDocumentData &document);

    // RecalcForm(form, true) for every form in order.
    void RecalcDocument();
    // Every element of the form, page by page: form-level elements sheet by sheet, then the
    // cells row by row; then the form's pending changes when `flush` is set.
    void RecalcForm(Form &form, bool flush);
    // The same walk over every form, restricted to work elements; nothing flushed.
    void RecalcWorkFields();
    // The same walk over the forms in reverse order, restricted to calculated elements, the
    // cells with their dependents; nothing flushed.
    void RecalcFormulasReverse();

private:
    enum class Walk { Every, WorkFields, Reverse };
    // One form walked inside an engine batch: each dependent of what changed is recalculated
    // once at the end, not after every value (a column total after every row).
    void walkForm(Form &form, Walk walk);
    void walkPages(Form &form, Walk walk);
    static bool included(const BaseElement &element, Walk walk);

    TDocumentData &m_document;
};

} // namespace orva

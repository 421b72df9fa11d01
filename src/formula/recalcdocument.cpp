#include "formula/recalcdocument.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/formulaengine.h"
#include "document/page.h"
#include "document/recordtable.h"

namespace orva {

namespace {

// A full recalculation brings every formula up to date: dependents follow whatever the
// user's automatic option says, or a total walked before its rows would stay stale.
class AutomaticOn
{
public:
    explicit AutomaticOn(TDocumentData &document)
        : m_engine(document.engine())
        , m_previous(m_engine.autoRecalc())
    {
        m_engine.setAutoRecalc(true);
    }
    ~AutomaticOn() { m_engine.setAutoRecalc(m_previous); }
    AutomaticOn(const AutomaticOn &) = delete;
    AutomaticOn &operator=(const AutomaticOn &) = delete;

private:
    FormulaEngine &m_engine;
    bool m_previous;
};

// Runs `work` inside an engine batch; what was put off runs when it ends.
template <typename Work> void inBatch(FormulaEngine &engine, Work &&work)
{
    engine.beginBatch();
    try {
        work();
    } catch (...) {
        engine.cancelBatch();
        throw;
    }
    engine.endBatch();
}

} // namespace

TReCalcDocument::TReCalcDocument(TDocumentData &document)
    : m_document(document)
{
}

bool TReCalcDocument::included(const BaseElement &element, Walk walk)
{
    switch (walk) {
    case Walk::Every:
        return true;
    case Walk::WorkFields:
        return element.isWork();
    case Walk::Reverse:
        return !element.options().calcProc.trimmed().isEmpty();
    }
    return true;
}

void TReCalcDocument::walkPages(Form &form, Walk walk)
{
    for (Page *page : form.pages()) {
        // Form-level elements, sheet by sheet over a snapshot of the records: calculations
        // may add some.
        if (RecordTable *table = form.isList() ? form.formTable() : nullptr) {
            bool first = true;
            for (const int sheet : table->ids()) {
                page->RenumberSheetNumbers(sheet);
                for (BaseElement *element : page->formElements()) {
                    // A sum over the whole form is one value, whatever sheet asks: calculated
                    // once, not once per sheet over every row.
                    if (included(*element, walk) && (first || !m_document.engine().calculatesWholeForm(*element)))
                        element->Calculate(sheet, -1, false);
                }
                first = false;
            }
        } else {
            for (BaseElement *element : page->formElements()) {
                if (included(*element, walk))
                    element->Calculate(1, -1, false);
            }
        }

        RecordTable *rows = form.kind() == FormKind::MultiRow ? form.rowsetTable() : nullptr;
        if (!rows || page->cellElements().isEmpty())
            continue;
        const int perSheet = qMax(1, page->rowsCount());
        int previousSheet = 0;
        for (const int row : rows->ids()) {
            const int sheet = (row - 1) / perSheet + 1;
            if (sheet != previousSheet) {
                // Line numbers of the sheet just done follow what its rows became.
                if (previousSheet > 0 && walk == Walk::Every)
                    page->RenumberLines(previousSheet);
                page->RenumberLines(sheet);
                previousSheet = sheet;
            }
            for (BaseElement *element : page->cellElements()) {
                if (included(*element, walk))
                    element->Calculate(sheet, row, false);
            }
        }
        if (previousSheet > 0 && walk == Walk::Every)
            page->RenumberLines(previousSheet);
    }
}

void TReCalcDocument::walkForm(Form &form, Walk walk)
{
    inBatch(m_document.engine(), [&] { walkPages(form, walk); });
}

void TReCalcDocument::RecalcForm(Form &form, bool flush)
{
    const AutomaticOn automatic(m_document);
    walkForm(form, Walk::Every);
    if (flush)
        form.FlushChanges();
}

void TReCalcDocument::RecalcDocument()
{
    const AutomaticOn automatic(m_document);
    for (Form *form : m_document.forms())
        RecalcForm(*form, true);
}

void TReCalcDocument::RecalcWorkFields()
{
    inBatch(m_document.engine(), [&] {
        for (Form *form : m_document.forms())
            walkPages(*form, Walk::WorkFields);
    });
}

void TReCalcDocument::RecalcFormulasReverse()
{
    const QList<Form *> forms = m_document.forms();
    inBatch(m_document.engine(), [&] {
        for (auto it = forms.crbegin(); it != forms.crend(); ++it)
            walkPages(**it, Walk::Reverse);
    });
}

} // namespace orva

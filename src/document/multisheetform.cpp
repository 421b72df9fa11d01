/*
 * Keeps every value of a multi-sheet form in one form-table record per sheet, with the sheet
 * number as the record id. buildPages builds the pages and then adds the first sheet. DeleteSheet
 * removes a record, shifts the later ids down by one and renumbers the sheet-number elements of
 * the sheets that moved. When the last sheet goes, a fresh sheet 1 is added, so the form keeps at
 * least one sheet. readValue and writeValue ignore the row, since a sheet is a single record.
 */
#include "document/multisheetform.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/page.h"

namespace orva {

MultiSheetForm::MultiSheetForm(TDocumentData &document, const TFormDefs &defs)
    : Form(document, defs, FormKind::MultiSheet)
{
    m_formTable.setModifiedFlag(&document.modifiedFlag());
}

void MultiSheetForm::buildPages()
{
    Form::buildPages();
    AddSheet();
}

int MultiSheetForm::AddSheet()
{
    ++m_sheetCount;
    ensureRecord(m_formTable, m_sheetCount, allElements());
    fillNewSheet(m_sheetCount);
    return m_sheetCount;
}

void MultiSheetForm::DeleteSheet(int sheet)
{
    if (!m_formTable.contains(sheet))
        return;
    m_formTable.remove(sheet);
    // Example: deleting sheet 2 of 4 turns records 3 and 4 into 2 and 3, and the loop below
    // rewrites the sheet numbers of sheets 2 and 3.
    m_formTable.shiftIds(sheet + 1, -1);
    --m_sheetCount;
    for (Page *page : pages()) {
        for (int i = sheet; i <= m_sheetCount; ++i)
            page->RenumberSheetNumbers(i);
    }
    if (m_sheetCount == 0)
        AddSheet();
}

bool MultiSheetForm::IsSheetEmpty(int sheet, bool compareWithDefaults) const
{
    if (!m_formTable.contains(sheet))
        return false;
    for (const BaseElement *element : allElements()) {
        if (!element->IsValueEmpty(
                m_formTable.value(sheet, element->column()), compareWithDefaults))
            return false;
    }
    return true;
}

BaseElement *MultiSheetForm::TableElementAt(int n) const
{
    int index = 0;
    for (BaseElement *element : allElements()) {
        if (element->isTableElement() && index++ == n)
            return element;
    }
    return nullptr;
}

BaseElement *MultiSheetForm::FindTableElement(const QString &tag) const
{
    for (BaseElement *element : allElements()) {
        if (element->isTableElement() && element->tag() == tag)
            return element;
    }
    return nullptr;
}

QString MultiSheetForm::ColumnSum(const QString &tag) const
{
    return firstPageColumnSum(tag);
}

void MultiSheetForm::syncSheetCount()
{
    // An empty form table still counts as one sheet.
    m_sheetCount = qMax(1, m_formTable.recordCount());
}

QString MultiSheetForm::readValue(const BaseElement &element, int sheet, int) const
{
    return m_formTable.value(sheet, element.column());
}

void MultiSheetForm::writeValue(BaseElement &element, int sheet, int, const QString &text)
{
    // Sheet ids start at 1, so a write to sheet 0 or below is dropped rather than creating a
    // record.
    if (sheet < 1)
        return;
    ensureRecord(m_formTable, sheet, allElements());
    m_formTable.setValue(sheet, element.column(), text);
}

} // namespace orva

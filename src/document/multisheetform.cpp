#include "document/multisheetform.h"

#include "document/baseelement.h"
#include "document/page.h"

namespace orva {

MultiSheetForm::MultiSheetForm(TDocumentData &document, const TFormDefs &defs)
    : Form(document, defs, FormKind::MultiSheet)
{
}

void MultiSheetForm::buildPages()
{
    Form::buildPages();
    AddSheet();
}

int MultiSheetForm::appendSheetRecord()
{
    const int id = m_formTable.append();
    writeDefaults(m_formTable, id, allElements());
    return id;
}

int MultiSheetForm::AddSheet()
{
    ++m_sheetCount;
    ensureSheetRecord(m_sheetCount);
    for (Page *page : pages()) {
        for (BaseElement *element : page->formElements()) {
            if (element->isSheetNumber()) {
                element->SetValue(m_sheetCount, -1, true,
                    QString::number(m_sheetCount)
                        .rightJustified(qMax(0, element->columnWidth()), QLatin1Char('0')));
            } else if (!element->defaultValue().contains(QLatin1Char('@'))) {
                element->SetValue(m_sheetCount, -1, true, element->defaultValue());
            }
        }
    }
    return m_sheetCount;
}

void MultiSheetForm::DeleteSheet(int sheet)
{
    if (!m_formTable.contains(sheet))
        return;
    m_formTable.remove(sheet);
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
    for (Page *page : pages()) {
        const QString sum = page->ColumnSum(tag, -1);
        if (!sum.isEmpty())
            return sum;
    }
    return QStringLiteral("0");
}

void MultiSheetForm::syncSheetCount()
{
    m_sheetCount = qMax(1, m_formTable.recordCount());
}

QString MultiSheetForm::readValue(const BaseElement &element, int sheet, int) const
{
    return m_formTable.value(sheet, element.column());
}

void MultiSheetForm::writeValue(BaseElement &element, int sheet, int, const QString &text)
{
    if (sheet < 1)
        return;
    ensureSheetRecord(sheet);
    m_formTable.setValue(sheet, element.column(), text);
}

void MultiSheetForm::ensureSheetRecord(int sheet)
{
    // Records up to the edited sheet, each with the defaults.
    while (!m_formTable.contains(sheet)) {
        if (m_formTable.lastId() < sheet) {
            appendSheetRecord();
        } else {
            m_formTable.insert(sheet);
            writeDefaults(m_formTable, sheet, allElements());
        }
    }
}

} // namespace orva

#pragma once
// A list form whose sheets are whole copies of its pages: every value, table elements
// included, lives in the form table with one record per sheet.

#include "document/form.h"
#include "document/recordtable.h"

namespace orva {

class MultiSheetForm : public Form
{
public:
    MultiSheetForm(TDocumentData &document, const TFormDefs &defs);

    RecordTable *formTable() const override { return &m_formTable; }
    int sheetCount() const override { return m_sheetCount; }

    int AddSheet();
    void DeleteSheet(int sheet);
    bool IsSheetEmpty(int sheet, bool compareWithDefaults) const;
    BaseElement *TableElementAt(int n) const;
    BaseElement *FindTableElement(const QString &tag) const;
    QString ColumnSum(const QString &tag) const;
    void syncSheetCount();

    QString readValue(const BaseElement &element, int sheet, int row) const override;
    void writeValue(BaseElement &element, int sheet, int row, const QString &text) override;

protected:
    void buildPages() override;

private:
    mutable RecordTable m_formTable;
    int m_sheetCount = 0;
};

} // namespace orva

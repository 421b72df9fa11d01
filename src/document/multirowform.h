#pragma once
// A list form whose pages carry a repeating row area. Form-level values live in the form
// table (one record per sheet), cell values in the rowset table (one record per row; sheet s
// holds rows (s-1)*R+1 ... s*R, R rows per sheet).

#include "document/form.h"
#include "document/recordtable.h"

namespace orva {

class MultiRowForm : public Form
{
public:
    MultiRowForm(TDocumentData &document, const TFormDefs &defs);

    RecordTable *formTable() const override { return &m_formTable; }
    RecordTable *rowsetTable() const override { return &m_rowsetTable; }
    int sheetCount() const override { return m_sheetCount; }
    int rowsPerSheet() const { return m_rowsPerSheet; }
    bool addsheet() const { return m_addsheet; }
    // The sheet of a rowset row id.
    int sheetOfRow(int row) const;

    // Adds a sheet (with `pad`, completes the rows of the existing sheets first on an addsheet
    // form) and answers the new sheet count.
    int AddSheet(bool pad);
    void DeleteSheet(int sheet);
    bool CanAddSheet() const;
    // Appends a rowset record after the last one with the cells' defaults; answers its id.
    int AppendRow();
    // Appends a form-table record with the form-level defaults; answers its id.
    int AppendSheetRecord();
    void DeleteRow(int rowId);
    int CountFilledRows() const;
    BaseElement *RowsetElementAt(int n) const;
    BaseElement *FindRowsetElement(const QString &tag, const QString &pageCode) const;
    QString ColumnSum(const QString &tag) const;
    // Sets the sheet count from the form table (after a file was read).
    void syncSheetCount();

    QString readValue(const BaseElement &element, int sheet, int row) const override;
    void writeValue(BaseElement &element, int sheet, int row, const QString &text) override;
    int addCellColumn() override;
    void rowsetRead(Page &page) override;

protected:
    void buildPages() override;

private:
    QList<BaseElement *> cellElements() const;
    QList<BaseElement *> formLevelElements() const;
    QList<int> lineNumberColumns() const;
    void writeCell(BaseElement &element, int row, const QString &text);
    bool sheetHoldsOnlyDefaults(int sheet) const;
    void renumberAllLines();

    mutable RecordTable m_formTable;
    mutable RecordTable m_rowsetTable;
    int m_sheetCount = 0;
    int m_rowsPerSheet = 0;
    bool m_addsheet = false;
    const Page *m_rowsPage = nullptr; // the page that fixed rows per sheet
};

} // namespace orva

/*
 * Multi-row list form keeping sheet-level values in a form table keyed by sheet number and row
 * cells in a rowset table whose ids run sheet by sheet: with R rows per sheet, rows (s - 1) * R +
 * 1 to s * R belong to sheet s. Both tables report their changes to the document's modified flag.
 * Pages are built first, rowsetRead checks each page's row count, and AddSheet then makes the
 * first sheet. Deleting sheets or rows shifts later ids to keep this numbering and renumbers sheet
 * numbers and lines, and a deletion that would leave no sheet adds one.
 */
#include "document/multirowform.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/page.h"

namespace orva {

MultiRowForm::MultiRowForm(TDocumentData &document, const TFormDefs &defs)
    : Form(document, defs, FormKind::MultiRow)
    , m_addsheet(defs.addsheet)
{
    m_formTable.setModifiedFlag(&document.modifiedFlag());
    m_rowsetTable.setModifiedFlag(&document.modifiedFlag());
}

void MultiRowForm::buildPages()
{
    Form::buildPages();
    // R is at least 1, so sheetOfRow and the id arithmetic never divide by zero.
    if (m_rowsPerSheet < 1)
        m_rowsPerSheet = 1;
    // The form starts with one sheet, without padding rows.
    AddSheet(false);
}

int MultiRowForm::addCellColumn()
{
    return m_rowsetTable.addColumn();
}

void MultiRowForm::rowsetRead(Page &page)
{
    // One rowset record holds the cells of every page, so every page needs the same rows.
    if (m_rowsPage && page.rowsCount() != m_rowsPerSheet) {
        throw TDocError(DocErrorCode::UnknownElementType,
            QStringLiteral("Нарушена структура документа!\nСтраницы %1 (%2 строк) и %3 (%4 строк) "
                           "формы %5 различаются числом строк (%6)")
                .arg(m_rowsPage->code(), QString::number(m_rowsPerSheet), page.code(),
                    QString::number(page.rowsCount()), id(), page.structurePath()));
    }
    // The first page read sets R; every later page must match it.
    m_rowsPage = &page;
    m_rowsPerSheet = page.rowsCount();
}

int MultiRowForm::sheetOfRow(int row) const
{
    // With R 20, rows 1 to 20 are sheet 1 and row 21 is sheet 2; rows below 1 count as sheet 1.
    return row < 1 ? 1 : (row - 1) / m_rowsPerSheet + 1;
}

QList<BaseElement *> MultiRowForm::cellElements() const
{
    QList<BaseElement *> result;
    for (Page *page : pages())
        result += page->cellElements();
    return result;
}

QList<BaseElement *> MultiRowForm::formLevelElements() const
{
    QList<BaseElement *> result;
    for (Page *page : pages())
        result += page->formElements();
    return result;
}

QList<int> MultiRowForm::lineNumberColumns() const
{
    QList<int> columns;
    for (const BaseElement *element : cellElements()) {
        if (element->isLineNumber())
            columns.append(element->column());
    }
    return columns;
}

void MultiRowForm::renumberAllLines()
{
    for (Page *page : pages()) {
        for (int sheet = 1; sheet <= m_sheetCount; ++sheet)
            page->RenumberLines(sheet);
    }
}

int MultiRowForm::AddSheet(bool pad)
{
    // Rows are padded only when m_addsheet is set.
    if (pad && m_addsheet) {
        // Every existing sheet is completed, not only the last: rows of a sheet must keep
        // their ids even when earlier sheets have no row records.
        const int n = m_rowsetTable.lastId();
        // For example, with R 20, 2 sheets and a last row of 25, the target is max(40, 40) = 40,
        // so rows 26 to 40 are appended; a last row of 45 gives max(40, 60) = 60.
        const int target = qMax(m_rowsPerSheet * m_sheetCount,
            (n + m_rowsPerSheet - 1) / m_rowsPerSheet * m_rowsPerSheet);
        if (n < target) {
            while (m_rowsetTable.lastId() < target)
                m_rowsetTable.append();
            for (Page *page : pages())
                page->RenumberLines(m_sheetCount);
        }
    }
    ++m_sheetCount;
    ensureRecord(m_formTable, m_sheetCount, formLevelElements());
    fillNewSheet(m_sheetCount);
    return m_sheetCount;
}

int MultiRowForm::AppendSheetRecord()
{
    const int id = m_formTable.append();
    writeDefaults(m_formTable, id, formLevelElements());
    return id;
}

int MultiRowForm::AppendRow()
{
    const int id = m_rowsetTable.append();
    writeDefaults(m_rowsetTable, id, cellElements());
    return id;
}

void MultiRowForm::DeleteSheet(int sheet)
{
    // An unknown sheet id is ignored.
    if (!m_formTable.contains(sheet))
        return;
    m_formTable.remove(sheet);
    m_formTable.shiftIds(sheet + 1, -1);
    const int R = m_rowsPerSheet;
    // The sheet's own rows go and later rows move down by R, keeping every row on its sheet.
    m_rowsetTable.removeRange((sheet - 1) * R + 1, sheet * R);
    m_rowsetTable.shiftIds(sheet * R + 1, -R);
    --m_sheetCount;
    for (Page *page : pages()) {
        // Only sheets from the deleted one on change position, so only they are renumbered.
        for (int i = sheet; i <= m_sheetCount; ++i) {
            page->RenumberSheetNumbers(i);
            page->RenumberLines(i);
        }
    }
    // A list form always has a sheet.
    if (m_sheetCount == 0)
        AddSheet(false);
}

bool MultiRowForm::CanAddSheet() const
{
    if (m_addsheet)
        return true;
    // DocumentExceptions may set, per form, how many rows fill a sheet.
    const int special = DocumentExceptions::fullSheetRows(id());
    const int R = special > 0 ? special : m_rowsPerSheet;
    const int filled = CountFilledRows();
    // A sheet may be added once every sheet is full: with R 20 and 2 sheets, 40 or 60 filled rows
    // allow it, while 39 or 50 do not.
    return filled > 0 && filled % R == 0 && filled >= R * m_sheetCount;
}

int MultiRowForm::CountFilledRows() const
{
    int count = 0;
    // For these forms a row counts once for each page with a filled cell in it.
    if (DocumentExceptions::countsFilledRowsPerPage(id())) {
        for (const int rowId : m_rowsetTable.ids()) {
            for (Page *page : pages()) {
                QList<int> columns;
                for (const BaseElement *cell : page->cellElements()) {
                    if (!cell->isLineNumber())
                        columns.append(cell->column());
                }
                if (!m_rowsetTable.areColumnsEmpty(rowId, columns, true))
                    ++count;
            }
        }
        return count;
    }
    const QList<int> skip = lineNumberColumns();
    // Line-number columns alone do not make a row filled.
    for (const int rowId : m_rowsetTable.ids()) {
        if (!m_rowsetTable.isRecordEmpty(rowId, skip, true))
            ++count;
    }
    return count;
}

bool MultiRowForm::sheetHoldsOnlyDefaults(int sheet) const
{
    for (const BaseElement *element : formLevelElements()) {
        if (!element->IsValueEmpty(element->GetValue(sheet, -1), true))
            return false;
    }
    return true;
}

void MultiRowForm::DeleteRow(int rowId)
{
    if (!m_rowsetTable.contains(rowId))
        return;
    // k is taken before the removal: with R 20 and 41 rows it is 1, and the removed row leaves the
    // last sheet without rows.
    const int k = m_rowsetTable.recordCount() % m_rowsPerSheet;
    m_rowsetTable.remove(rowId);
    m_rowsetTable.renumber();
    // Every cell element hears of the deleted row id.
    for (const BaseElement *cell : cellElements())
        cell->NotifyDeleteRow(rowId);
    // The last sheet lost its only row. It goes only when nothing of it remains: the user
    // asked to delete a row, not the sheet's own values.
    if (k == 1 && m_sheetCount > 1 && sheetHoldsOnlyDefaults(m_sheetCount))
        DeleteSheet(m_sheetCount);
    renumberAllLines();
}

BaseElement *MultiRowForm::RowsetElementAt(int n) const
{
    const QList<BaseElement *> cells = cellElements();
    return n >= 0 && n < cells.size() ? cells.at(n) : nullptr;
}

BaseElement *MultiRowForm::FindRowsetElement(const QString &tag, const QString &pageCode) const
{
    const Page *page = FindPage(pageCode);
    return page ? page->FindElement(tag, true) : nullptr;
}

QString MultiRowForm::ColumnSum(const QString &tag) const
{
    return firstPageColumnSum(tag);
}

void MultiRowForm::syncSheetCount()
{
    // At least one sheet, even when the table is empty.
    m_sheetCount = qMax(1, m_formTable.recordCount());
}

QString MultiRowForm::readValue(const BaseElement &element, int sheet, int row) const
{
    // Cells are read by row, all other values by sheet.
    if (element.isInRowset())
        return m_rowsetTable.value(row, element.column());
    return m_formTable.value(sheet, element.column());
}

void MultiRowForm::writeValue(BaseElement &element, int sheet, int row, const QString &text)
{
    if (element.isInRowset()) {
        writeCell(element, row, text);
        return;
    }
    // A sheet below 1 is ignored.
    if (sheet < 1)
        return;
    ensureRecord(m_formTable, sheet, formLevelElements());
    m_formTable.setValue(sheet, element.column(), text);
}

void MultiRowForm::writeCell(BaseElement &element, int row, const QString &text)
{
    // A row below 1 is ignored.
    if (row < 1)
        return;
    if (m_rowsetTable.contains(row)) {
        m_rowsetTable.setValue(row, element.column(), text);
        return;
    }
    // A value typed below the last row of its sheet goes into the first free row of that
    // sheet, never into another sheet: earlier sheets are completed with empty rows first.
    const int first = (sheetOfRow(row) - 1) * m_rowsPerSheet + 1;
    // For example, with R 20 and rows up to 30, a value typed into row 45 first appends rows 31 to
    // 40, then goes to a new row 41.
    while (m_rowsetTable.lastId() < first - 1)
        m_rowsetTable.append();
    const QList<int> before = m_rowsetTable.idsInRange(first, row - 1);
    int target = 0;
    // If the last record before the row on this sheet is still empty, it takes the value instead
    // of a new record.
    if (!before.isEmpty() && m_rowsetTable.isRecordEmpty(before.last(), {}, false)) {
        target = before.last();
    } else {
        target = before.isEmpty() ? first : before.last() + 1;
        if (target > m_rowsetTable.lastId()) {
            target = AppendRow();
        } else {
            // Otherwise a record is inserted right after the last one before the row and gets the
            // cell defaults.
            m_rowsetTable.insert(target);
            writeDefaults(m_rowsetTable, target, cellElements());
        }
    }
    m_rowsetTable.setValue(target, element.column(), text);
}

} // namespace orva

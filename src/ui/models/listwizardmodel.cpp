/*
 * Presents the records of a multi-row form as an editable grid. The constructor reads the column
 * titles from the form's row header file, pairs them in order with the form's cell elements and
 * caches the row table's record ids. A grid row stands for a record id, and the form's sheetOfRow
 * maps that id to a sheet, so each cell is read and written as an element value at (sheet, id).
 * Every change, whether an edit, an appended row or a removed row, ends in refresh(). appendRow
 * and removeLastRowIfEmpty also add or delete sheets so that the sheet count keeps pace with the
 * record count.
 */
#include "ui/models/listwizardmodel.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "formula/recalctriggers.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"

#include <QFileInfo>

namespace orva {

namespace {

// These string ids select the message texts for a missing header file and a malformed one; each is
// passed together with a built-in Russian fallback text.
constexpr StringId kRowHeaderMissing = 1723;
constexpr StringId kRowHeaderBroken = 1724;

// The message names the file; the parser's own words (line, column) follow when it has any.
[[noreturn]] void throwHeaderError(
    StringId id, const QString &fallback, const QString &path, const QString &detail = {})
{
    // The message is built as the language text, then a newline and the path, then a newline and
    // the detail when there is one; the StringId also travels in the OrvaError.
    QString message = GetStringOr(id, fallback) + QLatin1Char('\n') + path;
    if (!detail.isEmpty())
        message += QLatin1Char('\n') + detail;
    throw OrvaError(message, id);
}

// A name that trims to a positive integer with an existing resource string becomes that string: "
// 120 " shows string 120 if it exists. "0", "-5", plain words, and numbers with no string are
// returned exactly as written, untrimmed.
QString columnTitle(const QString &name)
{
    bool isNumber = false;
    const int id = name.trimmed().toInt(&isNumber);
    if (isNumber && id > 0 && TResourceStr::instance().hasString(id))
        return TResourceStr::instance().GetString(id);
    return name;
}

} // namespace

bool CanOpenListWizard(const Form &form)
{
    // The check is on the dynamic type, so any MultiRowForm subclass qualifies.
    return dynamic_cast<const MultiRowForm *>(&form) != nullptr;
}

QStringList readRowHeader(const QString &path)
{
    const QString missing = QStringLiteral("Не найден файл заголовков строк rowhead.xml.");
    const QString broken = QStringLiteral("Нарушена структура файла заголовков строк rowhead.xml.");
    // A path that does not exist or names a directory gets the "missing" message before any
    // parsing is attempted.
    if (!QFileInfo(path).isFile())
        throwHeaderError(kRowHeaderMissing, missing, path);
    XMLDocument header;
    // A load failure is reported as the "broken" message, with the parser's own message as the
    // detail.
    try {
        header.LoadFromFile(path);
    } catch (const OrvaError &error) {
        throwHeaderError(kRowHeaderBroken, broken, path, error.message());
    }
    const XMLNode *root = header.Root();
    // A document with no root, or a root with another name, is "broken" with no detail.
    if (!root || root->GetName() != QLatin1String("rowhead"))
        throwHeaderError(kRowHeaderBroken, broken, path);
    QStringList titles;
    // Children are read in file order, which becomes the grid's column order. The first child that
    // is not <column> aborts the whole read and puts its tag into the detail. A rowhead with no
    // children gives zero columns.
    for (const XMLNode *column : root->Children()) {
        if (column->GetName() != QLatin1String("column")) {
            throwHeaderError(
                kRowHeaderBroken, broken, path, QStringLiteral("<%1>").arg(column->GetName()));
        }
        titles.append(columnTitle(column->GetAttribute(QStringLiteral("name"))));
    }
    return titles;
}

// ---------------------------------------------------------------------------------------------

ListWizardModel::ListWizardModel(MultiRowForm &form, QObject *parent)
    : QAbstractTableModel(parent)
    , m_form(form)
{
    const TDocumentData &document = form.document();
    // The file is chosen by document type, version and form id. Because readRowHeader throws,
    // construction fails instead of producing a model with a bad header.
    m_titles = readRowHeader(
        document.store().RowHeadPath(document.type(), document.version(), form.id()));
    // The same cell shown on every page of the form is one column, taken from the first page.
    const QList<Page *> pages = form.pages();
    // Work cells are skipped on every page, and fixed-column cells on every page after the first.
    // For example, page 1 {A, B fixed, C} and page 2 {B fixed, D} give A, B, C, D.
    for (qsizetype p = 0; p < pages.size(); ++p) {
        for (BaseElement *cell : pages.at(p)->cellElements()) {
            if (cell->isWork() || (p > 0 && cell->options().fixedColumn))
                continue;
            m_elements.append(cell);
        }
    }
    // A count mismatch is only logged. Title columns past the bound cells get no element, and
    // cells past the titles are never shown, because columnCount follows the titles.
    if (m_elements.size() != m_titles.size()) {
        AddLogMessage(QStringLiteral("[ListWizard] Форма %1: %2 столбцов в rowhead.xml, %3 ячеек")
                          .arg(form.id())
                          .arg(m_titles.size())
                          .arg(m_elements.size()),
            {}, LogInfo);
    }
    // This cache must follow the row table; refresh() re-reads it and compares it with the new
    // ids.
    m_ids = recordIds();
}

QList<int> ListWizardModel::recordIds() const
{
    return m_form.rowsetTable()->ids();
}

BaseElement *ListWizardModel::elementAt(int column) const
{
    // The bound is the title count. m_elements.value yields nullptr past its end, so a title
    // without a bound cell gives null.
    return column >= 0 && column < m_titles.size() ? m_elements.value(column) : nullptr;
}

int ListWizardModel::recordId(int row) const
{
    // With no records, grid row 0 stands for id 1 and any other row gives 0. Otherwise an
    // out-of-range row also gives 0 through value().
    if (m_ids.isEmpty())
        return row == 0 ? 1 : 0;
    return m_ids.value(row);
}

int ListWizardModel::sheetOf(int row) const
{
    return m_form.sheetOfRow(recordId(row));
}

bool ListWizardModel::isRowEmpty(int row) const
{
    const int id = recordId(row);
    // The sheet is looked up once for the record and shared by every column.
    const int sheet = m_form.sheetOfRow(id);
    // Unbound columns are ignored, so with no bound columns every row counts as empty.
    for (int column = 0; column < m_titles.size(); ++column) {
        const BaseElement *element = elementAt(column);
        if (element && !element->IsValueEmpty(element->GetValue(sheet, id), false))
            return false;
    }
    return true;
}

bool ListWizardModel::isReadOnly() const
{
    // Either flag on its own blocks adding and removing rows.
    return m_form.isReadOnly() || m_form.document().isReadOnly();
}

bool ListWizardModel::isCellEditable(const QModelIndex &index) const
{
    // An invalid index or an unbound column is never editable.
    const BaseElement *element = index.isValid() ? elementAt(index.column()) : nullptr;
    return element && element->isEditable();
}

int ListWizardModel::rowCount(const QModelIndex &parent) const
{
    // At least one row is shown even with no records, so an empty table still offers a row to type
    // into.
    return parent.isValid() ? 0 : int(qMax<qsizetype>(1, m_ids.size()));
}

int ListWizardModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant ListWizardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The display and edit roles both show the element's value for this row's sheet and id. An
        // unbound column shows an empty string.
        if (const BaseElement *element = elementAt(index.column())) {
            const int id = recordId(index.row());
            return element->GetValue(m_form.sheetOfRow(id), id);
        }
        return QString();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QVariant ListWizardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The vertical header shows the record id rather than the row position; the placeholder
        // row of an empty table shows 1.
        if (role == Qt::DisplayRole && section >= 0 && section < rowCount())
            return recordId(section);
        return {};
    }
    if (section < 0 || section >= m_titles.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_titles.at(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ListWizardModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isCellEditable(index))
        result |= Qt::ItemIsEditable;
    return result;
}

bool ListWizardModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The error is cleared on every call, so it only ever explains this call. A wrong role or a
    // non-editable cell returns false with the error left empty.
    m_lastError.clear();
    if (role != Qt::EditRole || !isCellEditable(index))
        return false;
    // isCellEditable has already ensured that this column has an element.
    BaseElement &element = *elementAt(index.column());
    const int id = recordId(index.row());
    // On refusal, the entry's reason is kept for lastError() and nothing is flushed or refreshed.
    const ValueEntry entry = element.EnterValue(m_form.sheetOfRow(id), id, value.toString());
    if (!entry.stored()) {
        m_lastError = entry.refusal;
        return false;
    }
    // Changes are flushed before refresh() re-reads the ids and values.
    m_form.FlushChanges();
    // The first value of an empty table created its record; a value may also change others.
    refresh();
    return true;
}

void ListWizardModel::refresh()
{
    const QList<int> ids = recordIds();
    // Changed ids (a record created, appended or deleted) need a full reset because the row count
    // can differ.
    if (ids != m_ids) {
        beginResetModel();
        m_ids = ids;
        endResetModel();
        return;
    }
    // Same ids: every cell is signalled, since a formula may have changed cells other than the one
    // edited. With zero columns nothing is emitted.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

ListWizardModel::AppendOutcome ListWizardModel::appendRow()
{
    // A read-only form or document adds nothing. An empty table, or a last row with no value,
    // gives LastRowEmpty, so empty rows cannot pile up.
    if (isReadOnly())
        return AppendOutcome::ReadOnly;
    // An empty table shows one row to type into; it is as empty as a last row can be.
    if (m_ids.isEmpty() || isRowEmpty(int(m_ids.size()) - 1))
        return AppendOutcome::LastRowEmpty;
    m_form.AppendRow();
    AppendOutcome outcome = AppendOutcome::Appended;
    const int records = m_form.rowsetTable()->recordCount();
    // A sheet is added once the records exceed the rows of all sheets. With 10 rows per sheet and
    // 2 sheets, the 21st record adds sheet 3. Its taxpayer data is filled before the SheetAdded
    // recalculation runs.
    if (records > m_form.rowsPerSheet() * m_form.sheetCount()) {
        const int sheet = m_form.AddSheet(true);
        if (m_taxpayerRefresh)
            m_taxpayerRefresh(m_form, sheet);
        runRecalcTrigger(m_form.document(), RecalcTrigger::SheetAdded, &m_form);
        outcome = AppendOutcome::AppendedWithSheet;
    }
    refresh();
    return outcome;
}

bool ListWizardModel::lastSheetDisposable() const
{
    const int sheets = m_form.sheetCount();
    // The last sheet is disposable only when another sheet remains.
    if (sheets < 2)
        return false;
    // The last id must fit within the earlier sheets. With 10 rows per sheet and 3 sheets, lastId
    // 20 passes, while 21 still sits on sheet 3.
    if (m_form.rowsetTable()->lastId() > (sheets - 1) * m_form.rowsPerSheet())
        return false;
    // Every form element on every page must be empty on the last sheet, whose number equals the
    // sheet count; the value is read with row -1.
    for (const Page *page : m_form.pages()) {
        for (const BaseElement *element : page->formElements()) {
            if (!element->IsValueEmpty(element->GetValue(sheets, -1), true))
                return false;
        }
    }
    return true;
}

ListWizardModel::RemoveOutcome ListWizardModel::removeLastRowIfEmpty()
{
    if (isReadOnly())
        return RemoveOutcome::ReadOnly;
    // An empty table, or a last row holding a value, stays as it is.
    if (m_ids.isEmpty() || !isRowEmpty(int(m_ids.size()) - 1))
        return RemoveOutcome::NotEmpty;
    // The count is taken before deletion so the code can tell whether DeleteRow already dropped a
    // sheet.
    const int sheets = m_form.sheetCount();
    // The form's row deletion renumbers the lines and drops a last sheet that only this row
    // was on, when nothing else of it was filled.
    m_form.DeleteRow(m_ids.last());
    RemoveOutcome outcome = RemoveOutcome::Removed;
    // The sheet is deleted here only when DeleteRow kept it; at this point `sheets` is still the
    // last sheet's number.
    if (m_form.sheetCount() == sheets && lastSheetDisposable())
        m_form.DeleteSheet(sheets);
    // Comparing the counts covers a sheet removed by either DeleteRow or DeleteSheet.
    if (m_form.sheetCount() < sheets)
        outcome = RemoveOutcome::RemovedWithSheet;
    refresh();
    return outcome;
}

} // namespace orva

/*
 * Imports the rows of a parsed row file into a list form and exports a form's filled rows back to
 * a file. importRowsInto does all its work inside one formula-engine batch: it clears or keeps the
 * rows, creates each target row or sheet with makeRow, and passes every mapped cell to enterRow,
 * which collects refusals and warnings in the ImportReport. Any refusal, cancellation or failure
 * cancels the batch and discards the form's changes; otherwise the batch ends and one
 * recalculation follows. importRows runs that first on a copy built by copyOf and only then on the
 * real document. text and toJson render the report, and rowValues feeds exportRows.
 */
#include "bulkfill/rowimport.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/formulaengine.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "formula/enginedocument.h"
#include "formula/recalctriggers.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace orva {

namespace {

// How often the progress callback hears of the rows done.
constexpr int kProgressStep = 128;

// Record-table column indices of the elements. Line-number elements are dropped unless asked for,
// so a row holding only its automatic line number still counts as empty in areColumnsEmpty.
QList<int> columnsOf(const QList<BaseElement *> &elements, bool withLineNumbers)
{
    QList<int> columns;
    for (const BaseElement *element : elements) {
        if (withLineNumbers || !element->isLineNumber())
            columns.append(element->column());
    }
    return columns;
}

// A sheet of a form of sheets that holds nothing the user gave: only its number, zeros and
// defaults.
bool isSheetEmpty(const QList<BaseElement *> &columns, int sheet)
{
    // Sheet-number elements never make a sheet filled. Each other element is read at row -1, its
    // sheet-level value. With no columns, all_of yields true and every sheet counts as empty.
    return std::all_of(columns.cbegin(), columns.cend(), [sheet](const BaseElement *element) {
        return element->isSheetNumber()
            || element->IsValueEmpty(element->GetValue(sheet, -1), true);
    });
}

// The last row (of a form of sheets: the last sheet) holding a value of its own, not only a
// line number or zeros; 0 for none.
int lastFilledRow(const Form &form)
{
    // Sheets are scanned from the last down, and the first non-empty one wins. For example, with 3
    // sheets where only sheets 1 and 2 hold values, the result is 2.
    if (form.kind() == FormKind::MultiSheet) {
        const QList<BaseElement *> columns = rowColumns(form);
        for (int sheet = form.sheetCount(); sheet >= 1; --sheet) {
            if (!isSheetEmpty(columns, sheet))
                return sheet;
        }
        return 0;
    }
    // Returns the record id, not a position. Appended rows then take the ids after it, so empty
    // records already standing above it are filled first.
    const RecordTable &table = *form.rowsetTable();
    const QList<int> columns = columnsOf(rowColumns(form), false);
    const QList<int> ids = table.ids();
    for (auto at = ids.crbegin(); at != ids.crend(); ++at) {
        if (!table.areColumnsEmpty(*at, columns, true))
            return *at;
    }
    return 0;
}

// Every row of the form goes, and every sheet but the first, whose form-level values stay. In
// a form of sheets every sheet is a row: the first goes too and comes back as a new sheet.
void clearRows(Form &form, const ImportOptions &options)
{
    // Sheets are deleted from the last down so the numbers still to delete stay valid. Sheet 1
    // goes last and is reported through sheetAdded as a fresh sheet.
    if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        while (sheets->sheetCount() > 1)
            sheets->DeleteSheet(sheets->sheetCount());
        sheets->DeleteSheet(1);
        if (options.sheetAdded)
            options.sheetAdded(form, 1);
        return;
    }
    // A reference cast: the caller must pass a MultiRowForm here, which importRowsInto checks
    // before calling.
    auto &rows = dynamic_cast<MultiRowForm &>(form);
    while (rows.sheetCount() > 1)
        rows.DeleteSheet(rows.sheetCount());
    // The extra sheets go before the records are cleared, so only sheet 1 and its form-level
    // values remain.
    rows.rowsetTable()->clear();
}

// Where the values of the form's row `n` (from 1) are entered.
struct RowPlace
{
    // Sheets count from 1.
    int sheet = 0;
    // -1 addresses the sheet-level value, as in a form of sheets. In a form of rows this is the
    // record id, equal to the row number n.
    int row = -1;
};

// Makes row `n` exist, adding the sheets it needs as the form allows; nothing when the form
// takes no more sheets.
std::optional<RowPlace> makeRow(Form &form, int n, const ImportOptions &options)
{
    // In a form of sheets, row n is sheet n. Sheets are added, each one announced, until there are
    // n; no limit is checked on this path.
    if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        while (sheets->sheetCount() < n) {
            const int added = sheets->AddSheet();
            if (options.sheetAdded)
                options.sheetAdded(form, added);
        }
        return RowPlace { n, -1 };
    }
    auto &rows = dynamic_cast<MultiRowForm &>(form);
    // For example, with 20 rows per sheet, n = 20 falls on sheet 1 and n = 21 on sheet 2.
    // importRowsInto has already refused forms with fewer than 1 row per sheet, so this never
    // divides by zero.
    const int sheet = (n - 1) / rows.rowsPerSheet() + 1;
    while (rows.sheetCount() < sheet) {
        // Only when neither addsheet() nor CanAddSheet() allows another sheet is the row refused.
        // The caller then reports the file line that does not fit.
        if (!rows.addsheet() && !rows.CanAddSheet())
            return std::nullopt;
        const int added = rows.AddSheet(true);
        if (options.sheetAdded)
            options.sheetAdded(form, added);
    }
    // Records are appended until the last id reaches n, so the returned row id is n itself.
    while (rows.rowsetTable()->lastId() < n)
        rows.AppendRow();
    return RowPlace { sheet, n };
}

// Whether the main form includes the form: an appendix whose tick there is off is left out of
// the check and the print (a form without a tick is always in).
bool isTicked(const Form &form)
{
    // The reference is split at its first dot into the two arguments for FindElement. An empty
    // reference, one without a dot, or a missing element all count as ticked; otherwise only the
    // value "1" on sheet 1 does.
    const QString &reference = form.checkbox();
    const qsizetype dot = reference.indexOf(u'.');
    if (reference.isEmpty() || dot < 0)
        return true;
    const BaseElement *tick
        = form.document().FindElement(reference.left(dot), reference.mid(dot + 1));
    return !tick || tick->GetValue(1, -1) == QLatin1String("1");
}

// The count always rises, but the list stops at kMaxListed. The report stays bounded while the
// total stays exact, and text prints the difference as "… и ещё".
void addCell(QList<ImportedCell> &list, int &count, const RowCell &cell, const QString &column,
    const BaseElement &element, const QString &value, const QString &message)
{
    ++count;
    if (list.size() < ImportReport::kMaxListed) {
        list.append(
            { cell.line, cell.position, column, element.tag(), element.name(), value, message });
    }
}

// In the JSON, "column" carries the position in the file and "header" carries the file's column
// name.
QJsonArray cellsJson(const QList<ImportedCell> &cells)
{
    QJsonArray list;
    for (const ImportedCell &cell : cells) {
        QJsonObject item;
        item.insert(QStringLiteral("line"), cell.line);
        item.insert(QStringLiteral("column"), cell.position);
        item.insert(QStringLiteral("header"), cell.column);
        item.insert(QStringLiteral("tag"), cell.tag);
        item.insert(QStringLiteral("element"), cell.element);
        item.insert(QStringLiteral("value"), cell.value);
        item.insert(QStringLiteral("message"), cell.message);
        list.append(item);
    }
    return list;
}

// One line per cell: line breaks and tabs of a value show as \n, \r and \t.
QString cellLine(const ImportedCell &cell)
{
    // The value is cut to 200 characters before escaping. Backslashes are escaped first, so a
    // literal backslash-n in the data shows as \\n while a real line break shows as \n.
    QString value = cell.value.left(200);
    value.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\n', QLatin1String("\\n"))
        .replace(u'\r', QLatin1String("\\r"))
        .replace(u'\t', QLatin1String("\\t"));
    // The fields are the file line, the position, the header, the tag, the element's caption, the
    // escaped value and the message.
    return QStringLiteral("  строка %1, столбец %2 «%3» → %4 (%5), значение «%6»: %7")
        .arg(cell.line)
        .arg(cell.position)
        .arg(cell.column, cell.tag, cell.element, value, cell.message);
}

// A copy of `document` with an engine of its own, its work fields computed as on opening.
// The document's identity stays as it was: the copy is written, not saved.
std::unique_ptr<EngineDocument> copyOf(TDocumentData &document)
{
    // The id and stored checksum are read before writing and set back afterwards, so writing the
    // bytes leaves the original document's saved identity as it was. The copy is read without a
    // checksum test. A recalculation error throws OrvaError, which importRows catches.
    const QString id = document.GetId();
    const quint32 checksum = document.storedChecksum();
    const QByteArray bytes = TDocumentWriter(document, IdRenewal::Never).toBytes();
    document.setSavedIdentity(id, checksum);
    auto copy = std::make_unique<EngineDocument>(
        ReadDocumentBytes(document.store(), bytes, document.name(), { .testChecksum = false, .limits = {} }));
    const RecalcOutcome outcome = copy->recalculateOpened();
    if (!outcome.error.isEmpty())
        throw OrvaError(outcome.error);
    return copy;
}

} // namespace

// Lines go in a fixed order: source, row count, ignored columns, failure or cancellation, refused
// cells, result, notes, warnings. The text ends with a newline.
QString ImportReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("Импорт строк в форму %1 из %2 (%3, %4)")
                 .arg(formId, source, rowFileFormatName(format), encoding);
    lines << QStringLiteral("Строк в файле: %1%2")
                 .arg(rowsInFile)
                 .arg(rowsAreSheets ? QStringLiteral(" (каждая заполняет лист формы)") : QString());
    for (const QString &column : ignored)
        lines << QStringLiteral("Столбец пропущен: %1").arg(column);
    if (!failure.isEmpty())
        lines << QStringLiteral("Строки не импортированы, документ не изменён: %1").arg(failure);
    if (cancelled)
        lines << QStringLiteral("Импорт прерван, документ не изменён");
    if (refusedCount > 0) {
        lines << QStringLiteral("Значений не принято: %1; документ не изменён. Исправьте файл и "
                                "повторите импорт:")
                     .arg(refusedCount);
        for (const ImportedCell &cell : refused)
            lines << cellLine(cell);
        if (refusedCount > refused.size())
            lines << QStringLiteral("  … и ещё %1").arg(refusedCount - refused.size());
    }
    // With an empty file, a successful import changed nothing when appending but deleted the
    // form's rows when replacing.
    if (imported()) {
        lines << (rowsInFile == 0
                ? QStringLiteral("Строк нет; строки формы %1")
                      .arg(append ? QStringLiteral("не изменены") : QStringLiteral("удалены"))
                : QStringLiteral("Импортированы %1 %2–%3 (%4), листов в форме: %5")
                      .arg(rowsAreSheets ? QStringLiteral("листы") : QStringLiteral("строки"))
                      .arg(firstRow)
                      .arg(lastRow)
                      .arg(append ? QStringLiteral("добавлены") : QStringLiteral("вместо прежних"))
                      .arg(sheets));
    }
    lines << notes;
    if (warningCount > 0) {
        lines << QStringLiteral("Сообщения проверки (значения приняты): %1").arg(warningCount);
        for (const ImportedCell &cell : warnings)
            lines << cellLine(cell);
        if (warningCount > warnings.size())
            lines << QStringLiteral("  … и ещё %1").arg(warningCount - warnings.size());
    }
    return lines.join(u'\n') + u'\n';
}

// The format name is lowercased. firstRow, lastRow and sheets appear only when the import
// succeeded; "failure" and "cancelled" appear only when set.
QJsonObject ImportReport::toJson() const
{
    QJsonObject root;
    root.insert(QStringLiteral("form"), formId);
    root.insert(QStringLiteral("file"), source);
    root.insert(QStringLiteral("format"), rowFileFormatName(format).toLower());
    root.insert(QStringLiteral("encoding"), encoding);
    root.insert(QStringLiteral("append"), append);
    root.insert(QStringLiteral("rowsAreSheets"), rowsAreSheets);
    root.insert(QStringLiteral("rows"), rowsInFile);
    root.insert(QStringLiteral("imported"), imported());
    if (imported()) {
        root.insert(QStringLiteral("firstRow"), firstRow);
        root.insert(QStringLiteral("lastRow"), lastRow);
        root.insert(QStringLiteral("sheets"), sheets);
    }
    root.insert(QStringLiteral("ignored"), QJsonArray::fromStringList(ignored));
    root.insert(QStringLiteral("notes"), QJsonArray::fromStringList(notes));
    root.insert(QStringLiteral("refusedCount"), refusedCount);
    root.insert(QStringLiteral("refused"), cellsJson(refused));
    root.insert(QStringLiteral("warningCount"), warningCount);
    root.insert(QStringLiteral("warnings"), cellsJson(warnings));
    if (!failure.isEmpty())
        root.insert(QStringLiteral("failure"), failure);
    if (cancelled)
        root.insert(QStringLiteral("cancelled"), true);
    return root;
}

namespace {

// One row of the file into its place, each cell through the entry typing uses; refusals and
// warnings go to the report.
void enterRow(const RowFileRow &row, const RowPlace &place, const RowFile &file, const ColumnMapping &mapping,
    ImportReport &report)
{
    // QList::value yields nullptr for a column without a target, so that cell is skipped. A text
    // equal to the stored value is not entered either, so a blank cell on a fresh row draws no
    // entry and no message.
    for (const RowCell &cell : row.cells) {
        BaseElement *element = mapping.targets.value(cell.column);
        if (!element || element->GetValue(place.sheet, place.row) == cell.text)
            continue;
        const QString &column = file.columns.at(cell.column);
        const ValueEntry entry = element->EnterValue(place.sheet, place.row, cell.text);
        // A refusal records the file's text. A stored value records entry.value, the value as
        // stored, and one cell can add two warnings: a notice and a check message.
        if (!entry.stored()) {
            addCell(report.refused, report.refusedCount, cell, column, *element, cell.text, entry.refusal);
            continue;
        }
        for (const QString &message : { entry.notice, entry.checkMessage }) {
            if (!message.isEmpty())
                addCell(report.warnings, report.warningCount, cell, column, *element, entry.value, message);
        }
    }
}

} // namespace

// Read-only documents, forms that are neither of rows nor of sheets, and forms without rows fail
// before any batch begins, so nothing needs undoing.
ImportReport importRowsInto(
    Form &form, const RowFile &file, const ColumnMapping &mapping, const ImportOptions &options)
{
    ImportReport report;
    report.formId = form.id();
    report.format = file.format;
    report.encoding = file.encoding;
    report.append = options.append;
    report.rowsAreSheets = form.kind() == FormKind::MultiSheet;
    report.rowsInFile = int(file.rows.size());
    report.ignored = mapping.ignored;
    TDocumentData &document = form.document();
    if (document.isReadOnly()) {
        report.failure = QStringLiteral("документ открыт только для просмотра");
        return report;
    }
    const auto *rows = dynamic_cast<const MultiRowForm *>(&form);
    if (!rows && !report.rowsAreSheets) {
        report.failure = QStringLiteral("форма не списочная");
        return report;
    }
    if (rows && rows->rowsPerSheet() < 1) {
        report.failure = QStringLiteral("у формы нет строк");
        return report;
    }
    FormulaEngine &engine = document.engine();
    const int total = int(file.rows.size());
    // Everything from here runs inside the try, so any OrvaError cancels the batch and discards
    // the form's changes.
    engine.beginBatch();
    try {
        if (!options.append)
            clearRows(form, options);
        // For example, appending a 3-row file after last filled row 7 fills rows 8–10, which
        // become firstRow and lastRow. Replacing starts at row 1 after clearing.
        const int base = options.append ? lastFilledRow(form) : 0;
        for (int i = 0; i < total; ++i) {
            // Progress is asked at rows 0, 128, 256 and so on; false stops the loop as cancelled.
            // Refusals do not stop the loop, so every refused cell in the file gets reported.
            if (options.progress && i % kProgressStep == 0 && !options.progress(i, total)) {
                report.cancelled = true;
                break;
            }
            const RowFileRow &row = file.rows.at(i);
            const std::optional<RowPlace> place = makeRow(form, base + i + 1, options);
            if (!place) {
                report.failure = QStringLiteral("строка %1 файла не помещается: форма не "
                                                "допускает новых листов")
                                     .arg(row.line);
                break;
            }
            enterRow(row, *place, file, mapping, report);
        }
        // A refusal, cancellation or unfitting row undoes the whole batch, while the report keeps
        // its counts and listed cells.
        if (!report.imported()) {
            engine.cancelBatch();
            form.discardChanges();
            return report;
        }
        engine.endBatch();
        // The rows as a whole changed (and, replaced, went without their dependents hearing
        // of it): the form and what reads it are recalculated once.
        const RecalcOutcome outcome = runRecalcTrigger(document, RecalcTrigger::SheetAdded, &form);
        // This failure is set after the batch has ended, so the rows stay entered while imported()
        // turns false.
        if (!outcome.error.isEmpty())
            report.failure = outcome.error;
        if (options.progress)
            options.progress(total, total);
        // The note is added only when rows were actually imported into a form the main form leaves
        // unticked.
        if (total > 0 && !isTicked(form)) {
            report.notes << QStringLiteral("Приложение не отмечено в главной форме: проверка и "
                                           "печать документа его пропускают");
        }
        // With an empty file, firstRow is 0 and lastRow equals base.
        report.firstRow = total > 0 ? base + 1 : 0;
        report.lastRow = base + total;
        report.sheets = form.sheetCount();
    } catch (const OrvaError &error) {
        engine.cancelBatch();
        form.discardChanges();
        report.failure = error.message();
    }
    return report;
}

ImportReport importRows(TDocumentData &document, const QString &formId, const RowFile &file,
    const ColumnMapping &mapping, const ImportOptions &options)
{
    const int total = int(file.rows.size());
    ImportReport trial;
    try {
        // Any OrvaError from copying or the trial run becomes a failed trial report holding only
        // the form id and the message.
        const std::unique_ptr<EngineDocument> copy = copyOf(document);
        Form &copyForm = listFormOf(copy->document().forms(), formId);
        // The mapping names the elements of `document`; the copy's are found by tag.
        ColumnMapping copyMapping = mapping;
        const QList<BaseElement *> copyColumns = rowColumns(copyForm);
        // Each target is matched in the copy by tag. A tag the copy lacks becomes nullptr, so that
        // column is skipped in the trial.
        for (BaseElement *&target : copyMapping.targets) {
            if (!target)
                continue;
            const auto found = std::find_if(copyColumns.cbegin(), copyColumns.cend(),
                [&](const BaseElement *e) { return e->tag() == target->tag(); });
            target = found != copyColumns.cend() ? *found : nullptr;
        }
        ImportOptions first = options;
        // Both runs report over 2 × total. With 300 rows, the trial reports 0, 128, 256 and 300 of
        // 600, then the second run reports 300 + done. Only the trial passes the caller's answer
        // back, so only it can be stopped.
        if (options.progress)
            first.progress = [&](int done, int) { return options.progress(done, 2 * total); };
        trial = importRowsInto(copyForm, file, copyMapping, first);
    } catch (const OrvaError &error) {
        trial.formId = formId;
        trial.failure = error.message();
    }
    if (!trial.imported())
        return trial;
    Form &form = listFormOf(document.forms(), formId);
    ImportOptions second = options;
    if (options.progress) {
        second.progress = [&](int done, int) {
            options.progress(total + done, 2 * total);
            return true;
        };
    }
    // The second run's report is returned and the trial's is dropped, so its counts describe the
    // real document.
    ImportReport report = importRowsInto(form, file, mapping, second);
    if (!report.imported() && report.failure.isEmpty()) {
        // The copy took every value; the document itself did not. Nothing stops this but a
        // fault, and the document may now hold part of the rows: say so.
        report.failure = QStringLiteral("документ принял не все значения, которые приняла его "
                                        "копия; проверьте строки формы");
    }
    return report;
}

// elements may be empty: runRowImport passes none just to count filled rows. Emptiness is judged
// by the form's row columns, not by elements.
QList<QStringList> rowValues(const Form &form, const QList<BaseElement *> &elements)
{
    QList<QStringList> rows;
    auto valuesAt = [&](int sheet, int row) {
        QStringList values;
        values.reserve(elements.size());
        for (const BaseElement *element : elements)
            values.append(element->GetValue(sheet, row));
        rows.append(std::move(values));
    };
    if (form.kind() == FormKind::MultiSheet) {
        const QList<BaseElement *> columns = rowColumns(form);
        for (int sheet = 1; sheet <= form.sheetCount(); ++sheet) {
            if (!isSheetEmpty(columns, sheet))
                valuesAt(sheet, -1);
        }
        return rows;
    }
    const auto &rowForm = dynamic_cast<const MultiRowForm &>(form);
    const RecordTable &table = *form.rowsetTable();
    const QList<int> columns = columnsOf(rowColumns(form), false);
    // Each non-empty record is read on the sheet that sheetOfRow gives for its id.
    for (const int id : table.ids()) {
        if (!table.areColumnsEmpty(id, columns, true))
            valuesAt(rowForm.sheetOfRow(id), id);
    }
    return rows;
}

QByteArray exportRows(const Form &form, const ExportColumns &columns, RowFileFormat format)
{
    const QList<QStringList> rows = rowValues(form, columns.elements);
    if (format == RowFileFormat::Json)
        return writeJson(columns.names, rows);
    // TSV gets a tab; CSV and Auto both get ";".
    return writeCsv(columns.names, rows, format == RowFileFormat::Tsv ? QChar(u'\t') : QChar(u';'));
}

} // namespace orva

/*
 * Drives row import and export through a RowImportPrompts object that asks the user and shows
 * results. Import asks for a file and reads it, proposes a mapping, and repeats the mapping prompt
 * until mapColumns accepts it. It then confirms before replacing filled rows, runs importRows with
 * prompt progress and shows the report. Export writes the form's filled rows to the chosen path in
 * the format its name suggests. An OrvaError is shown through showError and ends the call with
 * nullopt or false.
 */
#include "bulkfill/rowimportflow.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "foundation/atomicsave.h"

namespace orva {

// Each entry is "column=tag" in the file's column order, with an empty tag when unmapped. If
// mapping fails, every column gets "column=" and the reason goes to problem when one is given.
MappingChoice proposedMapping(const RowFile &file, const QList<BaseElement *> &columns,
    const CaptionBook &captions, QString *problem)
{
    MappingChoice choice;
    try {
        const ColumnMapping mapping = mapColumns(file.columns, columns, {}, captions);
        for (qsizetype i = 0; i < file.columns.size(); ++i) {
            const BaseElement *target = mapping.targets.at(i);
            choice.map << file.columns.at(i) + u'=' + (target ? target->tag() : QString());
        }
    } catch (const ColumnMappingError &error) {
        if (problem)
            *problem = error.message();
        for (const QString &column : file.columns)
            choice.map << column + u'=';
    }
    return choice;
}

std::optional<ImportReport> runRowImport(TDocumentData &document, const QString &formId,
    RowImportPrompts &prompts, const std::function<void(Form &, int)> &sheetAdded)
{
    const QString path = prompts.chooseImportFile();
    // An empty path means the user chose no file: nothing is shown.
    if (path.isEmpty())
        return std::nullopt;
    try {
        const RowFile file = readRowFile(path);
        const Form &form = listFormOf(document.forms(), formId);
        const QList<BaseElement *> columns = rowColumns(form);
        const CaptionBook captions = CaptionBook::installed();
        QString problem;
        MappingChoice choice = proposedMapping(file, columns, captions, &problem);
        ColumnMapping mapping;
        // Each refused choice is offered again with the error as the problem, until mapColumns
        // accepts it or the prompt returns nothing.
        for (;;) {
            const std::optional<MappingChoice> chosen
                = prompts.chooseMapping(file, columns, choice, problem);
            if (!chosen)
                return std::nullopt;
            choice = *chosen;
            try {
                mapping = mapColumns(file.columns, columns, choice.map, captions);
                break;
            } catch (const ColumnMappingError &error) {
                problem = error.message();
            }
        }
        if (!choice.append) {
            // Only the number of filled rows is used here, so no elements are passed. The user is
            // asked only when replacing would lose rows.
            const int filled = int(rowValues(form, {}).size());
            if (filled > 0 && !prompts.confirmReplace(filled, form.kind() == FormKind::MultiSheet))
                return std::nullopt;
        }
        ImportOptions options;
        options.append = choice.append;
        options.progress
            = [&prompts](int done, int total) { return prompts.progress(done, total); };
        options.sheetAdded = sheetAdded;
        ImportReport report = importRows(document, formId, file, mapping, options);
        // importRows leaves source unset, so the chosen path is added here before the report is
        // shown.
        report.source = path;
        prompts.showReport(report);
        return report;
    } catch (const OrvaError &error) {
        prompts.showError(error.message());
        return std::nullopt;
    }
}

bool runRowExport(TDocumentData &document, const QString &formId, RowImportPrompts &prompts)
{
    try {
        const Form &form = listFormOf(document.forms(), formId);
        const QString path = prompts.chooseExportFile();
        if (path.isEmpty())
            return false;
        const RowFileFormat named = rowFileFormatOfName(path);
        // A name with no known extension is exported as CSV.
        const RowFileFormat format = named == RowFileFormat::Auto ? RowFileFormat::Csv : named;
        saveFileAtomically(path, exportRows(form, exportColumns(rowColumns(form), {}), format));
        return true;
    } catch (const OrvaError &error) {
        prompts.showError(error.message());
        return false;
    }
}

} // namespace orva

#pragma once
// The document window's commands "import rows" and "export rows" without the window: what
// they ask (the file, the mapping with a preview, whether to replace the rows there are),
// the progress they show and the report, behind one interface that the window answers with
// its dialogs and tests answer as scripted.

#include "bulkfill/rowimport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;

struct MappingChoice
{
    QStringList map; // "column=tag" for every column of the file; "column=" leaves it out
    bool append = false;
};

class RowImportPrompts
{
public:
    virtual ~RowImportPrompts() = default;
    // The file of rows to import; empty when the user cancelled.
    virtual QString chooseImportFile() = 0;
    // The mapping of the file's columns onto `columns`, with the first rows shown: `proposed`
    // as found from the header (or as the user chose before `problem` turned it down).
    // Nothing when the user cancelled.
    virtual std::optional<MappingChoice> chooseMapping(const RowFile &file,
        const QList<BaseElement *> &columns, const MappingChoice &proposed, const QString &problem)
        = 0;
    // Whether the form's `filledRows` rows (with `sheets`, its filled sheets) may be replaced.
    virtual bool confirmReplace(int filledRows, bool sheets) = 0;
    // The import goes on: `done` of `total`; false asks it to stop. Only the first half (the
    // trial on a copy) can stop; after it the document is being changed and runs to its end.
    virtual bool progress(int done, int total) = 0;
    virtual void showReport(const ImportReport &report) = 0;
    // The file, the form or the mapping could not be used.
    virtual void showError(const QString &message) = 0;
    // Where to export the rows to; empty when the user cancelled.
    virtual QString chooseExportFile() = 0;
};

// The mapping the header suggests, as "column=tag" entries (the problem when it does not map).
MappingChoice proposedMapping(const RowFile &file, const QList<BaseElement *> &columns,
    const CaptionBook &captions, QString *problem);

// Asks for the file and the mapping, then imports all or nothing into `formId` of `document`
// and shows the report. Answers the report, nothing when the user stopped before the import.
std::optional<ImportReport> runRowImport(TDocumentData &document, const QString &formId,
    RowImportPrompts &prompts, const std::function<void(Form &, int)> &sheetAdded = {});

// Asks for the file and writes the filled rows of `formId` there (CSV, or JSON or TSV for a
// name ending so), as a whole or not at all. True when written.
bool runRowExport(TDocumentData &document, const QString &formId, RowImportPrompts &prompts);

} // namespace orva

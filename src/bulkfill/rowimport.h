#pragma once
// Rows of a list form filled from a file of rows, and written out to one. Every value goes
// through the element's one entry, as if the user typed it; a file with any refused value
// changes nothing, and the report names each refused cell where the user will mend it. In a
// form of rows a row of the file is a row of the form; in a form of sheets it is a whole sheet.

#include "bulkfill/listcolumns.h"
#include "bulkfill/rowfile.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;

// One value of the file that was refused or drew a message, and where it stands.
struct ImportedCell
{
    int line = 0;
    int position = 0; // CSV, TSV: the field's number; JSON: the character in the line
    QString column; // the header name or JSON key
    QString tag;
    QString element; // the element's caption
    QString value;
    QString message;
};

struct ImportReport
{
    // How many refused cells and messages are listed; beyond it they are only counted.
    static constexpr int kMaxListed = 10000;

    QString formId;
    QString source; // the file's name, for the report
    RowFileFormat format = RowFileFormat::Csv;
    QString encoding;
    bool append = false;
    bool rowsAreSheets = false; // the form is one of sheets: each row of the file is a sheet
    int rowsInFile = 0;
    int firstRow = 0; // the form's rows (row ids) or sheets the file filled, when imported
    int lastRow = 0;
    int sheets = 0; // the form's sheet count afterwards
    QStringList ignored; // columns of the file left out, with why
    QStringList notes; // what the user should know of the rows imported
    QList<ImportedCell> refused;
    int refusedCount = 0;
    QList<ImportedCell> warnings; // check messages and notices: the values were stored
    int warningCount = 0;
    QString failure; // the import could not run at all
    bool cancelled = false;

    bool imported() const { return failure.isEmpty() && refusedCount == 0 && !cancelled; }
    // The report as orva-cli prints it and the window shows it.
    QString text() const;
    QJsonObject toJson() const;
};

struct ImportOptions
{
    // Add after the last filled row; otherwise the form's rows are replaced.
    bool append = false;
    // Called as rows go in (done of total); false stops the import (nothing is changed).
    std::function<bool(int done, int total)> progress;
    // A sheet was added to the form, or made anew (the window fills the taxpayer's data on it).
    std::function<void(Form &form, int sheet)> sheetAdded;
};

// Fills the list form `form` from `file` as `mapping` says, in a document the caller discards
// when the import is not imported() (orva-cli's opened file, or a copy): a refused import
// leaves the document half filled. Recalculation runs once, at the end.
ImportReport importRowsInto(
    Form &form, const RowFile &file, const ColumnMapping &mapping, const ImportOptions &options);

// All or nothing on a document that stays open (the window's): the import runs first on a
// copy of the document; only when the copy takes every value does it run on `document`.
// Progress goes over both runs; only the first can be stopped.
ImportReport importRows(TDocumentData &document, const QString &formId, const RowFile &file,
    const ColumnMapping &mapping, const ImportOptions &options);

// The filled rows of `form` (a row holding nothing but line numbers and zeros is empty; a
// sheet, nothing but its number, zeros and defaults), one list of values per row in the
// order of `elements`.
QList<QStringList> rowValues(const Form &form, const QList<BaseElement *> &elements);

// The filled rows of `form` as a file: CSV (";"), TSV or JSON, headed by `columns`.
QByteArray exportRows(
    const Form &form, const ExportColumns &columns, RowFileFormat format = RowFileFormat::Csv);

} // namespace orva

#pragma once
// orva-cli's rows of list forms: import a file of rows (CSV, TSV, JSON) into a list form of a
// document as a user would type it, all or nothing, and export the rows to such a file.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class ImportExit {
    Imported = 0,
    Refused = 1, // values of the file were refused: the report lists them, nothing written
    Failed = 2, // the document, the file or the mapping could not be used
};

// `import DOC FORM FILE [--map COLUMN=TAG ...] [--append] [--format csv|tsv|json] [-o OUT]
// [--json]`: the report goes to `out`; a refused or failed import leaves the target as it was.
int runImportCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);
// `export DOC FORM [-o FILE] [--json] [--map COLUMN=TAG ...]`: the rows to FILE (written as a
// whole or not at all) or to `out`.
int runExportCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

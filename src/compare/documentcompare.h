#pragma once
// What changed between two documents of the same type and version (a return and its corrected
// or additional one): values matched by form, page, sheet, row and tag, the rows and sheets of
// list forms matched by their key columns where the form has them, else by position. Totals
// come first, then the values that explain them.

#include "foundation/orvaerror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace orva {

class TDocumentData;
class TStore;

// The two documents cannot be compared: different types or versions, or a file that does not
// read (the message names the file).
class CompareError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

enum class DifferenceKind {
    Changed, // the value differs in a value, row or sheet both documents have
    Added, // a row or sheet only the second document has
    Removed, // a row or sheet only the first document has
};

// Where a value stands in one of the two documents.
struct ValuePlace
{
    int sheet = 0; // 0 in simple forms
    int row = 0; // the row within its sheet; 0 outside the rows of a form of rows

    bool operator==(const ValuePlace &) const = default;
};

struct DocumentDifference
{
    DifferenceKind kind = DifferenceKind::Changed;
    // A form-level amount (of a simple form or of a sheet of a form of rows): a total the rows
    // below it explain.
    bool total = false;
    QString formId;
    QString formName;
    QString pageCode;
    QString pageName;
    QString tag;
    QString caption;
    // The key of the row or sheet, when its form matches them by key ("key=value, ...").
    QString key;
    // The value's place in the first document (not for Added) and in the second (not for
    // Removed); they differ when a keyed row moved.
    ValuePlace before;
    ValuePlace after;
    QString beforeText;
    QString afterText;
    // after - before, exact, signed ("+200", "-15.5", "0"), for amounts whose texts are
    // numbers (an empty one counting as 0); empty otherwise.
    QString delta;

    bool operator==(const DocumentDifference &) const = default;
};

struct DocumentComparison
{
    QString type;
    QString version;
    QString fileBefore;
    QString fileAfter;
    // The totals first, then every other difference in document order.
    QList<DocumentDifference> differences;

    bool equal() const { return differences.isEmpty(); }
    int totalCount() const;
};

// The tags that identify a row (or a sheet) of the list form `formId`; empty when its rows are
// matched by position.
QStringList keyColumnsOf(const QString &formId);

// Compares `before` with `after`. CompareError when their types or versions differ. Time and
// memory grow linearly with the number of rows.
DocumentComparison compareDocuments(const TDocumentData &before, const TDocumentData &after);

// Reads a file to compare as it is: its own id and checksum, read-only, nothing written back.
// CompareError naming the file when it does not read (a damaged file, a pipe, a folder).
std::unique_ptr<TDocumentData> openForComparison(const TStore &store, const QString &file);

// Reads both files as they are (their own ids and checksums, nothing written back) and compares
// them. CompareError naming the file that does not read (a damaged file, a pipe, a folder) or
// the types and versions that differ.
DocumentComparison compareDocumentFiles(
    const TStore &store, const QString &before, const QString &after);

// Renderings shared by orva-cli and the window's export.
QString comparisonText(const DocumentComparison &comparison);
QByteArray comparisonJson(const DocumentComparison &comparison);
// One line per difference, a header line first; fields quoted where needed.
QString comparisonCsv(const DocumentComparison &comparison);
// "form_300_01/page_300_01_01.amount@1:3", the place syntax of the dump; with both places
// when a keyed row moved ("@1:3 -> @1:1").
QString differencePlaceText(const DocumentDifference &difference);
// "изменено", "добавлено", "удалено".
QString differenceKindText(DifferenceKind kind);

} // namespace orva

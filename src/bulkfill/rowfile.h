#pragma once
// Files of rows a spreadsheet or an accounting program writes and reads: CSV (";" or ","
// separated, UTF-8 or Windows-1251), TSV and JSON (an array of objects). The reader finds the
// format, encoding and separator itself and keeps the line and column of every value, so that
// a refused value can be named where the user will mend it; the writer is its exact inverse.

#include "foundation/orvaerror.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orva {

enum class RowFileFormat { Auto, Csv, Tsv, Json };

// A file of rows that cannot be read; the message names the line and column at fault.
class RowFileError : public OrvaError
{
public:
    explicit RowFileError(const QString &message, ErrorPlace place = {})
        : OrvaError(message, 0, std::move(place))
    {
    }
    RowFileError(const QString &message, int line, int column)
        : RowFileError(message, ErrorPlace { {}, line, column })
    {
    }
};

// Bounds for damaged or hostile files; real registers stay far below them.
struct RowFileLimits
{
    qint64 maxBytes = qint64(128) * 1024 * 1024;
    int maxRows = 1000000;
    int maxColumns = 1024;
    int maxValueLength = 64 * 1024; // characters of one value
};

// One value and where it stands: the line (from 1) and, in CSV and TSV, the field's number in
// its record (from 1), in JSON the character position of the value in its line (from 1).
struct RowCell
{
    int column = -1; // index into RowFile::columns
    QString text;
    int line = 0;
    int position = 0;
};

struct RowFileRow
{
    int line = 0; // where the record or object starts
    QList<RowCell> cells; // the values given; a column without a value is not given
};

struct RowFile
{
    QString path; // the file read, when read from one
    RowFileFormat format = RowFileFormat::Csv;
    QString encoding; // "UTF-8" or "Windows-1251"
    QChar separator; // CSV and TSV
    QStringList columns; // the header's names, or the JSON keys in order of first use
    QList<RowFileRow> rows; // rows that hold nothing but empty values are left out
};

// "CSV", "TSV" or "JSON".
QString rowFileFormatName(RowFileFormat format);

// The format a file name suggests: ".json", ".tsv"/".tab", ".csv"; Auto for anything else.
RowFileFormat rowFileFormatOfName(const QString &fileName);

// Reads rows from `bytes` (`format` Auto: JSON when the first character is "[", TSV when the
// header line holds a tab, otherwise CSV with the separator ";" or "," that the header line
// uses most). Throws RowFileError with the place of the fault.
RowFile parseRowFile(const QByteArray &bytes, RowFileFormat format = RowFileFormat::Auto,
    const RowFileLimits &limits = {});

// Reads the file at `path`: only a regular file within the size limit (a pipe or a device is
// refused before a byte is read). Throws FileError or RowFileError naming the file.
RowFile readRowFile(const QString &path, RowFileFormat format = RowFileFormat::Auto,
    const RowFileLimits &limits = {});

// CSV as a spreadsheet opens it: UTF-8 with a byte-order mark, ";" between values, CR LF
// after every record, a value quoted when it holds the separator, a quote, a line break or
// blanks at either end.
QByteArray writeCsv(
    const QStringList &columns, const QList<QStringList> &rows, QChar separator = u';');
// A JSON array of objects, one object per line, keys in the order of `columns`, every value
// a string.
QByteArray writeJson(const QStringList &columns, const QList<QStringList> &rows);

} // namespace orva

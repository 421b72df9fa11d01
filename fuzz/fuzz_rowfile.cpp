// Fuzz target for files of rows (CSV, TSV, JSON): any bytes are read or refused with a
// RowFileError, within small limits (bounded memory), and what reads is written back in its own
// format and reads again to the same columns and values.

#include "bulkfill/rowfile.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

// The values as a matrix: a value not given counts as empty, as the writer writes it.
QList<QStringList> matrix(const RowFile &file)
{
    QList<QStringList> rows;
    for (const RowFileRow &row : file.rows) {
        QStringList values(file.columns.size());
        for (const RowCell &cell : row.cells) {
            if (cell.column < 0 || cell.column >= file.columns.size() || cell.line < 1
                || cell.position < 1)
                std::abort();
            values[cell.column] = cell.text;
        }
        rows.append(values);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    RowFileLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxRows = 2000;
    limits.maxColumns = 64;
    limits.maxValueLength = 4096;
    RowFile file;
    try {
        file = parseRowFile(bytes, RowFileFormat::Auto, limits);
    } catch (const RowFileError &) {
        return 0;
    }
    const QList<QStringList> values = matrix(file);
    QByteArray written;
    if (file.format == RowFileFormat::Json)
        written = writeJson(file.columns, values);
    else
        written = writeCsv(file.columns, values, file.separator);
    RowFileLimits wide = limits;
    wide.maxBytes = 16 * 1024 * 1024;
    RowFile again;
    try {
        again = parseRowFile(written, file.format, wide);
    } catch (const RowFileError &) {
        std::abort(); // the writer wrote what its reader refuses
    }
    if (again.columns != file.columns || matrix(again) != values)
        std::abort();
    return 0;
}

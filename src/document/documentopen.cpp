/*
 * Reads the file whole under the byte cap, repairs the bytes in memory, and parses the repaired
 * bytes into a document. Only after parsing succeeds, and only when something was replaced and the
 * document is writable, is the repair written back to disk; a file that fails to parse is
 * therefore never rewritten.
 */
#include "document/documentopen.h"

#include "document/documentdata.h"
#include "document/saxdocumentreader.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/replacestream.h"

#include <QDir>

namespace orva {

std::unique_ptr<TDocumentData> OpenDocumentFile(
    const TStore &store, const QString &file, const DocumentReadOptions &options)
{
    const QByteArray bytes = readFileWithCap(file, options.limits.maxFileBytes);
    bool replaced = false;
    const QByteArray repaired = TReplaceStream::Repair(bytes, &replaced);
    std::unique_ptr<TDocumentData> document
        = ReadDocumentBytes(store, repaired, file, options);
    if (replaced && !options.readOnly) {
        try {
            // The check throws FileError unless the bytes it is given equal the repaired text;
            // that error is caught below like any other failure of the write back.
            TReplaceStream::RepairFile(file, [&repaired](const QByteArray &onDisk) {
                if (onDisk != repaired)
                    throw FileError(QStringLiteral("файл изменился во время открытия"));
            });
            AddLogMessage(QStringLiteral("[OpenDocumentFile] Исправлены символы в файле %1 "
                                         "(прежний файл сохранён с расширением .bak)")
                              .arg(QDir::toNativeSeparators(file)));
        } catch (const OrvaError &error) {
            // The document is open from the repaired text; only the repair on disk waits.
            AddLogMessage(QStringLiteral("[OpenDocumentFile] Файл %1 не исправлен: %2")
                              .arg(QDir::toNativeSeparators(file), error.message()),
                {}, LogError);
        }
    }
    return document;
}

} // namespace orva

#pragma once
// Opening a document file: the one way the desktop client and orva-cli read a document from
// disk, with the repair of old files' apostrophes and quotes.

#include "document/saxdocumentreader.h"

#include <QString>

#include <memory>

namespace orva {

class TDocumentData;
class TStore;

// Reads `file` as a document. Old files hold the bytes 0x06 and 0x07 where apostrophes and
// double quotes belong: they are repaired in memory, and, unless `readOnly`, the repaired text
// is written back (atomically, the original kept as .bak) once it has been read as a document;
// a failed write back is logged and opening goes on. Throws as the reader does, naming the
// file.
std::unique_ptr<TDocumentData> OpenDocumentFile(
    const TStore &store, const QString &file, const DocumentReadOptions &options = {});

} // namespace orva

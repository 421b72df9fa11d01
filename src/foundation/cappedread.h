#pragma once
// Reading a whole file into memory with a size limit checked before anything is read.

#include <QByteArray>
#include <QString>

namespace orva {

// The content of `path`. Throws FileError when the file cannot be opened or read, or when it is
// larger than `maxBytes`; the message names the file and the limit. The size is checked before
// reading, and the read stops past the limit, so a file that grows meanwhile or whose size the
// system does not report is refused all the same without being read whole.
QByteArray readFileWithCap(const QString &path, qint64 maxBytes);

} // namespace orva

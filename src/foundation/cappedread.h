#pragma once
// Reading files that come from outside: only regular files, opened without blocking, and read
// whole into memory with a size limit checked before anything is read.

#include <QByteArray>
#include <QString>

class QFile;

namespace orva {

// Opens `path` for reading into `file`. A device, a named pipe, a socket or a folder is refused
// before a byte is read (a pipe without a writer would block the program, a device such as
// /dev/zero never ends); so is a file that cannot be opened. Links are followed. Throws
// FileError naming the file and the reason.
void openRegularFile(QFile &file, const QString &path);

// The content of `path`, opened as above. Throws FileError when the file cannot be opened or
// read, or when it is larger than `maxBytes`; the message names the file and the limit. The size
// is checked before reading, and the read stops past the limit, so a file that grows meanwhile
// or whose size the system does not report is refused all the same without being read whole.
QByteArray readFileWithCap(const QString &path, qint64 maxBytes);

} // namespace orva

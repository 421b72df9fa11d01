#pragma once
// Replaces a file as a whole or not at all: a reader sees the old content or the new, never a mix.

#include <QByteArray>
#include <QString>

namespace orva {

// Writes `content` to a temporary file beside `path`, flushes and fsyncs it, renames it over
// `path` and fsyncs the folder. On failure the old file is left untouched, the temporary file
// is removed, and FileError names the file and the reason. Temporary files left behind by
// writers that were killed half-way are removed by the next save of the same file.
void saveFileAtomically(const QString &path, const QByteArray &content);

} // namespace orva

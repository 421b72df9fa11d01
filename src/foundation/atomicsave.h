#pragma once
// Replaces a file as a whole or not at all: a reader sees the old content or the new, never a mix.

#include <QByteArray>
#include <QString>

namespace orva {

// Writes `content` to a temporary file beside the file it replaces, flushes and fsyncs it,
// renames it over that file and fsyncs the folder. On failure the old file is left untouched,
// the temporary file is removed, and FileError names the file and the reason. Temporary files
// left behind by writers that were killed half-way are removed by the next save of the same file.
//
// `path` may be a symbolic link: the file it points to is replaced (in that file's folder) and
// the link stays a link; a link that points nowhere is refused. Only a regular file is ever
// replaced: a device, a named pipe, a socket or a folder is refused, and so is a file without
// write permission (for the superuser too: a file nobody may write to was made read-only on
// purpose). The new file keeps the permissions of the file it replaces.
void saveFileAtomically(const QString &path, const QByteArray &content);

// The file a save of `path` replaces: `path` itself, or where its symbolic links lead (absolute).
// Throws FileError for a link that points nowhere.
QString saveTargetOf(const QString &path);

// Whether the save of `path` would be refused as read-only (as saveFileAtomically decides).
bool isReadOnlyFile(const QString &path);

// A failure planted for tests: the next save step of this kind on a file whose name (or, for a
// pattern with "/", whose absolute path) matches the wildcard `pattern` fails with `error`
// (an errno value), once. The environment variable ORVA_SAVE_FAULT plants one when the first
// save of the process starts: "STEP:ERROR:PATTERN", as "write:ENOSPC:*.ovz".
enum class SaveStep { Write, Sync, Rename };
void injectSaveFault(SaveStep step, const QString &pattern, int error);
void clearSaveFaults();

} // namespace orva

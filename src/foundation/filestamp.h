#pragma once
// What identifies one version of a file on disk, for caches that must notice a rewrite.

#include <QString>
#include <QtGlobal>

namespace orva {

// Device, inode, size and times of a file. Two equal stamps mean the file was neither rewritten
// nor replaced: an atomic save puts a new file in place (another inode, a new status-change
// time), and the times are kept to the nanosecond, so two saves of equal size within one
// millisecond still differ.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0; // status change

    // The stamp of `path` now; a file that cannot be examined gives the stamp of no file.
    static FileStamp of(const QString &path);

    bool operator==(const FileStamp &) const = default;
};

} // namespace orva

#pragma once
// One read-modify-write of a file at a time: an advisory lock that writers of the same file
// take, and the check that nobody else changed the file meanwhile.

#include "foundation/filestamp.h"
#include "foundation/orvaerror.h"

#include <QString>

#include <memory>

namespace orva {

// The file changed on disk after it was read; saving now would lose that change.
class FileChangedError : public FileError
{
public:
    using FileError::FileError;
};

// Holds the exclusive advisory lock of a file for the read, the change and the atomic save that
// replaces it. The lock belongs to the file on disk, not to one inode: a writer that waited
// while another replaced the file locks the new one. Locks of one process nest (a second lock
// of a file already locked here is granted at once). A file that does not exist yet is not
// locked. Other processes that never lock are caught by the stamp check: the stamp is taken
// when the lock is granted.
class FileUpdate
{
public:
    // Waits up to `timeoutMs` for the lock; throws FileError naming the file when it stays
    // taken, or when the file cannot be opened for locking.
    explicit FileUpdate(const QString &path, int timeoutMs = 60000);
    ~FileUpdate();
    FileUpdate(const FileUpdate &) = delete;
    FileUpdate &operator=(const FileUpdate &) = delete;

    const QString &path() const { return m_path; }
    const FileStamp &stamp() const { return m_stamp; }

    // Throws FileChangedError when the file is no longer the one whose stamp was taken.
    void checkUnchanged() const;
    // After this process saved the file itself: the new file is the one to compare against.
    void saved();

private:
    QString m_path;
    QString m_key;
    FileStamp m_stamp;
};

// Runs `update(lock)` under the lock of `path`: it reads the file, changes it and calls
// lock.checkUnchanged() just before saving. A change made meanwhile by a program that does not
// lock is met by running `update` once more; a second such change throws FileChangedError, so a
// lost update is never reported as a success.
template <typename Update> void updateFile(const QString &path, Update &&update)
{
    for (int attempt = 1;; ++attempt) {
        try {
            FileUpdate lock(path);
            update(static_cast<const FileUpdate &>(lock));
            return;
        } catch (const FileChangedError &) {
            if (attempt >= 2)
                throw;
        }
    }
}

} // namespace orva

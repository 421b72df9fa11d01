#pragma once
// The single-instance guard: a lock by name, held by at most one process of the user at a time
// and released by the system when that process ends, however it ends.

#include <QLockFile>
#include <QString>

#include <memory>

namespace orva {

class InstanceLock
{
public:
    // `name` identifies what is guarded ("VAZUZUMutex"); characters that cannot be part of a
    // file name are replaced. Nothing is locked yet.
    explicit InstanceLock(const QString &name);
    // Releases the lock if held.
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this object now holds the lock (also when it already did). A lock left by a
    // process that no longer runs is taken over; one held by a running process is not.
    bool tryLock();
    bool isLocked() const;
    void unlock();

    // The lock file: the user's runtime folder (QStandardPaths::RuntimeLocation, else the
    // temporary folder) + "/orva-" + name + ".lock".
    QString lockFilePath() const { return m_path; }
    static QString lockFolder();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace orva

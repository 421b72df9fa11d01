/*
 * Builds a lock file path from the name and wraps a QLockFile at it. The lock folder is the user's
 * runtime folder when it exists or can be made, else the temporary folder. The stale time of zero
 * means only a lock left by a dead process is taken over. tryLock never waits.
 */
#include "platform/instancelock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orva {

namespace {

// Keeps ASCII letters and digits, '-', '_' and '.', and replaces every other character with '_',
// one for one: "a b/ü" becomes "a_b__". An empty name gives "_".
QString fileNamePart(const QString &name)
{
    QString result;
    for (const QChar c : name) {
        // The ASCII test matters because isLetterOrNumber alone would also accept letters such as
        // 'ü'.
        const bool plain = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        result += plain ? c : QLatin1Char('_');
    }
    return result.isEmpty() ? QStringLiteral("_") : result;
}

} // namespace

QString InstanceLock::lockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // mkpath runs only when the folder is missing; if that fails, the temporary folder is used.
    if (!runtime.isEmpty() && (QFileInfo(runtime).isDir() || QDir().mkpath(runtime)))
        return runtime;
    return QDir::tempPath();
}

InstanceLock::InstanceLock(const QString &name)
    : m_path(lockFolder() + QLatin1String("/orva-") + fileNamePart(name) + QLatin1String(".lock"))
    , m_lock(std::make_unique<QLockFile>(m_path))
{
    // Only a dead owner makes a lock stale, never its age: the program may run for weeks.
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    // A timeout of 0 makes a single attempt, so this fails at once while a live process holds the
    // lock.
    return m_lock->tryLock(0);
}

bool InstanceLock::isLocked() const
{
    return m_lock->isLocked();
}

void InstanceLock::unlock()
{
    m_lock->unlock();
}

} // namespace orva

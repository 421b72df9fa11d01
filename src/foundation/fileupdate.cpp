#include "foundation/fileupdate.h"

#include "foundation/atomicsave.h"
#include "foundation/systemerror.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

namespace {

struct Held
{
    int fd = -1;
    int count = 0;
};

QMutex heldLock;
QHash<QString, Held> held; // by the file the lock is on

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Файл \"%1\" не изменён: %2").arg(path, reason));
}

// An open descriptor of `file` holding its lock, still the file at that path; -1 when the file
// does not exist.
int lockFile(const QString &shown, const QString &file, int timeoutMs)
{
    const QByteArray encoded = QFile::encodeName(file);
    QElapsedTimer waited;
    waited.start();
    int pause = 5;
    for (;;) {
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT)
                return -1;
            fail(shown, systemErrorText(errno));
        }
        struct stat locked;
        if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            ::close(fd);
            return -1; // the save that follows refuses what is not a file, with its own words
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int error = errno;
                ::close(fd);
                fail(shown, systemErrorText(error));
            }
            if (waited.elapsed() > timeoutMs) {
                ::close(fd);
                fail(shown,
                    QStringLiteral("его изменяет другая программа (ожидание %1 с)")
                        .arg(timeoutMs / 1000));
            }
            QThread::msleep(pause);
            pause = std::min(pause * 2, 100);
        }
        // The writer before us may have replaced the file: its lock was on the old one.
        struct stat now;
        if (::fstat(fd, &locked) == 0 && ::stat(encoded.constData(), &now) == 0
            && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino)
            return fd;
        ::close(fd);
    }
}

} // namespace

FileUpdate::FileUpdate(const QString &path, int timeoutMs)
    : m_path(path)
{
    QString target;
    try {
        target = saveTargetOf(path);
    } catch (const FileError &) {
        target = path; // a broken link: the save refuses it
    }
    // Threads of one process lock each other out like processes do; only a thread's own
    // locks nest.
    m_key = target + QLatin1Char('\n') + QString::number(quintptr(QThread::currentThreadId()));
    {
        QMutexLocker locker(&heldLock);
        auto it = held.find(m_key);
        if (it != held.end()) {
            ++it->count;
            m_stamp = FileStamp::of(path);
            return;
        }
    }
    const int fd = lockFile(path, target, timeoutMs);
    QMutexLocker locker(&heldLock);
    Held &entry = held[m_key];
    entry.fd = fd;
    entry.count = 1;
    m_stamp = FileStamp::of(path);
}

FileUpdate::~FileUpdate()
{
    QMutexLocker locker(&heldLock);
    auto it = held.find(m_key);
    if (it == held.end() || --it->count > 0)
        return;
    if (it->fd >= 0)
        ::close(it->fd); // which releases the lock
    held.erase(it);
}

void FileUpdate::checkUnchanged() const
{
    if (FileStamp::of(m_path) != m_stamp)
        throw FileChangedError(
            QStringLiteral("Файл \"%1\" изменён другой программой после того, как был прочитан")
                .arg(m_path));
}

void FileUpdate::saved()
{
    m_stamp = FileStamp::of(m_path);
}

} // namespace orva

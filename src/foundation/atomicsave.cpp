#include "foundation/atomicsave.h"

#include "foundation/orvaerror.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orva {

namespace {

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(path, reason));
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return; // The rename already happened; a folder we cannot open cannot be synced either.
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void saveFileAtomically(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(path, QStringLiteral("папка \"%1\" не существует").arg(folder));

    QTemporaryFile temporary(folder + QLatin1String("/.") + target.fileName()
                             + QLatin1String(".XXXXXX.tmp"));
    if (!temporary.open())
        fail(path, temporary.errorString());

    if (target.exists()) {
        // Keep the permissions of the file being replaced.
        temporary.setPermissions(QFile(path).permissions());
    }

    if (temporary.write(content) != content.size() || !temporary.flush())
        fail(path, temporary.errorString());
    if (::fsync(temporary.handle()) != 0)
        fail(path, systemReason());

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (::rename(from.constData(), to.constData()) != 0)
        fail(path, systemReason());
    temporary.setAutoRemove(false);
    syncFolder(folder);
}

} // namespace orva

#include "foundation/atomicsave.h"

#include "foundation/orvaerror.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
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

// Temporary files carry the writer's process id: ".<name>.<pid>.XXXXXX.tmp".
QString temporaryPrefix(const QString &fileName)
{
    return QLatin1Char('.') + fileName + QLatin1Char('.');
}

// A writer killed between creating its temporary file and the rename leaves that file behind.
// Remove those of processes that no longer exist, so repeated crashes do not fill the folder;
// temporaries of live processes (another writer at work) are left alone.
void removeStaleTemporaries(const QString &folder, const QString &fileName)
{
    const QString prefix = temporaryPrefix(fileName);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".tmp")))
            continue;
        const QStringView rest = QStringView(name).mid(prefix.size());
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        bool ok = false;
        const qint64 pid = dot > 0 ? rest.left(dot).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(it.filePath());
    }
}

} // namespace

void saveFileAtomically(const QString &path, const QByteArray &content)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(path, QStringLiteral("папка \"%1\" не существует").arg(folder));

    removeStaleTemporaries(folder, target.fileName());
    QTemporaryFile temporary(folder + QLatin1Char('/') + temporaryPrefix(target.fileName())
        + QString::number(::getpid()) + QLatin1String(".XXXXXX.tmp"));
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

/*
 * Opens files for reading only when they are regular, then reads them whole under a byte cap.
 * openRegularFile opens without blocking, checks the kind with fstat on the same descriptor,
 * clears O_NONBLOCK and hands the descriptor to the QFile, which then owns it. readFileWithCap
 * builds on it and enforces the cap both from the reported size and while reading.
 */
#include "foundation/cappedread.h"

#include "foundation/orvaerror.h"
#include "foundation/systemerror.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

namespace {

FileError tooLarge(const QString &path, qint64 maxBytes)
{
    return FileError(
        QStringLiteral("Файл \"%1\" больше допустимого размера %2 байт; он не прочитан")
            .arg(QDir::toNativeSeparators(path))
            .arg(maxBytes));
}

FileError unreadable(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), reason));
}

// Reading needs the right to read, which the common texts (about writing) do not name.
QString readErrorText(int error)
{
    // EACCES and EPERM get a text about the right to read; every other error uses the common text.
    return error == EACCES || error == EPERM ? QStringLiteral("нет прав на чтение")
                                             : systemErrorText(error);
}

} // namespace

void openRegularFile(QFile &file, const QString &path)
{
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; the
    // flag changes nothing for the regular file that is all we go on to read.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw unreadable(path, readErrorText(errno));
    struct stat status;
    // The kind is checked on the opened descriptor itself, so the file examined is the file that
    // is read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const QString reason = ::fstat(fd, &status) != 0
            ? readErrorText(errno)
            : fileKindText(status.st_mode) + QStringLiteral(", а не файл");
        ::close(fd);
        throw unreadable(path, reason);
    }
    // O_NONBLOCK is cleared once the file is known to be regular, so reads block as usual. If the
    // flags cannot be read, the descriptor is left as it is.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile closes fd from now on; only when opening fails is it closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw unreadable(path, file.errorString());
    }
}

QByteArray readFileWithCap(const QString &path, qint64 maxBytes)
{
    QFile file;
    openRegularFile(file, path);
    // A file whose reported size is over the cap is refused before any byte is read.
    if (file.size() > maxBytes)
        throw tooLarge(path, maxBytes);
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray data;
    data.reserve(qsizetype(std::min(file.size(), maxBytes)));
    for (;;) {
        // Asking for one byte beyond the remaining allowance is enough to notice growth. With
        // maxBytes 100 and 100 already read, it asks for 1 byte, and receiving it makes the size
        // 101, which throws.
        const QByteArray chunk = file.read(std::min(kChunk, maxBytes + 1 - data.size()));
        if (file.error() != QFileDevice::NoError)
            throw unreadable(path, file.errorString());
        // An empty chunk with no error marks the end of the file.
        if (chunk.isEmpty())
            break;
        data += chunk;
        if (data.size() > maxBytes)
            throw tooLarge(path, maxBytes);
    }
    return data;
}

} // namespace orva

#include "foundation/cappedread.h"

#include "foundation/orvaerror.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace orva {

namespace {

FileError tooLarge(const QString &path, qint64 maxBytes)
{
    return FileError(
        QStringLiteral("Файл \"%1\" больше допустимого размера %2 байт; он не прочитан")
            .arg(QDir::toNativeSeparators(path))
            .arg(maxBytes));
}

FileError unreadable(const QString &path, const QFile &file)
{
    return FileError(QStringLiteral("Не удалось прочитать файл \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

QByteArray readFileWithCap(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(path, file);
    if (file.size() > maxBytes)
        throw tooLarge(path, maxBytes);
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray data;
    data.reserve(qsizetype(std::min(file.size(), maxBytes)));
    for (;;) {
        const QByteArray chunk = file.read(std::min(kChunk, maxBytes + 1 - data.size()));
        if (file.error() != QFileDevice::NoError)
            throw unreadable(path, file);
        if (chunk.isEmpty())
            break;
        data += chunk;
        if (data.size() > maxBytes)
            throw tooLarge(path, maxBytes);
    }
    return data;
}

} // namespace orva

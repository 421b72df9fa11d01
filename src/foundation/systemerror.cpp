/*
 * Turns an errno value or a file mode from stat into a short Russian phrase for messages about a
 * file. The usual errno causes have fixed texts. Any other value falls back to the C library's own
 * message, read in the local 8-bit encoding.
 */
#include "foundation/systemerror.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orva {

QString systemErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case ELOOP:
        return QStringLiteral("символические ссылки образуют петлю");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    // EMFILE is the per-process limit and ENFILE the system-wide one; they share one text, as
    // EACCES and EPERM do below.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOSPC:
        return QStringLiteral("на устройстве не осталось места");
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString fileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("это папка");
    if (S_ISFIFO(mode))
        return QStringLiteral("это именованный канал");
    if (S_ISSOCK(mode))
        return QStringLiteral("это сокет");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("это устройство");
    // Any mode not matched above gets this general text, including a symbolic link and a regular
    // file.
    return QStringLiteral("это не обычный файл");
}

} // namespace orva

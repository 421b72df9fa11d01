/*
 * Saves a file by writing a temporary file in the target's folder, fsyncing it and renaming it
 * over the target, and can make the write, sync or rename step fail with a chosen errno for tests.
 * saveFileAtomically first resolves the target through saveTargetOf and refuses targets that are
 * not regular files or not writable. It then removes temporaries left by dead writers, writes,
 * syncs, renames and syncs the folder. Planted faults live in one mutex-guarded list shared by
 * injectSaveFault, clearSaveFaults and plantedFault. The environment variable is read the first
 * time any of them takes the lock, and clearSaveFaults marks it read so it is never read
 * afterwards.
 */
#include "foundation/atomicsave.h"

#include "foundation/orvaerror.h"
#include "foundation/systemerror.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orva {

namespace {

// Every refusal goes through here, with the path the caller passed (not the resolved target) in
// the message.
[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(path, reason));
}

// One planted failure: the step it hits, a wildcard for the file name (or the absolute path when
// it contains "/"), and the errno value to report.
struct Fault
{
    SaveStep step;
    QString pattern;
    int error;
};

// Guards faults and environmentRead; each function that touches them takes it first.
QMutex faultsLock;
QList<Fault> faults;
bool environmentRead = false;

// Maps an error name to its errno, ignoring case, e.g. "enospc" gives ENOSPC. Otherwise a positive
// number is taken as it is ("28" gives 28), and anything else (empty, zero, negative, an unknown
// name) gives EIO.
int errorNamed(const QString &name)
{
    static const QList<std::pair<const char *, int>> names { { "ENOSPC", ENOSPC }, { "EIO", EIO },
        { "EDQUOT", EDQUOT }, { "EACCES", EACCES }, { "EROFS", EROFS }, { "EPERM", EPERM },
        { "EXDEV", EXDEV } };
    for (const auto &[text, value] : names) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return value;
    }
    bool ok = false;
    const int value = name.toInt(&ok);
    return ok && value > 0 ? value : EIO;
}

// Caller holds faultsLock. The flag is set before parsing, so a value that plants nothing is not
// parsed again.
void readEnvironmentFault()
{
    if (environmentRead)
        return;
    environmentRead = true;
    const QString spec = qEnvironmentVariable("ORVA_SAVE_FAULT");
    const QStringList parts = spec.split(QLatin1Char(':'));
    // An unset variable splits into one empty part, so it plants nothing, as does any value with
    // fewer than three parts.
    if (parts.size() < 3)
        return;
    const QString step = parts.at(0).toLower();
    // Any step name other than rename, fsync or sync counts as write.
    const SaveStep kind = step == QLatin1String("rename")                 ? SaveStep::Rename
        : step == QLatin1String("fsync") || step == QLatin1String("sync") ? SaveStep::Sync
                                                                          : SaveStep::Write;
    // Parts after the second are joined back, so the pattern may contain ':'; "rename:EIO:a:b"
    // plants the pattern "a:b".
    faults.append({ kind, parts.mid(2).join(QLatin1Char(':')), errorNamed(parts.at(1)) });
}

// The planted error for this step of saving `target`, taken (once), or 0.
int plantedFault(SaveStep step, const QString &target)
{
    QMutexLocker locker(&faultsLock);
    readEnvironmentFault();
    // Faults are tried in the order planted; the first whose step and pattern match is removed, so
    // each one fires once.
    for (qsizetype i = 0; i < faults.size(); ++i) {
        const Fault &fault = faults.at(i);
        if (fault.step != step)
            continue;
        const QString subject
            = fault.pattern.contains(QLatin1Char('/')) ? target : QFileInfo(target).fileName();
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(
            fault.pattern, QRegularExpression::UnanchoredWildcardConversion));
        // The unanchored conversion is wrapped in ^...$, so the wildcard must cover the whole
        // subject: "*.ovz" matches "doc.ovz", but "doc" does not.
        if (!QRegularExpression(QLatin1Char('^') + pattern.pattern() + QLatin1Char('$'))
                 .match(subject)
                 .hasMatch())
            continue;
        const int error = fault.error;
        faults.removeAt(i);
        return error;
    }
    return 0;
}

void syncFolder(const QString &folder)
{
    // O_DIRECTORY refuses anything but a folder. The fsync on the folder makes the rename's new
    // entry durable; its result is ignored because the replacement has already happened.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return; // The rename already happened; a folder we cannot open cannot be synced either.
    ::fsync(fd);
    ::close(fd);
}

// Temporary files carry the writer's process id: ".<name>.<pid>.XXXXXX.tmp".
QString temporaryPrefix(const QString &fileName)
{
    // The writer and removeStaleTemporaries both build names from this, so they must agree;
    // "a.ovz" gives ".a.ovz.".
    return QLatin1Char('.') + fileName + QLatin1Char('.');
}

// A writer killed between creating its temporary file and the rename leaves that file behind.
// Remove those of processes that no longer exist, so repeated crashes do not fill the folder;
// temporaries of live processes (another writer at work) are left alone.
void removeStaleTemporaries(const QString &folder, const QString &fileName)
{
    const QString prefix = temporaryPrefix(fileName);
    // Hidden is needed because every temporary name starts with '.'.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".tmp")))
            continue;
        // The pid is the text between the prefix and the next '.', so ".a.ovz.4123.Xy7Q2a.tmp"
        // gives 4123. Names without a positive number there, and this process's own temporaries,
        // are skipped.
        const QStringView rest = QStringView(name).mid(prefix.size());
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        bool ok = false;
        const qint64 pid = dot > 0 ? rest.left(dot).toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 only probes whether the process exists. A file is removed only on ESRCH, not
        // when the probe is denied for a live process of another user.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(it.filePath());
    }
}

// Whether this process may change the file. The superuser may change anything, so for it a file
// counts as read-only when nobody has the right to write it.
bool writable(const QByteArray &path, const struct stat &status)
{
    if (::geteuid() == 0)
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    // access() checks with the real user and group ids.
    return ::access(path.constData(), W_OK) == 0;
}

// 0, or the error that stopped the write.
int writeAll(int fd, const QByteArray &content, const QString &target)
{
    // Writes in pieces of at most 1 << 20 bytes, advancing past short writes and retrying on
    // EINTR. A planted Write fault is checked before every piece. Empty content writes nothing and
    // checks no fault.
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        if (const int planted = plantedFault(SaveStep::Write, target))
            return planted;
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 20)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

// The environment is read first, so a fault from ORVA_SAVE_FAULT is planted ahead of this one and
// is matched first.
void injectSaveFault(SaveStep step, const QString &pattern, int error)
{
    QMutexLocker locker(&faultsLock);
    readEnvironmentFault();
    faults.append({ step, pattern, error });
}

void clearSaveFaults()
{
    QMutexLocker locker(&faultsLock);
    // Marked as read so that no later save or injection replants the fault from ORVA_SAVE_FAULT.
    environmentRead = true;
    faults.clear();
}

bool isReadOnlyFile(const QString &path)
{
    QString target;
    try {
        target = saveTargetOf(path);
    } catch (const FileError &) {
        // A link that points nowhere counts as not read-only. A missing target or one that is not
        // a regular file also gives false through the S_ISREG test.
        return false;
    }
    const QByteArray encoded = QFile::encodeName(target);
    struct stat status;
    return ::stat(encoded.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && !writable(encoded, status);
}

QString saveTargetOf(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray encoded = QFile::encodeName(absolute);
    struct stat status;
    // Only a path that is itself a link is resolved, and realpath then follows the whole chain.
    // Any other path, including one that does not exist, comes back absolute but unresolved.
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return absolute;
    char resolved[PATH_MAX];
    if (!::realpath(encoded.constData(), resolved)) {
        // realpath fails for a dangling link, and the message quotes the link's target.
        fail(path,
            QStringLiteral("ссылка указывает на файл, которого нет (%1)")
                .arg(QFileInfo(path).symLinkTarget()));
    }
    return QFile::decodeName(resolved);
}

void saveFileAtomically(const QString &path, const QByteArray &content)
{
    const QString targetPath = saveTargetOf(path);
    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(path, QStringLiteral("папка \"%1\" не существует").arg(folder));
    // True only when saveTargetOf resolved a link, since otherwise it returns this same absolute
    // path.
    const bool viaLink = targetPath != QFileInfo(path).absoluteFilePath();
    const QByteArray encodedTarget = QFile::encodeName(targetPath);
    // Through a link the file is replaced inside the target's folder. That folder is checked up
    // front so that the message names the link's target.
    if (viaLink && ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        fail(path,
            QStringLiteral("ссылка указывает на файл \"%1\" в папке, куда запись не разрешена")
                .arg(targetPath));

    struct stat existing;
    // A missing target is simply created. stat follows links, but targetPath is already resolved.
    const bool exists = ::stat(encodedTarget.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        fail(path, fileKindText(existing.st_mode) + QStringLiteral(", а не файл; он не заменяется"));
    if (exists && !writable(encodedTarget, existing))
        fail(path, QStringLiteral("файл доступен только для чтения"));

    // Runs before our own temporary exists; ours would carry this pid and be skipped anyway.
    removeStaleTemporaries(folder, target.fileName());
    // The pid in the name lets a later save tell whether this writer is still alive.
    // QTemporaryFile fills in the XXXXXX.
    QTemporaryFile temporary(folder + QLatin1Char('/') + temporaryPrefix(target.fileName())
        + QString::number(::getpid()) + QLatin1String(".XXXXXX.tmp"));
    if (!temporary.open()) {
        // errno is read right after the failure; when it is 0, Qt's own message is used instead.
        const int error = errno;
        fail(path, error != 0 ? systemErrorText(error) : temporary.errorString());
    }
    const int fd = temporary.handle();
    // fchown is tried only as superuser and its result is ignored. The mask keeps the permission
    // bits only, so setuid, setgid and sticky bits are not carried over.
    if (exists) {
        // The replacement is the same file to everyone else: its permissions and, where we may
        // set it, its owner.
        if (::geteuid() == 0)
            (void)::fchown(fd, existing.st_uid, existing.st_gid);
        ::fchmod(fd, existing.st_mode & 0777);
    }

    // Each failure from here on throws while auto-remove is still on, so the temporary is deleted
    // and the target stays untouched.
    int error = writeAll(fd, content, targetPath);
    if (error != 0)
        fail(path, systemErrorText(error));
    // A planted Sync fault takes the place of the real fsync, which is then skipped.
    error = plantedFault(SaveStep::Sync, targetPath);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0)
        fail(path, systemErrorText(error));

    // The temporary sits in the target's folder, so the rename stays within one file system and
    // replaces the target in one step.
    const QByteArray from = QFile::encodeName(temporary.fileName());
    error = plantedFault(SaveStep::Rename, targetPath);
    if (error == 0 && ::rename(from.constData(), encodedTarget.constData()) != 0)
        error = errno;
    if (error != 0)
        fail(path, systemErrorText(error));
    // After the rename the temporary name no longer exists, so auto-remove is turned off before
    // the destructor runs.
    temporary.setAutoRemove(false);
    syncFolder(folder);
}

} // namespace orva

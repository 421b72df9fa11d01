/*
 * Deletes folder trees with nftw, starts programs detached through QProcess, and copies folder
 * trees entry by entry. Deletion reports failures through a per-thread flag set by the nftw
 * callback. Both RunProgram overloads log a failure to start before returning it.
 */
#include "foundation/filesystem.h"

#include "foundation/logging/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace orva {

namespace {

// Set by removeEntry during one DeleteFolderTree call; thread_local, so deletions running on
// different threads do not see each other's failures.
thread_local bool t_removalFailed = false;

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    // Post-order and physical walk: children come before their folder, and links are
    // reported as links (FTW_SL), which remove() unlinks without looking at their target.
    if (::remove(path) != 0)
        t_removalFailed = true;
    return 0; // keep going whatever happened
}

} // namespace

bool DeleteFolderTree(const QString &folder)
{
    // An empty path is refused, while a path that does not exist counts as already deleted and
    // gives true.
    if (folder.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return true;
    t_removalFailed = false;
    // 32 is the most descriptors nftw keeps open at once. A nonzero result means the walk itself
    // failed, not just one removal.
    if (::nftw(path.constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    // Success needs every removal to have worked and the path to be gone afterwards.
    return !t_removalFailed && ::lstat(path.constData(), &info) != 0;
}

std::optional<RunProgramError> RunProgram(
    const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // Standard input reads the null device, so the started program never waits on input from this
    // process.
    process.setStandardInputFile(QProcess::nullDevice());
    // Success returns no error; otherwise the error carries the program and Qt's reason.
    if (process.startDetached())
        return std::nullopt;

    RunProgramError error;
    error.program = program;
    error.reason = process.errorString();
    AddLogMessage(
        QStringLiteral("[RunProgram] Не удалось запустить \"%1\": %2").arg(program, error.reason),
        {}, LogError);
    return error;
}

std::optional<RunProgramError> RunProgram(const QString &commandLine)
{
    // splitCommand honours quotes: the command line "my tool" -x, with those quotes, gives the
    // program my tool and the argument -x.
    QStringList parts = QProcess::splitCommand(commandLine);
    if (parts.isEmpty()) {
        RunProgramError error;
        error.reason = QStringLiteral("пустая командная строка");
        AddLogMessage(
            QStringLiteral("[RunProgram] Не удалось запустить программу: %1").arg(error.reason), {},
            LogError);
        return error;
    }
    const QString program = parts.takeFirst();
    return RunProgram(program, parts);
}

bool CopyFolderTree(const QString &from, const QString &to, QString *reason)
{
    const QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // Each target is the entry's path relative to `from`, appended to `to`.
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(entry.filePath());
        bool ok = true;
        // A link is recreated as a link, not copied through. It points at the target QFileInfo
        // reports, which is an absolute path.
        if (entry.isSymLink())
            ok = QFile::link(entry.symLinkTarget(), target);
        else if (entry.isDir())
            ok = QDir().mkpath(target);
        else
            ok = QFile::copy(entry.filePath(), target)
                && QFile::setPermissions(target, entry.permissions() | QFile::WriteOwner);
        // Stops at the first failure; entries already copied are left in place.
        if (!ok) {
            if (reason)
                *reason = QStringLiteral("не удалось скопировать \"%1\"").arg(entry.filePath());
            return false;
        }
    }
    return true;
}

} // namespace orva

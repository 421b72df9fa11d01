/*
 * Runs the two media actions through one argument parser. parse separates flags from positional
 * words, and runMediaCommand picks save or open by the first positional word. Both actions build a
 * TDevideFileManager on the home's Temp folder, with the part signature chosen by --agency. save
 * hands the file to Split and lists the parts it wrote; open scans a folder, reports rejected
 * parts, assembles each set and can copy the results to -o. Any OrvaError that escapes either
 * action becomes exit code 2 in runMediaCommand.
 */
#include "mediacommands.h"
#include "tabcell.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "foundation/safepath.h"
#include "media/partfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orva::cli {

namespace {

// Incomplete means the command ran to its end but a part was rejected or a set failed to assemble;
// Failed covers usage errors and errors that stop the command.
enum MediaExit { Done = 0, Incomplete = 1, Failed = 2 };

const char kUsage[] = "Использование: media save ФАЙЛ ПАПКА [--part-size N] [--agency]\n"
                      "               media open ПАПКА [-o ФАЙЛ|ПАПКА] [--agency]";

// The action word stays as the first positional entry, so save expects three positional words and
// open two. partSize starts at kMediaPartSize, and output stays empty unless -o is given.
struct MediaArguments
{
    QStringList positional;
    QString output;
    qint64 partSize = kMediaPartSize;
    bool agency = false;
};

bool parse(const QStringList &arguments, MediaArguments &parsed, QTextStream &err)
{
    // Options may stand anywhere among the positional words, and a later --part-size or -o
    // overwrites an earlier one. --part-size or -o as the last argument has no value to take, so
    // it falls through to the unknown-argument branch.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--agency")) {
            parsed.agency = true;
        } else if (argument == QLatin1String("--part-size") && i + 1 < arguments.size()) {
            bool ok = false;
            parsed.partSize = arguments.at(++i).toLongLong(&ok);
            if (!ok) {
                err << QStringLiteral("Размер части \"%1\" не число").arg(arguments.at(i)) << Qt::endl;
                return false;
            }
        } else if (argument == QLatin1String("-o") && i + 1 < arguments.size()) {
            parsed.output = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl;
            return false;
        } else {
            parsed.positional << argument;
        }
    }
    return true;
}

int save(const MediaArguments &arguments, const QString &temp, QTextStream &out, QTextStream &err)
{
    // -o belongs to open only; giving it to save is a usage error rather than being ignored.
    if (arguments.positional.size() != 3 || !arguments.output.isEmpty()) {
        err << kUsage << Qt::endl;
        return Failed;
    }
    const QString &source = arguments.positional.at(1);
    const QString &folder = arguments.positional.at(2);
    if (!QFileInfo(folder).isDir()) {
        err << QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(folder)) << Qt::endl;
        return Failed;
    }
    // Nobody is at a command line to change disks: every kind of local drive is written at once.
    const DriveKind kind = probeDriveKind(folder) == DriveKind::Other ? DriveKind::Other : DriveKind::Fixed;
    TDevideFileManager manager(arguments.agency ? kAgencyPartSignature : kOwnPartSignature, temp);
    // Errors from Split propagate to runMediaCommand; once it returns, each listed part has been
    // written, one path per output line.
    const SplitOutcome outcome = manager.Split(source, folder, arguments.partSize, kind);
    for (const QString &part : outcome.parts)
        out << tabCell(QDir::toNativeSeparators(part)) << Qt::endl;
    return Done;
}

// Where the file of a set goes: OUT itself for the only set, else OUT/<set name> (numbered
// when two sets share a name).
QString targetFor(const QString &output, bool folder, const QString &setName, QStringList &taken)
{
    if (!folder)
        return output;
    const QString base = isSafePathPart(setName) ? setName : QStringLiteral("document.ovz");
    QString name = base;
    // Names are compared case-insensitively with those already used in this run and checked
    // against files already in OUT, so nothing is overwritten. If "a.ovz" is taken, the loop tries
    // "a (2).ovz", then "a (3).ovz". An unsafe set name is replaced by "document.ovz" before
    // numbering.
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive) || QFileInfo::exists(QDir(output).filePath(name)); ++n)
        name = QFileInfo(base).completeBaseName() + QStringLiteral(" (%1).").arg(n) + QFileInfo(base).suffix();
    // Recording the chosen name makes a later set with the same name get the next number, even
    // before any file exists.
    taken << name;
    return QDir(output).filePath(name);
}

int open(const MediaArguments &arguments, const QString &temp, QTextStream &out, QTextStream &err)
{
    if (arguments.positional.size() != 2) {
        err << kUsage << Qt::endl;
        return Failed;
    }
    const QString &folder = arguments.positional.at(1);
    if (!QFileInfo(folder).isDir()) {
        err << QStringLiteral("Папка %1 не найдена").arg(QDir::toNativeSeparators(folder)) << Qt::endl;
        return Failed;
    }
    TDevideFileManager manager(arguments.agency ? kAgencyPartSignature : kOwnPartSignature, temp);
    manager.Scan(folder);
    for (const RejectedPart &rejected : std::as_const(manager.Rejected))
        err << QDir::toNativeSeparators(rejected.path) << ": " << rejected.reason << Qt::endl;
    if (manager.Sets.isEmpty()) {
        err << QStringLiteral("В папке %1 нет частей подписанных документов").arg(QDir::toNativeSeparators(folder)) << Qt::endl;
        // With no set at all, the result is Failed when nothing was rejected but Incomplete when
        // parts were found and rejected, so an empty folder can be told from a damaged one.
        return manager.Rejected.isEmpty() ? Failed : Incomplete;
    }
    // -o names a folder when several sets are found or when it already is a directory; with one
    // set and a path that is not a directory, it is the output file itself.
    const bool intoFolder = !arguments.output.isEmpty() && (manager.Sets.size() > 1 || QFileInfo(arguments.output).isDir());
    if (intoFolder && !QFileInfo(arguments.output).isDir()) {
        err << QStringLiteral("Наборов %1: -o должно назвать существующую папку").arg(manager.Sets.size()) << Qt::endl;
        return Failed;
    }

    // Everything is put together first, so that an error writes nothing.
    struct Assembled
    {
        const FileList *set;
        QString file;
        QString message;
    };
    QList<Assembled> results;
    const auto dropAll = [&results] {
        for (const Assembled &result : std::as_const(results))
            if (!result.file.isEmpty())
                QFile::remove(result.file);
    };
    for (const FileList &set : std::as_const(manager.Sets)) {
        try {
            // A set that fails to assemble is kept with its message instead of stopping the loop,
            // so the remaining sets are still assembled and reported.
            results.append({ &set, manager.assembleSet(set), {} });
        } catch (const MediaError &error) {
            results.append({ &set, {}, error.message() });
        } catch (const CompressError &error) {
            results.append({ &set, {}, error.message() });
        }
    }
    bool complete = manager.Rejected.isEmpty();
    QStringList taken;
    for (const Assembled &result : std::as_const(results)) {
        QString shown = result.file;
        if (!result.file.isEmpty() && !arguments.output.isEmpty()) {
            shown = targetFor(arguments.output, intoFolder, result.set->SetName, taken);
            try {
                // The assembled file is read back under the manager's output size cap and written
                // to the target atomically; the assembled file is removed only after that
                // succeeds.
                saveFileAtomically(shown, readFileWithCap(result.file, manager.limits.maxOutputBytes));
            } catch (const OrvaError &error) {
                dropAll();
                err << error.message() << Qt::endl;
                return Failed;
            }
            QFile::remove(result.file);
        }
        complete = complete && !result.file.isEmpty();
        out << tabCell(result.set->SetName) << '\t'
            << tabCell(result.file.isEmpty() ? result.message : QDir::toNativeSeparators(shown)) << Qt::endl;
    }
    return complete ? Done : Incomplete;
}

} // namespace

int runMediaCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    MediaArguments parsed;
    if (!parse(arguments, parsed, err) || parsed.positional.isEmpty()) {
        err << kUsage << Qt::endl;
        return Failed;
    }
    const QString temp = QDir(homeFolder).filePath(QStringLiteral("Temp"));
    try {
        if (parsed.positional.first() == QLatin1String("save"))
            return save(parsed, temp, out, err);
        if (parsed.positional.first() == QLatin1String("open"))
            return open(parsed, temp, out, err);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return Failed;
    }
    err << kUsage << Qt::endl;
    return Failed;
}

} // namespace orva::cli

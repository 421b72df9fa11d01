/*
 * Implements the calc and check commands. Both share one argument parser, load the resource texts
 * from the home folder and open the document through openForEditing. calc then recalculates the
 * document and saves it, while check runs the document check and prints its report. In calc the
 * open, recalculate and save steps all run inside updateFile on the target, so an OrvaError thrown
 * there reaches the outer handler and the run ends with Failed. A parse error gives exit code 2 in
 * both commands.
 */
#include "calccommands.h"

#include "documentcommands.h"

#include "document/documentdata.h"
#include "formula/recalctriggers.h"
#include "foundation/atomicsave.h"
#include "foundation/fileupdate.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace orva::cli {

namespace {

// Thrown by parse and by calc when recalculation reports an error; deriving from OrvaError lets
// the commands' existing OrvaError handlers catch it with no extra branch.
class UsageError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The parsed command line shared by both commands; file is required, output stays empty when its
// option is absent, json is only ever set for check.
struct Arguments
{
    QString file;
    QString output; // -o or --report
    bool json = false;
};

// Walks the arguments once. The caller's output option needs a following value and may appear only
// once. --json is accepted only when allowJson is set. Any other argument starting with '-' and
// any second positional argument throw, and the single positional argument becomes file. Example:
// "doc -o a -o b" throws on the second -o because output is already set; an empty list throws
// because no file was given.
Arguments parse(
    const QStringList &arguments, const QString &outputOption, bool allowJson, const QString &usage)
{
    Arguments result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == outputOption) {
            // i + 1 >= size means the option is the last argument and has no value.
            if (i + 1 >= arguments.size() || !result.output.isEmpty())
                throw UsageError(usage);
            result.output = arguments.at(++i);
        } else if (allowJson && argument == QLatin1String("--json")) {
            result.json = true;
        } else if (argument.startsWith(QLatin1Char('-')) || !result.file.isEmpty()) {
            throw UsageError(usage);
        } else {
            result.file = argument;
        }
    }
    if (result.file.isEmpty())
        throw UsageError(usage);
    return result;
}

QJsonObject toJson(const CheckReportLine &line)
{
    QJsonObject item;
    item.insert(QStringLiteral("kind"), checkLineKindName(line.kind));
    // The place object is written only when the line has a tag or a page code; inside it sheet
    // appears only when positive and row only when non-empty, so readers must treat those keys as
    // optional.
    if (!line.place.tag.isEmpty() || !line.place.pageCode.isEmpty()) {
        QJsonObject place;
        place.insert(QStringLiteral("form"), line.place.formId);
        place.insert(QStringLiteral("page"), line.place.pageCode);
        place.insert(QStringLiteral("tag"), line.place.tag);
        place.insert(QStringLiteral("name"), line.place.elementName);
        if (line.place.sheet > 0)
            place.insert(QStringLiteral("sheet"), line.place.sheet);
        if (!line.place.rowLabel.isEmpty())
            place.insert(QStringLiteral("row"), line.place.rowLabel);
        item.insert(QStringLiteral("place"), place);
    }
    item.insert(QStringLiteral("text"), line.text);
    item.insert(QStringLiteral("error"), line.setsError);
    return item;
}

} // namespace

int runCalcCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Arguments args;
    try {
        args = parse(arguments, QStringLiteral("-o"), false,
            QStringLiteral("Использование: calc ФАЙЛ [-o ФАЙЛ]"));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return int(CalcCommandExit::Failed);
    }
    // Without -o the recalculated document is written back over the file it was read from.
    const QString target = args.output.isEmpty() ? args.file : args.output;
    try {
        loadTexts(homeFolder);
        QString id;
        // id is captured by reference so the success message after the callback can show the saved
        // document's id.
        updateFile(target, [&](const FileUpdate &update) {
            const TStore store(homeFolder);
            const std::unique_ptr<DocumentSession> opened = openForEditing(store, args.file, err);
            const RecalcOutcome outcome
                = runRecalcTrigger(opened->document(), RecalcTrigger::RecalcCommand);
            // A recalculation error becomes a UsageError so it takes the same failure message and
            // exit code as every other error.
            if (!outcome.error.isEmpty())
                throw UsageError(outcome.error);
            // checkUnchanged is requested only when the save goes over the file that was opened; a
            // separate -o target skips it.
            if (target == args.file)
                update.checkUnchanged();
            saveTo(*opened, target);
            id = opened->document().GetId();
        });
        out << QStringLiteral("Документ пересчитан и записан в %1, id %2").arg(target, id)
            << Qt::endl;
        return int(CalcCommandExit::Ok);
    } catch (const OrvaError &error) {
        err << QStringLiteral("Документ %1 не пересчитан (%2): %3")
                   .arg(args.file, target, error.message())
            << Qt::endl;
        return int(CalcCommandExit::Failed);
    }
}

int runCheckCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Arguments args;
    try {
        args = parse(arguments, QStringLiteral("--report"), true,
            QStringLiteral("Использование: check ФАЙЛ [--report ФАЙЛ] [--json]"));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        // A usage error is reported as CouldNotRun (2), the same code as a document that cannot be
        // opened or checked.
        return int(CheckCommandExit::CouldNotRun);
    }
    try {
        loadTexts(homeFolder);
        const TStore store(homeFolder);
        const std::unique_ptr<DocumentSession> opened = openForEditing(store, args.file, err);
        const DocumentCheckResult check = opened->check();
        QByteArray report;
        // The JSON report has a root "error" value taken from check.errors and a "lines" array
        // with one toJson object per line; otherwise the report is check.text() in UTF-8.
        if (args.json) {
            QJsonArray lines;
            for (const CheckReportLine &line : check.lines)
                lines.append(toJson(line));
            QJsonObject root;
            root.insert(QStringLiteral("error"), check.errors);
            root.insert(QStringLiteral("lines"), lines);
            report = QJsonDocument(root).toJson(QJsonDocument::Indented);
        } else {
            report = check.text().toUtf8();
        }
        // The report file is written before anything is printed, so if saving throws, nothing
        // reaches standard output and the exit code is 2.
        if (!args.output.isEmpty())
            saveFileAtomically(args.output, report);
        out << QString::fromUtf8(report);
        out.flush();
        // Any truthy check.errors gives ErrorsFound (1), even though the report itself was
        // produced.
        return int(check.errors ? CheckCommandExit::ErrorsFound : CheckCommandExit::Passed);
    } catch (const OrvaError &error) {
        err << QStringLiteral("Документ %1 не проверен: %2").arg(args.file, error.message())
            << Qt::endl;
        return int(CheckCommandExit::CouldNotRun);
    }
}

} // namespace orva::cli

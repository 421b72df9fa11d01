/*
 * Converts one document file to the repository's current form revisions. The result goes to a file
 * named with `-o` or back over the input with `--in-place`. The command reports where the result
 * went and, in place, where the previous file was kept. Messages use the home's texts when they
 * load, with built-in fallbacks otherwise.
 */
#include "convertcommand.h"
#include "documentcommands.h"

#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "legacy/convertfile.h"
#include "repository/store.h"

#include <QFileInfo>

namespace orva::cli {

namespace {

enum ConvertExit { kConverted = 0, kFailed = 2 };

const char kUsage[] = "Использование: convert ФАЙЛ -o ФАЙЛ | --in-place";

struct ConvertArguments
{
    QString input;
    QString output;
    bool inPlace = false;
};

// Empty input when the arguments do not make a request.
ConvertArguments parseArguments(const QStringList &arguments)
{
    ConvertArguments result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A second `-o` or a second file name falls through to the last branch, and the whole
        // request is rejected.
        if (argument == QLatin1String("-o") && i + 1 < arguments.size() && result.output.isEmpty())
            result.output = arguments.at(++i);
        else if (argument == QLatin1String("--in-place"))
            result.inPlace = true;
        else if (!argument.startsWith(QLatin1Char('-')) && result.input.isEmpty())
            result.input = argument;
        else
            return {};
    }
    // Exactly one of `--in-place` and a non-blank `-o` is required: both give true == true,
    // neither gives false == false, and either case is refused.
    if (result.inPlace == !result.output.trimmed().isEmpty())
        return {};
    // In place, the converted file is written to the input's own path.
    if (result.inPlace)
        result.output = result.input;
    return result;
}

} // namespace

int runConvertCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const ConvertArguments args = parseArguments(arguments);
    if (args.input.isEmpty()) {
        err << kUsage << Qt::endl;
        return kFailed;
    }
    try {
        loadTexts(homeFolder);
        // Texts are loaded first, so even this message can use the home's wording.
        if (!QFileInfo(args.input).isFile()) {
            err << GetStringOr(366, QStringLiteral("Исходный файл не найден.")) << ' ' << args.input
                << Qt::endl;
            return kFailed;
        }
        const TStore store(homeFolder);
        const ConversionOutcome outcome = convertDocumentFile(store, args.input, args.output);
        // An Exempt outcome means this version is not converted and the file was written unchanged
        // to the output.
        if (outcome == ConversionOutcome::Exempt)
            out << QStringLiteral("Версия документа не конвертируется, он записан как есть: %1")
                       .arg(args.output)
                << Qt::endl;
        else
            out << GetStringOr(213, QStringLiteral("Конвертация успешно завершена.")) << ' '
                << GetStringOr(214, QStringLiteral("Результат сохранен в файл")) << ' '
                << args.output << Qt::endl;
        if (args.inPlace)
            out << QStringLiteral("Прежний файл сохранён как %1").arg(backupPathOf(args.input))
                << Qt::endl;
        return kConverted;
    } catch (const OrvaError &error) {
        err << GetStringOr(215, QStringLiteral("Ошибка при конвертации документа.")) << ' '
            << args.input << ": " << error.message() << Qt::endl;
        return kFailed;
    }
}

} // namespace orva::cli

#include "bulkfillcommands.h"

#include "documentcommands.h"

#include "bulkfill/rowimport.h"
#include "document/documentdata.h"
#include "foundation/atomicsave.h"
#include "foundation/fileupdate.h"
#include "foundation/orvaerror.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include <QJsonDocument>

namespace orva::cli {

namespace {

class UsageError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct Arguments
{
    QStringList positional;
    QStringList map;
    QString output;
    RowFileFormat format = RowFileFormat::Auto;
    bool append = false;
    bool json = false;
};

Arguments parse(const QStringList &arguments, bool importing)
{
    Arguments result;
    auto value = [&](int &i, const QString &option) {
        if (i + 1 >= arguments.size())
            throw UsageError(QStringLiteral("После %1 нужно указать значение").arg(option));
        return arguments.at(++i);
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-o")) {
            if (!result.output.isEmpty())
                throw UsageError(QStringLiteral("После -o нужно указать один файл"));
            result.output = value(i, argument);
        } else if (argument == QLatin1String("--map")) {
            result.map.append(value(i, argument));
        } else if (argument == QLatin1String("--json")) {
            result.json = true;
        } else if (importing && argument == QLatin1String("--append")) {
            result.append = true;
        } else if (argument == QLatin1String("--format")) {
            const QString name = value(i, argument).toLower();
            if (name == QLatin1String("csv"))
                result.format = RowFileFormat::Csv;
            else if (name == QLatin1String("tsv"))
                result.format = RowFileFormat::Tsv;
            else if (name == QLatin1String("json"))
                result.format = RowFileFormat::Json;
            else
                throw UsageError(QStringLiteral("Формат «%1»: нужен csv, tsv или json").arg(name));
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            throw UsageError(QStringLiteral("Неизвестный параметр \"%1\"").arg(argument));
        } else {
            result.positional.append(argument);
        }
    }
    return result;
}

} // namespace

int runImportCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Arguments args;
    try {
        args = parse(arguments, true);
        if (args.positional.size() != 3)
            throw UsageError(QStringLiteral("Использование: import ДОКУМЕНТ ФОРМА ФАЙЛ "
                                            "[--map СТОЛБЕЦ=ТЕГ ...] [--append] "
                                            "[--format csv|tsv|json] [-o ФАЙЛ] [--json]"));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return int(ImportExit::Failed);
    }
    const QString &file = args.positional.at(0);
    const QString &formId = args.positional.at(1);
    const QString &source = args.positional.at(2);
    const QString target = args.output.isEmpty() ? file : args.output;
    ImportReport report;
    try {
        loadTexts(homeFolder);
        const RowFile rows = readRowFile(source, args.format);
        updateFile(target, [&](const FileUpdate &update) {
            const TStore store(homeFolder);
            const std::unique_ptr<DocumentSession> opened = openForEditing(store, file, err);
            Form &form = listFormOf(opened->document().forms(), formId);
            const ColumnMapping mapping
                = mapColumns(rows.columns, rowColumns(form), args.map, CaptionBook::installed());
            ImportOptions options;
            options.append = args.append;
            // The opened file is this run's own copy: a refused import is simply not saved.
            report = importRowsInto(form, rows, mapping, options);
            report.source = source;
            if (!report.imported())
                return;
            if (target == file)
                update.checkUnchanged();
            saveTo(*opened, target);
        });
    } catch (const OrvaError &error) {
        err << QStringLiteral("Строки из %1 не импортированы, документ %2 не изменён: %3")
                   .arg(source, file, error.message())
            << Qt::endl;
        return int(ImportExit::Failed);
    }
    if (args.json)
        out << QString::fromUtf8(QJsonDocument(report.toJson()).toJson(QJsonDocument::Indented));
    else
        out << report.text();
    out.flush();
    if (report.imported())
        return int(ImportExit::Imported);
    return report.refusedCount > 0 ? int(ImportExit::Refused) : int(ImportExit::Failed);
}

int runExportCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Arguments args;
    try {
        args = parse(arguments, false);
        if (args.positional.size() != 2)
            throw UsageError(QStringLiteral("Использование: export ДОКУМЕНТ ФОРМА [-o ФАЙЛ] "
                                            "[--json | --format csv|tsv|json] "
                                            "[--map СТОЛБЕЦ=ТЕГ ...]"));
        if (args.json && args.format != RowFileFormat::Auto && args.format != RowFileFormat::Json)
            throw UsageError(QStringLiteral("--json и --format %1 противоречат друг другу")
                                 .arg(rowFileFormatName(args.format).toLower()));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return 2;
    }
    const QString &file = args.positional.at(0);
    const QString &formId = args.positional.at(1);
    // As the import reads: the format given, else the one the output file's name suggests.
    RowFileFormat format = args.json ? RowFileFormat::Json : args.format;
    if (format == RowFileFormat::Auto)
        format = rowFileFormatOfName(args.output);
    if (format == RowFileFormat::Auto)
        format = RowFileFormat::Csv;
    try {
        loadTexts(homeFolder);
        const TStore store(homeFolder);
        // Work fields are not exported: the file is read as it is, nothing recalculated.
        const std::unique_ptr<DocumentSession> opened
            = DocumentSession::open(store, file, { true, false });
        const Form &form = listFormOf(opened->document().forms(), formId);
        const QByteArray bytes
            = exportRows(form, exportColumns(rowColumns(form), args.map), format);
        if (args.output.isEmpty()) {
            out << QString::fromUtf8(bytes);
            out.flush();
        } else {
            saveFileAtomically(args.output, bytes);
        }
    } catch (const OrvaError &error) {
        err << QStringLiteral("Строки формы %1 документа %2 не выгружены: %3")
                   .arg(formId, file, error.message())
            << Qt::endl;
        return 2;
    }
    return 0;
}

} // namespace orva::cli

/*
 * Parses two file names and an optional --json flag, compares the two documents through the store,
 * and prints the comparison as text or JSON. The exit code is 0 for equal documents, 1 for
 * different ones and 2 for bad usage or any OrvaError from loading or comparing.
 */
#include "comparecommand.h"

#include "documentcommands.h"

#include "compare/documentcompare.h"
#include "foundation/orvaerror.h"
#include "repository/store.h"

namespace orva::cli {

int runDiffCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QStringList files;
    bool json = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--json"))
            json = true;
        else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            err << "Неизвестный параметр: " << argument << Qt::endl;
            // Clearing the list forces the usage message below, whatever was collected before the
            // unknown option.
            files.clear();
            break;
        } else
            files.append(argument);
    }
    if (files.size() != 2) {
        err << "Использование: diff ФАЙЛ1 ФАЙЛ2 [--json]" << Qt::endl;
        return int(DiffExit::Failed);
    }
    DocumentComparison comparison;
    try {
        loadTexts(homeFolder);
        TStore store(homeFolder);
        comparison = compareDocumentFiles(store, files.at(0), files.at(1));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return int(DiffExit::Failed);
    }
    if (json)
        out << QString::fromUtf8(comparisonJson(comparison));
    else
        out << comparisonText(comparison);
    out.flush();
    return int(comparison.equal() ? DiffExit::Equal : DiffExit::Different);
}

} // namespace orva::cli

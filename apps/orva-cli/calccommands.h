#pragma once
// The recalculation and check commands of orva-cli: a document file recalculated as the
// "recalculate document" command does, and checked as before sending.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class CalcCommandExit { Ok = 0, Failed = 2 };
enum class CheckCommandExit { Passed = 0, ErrorsFound = 1, CouldNotRun = 2 };

// `calc FILE [-o OUT]`: every formula recalculated, the document saved to OUT (else FILE); a
// failed run leaves the target as it was.
int runCalcCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);
// `check FILE [--report OUT] [--json]`: the report on standard output (and in OUT); 0 when no
// finding fails the document, 1 when one does, 2 when the check could not run.
int runCheckCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

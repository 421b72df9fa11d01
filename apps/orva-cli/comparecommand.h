#pragma once
// `diff A B [--json]`: what changed between two documents of one type and version.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class DiffExit { Equal = 0, Different = 1, Failed = 2 };

int runDiffCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

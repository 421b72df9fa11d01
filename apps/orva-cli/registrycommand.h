#pragma once
// `orva-cli registry FILE [--json] [--today dd.mm.yyyy] [--user LOGIN]`: the payment registry
// of a document, computed without changing it.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class RegistryExit {
    Printed = 0,
    // Printed, but a due date fell back to today or a rule failed (the reasons on stderr).
    Problems = 1,
    Failed = 2, // unreadable file, bad date or failed login: nothing printed
};

int runRegistryCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

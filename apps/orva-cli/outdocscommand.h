#pragma once
// The "outdocs" command of orva-cli: the entries of the outgoing registry of a home folder.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "outdocs": [--json] [--state N] [--since dd.mm.yyyy]. Lists the
// entries in file order, one line each (or a JSON array), and changes nothing; a missing
// registry lists nothing. Answers 0, or 2 for bad usage or a registry that does not read.
int runOutDocsCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

#pragma once
// The "repo" commands of orva-cli: list the form repository of a home folder and tick its
// document versions for the new-document menus ("seal" and "verify": reposealcommand.h).

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "repo" ("list", "select" and their options). Answers the exit
// code: 0 done, 2 bad usage (another command among them) or the repository could not be read or
// written.
int runRepoCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

// The usage lines of the "repo" commands.
QString repoUsage();

} // namespace orva::cli

#pragma once
// "repo seal" and "repo verify" of orva-cli: seal the form repository of a home folder and check
// its seal. They hash the repository with libcrypto, which only the full program links
// (fullcommands.h); the other "repo" commands are in repocommands.h.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "repo": "seal" or "verify" and their options. Answers the exit
// code: 0 done (verify: intact), 1 verify found the repository damaged, 2 bad usage or the
// repository could not be read.
int runRepoSealCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

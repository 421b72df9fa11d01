#pragma once
// The "notices" command of orva-cli: the taxpayer's notices of desk audits, the request of an
// advice by number, and the import of an advice file brought on removable media.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "notices": list | request RNN REGNUM | import FILE, each with
// [--user LOGIN] [--json]. The taxpayer is the user's (the last user of the program without
// --user). Answers 0; 1 when the request was refused or the import skipped an advice; 2 on an
// error (bad usage, unknown user, a list file that does not read, no delivery client, a file
// whose signature fails), with nothing changed.
int runNoticesCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

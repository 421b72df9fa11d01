#pragma once
// The "outdocs" command of orva-cli: the entries of the outgoing registry of a home folder.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "outdocs".
//   [--json] [--state N] [--since D] [--filter N [--from D] [--to D]] [--user LOGIN]: lists
//     the entries in file order, one line each (or a JSON array), and changes nothing; a
//     missing registry lists nothing. With --filter (the window's filter item) or --user only
//     what the window shows that user. 0, or 2 for bad usage or a registry that does not read.
//   status ID... | confirm ID: the window's requests to the authority, through orva-kortd; the
//     message identifier on `out`.
//   delete ID [--yes]: removes the entry under the window's rule (its files stay).
// The commands on entries act as the user of --user (else the last user) with his rights.
// 0 done; 1 refused (a rule of the window, a missing right, a request held back by the
// delivery client, a delete not confirmed); 2 an error, with nothing changed.
int runOutDocsCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

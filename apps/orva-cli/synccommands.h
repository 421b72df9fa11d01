#pragma once
// orva-cli sync: reference-book synchronisation without windows.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// sync request FULL|BY_LAST|FROM_TO [--from D --to D]: one request per reference book handed to
// the delivery client (one line per book: name, result). sync apply FILE: a verified answer
// applied to the home (one line: book, file). 0 done, 1 an error text resulted, 2 bad input;
// on 1 and 2 no file changed.
int runSyncCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

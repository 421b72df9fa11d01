#pragma once
// `orva-cli confirm`: the confirmation of a submitted return, assembled from the answers stored
// for it and verified again with the home's trust store, written as a PDF and, on request, as
// the signed export.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `confirm DOCID -o OUT.pdf [--export OUT.xml]`. 0 written; 1 the confirmation cannot be built
// (a missing stored file or a failed signature, named in the message); 2 bad usage, an
// unreadable registry, no trust store, no delivery client to sign the export, or a write that
// failed. On 1 and 2 nothing is written.
int runConfirmCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

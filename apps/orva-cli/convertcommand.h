#pragma once
// orva-cli convert: brings a document file written against older form revisions up to the
// current ones of the repository.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// 0 converted (or nothing to convert), 2 an error: nothing written, the input unchanged.
int runConvertCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

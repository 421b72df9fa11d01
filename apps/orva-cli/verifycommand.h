#pragma once
// "orva-cli verify": checks the signatures of a signed file with the home's trust store.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace orva::cli {

// `arguments` are those after "verify": FILE [-o CONTENT] [--store FOLDER]. Prints the
// verification report; writes the content only when the file is valid. Answers 0 valid,
// 1 not valid, 2 bad usage, an unreadable file, no trust store or an unwritable output (on 1
// and 2 nothing is written). `homeFolder` is asked for only when no --store is given.
int runVerifyCommand(const QStringList &arguments, const std::function<QString()> &homeFolder,
    QTextStream &out, QTextStream &err);

} // namespace orva::cli

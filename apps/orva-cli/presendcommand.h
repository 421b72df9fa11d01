#pragma once
// `orva-cli presend FILE... [--key-rnn N]`: the check before sending, without a window, on
// document files that stay as they are.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class PresendExit {
    Passed = 0, // every file may be sent
    Refused = 1, // the check refused at least one file
    NotRun = 2, // the check could not run: no key number, an unreadable file, bad arguments
};

int runPresendCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

#pragma once
// Runs the command-line program (`$ORVA_CLI`, set by CTest) as a real process, for the tests
// that check a command from the outside.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orva::test {

struct CliResult
{
    int exitCode = -1; // -1: did not start, crashed or did not finish
    QString out;
    QString err;
};

// Runs orva-cli with `arguments`, `input` on its standard input (then closed). ORVA_PASSWORD
// is taken out of its environment, or set to `password` when that is not null.
CliResult runOrvaCli(
    const QStringList &arguments, const QByteArray &input = {}, const QString &password = {});

} // namespace orva::test

#pragma once
// `orva-cli confirm-request`: sends a request for the confirmations of returns submitted in any
// way, and lists the requests of the taxpayer with the returns their answers confirm.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `confirm-request send --period CODE --form TYPE.VER [--office CODE] [--kind N] [--way N]`
// (each option may repeat) and `confirm-request list [--json] [--rnn RNN]`. 0 sent or listed;
// 1 the request is refused (a mandatory field, a request still in progress); 2 an error, with
// nothing changed.
int runConfirmRequestCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out,
                             QTextStream &err);

} // namespace orva::cli

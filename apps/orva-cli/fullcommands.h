#pragma once
// The commands that need Qt Gui (PDF printing), Qt Network (the delivery client) or OpenSSL's
// certificates and hashing (signature verification, the repository seal). orva-cli itself
// links Qt Core only and loads libcrypto only to check a password, so that the other commands
// start fast: there these functions
// hand the process over to orva-cli-full, the same program with every command linked in
// (handoff.cpp); orva-cli-full runs them (fullcommands.cpp).

#include "clicommand.h"

#include <QStringList>

#include <memory>

class QCoreApplication;

namespace orva::cli {

int runPrint(CliContext &context, const QStringList &arguments);
int runOutDocs(CliContext &context, const QStringList &arguments);
int runConfirm(CliContext &context, const QStringList &arguments);
int runConfirmRequest(CliContext &context, const QStringList &arguments);
int runPresend(CliContext &context, const QStringList &arguments);
int runReceive(CliContext &context, const QStringList &arguments);
int runSend(CliContext &context, const QStringList &arguments);
int runNotices(CliContext &context, const QStringList &arguments);
int runDelivery(CliContext &context, const QStringList &arguments);
int runSync(CliContext &context, const QStringList &arguments);
int runVerify(CliContext &context, const QStringList &arguments);
// "repo seal" and "repo verify"; `arguments` are those after "repo".
int runRepoSeal(CliContext &context, const QStringList &arguments);

// The application object for the command line: a (display-free) GUI application where the
// command prints, which needs fonts; a core application everywhere else.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv);

} // namespace orva::cli

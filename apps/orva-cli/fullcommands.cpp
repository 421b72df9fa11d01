/*
 * orva-cli-full's side of the commands that orva-cli hands over: each function passes the
 * arguments unchanged, the home folder's path and the context's out and err streams to that
 * command's runner and returns its result.
 */
#include "fullcommands.h"

#include "confirmcommand.h"
#include "confirmrequestcommand.h"
#include "deliverycommands.h"
#include "noticescommand.h"
#include "outdocscommand.h"
#include "presendcommand.h"
#include "printcli.h"
#include "reposealcommand.h"
#include "synccommands.h"
#include "verifycommand.h"

namespace orva::cli {

int runPrint(CliContext &context, const QStringList &arguments)
{
    // context.home() is evaluated before the call, so the home is resolved even when the command
    // then rejects its arguments.
    return runPrintCommand(arguments, context.home().path, context.out, context.err);
}

int runOutDocs(CliContext &context, const QStringList &arguments)
{
    return runOutDocsCommand(arguments, context.home().path, context.out, context.err);
}

int runConfirm(CliContext &context, const QStringList &arguments)
{
    return runConfirmCommand(arguments, context.home().path, context.out, context.err);
}

int runConfirmRequest(CliContext &context, const QStringList &arguments)
{
    return runConfirmRequestCommand(arguments, context.home().path, context.out, context.err);
}

int runPresend(CliContext &context, const QStringList &arguments)
{
    return runPresendCommand(arguments, context.home().path, context.out, context.err);
}

int runReceive(CliContext &context, const QStringList &arguments)
{
    return runReceiveCommand(arguments, context.home().path, context.out, context.err);
}

int runSend(CliContext &context, const QStringList &arguments)
{
    return runSendCommand(arguments, context.home().path, context.out, context.err);
}

int runNotices(CliContext &context, const QStringList &arguments)
{
    return runNoticesCommand(arguments, context.home().path, context.out, context.err);
}

int runDelivery(CliContext &context, const QStringList &arguments)
{
    return runDeliveryCommand(arguments, context.home().path, context.out, context.err);
}

int runSync(CliContext &context, const QStringList &arguments)
{
    return runSyncCommand(arguments, context.home().path, context.out, context.err);
}

int runVerify(CliContext &context, const QStringList &arguments)
{
    // Unlike the other commands, verify gets the home path as a function, so the home is looked up
    // only if runVerifyCommand calls it; the lambda holds context by reference, so it may be
    // called only while this call runs.
    return runVerifyCommand(
        arguments, [&context] { return context.home().path; }, context.out, context.err);
}

int runRepoSeal(CliContext &context, const QStringList &arguments)
{
    return runRepoSealCommand(arguments, context.home().path, context.out, context.err);
}

} // namespace orva::cli

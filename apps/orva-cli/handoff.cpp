// orva-cli's side of the commands that need Qt Gui, Qt Network or OpenSSL's certificates and
// hashing: the process becomes
// orva-cli-full, installed beside it, with the same command line, environment, streams and
// process id; its output and exit code are the command's.

#include "fullcommands.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace orva::cli {

namespace {

// "Not run", as each of these commands reports a failure before it has done anything.
constexpr int kNotRun = 2;

int handOver(CliContext &context)
{
    // Beside this program with links resolved, as the full program finds the bundled home
    // and the delivery client relative to its own folder.
    const QString program = QCoreApplication::applicationDirPath()
        + QLatin1String("/" ORVA_CLI_FULL_PROGRAM);
    context.out.flush();
    context.err.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(QFile::encodeName(program).constData(), context.commandLine);
    const int error = errno;
    context.err << QStringLiteral("Не удалось запустить %1: %2")
                       .arg(program, QString::fromLocal8Bit(std::strerror(error)))
                << Qt::endl;
    return kNotRun;
}

} // namespace

int runPrint(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runOutDocs(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runConfirm(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runConfirmRequest(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runPresend(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runReceive(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runSend(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runNotices(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runDelivery(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runSync(CliContext &context, const QStringList &)
{
    return handOver(context);
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    return std::make_unique<QCoreApplication>(argc, argv);
}

int runVerify(CliContext &context, const QStringList &)
{
    return handOver(context);
}

int runRepoSeal(CliContext &context, const QStringList &)
{
    return handOver(context);
}

} // namespace orva::cli

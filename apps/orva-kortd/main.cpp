// orva-kortd: the workstation's delivery client. Serves the home's mailbox to the user's own
// programs over a Unix-domain socket.
//
//     orva-kortd [--home DIR] [--uplink SPEC]   run the daemon in the foreground
//     orva-kortd [--home DIR] status     counts, dead letters and the own name
//     orva-kortd [--home DIR] init-pki DIR   a test PKI in DIR (demonstration only)

#include "delivery/kortclient.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/testpki.h"
#include "delivery/kortdconfig.h"
#include "delivery/kortdcrypto.h"
#include "delivery/kortserver.h"
#include "foundation/logging/logging.h"
#include "platform/homefolder.h"
#include "platform/quitonsignal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTextStream>

using namespace orva;

namespace {

enum ExitCode {
    ExitOk = 0,
    ExitFailure = 1, // the daemon cannot run: bad home, damaged mailbox, socket taken
    ExitUnreachable = 2, // status: no daemon answers
    ExitUsage = 3,
};

int runStatus(const QString &home)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    KortClient client(home);
    KortStatus status;
    try {
        status = client.status();
    } catch (const TDeliveryError &error) {
        err << error.message() << Qt::endl
            << "Socket: " << client.socketPath() << Qt::endl;
        return ExitUnreachable;
    }
    out << "Own name: " << (status.name.isEmpty() ? QStringLiteral("(not configured)") : status.name)
        << Qt::endl
        << "Inbox: " << status.inbox << Qt::endl
        << "Outbox: " << status.outbox << Qt::endl
        << "Dead letters: " << status.deadLetters.size() << Qt::endl;
    for (const DeadLetter &letter : status.deadLetters) {
        out << "  " << letter.msgId << "  " << (letter.msgType.isEmpty() ? QStringLiteral("-") : letter.msgType)
            << "  attempts " << letter.attempts << "  " << letter.reason << Qt::endl;
    }
    out << "Link: " << status.link << Qt::endl << "Mailbox: " << status.mailbox << Qt::endl;
    return ExitOk;
}

// A test PKI for the home's taxpayers, agencies and own name, in `folder`.
int runInitPki(const QString &home, const QString &folder)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    crypto::TestPkiOptions options;
    // A home not made yet has the demo installation's users.
    const QString dataHome
        = QFileInfo::exists(home + QStringLiteral("/profile.xml")) ? home : bundledHomeFolder();
    options.taxpayers = profileRegistrationNumbers(dataHome);
    options.agencies = agencyParticipants(dataHome);
    const QString ownName = KortdConfig::forHome(home).ownName;
    if (ownName.startsWith(QLatin1String(kParticipantPrefix))) {
        const QString number = ownName.mid(int(qstrlen(kParticipantPrefix)));
        if (!options.taxpayers.contains(number))
            options.taxpayers << number;
    }
    try {
        crypto::TestPki::create(folder, options);
    } catch (const crypto::CryptoError &error) {
        err << "orva-kortd: " << error.message() << Qt::endl;
        return ExitFailure;
    }
    out << "Test PKI (demonstration only) written to " << folder << Qt::endl;
    return ExitOk;
}

int runDaemon(QCoreApplication &app, const QString &home, const QString &uplink)
{
    QTextStream err(stderr);
    const QString logError = StartLogging(home);
    if (!logError.isEmpty())
        err << logError << Qt::endl;
    KortdConfig config = KortdConfig::forHome(home);
    if (!uplink.isEmpty())
        config.uplink = uplink;

    // One daemon per mailbox, however the home's path is spelled: two would hand out the same
    // message twice. The system releases the lock of a daemon that dies.
    const QString lockPath = QFileInfo(config.mailboxPath).absolutePath() + QStringLiteral("/kortd.lock");
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        lock.getLockInfo(&pid, &host, &application);
        err << "orva-kortd: Another orva-kortd (process " << pid << ") already serves " << home
            << " (" << lockPath << ")." << Qt::endl;
        return ExitFailure;
    }

    std::unique_ptr<Mailbox> mailbox;
    try {
        mailbox = std::make_unique<Mailbox>(config.mailboxPath, config.mailbox);
    } catch (const MailboxError &error) {
        err << "orva-kortd: " << error.message() << Qt::endl;
        AddLogMessage(QStringLiteral("[kortd] ") + error.message(), QStringLiteral("kortd.log"), LogError);
        return ExitFailure;
    }
    KortServer server(config, std::move(mailbox), KortServer::makeUplink(config.uplink));
    // The first start on a home without a PKI makes one; what cannot be opened is logged and
    // answered to the operations that need it.
    auto crypto = std::make_unique<KortdCrypto>(home, config.ownName);
    for (const QString &problem : crypto->problems())
        AddLogMessage(QStringLiteral("[kortd] crypto: ") + problem, QStringLiteral("kortd.log"), LogError);
    server.setCrypto(std::move(crypto));
    QString error;
    if (!server.listen(error)) {
        err << "orva-kortd: " << error << Qt::endl;
        AddLogMessage(QStringLiteral("[kortd] ") + error, QStringLiteral("kortd.log"), LogError);
        return ExitFailure;
    }

    // SIGTERM and SIGINT end the loop; everything acknowledged is on disk already.
    quitOnTerminationSignals(app);
    const int rc = app.exec();
    server.close();
    AddLogMessage(QStringLiteral("[kortd] stopped"), QStringLiteral("kortd.log"), LogInfo);
    StopLogging();
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-kortd"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The workstation's delivery client: keeps the home's outbox and inbox and serves them to "
        "the user's own programs.\n\nWithout a command it runs the daemon in the foreground."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(homeOption());
    const QCommandLineOption uplinkOption(
        QStringLiteral("uplink"),
        QStringLiteral("The link to the delivery network, instead of Uplink in registry.ini: "
                       "loopback, loopback:<other home>, amqp://host:port (the broker), none."),
        QStringLiteral("spec"));
    parser.addOption(uplinkOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("status: the counts, the dead letters and the own name; "
                                                "init-pki DIR: a test PKI in DIR, for demonstration only"),
                                 QStringLiteral("[status | init-pki DIR]"));
    parser.process(app);

    QTextStream err(stderr);
    const QStringList arguments = parser.positionalArguments();
    const bool initPki = arguments.size() == 2 && arguments.first() == QLatin1String("init-pki");
    if (!initPki
        && (arguments.size() > 1 || (arguments.size() == 1 && arguments.first() != QLatin1String("status")))) {
        err << "orva-kortd: unknown command \"" << arguments.join(QLatin1Char(' ')) << "\"" << Qt::endl
            << parser.helpText();
        return ExitUsage;
    }

    HomeFolder home;
    try {
        home = resolveHomeFolder(homeOptionValue(parser));
        if (arguments.isEmpty())
            ensureHomeFolder(home);
    } catch (const OrvaError &error) {
        err << "orva-kortd: " << error.message() << Qt::endl;
        return ExitFailure;
    }
    if (initPki)
        return runInitPki(home.path, arguments.at(1));
    if (!arguments.isEmpty())
        return runStatus(home.path);
    return runDaemon(app, home.path, parser.value(uplinkOption));
}

// orva-authority: the tax authority's side, simulated on the message broker. Consumes the
// queues of the authority's participants, of the authorised agencies and of the crypto server,
// verifies every signature and answers signed, by the rules of a scenario file.
//
//     orva-authority --broker amqp://127.0.0.1:PORT [--home DIR] [--pki DIR] [--state DIR]
//                    [--scenario FILE] [--authority NAME]...
//
// As an authorised agency handed a disk: signs (or refuses) the documents saved for it and
// writes its answers as agency part sets.
//
//     orva-authority agency --from DIR --to DIR [--refuse TEXT] [--agency-name NAME] [--home DIR]

#include "agencydesk.h"
#include "delivery/authorityserver.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/testpki.h"
#include "delivery/kortdcrypto.h"
#include "foundation/orvaerror.h"
#include "foundation/logging/logging.h"
#include "platform/homefolder.h"
#include "platform/registryini.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace orva;

namespace {

enum ExitCode {
    ExitOk = 0,
    ExitFailure = 1, // no PKI, no broker address, no log folder
    ExitScenario = 2, // the scenario file is malformed
    ExitUsage = 3,
};

int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-authority"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The tax authority's side on the message broker: answers what the workstations send, "
        "signed with the test PKI, by the rules of a scenario file. For tests and demonstrations."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(homeOption());
    const QCommandLineOption brokerOption(QStringLiteral("broker"),
                                          QStringLiteral("The broker, amqp://host:port."), QStringLiteral("url"));
    const QCommandLineOption pkiOption(QStringLiteral("pki"),
                                       QStringLiteral("The test PKI (default: the home's Crypto folder)."),
                                       QStringLiteral("dir"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("Where Log/authority.log goes (default: the home)."),
                                         QStringLiteral("dir"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Rules that choose the answers."), QStringLiteral("file"));
    const QCommandLineOption authorityOption(
        QStringLiteral("authority"),
        QStringLiteral("A participant name answering as is-orva-server (repeatable; default: the "
                       "home's server name and the test PKI's authorities)."),
        QStringLiteral("name"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QStringLiteral("agency: the folder of the parts saved for the agency."),
        QStringLiteral("dir"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("agency: where the answers go."), QStringLiteral("dir"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse"), QStringLiteral("agency: refuse every document with this text."),
        QStringLiteral("text"));
    const QCommandLineOption agencyNameOption(QStringLiteral("agency-name"),
        QStringLiteral("agency: the participant that answers (default: the first agency of the home)."), QStringLiteral("name"));
    parser.addOptions({ brokerOption, pkiOption, stateOption, scenarioOption, authorityOption, fromOption, toOption,
        refuseOption, agencyNameOption });
    parser.process(app);
    if (parser.positionalArguments() == QStringList { QStringLiteral("agency") }) {
        QTextStream out(stdout);
        if (!parser.isSet(fromOption) || !parser.isSet(toOption)) {
            err << "orva-authority agency: --from and --to are required" << Qt::endl;
            return ExitUsage;
        }
        try {
            HomeFolder home = resolveHomeFolder(homeOptionValue(parser));
            ensureHomeFolder(home);
            AgencyDeskOptions desk;
            desk.pkiFolder = parser.isSet(pkiOption) ? parser.value(pkiOption) : crypto::homeCryptoFolder(home.path);
            desk.agency = parser.isSet(agencyNameOption) ? parser.value(agencyNameOption)
                                                         : agencyParticipants(home.path).value(0);
            desk.tempFolder = QDir(home.path).filePath(QStringLiteral("Temp"));
            desk.refusal = parser.value(refuseOption);
            if (desk.agency.isEmpty()) {
                err << "orva-authority agency: the home names no authorised agency" << Qt::endl;
                return ExitFailure;
            }
            QDir().mkpath(desk.tempFolder);
            const AgencyDeskOutcome outcome = answerAgencyMedia(desk, parser.value(fromOption), parser.value(toOption));
            for (const QString &line : outcome.answered)
                out << line << Qt::endl;
            for (const QString &line : outcome.problems)
                err << line << Qt::endl;
            return outcome.problems.isEmpty() && !outcome.answered.isEmpty() ? ExitOk : ExitFailure;
        } catch (const OrvaError &failure) {
            err << "orva-authority agency: " << failure.message() << Qt::endl;
            return ExitFailure;
        }
    }
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(brokerOption)) {
        err << "orva-authority: " << (parser.isSet(brokerOption) ? "unexpected arguments" : "--broker is missing")
            << Qt::endl
            << parser.helpText();
        return ExitUsage;
    }

    AuthorityConfig config;
    QString error;
    const auto broker = BrokerAddress::parse(parser.value(brokerOption), &error);
    if (!broker) {
        err << "orva-authority: " << error << Qt::endl;
        return ExitUsage;
    }
    config.broker = *broker;

    HomeFolder home;
    try {
        home = resolveHomeFolder(homeOptionValue(parser));
        ensureHomeFolder(home);
    } catch (const OrvaError &failure) {
        err << "orva-authority: " << failure.message() << Qt::endl;
        return ExitFailure;
    }

    if (parser.isSet(scenarioOption)) {
        try {
            config.scenario = Scenario::load(parser.value(scenarioOption));
        } catch (const ScenarioError &failure) {
            err << "orva-authority: the scenario is malformed: " << failure.message() << Qt::endl;
            return ExitScenario;
        }
    }

    const QString state = parser.isSet(stateOption) ? parser.value(stateOption) : home.path;
    QDir().mkpath(state);
    const QString logError = StartLogging(state);
    if (!logError.isEmpty())
        err << logError << Qt::endl;

    config.pkiFolder = parser.isSet(pkiOption) ? parser.value(pkiOption) : crypto::homeCryptoFolder(home.path);
    if (!crypto::TestPki::exists(config.pkiFolder)) {
        crypto::TestPkiOptions options;
        options.taxpayers = profileRegistrationNumbers(home.path);
        options.agencies = agencyParticipants(home.path);
        try {
            crypto::TestPki::create(config.pkiFolder, options);
        } catch (const crypto::CryptoError &failure) {
            err << "orva-authority: " << failure.message() << Qt::endl;
            return ExitFailure;
        }
    }

    config.authorities = parser.values(authorityOption);
    if (config.authorities.isEmpty()) {
        const QString serverName = RegistryIni(home.path)
                                       .readValue(QStringLiteral("SOFTWARE\\ORVA\\Delivery"), QStringLiteral("ServerName"))
                                       .value_or(QString())
                                       .trimmed();
        if (!serverName.isEmpty())
            config.authorities << serverName;
        for (const QString &name : crypto::TestPki::kAuthorityCommonNames)
            if (!config.authorities.contains(crypto::TestPki::participant(name)))
                config.authorities << crypto::TestPki::participant(name);
    }
    config.agencies = agencyParticipants(home.path);

    std::unique_ptr<AuthorityServer> server;
    try {
        server = std::make_unique<AuthorityServer>(config);
    } catch (const crypto::CryptoError &failure) {
        err << "orva-authority: " << failure.message() << Qt::endl;
        return ExitFailure;
    }
    // One line when the queues are there, for scripts and tests that wait for it.
    QObject::connect(server.get(), &AuthorityServer::linkChanged, &app, [&server](int state, const QString &text) {
        QTextStream out(stdout);
        out << "orva-authority: " << (state == 0 ? "ready, " : "") << text << " (" << server->participants().size()
            << " participants)" << Qt::endl;
    });
    server->start();

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int rc = app.exec();
    server.reset();
    AddLogMessage(QStringLiteral("[authority] stopped"), QStringLiteral("authority.log"), LogInfo);
    StopLogging();
    return rc;
}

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
#include "platform/quitonsignal.h"
#include "platform/registryini.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <memory>
#include <variant>

using namespace orva;

namespace {

enum ExitCode {
    ExitOk = 0,
    ExitFailure = 1, // no PKI, no broker address, no log folder
    ExitScenario = 2, // the scenario file is malformed
    ExitUsage = 3,
};

// The command line's options, in one place so that both modes read the same ones.
struct Options
{
    const QCommandLineOption broker { QStringLiteral("broker"), QStringLiteral("The broker, amqp://host:port."),
        QStringLiteral("url") };
    const QCommandLineOption pki { QStringLiteral("pki"),
        QStringLiteral("The test PKI (default: the home's Crypto folder)."), QStringLiteral("dir") };
    const QCommandLineOption state { QStringLiteral("state"),
        QStringLiteral("Where Log/authority.log goes (default: the home)."), QStringLiteral("dir") };
    const QCommandLineOption scenario { QStringLiteral("scenario"), QStringLiteral("Rules that choose the answers."),
        QStringLiteral("file") };
    const QCommandLineOption authority { QStringLiteral("authority"),
        QStringLiteral("A participant name answering as is-orva-server (repeatable; default: the "
                       "home's server name and the test PKI's authorities)."),
        QStringLiteral("name") };
    const QCommandLineOption from { QStringLiteral("from"),
        QStringLiteral("agency: the folder of the parts saved for the agency."), QStringLiteral("dir") };
    const QCommandLineOption to { QStringLiteral("to"), QStringLiteral("agency: where the answers go."),
        QStringLiteral("dir") };
    const QCommandLineOption refuse { QStringLiteral("refuse"),
        QStringLiteral("agency: refuse every document with this text."), QStringLiteral("text") };
    const QCommandLineOption agencyName { QStringLiteral("agency-name"),
        QStringLiteral("agency: the participant that answers (default: the first agency of the home)."),
        QStringLiteral("name") };

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOption(homeOption());
        parser.addOptions({ broker, pki, state, scenario, authority, from, to, refuse, agencyName });
    }
};

QString pkiFolder(const QCommandLineParser &parser, const Options &options, const HomeFolder &home)
{
    return parser.isSet(options.pki) ? parser.value(options.pki) : crypto::homeCryptoFolder(home.path);
}

// The agency mode: answers the parts saved for the agency, once, and exits.
int runAgencyDesk(const QCommandLineParser &parser, const Options &options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(options.from) || !parser.isSet(options.to)) {
        err << "orva-authority agency: --from and --to are required" << Qt::endl;
        return ExitUsage;
    }
    try {
        HomeFolder home = resolveHomeFolder(homeOptionValue(parser));
        ensureHomeFolder(home);
        AgencyDeskOptions desk;
        desk.pkiFolder = pkiFolder(parser, options, home);
        desk.agency = parser.isSet(options.agencyName) ? parser.value(options.agencyName)
                                                       : agencyParticipants(home.path).value(0);
        desk.tempFolder = QDir(home.path).filePath(QStringLiteral("Temp"));
        desk.refusal = parser.value(options.refuse);
        if (desk.agency.isEmpty()) {
            err << "orva-authority agency: the home names no authorised agency" << Qt::endl;
            return ExitFailure;
        }
        QDir().mkpath(desk.tempFolder);
        const AgencyDeskOutcome outcome = answerAgencyMedia(desk, parser.value(options.from), parser.value(options.to));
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

// The home's server name, then the test PKI's authorities.
QStringList defaultAuthorities(const HomeFolder &home)
{
    QStringList authorities;
    const QString serverName = RegistryIni(home.path)
                                   .readValue(QStringLiteral("SOFTWARE\\ORVA\\Delivery"), QStringLiteral("ServerName"))
                                   .value_or(QString())
                                   .trimmed();
    if (!serverName.isEmpty())
        authorities << serverName;
    for (const QString &name : crypto::TestPki::kAuthorityCommonNames)
        if (!authorities.contains(crypto::TestPki::participant(name)))
            authorities << crypto::TestPki::participant(name);
    return authorities;
}

// The first start on a home without a PKI makes one, for the home's taxpayers and agencies.
void ensureTestPki(const QString &folder, const HomeFolder &home)
{
    if (crypto::TestPki::exists(folder))
        return;
    crypto::TestPkiOptions options;
    options.taxpayers = profileRegistrationNumbers(home.path);
    options.agencies = agencyParticipants(home.path);
    crypto::TestPki::create(folder, options);
}

// What the server mode needs from the command line and the home; an exit code when it cannot.
std::variant<AuthorityConfig, int> serverConfig(const QCommandLineParser &parser, const Options &options)
{
    QTextStream err(stderr);
    AuthorityConfig config;
    QString error;
    const auto broker = BrokerAddress::parse(parser.value(options.broker), &error);
    if (!broker) {
        err << "orva-authority: " << error << Qt::endl;
        return ExitUsage;
    }
    config.broker = *broker;
    HomeFolder home;
    try {
        home = resolveHomeFolder(homeOptionValue(parser));
        ensureHomeFolder(home);
        if (parser.isSet(options.scenario))
            config.scenario = Scenario::load(parser.value(options.scenario));
    } catch (const ScenarioError &failure) {
        err << "orva-authority: the scenario is malformed: " << failure.message() << Qt::endl;
        return ExitScenario;
    } catch (const OrvaError &failure) {
        err << "orva-authority: " << failure.message() << Qt::endl;
        return ExitFailure;
    }

    const QString state = parser.isSet(options.state) ? parser.value(options.state) : home.path;
    QDir().mkpath(state);
    const QString logError = StartLogging(state);
    if (!logError.isEmpty())
        err << logError << Qt::endl;

    config.pkiFolder = pkiFolder(parser, options, home);
    try {
        ensureTestPki(config.pkiFolder, home);
    } catch (const crypto::CryptoError &failure) {
        err << "orva-authority: " << failure.message() << Qt::endl;
        return ExitFailure;
    }
    config.authorities = parser.values(options.authority);
    if (config.authorities.isEmpty())
        config.authorities = defaultAuthorities(home);
    config.agencies = agencyParticipants(home.path);
    return config;
}

int runServer(QCoreApplication &app, AuthorityConfig config)
{
    std::unique_ptr<AuthorityServer> server;
    try {
        server = std::make_unique<AuthorityServer>(std::move(config));
    } catch (const crypto::CryptoError &failure) {
        QTextStream(stderr) << "orva-authority: " << failure.message() << Qt::endl;
        return ExitFailure;
    }
    // One line when the queues are there, for scripts and tests that wait for it.
    QObject::connect(server.get(), &AuthorityServer::linkChanged, &app, [&server](int state, const QString &text) {
        QTextStream out(stdout);
        out << "orva-authority: " << (state == 0 ? "ready, " : "") << text << " (" << server->participants().size()
            << " participants)" << Qt::endl;
    });
    server->start();
    quitOnTerminationSignals(app);
    const int rc = app.exec();
    server.reset();
    AddLogMessage(QStringLiteral("[authority] stopped"), QStringLiteral("authority.log"), LogInfo);
    StopLogging();
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-authority"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The tax authority's side on the message broker: answers what the workstations send, "
        "signed with the test PKI, by the rules of a scenario file. For tests and demonstrations."));
    parser.addHelpOption();
    parser.addVersionOption();
    const Options options;
    options.addTo(parser);
    parser.process(app);
    if (parser.positionalArguments() == QStringList { QStringLiteral("agency") })
        return runAgencyDesk(parser, options);
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(options.broker)) {
        QTextStream(stderr) << "orva-authority: "
                            << (parser.isSet(options.broker) ? "unexpected arguments" : "--broker is missing")
                            << Qt::endl
                            << parser.helpText();
        return ExitUsage;
    }
    auto config = serverConfig(parser, options);
    if (const int *exitCode = std::get_if<int>(&config))
        return *exitCode;
    return runServer(app, std::move(std::get<AuthorityConfig>(config)));
}

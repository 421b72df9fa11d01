// orva-cli: the headless front end over the same libraries as the desktop client.
//
//     orva-cli [--home DIR] [command [arguments]]
//
// Sub-commands are listed in commands.cpp.

#include "clicommand.h"
#include "printcli.h"

#include "foundation/orvaerror.h"
#include "platform/homefolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace orva;
using namespace orva::cli;

namespace {

// Wrong use of the command line; the usage follows the message.
constexpr int kUsageError = 2;

void printUsage(QTextStream &out)
{
    out << "Использование: orva-cli [--home ПАПКА] [команда [аргументы]]" << Qt::endl
        << "       orva-cli --help | --version" << Qt::endl
        << "Домашняя папка: --home, иначе $ORVA_HOME, иначе ~/.local/share/orva" << Qt::endl
        << "Команды:" << Qt::endl;
    for (const CliCommand &command : cliCommands()) {
        QString head = QLatin1String(command.name);
        if (*command.usage)
            head += QLatin1Char(' ') + QString::fromUtf8(command.usage);
        out << "  " << head.leftJustified(28) << ' ' << QString::fromUtf8(command.summary)
            << Qt::endl;
    }
}

QString commandLineError(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.constFirst();
        return QStringLiteral("Неизвестный параметр \"%1%2\"")
            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name);
    }
    // The only other failure is an option given without its value, and --home is the one
    // option that takes a value.
    return QStringLiteral("После --home не указана папка");
}

// "--home" after the command would reach the command as one of its arguments and the home
// in use would silently be another one.
bool homeAfterCommand(const QStringList &commandArguments)
{
    for (const QString &argument : commandArguments) {
        if (argument == QLatin1String("--home") || argument.startsWith(QLatin1String("--home=")))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // Only the print command gets a (display-free) GUI application, for its fonts.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);

    // The global options come before the command; what follows the command is its own.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("эта справка"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("версия ORVA"));
    parser.addOptions({ homeOption(), help, version });
    if (!parser.parse(QCoreApplication::arguments())) {
        err << commandLineError(parser) << Qt::endl;
        printUsage(err);
        return kUsageError;
    }
    if (parser.isSet(help)) {
        printUsage(out);
        return 0;
    }
    if (parser.isSet(version)) {
        out << "ORVA " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }
    QString home;
    QStringList rest = parser.positionalArguments();
    try {
        home = homeOptionValue(parser);
        if (homeAfterCommand(rest.mid(1)))
            throw HomeFolderError(QStringLiteral("--home указывается перед командой"));
    } catch (const HomeFolderError &error) {
        err << error.message() << Qt::endl;
        printUsage(err);
        return kUsageError;
    }

    try {
        CliContext context(home, out, err);
        const QString name
            = rest.isEmpty() ? QString::fromLatin1(cliCommands().front().name) : rest.takeFirst();
        for (const CliCommand &command : cliCommands()) {
            if (name == QLatin1String(command.name))
                return command.run(context, rest);
        }
        err << "Неизвестная команда \"" << name << "\"" << Qt::endl;
        printUsage(err);
        return kUsageError;
    } catch (const OrvaError &error) {
        out.flush();
        err << error.message() << Qt::endl;
        return 1;
    }
}

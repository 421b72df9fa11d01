// orva-cli: the headless front end over the same libraries as the desktop client.
//
//     orva-cli [--home DIR] [command [arguments]]
//
// Sub-commands are listed in commands.cpp.

#include "clicommand.h"

#include "foundation/orvaerror.h"
#include "platform/homefolder.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace orva;
using namespace orva::cli;

namespace {

void printUsage(QTextStream &out)
{
    out << "Использование: orva-cli [--home ПАПКА] [команда [аргументы]]" << Qt::endl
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

// The arguments without the global options ("--home DIR", "--home=DIR").
QStringList withoutGlobalOptions(const QStringList &arguments)
{
    QStringList rest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--home"))
            ++i;
        else if (!arguments[i].startsWith(QLatin1String("--home=")))
            rest.append(arguments[i]);
    }
    return rest;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        const QStringList arguments = QCoreApplication::arguments();
        QStringList rest = withoutGlobalOptions(arguments);
        if (!rest.isEmpty()
            && (rest.front() == QLatin1String("--help") || rest.front() == QLatin1String("-h"))) {
            printUsage(out);
            return 0;
        }
        if (!rest.isEmpty() && rest.front() == QLatin1String("--version")) {
            out << "ORVA " << QCoreApplication::applicationVersion() << Qt::endl;
            return 0;
        }

        CliContext context(homeArgument(arguments), out, err);
        const QString name
            = rest.isEmpty() ? QString::fromLatin1(cliCommands().front().name) : rest.takeFirst();
        for (const CliCommand &command : cliCommands()) {
            if (name == QLatin1String(command.name))
                return command.run(context, rest);
        }
        err << "Неизвестная команда \"" << name << "\"" << Qt::endl;
        printUsage(err);
        return 2;
    } catch (const OrvaError &error) {
        out.flush();
        err << error.message() << Qt::endl;
        return 1;
    }
}

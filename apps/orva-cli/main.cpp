// orva-cli: the headless front end over the same libraries as the desktop client.
//
//     orva-cli [--home DIR] [command [arguments]]
//
// Sub-commands are listed in commands.cpp.

#include "clicommand.h"
#include "fullcommands.h"

#include "foundation/orvaerror.h"
#include "platform/homefolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstring>
#include <vector>

using namespace orva;
using namespace orva::cli;

namespace {

// Wrong use of the command line; the usage follows the message.
constexpr int kUsageError = 2;

// The program's texts separate their parts with a bare carriage return (a message box breaks
// the line there); on a terminal it would overwrite the first part. Written out, each becomes
// a line break ("\r\n" one, not two).
class LineBreakOutput : public QIODevice
{
public:
    explicit LineBreakOutput(FILE *stream)
    {
        m_file.open(stream, QIODevice::WriteOnly | QIODevice::Unbuffered);
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Most output has no carriage return at all: written as it is.
        const bool pendingBreak = m_afterReturn && size > 0 && data[0] == '\n';
        if (!pendingBreak && !std::memchr(data, '\r', size_t(size))) {
            if (size > 0)
                m_afterReturn = false;
            return m_file.write(data, size) == size ? size : -1;
        }
        QByteArray text;
        text.reserve(size);
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n' && m_afterReturn) {
                m_afterReturn = false;
                continue;
            }
            m_afterReturn = c == '\r';
            text += m_afterReturn ? '\n' : c;
        }
        if (m_file.write(text) != text.size())
            return -1;
        return size;
    }

private:
    QFile m_file;
    bool m_afterReturn = false;
};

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
    // As started: the application may take its own options out of argv.
    const std::vector<char *> commandLine(argv, argv + argc + 1);
    // Only the print command gets a (display-free) GUI application, for its fonts.
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    LineBreakOutput stdoutLines(stdout);
    LineBreakOutput stderrLines(stderr);
    QTextStream out(&stdoutLines);
    QTextStream err(&stderrLines);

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
        CliContext context(home, commandLine.data(), out, err);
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

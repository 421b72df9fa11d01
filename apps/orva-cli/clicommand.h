#pragma once
// The sub-commands of orva-cli. Adding one: write its function, add one line to the table in
// commands.cpp.

#include "platform/homefolder.h"

#include <QStringList>
#include <QTextStream>

#include <optional>
#include <span>

namespace orva::cli {

// What a command gets: the home folder (created from the demo installation on first use, so
// commands that do not need it leave the disk alone), the output streams and the program's
// command line as it was started (null-terminated, for handing the process over).
class CliContext
{
public:
    CliContext(QString homeArgument, char *const *commandLine, QTextStream &out, QTextStream &err)
        : m_homeArgument(std::move(homeArgument))
        , commandLine(commandLine)
        , out(out)
        , err(err)
    {
    }

    const HomeFolder &home();

private:
    QString m_homeArgument;
    std::optional<HomeFolder> m_home;

public:
    char *const *commandLine;
    QTextStream &out;
    QTextStream &err;
};

// Returns the process exit code; errors may also be thrown as OrvaError (exit code 1).
using CliCommandFunction = int (*)(CliContext &context, const QStringList &arguments);

struct CliCommand
{
    const char *name;
    const char *usage; // arguments after the name, for --help
    const char *summary;
    CliCommandFunction run;
};

// Every command; the first one runs when no command is named.
std::span<const CliCommand> cliCommands();

} // namespace orva::cli

#pragma once
// The "eval" command of orva-cli: runs a script of the expression language with no document.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// `arguments` are those after "eval": the script text, "-" (read from standard input) or
// "--file F". Prints NAME=VALUE for each variable set, in the order of first assignment, and
// "=" + the value of the last expression statement when one ran. Answers 0, or 2 for a failed
// script (its message and place on `err`) or bad usage.
int runEvalCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace orva::cli

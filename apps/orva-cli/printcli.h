#pragma once
// `orva-cli print`: a document file printed into a PDF by the same layout as the desktop
// client's printing, headless.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace orva::cli {

enum class PrintCommandExit { Ok = 0, Failed = 2 };

// `print FILE -o OUT.pdf [--blank] [--form ID]`: form printing of the whole document (every
// sheet), or of one form; with --blank the values only, as on the pre-printed blank. A failed
// run leaves no PDF (an existing OUT stays as it was).
int runPrintCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

// Whether the command line names a command that prints (print, confirm), which alone need
// fonts and so a GUI application (on the offscreen platform, never a display).
bool isPrintCommandLine(int argc, char **argv);

} // namespace orva::cli

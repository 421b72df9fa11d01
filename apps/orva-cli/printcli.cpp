/*
 * Prints a document into a PDF without a window, and picks the application object for the whole
 * command line. runPrintCommand parses the options, then loads texts if it can and opens the file
 * read-only without the checksum test. It builds a print plan for all forms or for every sheet of
 * one form, lays the pages out at kPdfDpi and writes the PDF. isPrintCommandLine and
 * makeApplication run before any command: only print and confirm get a QGuiApplication on the
 * offscreen platform. Every failure returns Failed with one message on err.
 */
#include "printcli.h"
#include "fullcommands.h"

#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/form.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "print/printplan.h"
#include "repository/store.h"
#include "ui/print/printpainter.h"

#include <QGuiApplication>

#include <cstring>

namespace orva::cli {

namespace {

// Dots per inch of the PDF: fine enough for the blank's comb cells.
constexpr int kPdfDpi = 600;

const char kUsage[] = "Использование: print ФАЙЛ -o ФАЙЛ.pdf [--blank] [--form ИД]";

// The file is the single positional argument, output comes from -o and form from --form. blank
// chooses the values-only mode.
struct PrintOptions
{
    QString file;
    QString output;
    QString form;
    bool blank = false;
};

PrintOptions parsePrintOptions(const QStringList &arguments)
{
    PrintOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // value() moves i past the consumed value, so the loop does not read it again as an
        // argument. It throws when the option is the last argument.
        const auto value = [&]() {
            if (i + 1 >= arguments.size())
                throw OrvaError(QStringLiteral("После %1 не указано значение").arg(argument));
            return arguments.at(++i);
        };
        if (argument == QLatin1String("-o"))
            options.output = value();
        else if (argument == QLatin1String("--form"))
            options.form = value();
        else if (argument == QLatin1String("--blank"))
            options.blank = true;
        else if (argument.startsWith(QLatin1Char('-')) || !options.file.isEmpty())
            throw OrvaError(QStringLiteral("Лишний параметр \"%1\"").arg(argument));
        else
            options.file = argument;
    }
    // Both the input file and -o are required. The message is the usage line alone.
    if (options.file.isEmpty() || options.output.isEmpty())
        throw OrvaError(QString::fromUtf8(kUsage));
    return options;
}

int failed(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return int(PrintCommandExit::Failed);
}

} // namespace

int runPrintCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    PrintOptions options;
    // Usage errors are reported bare, without the "not printed" wrapper, since file and output may
    // be unset.
    try {
        options = parsePrintOptions(arguments);
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    try {
        try {
            TResourceStr::instance().setFolder(homeFolder);
            TResourceStr::instance().SetLanguage(1251);
        } catch (const OrvaError &) {
            // Without texts, translated fields print their ids.
        }
        TStore store(homeFolder);
        const std::unique_ptr<TDocumentData> document
            = OpenDocumentFile(store, options.file, { .testChecksum = false, .readOnly = true, .limits = {} });
        QList<PrintItem> plan;
        if (options.form.isEmpty()) {
            // Batch printing answers the question for several sheets with yes.
            plan = planPrintAll(*document, [](const Form &, int) { return true; });
        } else {
            const Form *form = document->FindForm(options.form);
            if (!form)
                throw OrvaError(QStringLiteral("В документе нет формы \"%1\"").arg(options.form));
            // A form that reports no sheets still prints sheet 1. A count of 3 plans sheets 1, 2
            // and 3 in order.
            for (int sheet = 1; sheet <= std::max(1, form->sheetCount()); ++sheet)
                plan += planPrintForm(*form, sheet);
        }
        if (plan.isEmpty())
            throw OrvaError(QStringLiteral("Печатать нечего: ни одна форма не выбрана для печати"));
        const PrintMode mode = options.blank ? PrintMode::Blank : PrintMode::Form;
        // The same resolution goes on both axes. The mode picks both the layout and the stretch
        // passed to writePdf.
        const QList<PrintedPage> pages
            = layoutPlan(plan, mode, DeviceResolution { kPdfDpi, kPdfDpi });
        writePdf(options.output, pages, stretchOf(mode));
        out << QStringLiteral("Страниц: %1, записано в %2")
                   .arg(QString::number(pages.size()), options.output)
            << Qt::endl;
        return int(PrintCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 не напечатан в %2: %3")
                .arg(options.file, options.output, error.message()));
    }
}

bool isPrintCommandLine(int argc, char **argv)
{
    // argv[0] is skipped, and "--home" also skips its value. So "--home print repo list" returns
    // false, because "print" there is the home folder.
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "--home") == 0) {
            ++i;
            continue;
        }
        if (argument[0] == '-')
            continue;
        // Only the first word that is not an option decides. Other options before it are skipped
        // without taking a value.
        return std::strcmp(argument, "print") == 0 || std::strcmp(argument, "confirm") == 0;
    }
    return false;
}

// argc is taken by reference because the Qt application object keeps referring to it for its
// lifetime.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    if (!isPrintCommandLine(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    // The platform is set before the QGuiApplication exists, because the platform plugin is chosen
    // when that object is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace orva::cli

// Renders every page of every document of a home's repository, in each language, to PNG files
// without a desktop, so the pages can be reviewed as images. Usage:
//   orva-pageshots --home DIR --out DIR [--lang 1251,1252]
// Exit code 0 when every page was built without a problem, 1 otherwise, 2 for bad arguments.

#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/help/helpwindow.h"
#include "ui/views/showcontroler.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextStream>

#include <cstdio>

using namespace orva;

namespace {

int problems = 0;

void onMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The offscreen platform cannot resize or raise native windows; that says nothing about a
    // page.
    if (text.contains(QLatin1String("propagateSizeHints"))
        || text.contains(QLatin1String("raise()")))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++problems;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Prompts of a run nobody watches: every question answered no, every notice a problem.
class QuietPrompts : public ViewPrompts
{
public:
    void information(QWidget *, const QString &text) override { report(text); }
    void error(QWidget *, const QString &text) override { report(text); }
    bool confirm(QWidget *, const QString &) override { return false; }
    void openHelp(const QString &) override { }

private:
    static void report(const QString &text)
    {
        ++problems;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(onMessage);
    QCommandLineParser parser;
    parser.addOption(
        { QStringLiteral("home"), QStringLiteral("Home folder."), QStringLiteral("dir") });
    parser.addOption(
        { QStringLiteral("out"), QStringLiteral("Folder for the images."), QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("lang"), QStringLiteral("Language ids, comma separated."),
        QStringLiteral("ids"), QStringLiteral("1251,1252") });
    parser.addHelpOption();
    parser.process(app);
    const QString home = parser.value(QStringLiteral("home"));
    const QString out = parser.value(QStringLiteral("out"));
    if (home.isEmpty() || out.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "usage: orva-pageshots --home DIR --out DIR [--lang 1251,1252]\n");
        return 2;
    }
    TStore store(home);
    TResourceStr &texts = TResourceStr::instance();
    texts.setFolder(home);
    int images = 0;
    for (const QString &lang : parser.value(QStringLiteral("lang")).split(QLatin1Char(','))) {
        const int language = lang.trimmed().toInt();
        texts.SetLanguage(language);
        for (const TDocDefs &entry : store.ReadDocList()) {
            try {
                TDocumentData document(store, entry.type, entry.version);
                QWidget window;
                window.resize(1280, 960);
                QuietPrompts prompts;
                TShowControler presenter(&window, language, document, &prompts);
                for (Form *form : document.forms()) {
                    presenter.SetForm(form);
                    presenter.ShowPage(1);
                    for (const QString &problem : presenter.buildProblems()) {
                        ++problems;
                        std::fprintf(stderr, "%s\n", qPrintable(problem));
                    }
                    const QList<Page *> pages = form->pages();
                    QTabWidget *tabs = presenter.tabs();
                    for (int i = 0; i < tabs->count() && i < pages.size(); ++i) {
                        auto *scroll = qobject_cast<QScrollArea *>(tabs->widget(i));
                        QWidget *canvas = scroll ? scroll->widget() : nullptr;
                        if (!canvas)
                            continue;
                        const Page &page = *pages.at(i);
                        const QSize paper(page.backgroundWidth() > 0 ? page.backgroundWidth() : 794,
                            page.backgroundHeight() > 0 ? page.backgroundHeight() : 1123);
                        const QString file = QStringLiteral("%1/%2.%3_%4_%5_%6.png")
                                                 .arg(out, entry.type, entry.version,
                                                     lang.trimmed(), form->id(), page.code());
                        if (!canvas->grab(QRect(QPoint(0, 0), paper)).save(file)) {
                            ++problems;
                            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                        }
                        ++images;
                    }
                }
                // The whole window once per document: tree, hint pane and tabs.
                presenter.SetForm(document.forms().first());
                presenter.ShowPage(1);
                window.grab().save(QStringLiteral("%1/%2.%3_%4_window.png")
                                       .arg(out, entry.type, entry.version, lang.trimmed()));
            } catch (const std::exception &error) {
                ++problems;
                std::fprintf(stderr, "%s.%s: %s\n", qPrintable(entry.type),
                    qPrintable(entry.version), error.what());
            }
        }
        // The help window on the guide's contents and one of its pages.
        HelpWindow help;
        for (const QString &topic : { UserGuideTopic(language),
                 QFileInfo(UserGuideTopic(language)).path() + QStringLiteral("/fill.html") }) {
            if (!help.showTopic(home + QStringLiteral("/Help"), topic)) {
                ++problems;
                std::fprintf(stderr, "help topic %s is missing\n", qPrintable(topic));
                continue;
            }
            help.grab().save(QStringLiteral("%1/help_%2_%3.png")
                                 .arg(out, lang.trimmed(), QFileInfo(topic).baseName()));
            ++images;
        }
    }
    std::printf("%d page images in %s, %d problems\n", images, qPrintable(out), problems);
    return problems == 0 ? 0 : 1;
}

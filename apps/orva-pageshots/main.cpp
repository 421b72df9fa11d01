// Renders every page of every document of a home's repository, in each language, to PNG files
// without a desktop, so the pages can be reviewed as images. Usage:
//   orva-pageshots --home DIR --out DIR [--lang 1251,1252]
// Exit code 0 when every page was built without a problem, 1 otherwise, 2 for bad arguments.

#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/docwindow/browser.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/docwindow/errorsavedialog.h"
#include "ui/docwindow/pagedialog.h"
#include "ui/help/helpwindow.h"
#include "ui/views/showcontroler.h"
#include "users/userinfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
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

// The document window's view of a main window that is not there.
class ShotHost : public DocumentWindowHost
{
public:
    ShotHost(const TStore &store, const QString &home)
        : m_settings(store.RootPath(), home)
    {
        m_user.login = QStringLiteral("demo");
        m_user.autoCalc = QStringLiteral("1");
    }
    QString SaveDocumentAs(TDocumentData &) override { return {}; }
    QString chooseDocumentFile(const QString &) override { return {}; }
    void AddWindow(const QString &, QWidget *) override { }
    void RemoveWindow(QWidget *) override { }
    void UpdateRightsMenus() override { }
    bool summaryFormFlag() const override { return false; }
    void documentWindowOpened(QWidget *) override { }
    void documentWindowClosed(QWidget *) override { }
    void autoCalculationChanged(bool) override { }
    TUserInfo &currentUser() override { return m_user; }
    const TINI &settings() const override { return m_settings; }
    void saveUserOptions() override { }

private:
    TUserInfo m_user;
    TINI m_settings;
};

class QuietBrowserPrompts : public BrowserPrompts
{
public:
    void information(QWidget *parent, const QString &text) override
    {
        m_views.information(parent, text);
    }
    void error(QWidget *parent, const QString &text) override { m_views.error(parent, text); }
    bool confirm(QWidget *, const QString &) override { return true; }
    void openHelp(const QString &) override { }
    CloseAnswer askSaveChanges(QWidget *, const QString &) override { return CloseAnswer::Discard; }
    bool confirmErrors(QWidget *, ErrorSaveMode, const QString &, const QString &) override
    {
        return false;
    }
    void showCheckReport(QWidget *, const QString &) override { }

private:
    QuietPrompts m_views;
};

void save(QWidget &widget, const QString &file)
{
    if (!widget.grab().save(file)) {
        ++problems;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
}

// The document window as the main window shows it (a maximised sub-window), on the second sheet
// of the demo document's first list form, with its go-to-page and error confirmation windows.
void shootDocumentWindow(
    const TStore &store, const QString &home, const QString &out, int language, const QString &lang)
{
    QString type;
    QString version;
    for (const TDocDefs &entry : store.ReadDocList()) {
        if (entry.type == QLatin1String("d300.00")) {
            type = entry.type;
            version = entry.version;
        }
    }
    if (type.isEmpty())
        return;
    ShotHost host(store, home);
    QuietBrowserPrompts prompts;
    QMdiArea area;
    area.resize(1280, 900);
    auto document = std::make_unique<TDocumentData>(store, type, version);
    auto *browser = new TfmBrowser(host, std::move(document), language, nullptr, &prompts);
    QMdiSubWindow *sub = area.addSubWindow(browser);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    area.show();
    for (Form *form : browser->document().forms()) {
        if (!form->isList())
            continue;
        browser->presenter().SetForm(form);
        browser->presenter().ShowPage(1);
        browser->addSheet();
        break;
    }
    QApplication::processEvents();
    save(area, QStringLiteral("%1/docwindow_%2.png").arg(out, lang));
    TfmPage *page = browser->openGoToPage();
    page->edit()->setText(QStringLiteral("2"));
    save(*page, QStringLiteral("%1/docwindow_%2_gotopage.png").arg(out, lang));
    page->close();
    TfmErrorSave errors(ErrorSaveMode::Send, browser->document().name(), QString());
    errors.show();
    save(errors, QStringLiteral("%1/docwindow_%2_errorsave.png").arg(out, lang));
    browser->presenter().CommitEdit();
    browser->document().clearModified();
}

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
        try {
            shootDocumentWindow(store, home, out, language, lang.trimmed());
        } catch (const std::exception &error) {
            ++problems;
            std::fprintf(stderr, "document window: %s\n", error.what());
        }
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

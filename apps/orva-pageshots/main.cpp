// Renders every page of every document of a home's repository, in each language, to PNG files
// without a desktop, so the pages can be reviewed as images. Usage:
//   orva-pageshots --home DIR --out DIR [--lang 1251,1252]
// Exit code 0 when every page was built without a problem, 1 otherwise, 2 for bad arguments.

#include "shots.h"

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
    // Every host callback below either does nothing or returns an empty, false or refusing value,
    // so the document window can run without a main window.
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
    // Pictures of pages never send anything.
    bool BasedCheckedDocument(TDocumentData &) override { return true; }
    const TINI &settings() const override { return m_settings; }
    void saveUserOptions() override { }
    // Sending is always refused.
    SendResult Send(TDocumentData &, bool) override { return SendResult::Refused; }
    QString CanSend(TDocumentData &, bool) override { return {}; }
    bool AlreadyRegistered(const QString &) override { return false; }

private:
    TUserInfo m_user;
    TINI m_settings;
};

void save(QWidget &widget, const QString &file)
{
    savePicture(widget.grab(), file);
}

// The document window as the main window shows it (a maximised sub-window), on the second sheet
// of the demo document's first list form, with its go-to-page and error confirmation windows.
void shootDocumentWindow(
    const TStore &store, const QString &home, const QString &out, int language, const QString &lang)
{
    // The loop does not stop at the first match, so the last d300.00 entry in the list decides the
    // version. Without such an entry no document-window pictures are made.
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
    QuietPrompts prompts(true);
    QMdiArea area;
    area.resize(1280, 900);
    auto document = std::make_unique<TDocumentData>(store, type, version);
    // The browser is created with new. Once added to the MDI area it goes away with the area at
    // the end of this function.
    auto *browser = new TfmBrowser(host, std::move(document), language, nullptr, &prompts);
    QMdiSubWindow *sub = area.addSubWindow(browser);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    area.show();
    // Only the first form for which isList() holds is used. If no form is a list, the window stays
    // on the form it opened with.
    for (Form *form : browser->document().forms()) {
        if (!form->isList())
            continue;
        browser->presenter().SetForm(form);
        browser->presenter().ShowPage(1);
        browser->addSheet();
        break;
    }
    // Events are processed so the maximised sub-window and the added sheet are laid out before the
    // grab.
    QApplication::processEvents();
    save(area, QStringLiteral("%1/docwindow_%2.png").arg(out, lang));
    TfmPage *page = browser->openGoToPage();
    // The go-to-page dialog is pictured with "2" already typed in its edit field.
    page->edit()->setText(QStringLiteral("2"));
    save(*page, QStringLiteral("%1/docwindow_%2_gotopage.png").arg(out, lang));
    page->close();
    TfmErrorSave errors(ErrorSaveMode::Send, browser->document().name(), QString());
    errors.show();
    save(errors, QStringLiteral("%1/docwindow_%2_errorsave.png").arg(out, lang));
    // Commits any pending edit and clears the modified flag before the browser and area are
    // destroyed at the end of scope.
    browser->presenter().CommitEdit();
    browser->document().clearModified();
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because Qt picks its platform plugin at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installShotMessageHandler();
    const std::optional<ShotOptions> options
        = parseShotOptions(app, "orva-pageshots", QStringLiteral("Home folder."));
    // Bad or missing arguments end the run with exit code 2 and no pictures.
    if (!options)
        return 2;
    const QString &home = options->home;
    const QString &out = options->out;
    TStore store(home);
    // The resource texts are a single shared instance. Its folder is set once, and its language is
    // switched per language below, before any window of that language is built.
    TResourceStr &texts = TResourceStr::instance();
    texts.setFolder(home);
    int images = 0;
    for (const QString &lang : options->languages) {
        // A language code that is not a number parses to 0.
        const int language = lang.toInt();
        texts.SetLanguage(language);
        // A failure of the document window is reported, and the per-document pictures still run.
        try {
            shootDocumentWindow(store, home, out, language, lang);
        } catch (const std::exception &error) {
            reportProblem(
                QStringLiteral("document window: ") + QString::fromLocal8Bit(error.what()));
        }
        for (const TDocDefs &entry : store.ReadDocList()) {
            try {
                TDocumentData document(store, entry.type, entry.version);
                QWidget window;
                window.resize(1280, 960);
                QuietPrompts prompts;
                // The presenter builds its tree, hint pane and tab widget inside the plain window.
                TShowControler presenter(&window, language, document, &prompts);
                for (Form *form : document.forms()) {
                    presenter.SetForm(form);
                    presenter.ShowPage(1);
                    for (const QString &problem : presenter.buildProblems())
                        reportProblem(problem);
                    const QList<Page *> pages = form->pages();
                    QTabWidget *tabs = presenter.tabs();
                    // Tabs and pages are paired by index, bounded by the smaller of the two
                    // counts. Tabs that do not hold a scroll area with a canvas are skipped.
                    for (int i = 0; i < tabs->count() && i < pages.size(); ++i) {
                        auto *scroll = qobject_cast<QScrollArea *>(tabs->widget(i));
                        QWidget *canvas = scroll ? scroll->widget() : nullptr;
                        if (!canvas)
                            continue;
                        const Page &page = *pages.at(i);
                        // A page without a positive background size falls back to 794×1123. A page
                        // with a background width of 1000 and height 0 is grabbed at 1000×1123.
                        const QSize paper(page.backgroundWidth() > 0 ? page.backgroundWidth() : 794,
                            page.backgroundHeight() > 0 ? page.backgroundHeight() : 1123);
                        // For example, type d300.00, version 20 and language 1251 give
                        // out/d300.00.20_1251_<form id>_<page code>.png.
                        const QString file = QStringLiteral("%1/%2.%3_%4_%5_%6.png")
                                                 .arg(out, entry.type, entry.version, lang,
                                                     form->id(), page.code());
                        savePicture(canvas->grab(QRect(QPoint(0, 0), paper)), file);
                        // images counts page canvases and, further down, help pages. The
                        // whole-window and document-window pictures are not counted.
                        ++images;
                    }
                }
                // The whole window once per document: tree, hint pane and tabs.
                presenter.SetForm(document.forms().first());
                presenter.ShowPage(1);
                window.grab().save(QStringLiteral("%1/%2.%3_%4_window.png")
                                       .arg(out, entry.type, entry.version, lang));
            } catch (const std::exception &error) {
                reportProblem(entry.type + QLatin1Char('.') + entry.version + QStringLiteral(": ")
                    + QString::fromLocal8Bit(error.what()));
            }
        }
        // The help window on the guide's contents and one of its pages.
        HelpWindow help;
        // The guide's contents topic, and fill.html in the same folder as it.
        for (const QString &topic : { UserGuideTopic(language),
                 QFileInfo(UserGuideTopic(language)).path() + QStringLiteral("/fill.html") }) {
            // A topic that cannot be shown is reported and gets no picture.
            if (!help.showTopic(home + QStringLiteral("/Help"), topic)) {
                reportProblem(QStringLiteral("help topic %1 is missing").arg(topic));
                continue;
            }
            help.grab().save(
                QStringLiteral("%1/help_%2_%3.png").arg(out, lang, QFileInfo(topic).baseName()));
            ++images;
        }
    }
    std::printf("%d page images in %s, %d problems\n", images, qPrintable(out), problemCount());
    // Any reported problem, including a missing help topic, gives exit code 1.
    return problemCount() == 0 ? 0 : 1;
}

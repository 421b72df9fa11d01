// Renders the main window, the login and the main window's dialogs to PNG files without a
// desktop, in each language, so they can be reviewed as images. Usage:
//   orva-windowshots --home DIR --out DIR [--lang 1251,1252]
// The home is changed (a user logs in, documents open): give it a copy. Exit code 0 when every
// picture was written, 1 otherwise, 2 for bad arguments.

#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "repository/integritycheck.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/mainwindow/maindialogs.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/users/askfilepath.h"
#include "ui/users/loginwindow.h"
#include "users/userstartup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include <cstdio>

using namespace orva;

namespace {

int problems = 0;
QString outFolder;

void onMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The offscreen platform cannot resize or raise native windows; that says nothing here.
    if (text.contains(QLatin1String("propagateSizeHints"))
        || text.contains(QLatin1String("raise()"))
        || text.contains(QLatin1String("grabbing the keyboard")))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++problems;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void save(const QPixmap &picture, const QString &name)
{
    const QString file = QDir(outFolder).filePath(name + QStringLiteral(".png"));
    if (!picture.save(file)) {
        ++problems;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
}

void shoot(QWidget &window, const QString &name)
{
    window.show();
    window.adjustSize();
    QApplication::processEvents();
    save(window.grab(), name);
}

// The main window with `menu` drawn open at `anchor` (window coordinates).
void shootWithMenu(TfmMain &window, QMenu *menu, QPoint anchor, const QString &name)
{
    QApplication::processEvents();
    const QPixmap frame = window.grab();
    menu->popup(window.mapToGlobal(anchor));
    QApplication::processEvents();
    const QPixmap open = menu->grab();
    menu->hide();
    QPixmap picture(frame.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, frame);
    painter.drawPixmap(anchor, open);
    painter.end();
    save(picture, name);
}

// Below a menu's title in the menu bar, or below a tool button.
QPoint below(TfmMain &window, QMenu *menu)
{
    const QRect title = window.menuBar()->actionGeometry(menu->menuAction());
    return window.menuBar()->mapTo(&window, title.bottomLeft());
}

QPoint below(TfmMain &window, QWidget *button)
{
    return button->mapTo(&window, button->rect().bottomLeft());
}

class ScriptedLogin : public UserStartupUi
{
public:
    explicit ScriptedLogin(QString profile)
        : m_profile(std::move(profile))
    {
    }
    QString askProfilePath() override { return m_profile; }
    std::optional<Credentials> askLogin(
        const QStringList &, const QString &, const QString &error) override
    {
        if (!error.isEmpty())
            return std::nullopt;
        return Credentials { QStringLiteral("buh"), QStringLiteral("buh123") };
    }
    void showError(const QString &text) override { report(text); }
    void showWarning(const QString &, const QString &) override { }
    bool runRequisitesWizard(TUserInfo &) override { return false; }

private:
    static void report(const QString &text)
    {
        ++problems;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    }
    QString m_profile;
};

MainPrompts quietPrompts()
{
    MainPrompts prompts;
    auto report = [](QWidget *, const QString &text, const QString &) {
        ++problems;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    };
    prompts.error = report;
    prompts.warning = report;
    prompts.inform = report;
    prompts.ask = [](QWidget *, const QString &, const QString &, QMessageBox::StandardButtons) {
        return QMessageBox::No;
    };
    prompts.openFile
        = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    prompts.saveFile = prompts.openFile;
    prompts.chooseFolder = [](QWidget *, const QString &) { return QString(); };
    prompts.chooseDropOperation = [](QWidget *, const QString &) { return DropOperation::None; };
    prompts.runDialog = [](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    };
    return prompts;
}

void shootLanguage(StartupContext &context, const QString &lang)
{
    const QString suffix = QLatin1Char('_') + lang;
    {
        TfmLogin login(
            { QStringLiteral("admin"), QStringLiteral("buh") }, QStringLiteral("buh"), {});
        shoot(login, QStringLiteral("login") + suffix);
        TfmAskFilePath profile(
            TfmAskFilePath::Kind::Profile, context.store.ProfilePath(), context.programFolder);
        shoot(profile, QStringLiteral("profile") + suffix);
    }

    MainWindowServices services;
    services.prompts = quietPrompts();
    const QString profilePath = context.store.ProfilePath();
    services.userStartupUi = [profilePath](TManagerUser &, TStore &, QWidget *) {
        return std::make_unique<ScriptedLogin>(profilePath);
    };
    TfmMain window(context, std::move(services));
    if (!window.FormCreate()) {
        ++problems;
        std::fprintf(stderr, "the main window did not become ready\n");
        return;
    }
    window.resize(1100, 760);
    window.show();
    QApplication::processEvents();
    save(window.grab(), QStringLiteral("main") + suffix);
    shootWithMenu(window, window.newDocumentMenu(),
        below(window, window.findChild<QWidget *>(QStringLiteral("tbtnNew"))),
        QStringLiteral("main_new") + suffix);
    for (const char *name : { "mmiFile", "mmiServis", "N6", "mmiWindow", "mmLanguage" }) {
        auto *menu = window.findChild<QMenu *>(QString::fromLatin1(name));
        shootWithMenu(window, menu, below(window, menu),
            QStringLiteral("main_menu_") + QString::fromLatin1(name) + suffix);
    }

    TfmSOper chooser(&window);
    shoot(chooser, QStringLiteral("dropchooser") + suffix);
    TfmConnect saving(
        context.settings, [](const QString &) { return false; },
        [](const QString &) { return QString(); }, &window);
    shoot(saving, QStringLiteral("savingsettings") + suffix);
    TfmClearArcive archive(&window);
    shoot(archive, QStringLiteral("cleararchive") + suffix);
    TfmAbout about(context.settings.GetProgramVersion(), context.store.catalogueVersion(), &window);
    shoot(about, QStringLiteral("about") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(onMessage);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("home"), QStringLiteral("Home folder (changed)."),
        QStringLiteral("dir") });
    parser.addOption(
        { QStringLiteral("out"), QStringLiteral("Folder for the images."), QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("lang"), QStringLiteral("Language ids, comma separated."),
        QStringLiteral("ids"), QStringLiteral("1251,1252") });
    parser.addHelpOption();
    parser.process(app);
    const QString home = parser.value(QStringLiteral("home"));
    outFolder = parser.value(QStringLiteral("out"));
    if (home.isEmpty() || outFolder.isEmpty() || !QDir().mkpath(outFolder)) {
        std::fprintf(stderr, "usage: orva-windowshots --home DIR --out DIR [--lang 1251,1252]\n");
        return 2;
    }
    StartLogging(home);
    TResourceStr &texts = TResourceStr::instance();
    texts.setFolder(home);
    TStore store(home);
    for (const QString &lang : parser.value(QStringLiteral("lang")).split(QLatin1Char(','))) {
        // The main window starts in the language locale.ini names.
        texts.SaveDefaultLanguage(lang.trimmed().toInt());
        TINI settings(store.RootPath(), home);
        StartupContext context { home, QCoreApplication::applicationFilePath(), settings, texts,
            store, nullptr };
        shootLanguage(context, lang.trimmed());
    }
    StopLogging();
    std::printf("window images in %s, %d problems\n", qPrintable(outFolder), problems);
    return problems == 0 ? 0 : 1;
}

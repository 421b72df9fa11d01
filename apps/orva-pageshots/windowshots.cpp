// Renders the main window, the login and the main window's dialogs to PNG files without a
// desktop, in each language, so they can be reviewed as images. Usage:
//   orva-windowshots --home DIR --out DIR [--lang 1251,1252]
// The home is changed (a user logs in, documents open): give it a copy. Exit code 0 when every
// picture was written, 1 otherwise, 2 for bad arguments.

#include "shots.h"

#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "repository/integritycheck.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/interfacelanguage.h"
#include "ui/mainwindow/maindialogs.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/users/adminwindow.h"
#include "ui/users/askfilepath.h"
#include "ui/users/loginwindow.h"
#include "ui/users/passportwindow.h"
#include "ui/users/passwordwindow.h"
#include "ui/users/userwindow.h"
#include "users/manageruser.h"
#include "users/useradmin.h"
#include "users/userlogin.h"
#include "users/userstartup.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>

#include <cstdio>

using namespace orva;

namespace {

QString outFolder;

void save(const QPixmap &picture, const QString &name)
{
    savePicture(picture, QDir(outFolder).filePath(name + QStringLiteral(".png")));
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
    void showError(const QString &text) override { reportProblem(QStringLiteral("box: ") + text); }
    void showWarning(const QString &, const QString &) override { }
    bool runRequisitesWizard(TUserInfo &) override { return false; }

private:
    QString m_profile;
};

MainPrompts quietPrompts()
{
    MainPrompts prompts;
    auto report = [](QWidget *, const QString &text, const QString &) {
        reportProblem(QStringLiteral("box: ") + text);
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
    // The windows before the main window's are in the language too, Qt's buttons among them.
    context.texts.SetLanguage(lang.toInt());
    applyInterfaceLanguage(lang.toInt());
    {
        TfmLogin login(
            { QStringLiteral("admin"), QStringLiteral("buh") }, QStringLiteral("buh"), {});
        shoot(login, QStringLiteral("login") + suffix);
        TfmAskFilePath profile(
            TfmAskFilePath::Kind::Profile, context.store.ProfilePath(), context.programFolder);
        shoot(profile, QStringLiteral("profile") + suffix);
    }

    QuietPrompts documentPrompts;
    MainWindowServices services;
    services.prompts = quietPrompts();
    services.documentPrompts = &documentPrompts;
    const QString profilePath = context.store.ProfilePath();
    services.userStartupUi = [profilePath](TManagerUser &, TStore &, QWidget *) {
        return std::make_unique<ScriptedLogin>(profilePath);
    };
    TfmMain window(context, std::move(services));
    if (!window.FormCreate()) {
        reportProblem(QStringLiteral("the main window did not become ready"));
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

    // With a document open: the document window in the frame, its item in "Окна".
    window.newDocumentMenu()->actions().constFirst()->trigger();
    if (!window.documentWindow())
        reportProblem(QStringLiteral("no document window opened"));
    QApplication::processEvents();
    save(window.grab(), QStringLiteral("main_document") + suffix);
    auto *windows = window.findChild<QMenu *>(QStringLiteral("mmiWindow"));
    shootWithMenu(
        window, windows, below(window, windows), QStringLiteral("main_document_windows") + suffix);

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

    // The user windows and a question with Qt's standard buttons.
    TManagerUser users = TManagerUser::forStore(context.store);
    users.Load();
    users.setCurrentIndex(users.IndexOfLogin(QStringLiteral("buh")));
    TPasswordChange change(users, context.settings);
    Tf_Change_pwd password(change, Prompts::standard(), &window);
    shoot(password, QStringLiteral("password") + suffix);
    TfmPassport passport(users, context.store, {}, &window);
    shoot(passport, QStringLiteral("taxpayer-data") + suffix);
    TfUsers administration(users, QStringLiteral("admin"), Prompts::standard(), &window);
    shoot(administration, QStringLiteral("users") + suffix);
    TUserAdministration list(users);
    TUserEditor editor(list, -1, QStringLiteral("admin"));
    TfUser user(editor, Prompts::standard(), &window);
    shoot(user, QStringLiteral("user") + suffix);
    QMessageBox question(QMessageBox::Question, programTitle(), context.texts.GetString(315),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &window);
    shoot(question, QStringLiteral("question") + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installShotMessageHandler();
    const std::optional<ShotOptions> options
        = parseShotOptions(app, "orva-windowshots", QStringLiteral("Home folder (changed)."));
    if (!options)
        return 2;
    const QString &home = options->home;
    outFolder = options->out;
    StartLogging(home);
    TResourceStr &texts = TResourceStr::instance();
    texts.setFolder(home);
    TStore store(home);
    for (const QString &lang : options->languages) {
        // The main window starts in the language locale.ini names.
        texts.SaveDefaultLanguage(lang.toInt());
        TINI settings(store.RootPath(), home);
        StartupContext context { home, QCoreApplication::applicationFilePath(), settings, texts,
            store, nullptr };
        shootLanguage(context, lang);
    }
    StopLogging();
    std::printf("window images in %s, %d problems\n", qPrintable(outFolder), problemCount());
    return problemCount() == 0 ? 0 : 1;
}

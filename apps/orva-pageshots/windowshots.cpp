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
#include "report/report.h"
#include "startup/startup.h"
#include "foundation/textnum.h"
#include "ui/calendar/calendarwindow.h"
#include "ui/calendar/monthview.h"
#include "ui/calendar/popupwindow.h"
#include "inbox/advice.h"
#include "inbox/remotenoticefile.h"
#include "inbox/remotenoticelist.h"
#include "ui/convert/convertor.h"
#include "ui/models/interfacelanguage.h"
#include "ui/notices/advicewindow.h"
#include "ui/notices/noticejournal.h"
#include "ui/notices/noticerequest.h"
#include "ui/notices/noticewarning.h"
#include "delivery/disp.h"
#include "ui/mainwindow/deliverywidgets.h"
#include "ui/mainwindow/maindialogs.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/formselection/formselectiondialog.h"
#include "ui/report/reportpreview.h"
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
#include "compareshots.h"
#include "confirmrequestshots.h"
#include "confirmshots.h"
#include "outdocshots.h"
#include "mediashots.h"
#include "syncshots.h"
#include "registryshots.h"

#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QMouseEvent>
#include <QPrinter>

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
    prompts.preview = [](QWidget *, const Report &, const QString &caption) {
        reportProblem(QStringLiteral("preview: ") + caption);
    };
    return prompts;
}

// The tax calendar on 10.03.2008 (15.03, a Saturday, shows on Monday 17): the grid, the list,
// and the grid with the popup of the 17th, window and popup drawn where the screen has them.
void shootCalendar(const QString &home, const TResourceStr &texts, const QString &suffix)
{
    const FixedClock clock(QDateTime(QDate(2008, 3, 10), QTime(12, 0)));
    const ScopedClock scoped(clock);
    TForm1 calendar(home, texts);
    if (!calendar.loadError().isEmpty())
        reportProblem(calendar.loadError());
    calendar.move(40, 40);
    shoot(calendar, QStringLiteral("calendar_grid") + suffix);
    calendar.setViewMode(ViewMode::List);
    shoot(calendar, QStringLiteral("calendar_list") + suffix);
    calendar.setViewMode(ViewMode::Grid);
    QApplication::processEvents();
    TMonthDayRepresentation *day = calendar.monthView()->dayView(17);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), day->mapToGlobal(QPointF(5, 5)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(day, &press);
    QApplication::processEvents();
    TPopupWindow *popup = calendar.popup();
    if (!popup->isVisible()) {
        reportProblem(QStringLiteral("the calendar's popup did not show"));
        return;
    }
    const QRect window(calendar.mapToGlobal(QPoint(0, 0)), calendar.size());
    const QRect shown = popup->geometry();
    const QRect all = window.united(shown);
    QPixmap picture(all.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(window.topLeft() - all.topLeft(), calendar.grab());
    painter.setClipRegion(popup->mask().translated(shown.topLeft() - all.topLeft()));
    painter.drawPixmap(shown.topLeft() - all.topLeft(), popup->grab());
    painter.end();
    save(picture, QStringLiteral("calendar_popup") + suffix);
}

// The notice windows over a list of their own: the warning about new notices, the journal,
// the request by number and an advice with its violations.
void shootNotices(const QString &home, const QString &suffix, QWidget *parent)
{
    const QString folder = QDir(home).filePath(QStringLiteral("Temp/notice-shots"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("remotenotice.xml"));
    const QString rnn = QStringLiteral("301900210015");
    QList<NoticeAttributes> records;
    const struct
    {
        const char *regnum;
        int state;
        const char *saved;
    } planted[] = { { "600115012008000001", 1, "" }, { "600120022008000002", 2, "" },
        { "600105032008000003", 3, "" }, { "600110032008000004", 4, "21.03.2008 10:15:00" } };
    for (const auto &p : planted) {
        TNotice notice;
        notice.regnum = QString::fromLatin1(p.regnum);
        notice.rnn = rnn;
        notice.state = p.state;
        notice.cc_taxperiod = QStringLiteral("2007");
        notice.cc_date = QStringLiteral("15.01.2008");
        notice.cc_number = QStringLiteral("77");
        notice.cc_type = QStringLiteral("НДС");
        notice.advice_receivedate = QStringLiteral("16.01.2008");
        notice.notice_receivedate = p.state >= 3 ? QStringLiteral("20.03.2008") : QString();
        notice.floppysaved_datetime = QString::fromLatin1(p.saved);
        records << remotenoticefile::fromNotice(notice);
    }
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(remotenoticefile::write(records)) < 0) {
        reportProblem(QStringLiteral("the notice list could not be written"));
        return;
    }
    out.close();
    TRemoteNoticeList list(file, rnn);
    list.Refresh();
    const WindowPrompts prompts = WindowPrompts::standard();
    {
        TfmNoticeWarning warning(list, list.Select(0), prompts, parent);
        shoot(warning, QStringLiteral("notice_warning") + suffix);
    }
    NoticeJournalContext context;
    context.list = &list;
    context.homeFolder = home;
    context.userName = QStringLiteral("Бухгалтер");
    TfmNoticeJournal journal(context, prompts, parent);
    journal.grid()->selectRow(1);
    shoot(journal, QStringLiteral("notice_journal") + suffix);
    TfmNoticeRequest request(list, prompts, parent);
    request.numberEdit()->setText(QStringLiteral("600105032008000003"));
    shoot(request, QStringLiteral("notice_request") + suffix);
    const QList<TAdvice> advices = advicefile::parse(QByteArray(R"(<document>
  <uvedprnum>600105032008000003</uvedprnum><rnn>301900210015</rnn>
  <tax_payer_name>ТОО «Берёзка»</tax_payer_name>
  <taxperiod type="1" kvartal="4" year="2007"/><udate>05.03.2008</udate>
  <date><from>01.10.2007</from><to>31.12.2007</to></date>
  <dekl_type>основная</dekl_type><doctype>300.00</doctype>
  <detail trouble_id="1" trouble_descript="Сумма НДС по счетам-фактурам поставщика не совпадает с декларацией"/>
  <detail trouble_id="2" trouble_descript="Поставщик не представил декларацию за период"/>
  <add_detail trouble_id="1" rnn="600400123456" sf_num="15" sf_date="12.11.2007" sf_sum="1120000.00" sf_nds="120000.00"/>
  <add_detail trouble_id="1" rnn="600400123456" sf_num="16" sf_date="20.11.2007" sf_sum="560000.00" sf_nds="60000.00"/>
  <add_detail trouble_id="2" rnn="581011005124" kv="4" year="2007"/>
</document>)"));
    TfmAdvice advice(advices.first(), home, prompts, parent);
    shoot(advice, QStringLiteral("notice_advice") + suffix);
}

// The windows before the main window's.
void shootStartWindows(StartupContext &context, const QString &suffix)
{
    TfmLogin login(
        { QStringLiteral("admin"), QStringLiteral("buh") }, QStringLiteral("buh"), {});
    shoot(login, QStringLiteral("login") + suffix);
    TfmAskFilePath profile(
        TfmAskFilePath::Kind::Profile, context.store.ProfilePath(), context.programFolder);
    shoot(profile, QStringLiteral("profile") + suffix);
}

// The main window, its menus, and with a document open.
void shootMainWindow(TfmMain &window, const QString &suffix)
{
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
}

void shootMainDialogs(StartupContext &context, QWidget *window, const QString &suffix)
{
    TfmSOper chooser(window);
    shoot(chooser, QStringLiteral("dropchooser") + suffix);
    TfmConnect saving(
        context.settings, [](const QString &) { return false; },
        [](const QString &) { return QString(); }, window);
    shoot(saving, QStringLiteral("savingsettings") + suffix);
    TfmClearArcive archive(window);
    shoot(archive, QStringLiteral("cleararchive") + suffix);
    TfmAbout about(context.settings.GetProgramVersion(), context.store.catalogueVersion(), window);
    shoot(about, QStringLiteral("about") + suffix);
    TConvertor convertor(context.store, quietPrompts(), window);
    shoot(convertor, QStringLiteral("convertor_free") + suffix);
    TConvertor locked(context.store, quietPrompts(), window);
    locked.lockToFile(QDir(context.programFolder).filePath(QStringLiteral("Archive/d110.00_2021.xml")));
    shoot(locked, QStringLiteral("convertor_locked") + suffix);
}

// The user windows and a question with Qt's standard buttons.
void shootUserWindows(StartupContext &context, QWidget *window, const QString &suffix)
{
    TManagerUser users = TManagerUser::forStore(context.store);
    users.Load();
    users.setCurrentIndex(users.IndexOfLogin(QStringLiteral("buh")));
    TPasswordChange change(users, context.settings);
    Tf_Change_pwd password(change, WindowPrompts::standard(), window);
    shoot(password, QStringLiteral("password") + suffix);
    TfmPassport passport(users, context.store, {}, window);
    shoot(passport, QStringLiteral("taxpayer-data") + suffix);
    TfUsers administration(users, QStringLiteral("admin"), WindowPrompts::standard(), window);
    shoot(administration, QStringLiteral("users") + suffix);
    TUserAdministration list(users);
    TUserEditor editor(list, -1, QStringLiteral("admin"));
    TfUser user(editor, WindowPrompts::standard(), window);
    shoot(user, QStringLiteral("user") + suffix);
    // The requisites wizard on its second page, and the form selection window it repeats.
    TfmWisard wizard(users, context.store, window);
    wizard.accept();
    shoot(wizard, QStringLiteral("requisites-wizard-2") + suffix);
    FormSelectionDialog selection(context.store, FormSelectionDialog::NoSave, WindowPrompts::standard(),
        window);
    shoot(selection, QStringLiteral("formselection") + suffix);
    // Qt's print dialog in the interface language (its page set-up is pictured by the window
    // language test: without a printer it warns, which counts here as a problem).
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog print(&printer, window);
    shoot(print, QStringLiteral("print-dialog") + suffix);
    QMessageBox question(QMessageBox::Question, programTitle(), context.texts.GetString(315),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window);
    shoot(question, QStringLiteral("question") + suffix);
    shootConfirmWindows(context.programFolder, outFolder, suffix, window);
}

// The delivery parts: the three connection states of the status bar, the version dialog
// and the question at exit while the outbox holds messages of the program; then sending.
void shootDeliveryWindows(StartupContext &context, TfmMain &window, const QString &suffix)
{
    if (TDisp *disp = window.dispatcher()) {
        const char *states[] = { "connected", "closed", "error" };
        for (int state = 0; state < 3; ++state) {
            disp->OnConnection(state);
            QApplication::processEvents();
            save(window.grab(), QStringLiteral("main_connection_") + QLatin1String(states[state]) + suffix);
        }
    }
    TfmKortVersion version(context.programFolder, context.settings, &window);
    shoot(version, QStringLiteral("kortversion") + suffix);
    QMessageBox outbox(QMessageBox::Question, programTitle(),
        context.texts.GetString(150921) + QLatin1Char('\n') + context.texts.GetString(150922),
        QMessageBox::Yes | QMessageBox::No, &window);
    shoot(outbox, QStringLiteral("exit_outbox") + suffix);

    // The question of the document window, the signing key file asked for at the
    // first send, and the box that says the document went.
    QMessageBox sendQuestion(QMessageBox::Question, programTitle(),
        context.texts.GetString(57) + QStringLiteral("Декларация по НДС ?"), QMessageBox::Yes | QMessageBox::No,
        &window);
    shoot(sendQuestion, QStringLiteral("send_question") + suffix);
    TfmAskFilePath keyFile(TfmAskFilePath::Kind::Keys, {}, context.programFolder, WindowPrompts::standard(), &window);
    shoot(keyFile, QStringLiteral("send_keyfile") + suffix);
    QMessageBox sent(QMessageBox::Information, programTitle(), context.texts.GetString(387), QMessageBox::Ok, &window);
    shoot(sent, QStringLiteral("send_result") + suffix);
}

void shootLanguage(StartupContext &context, const QString &lang)
{
    const QString suffix = QLatin1Char('_') + lang;
    // The windows before the main window's are in the language too, Qt's buttons among them.
    context.texts.SetLanguage(lang.toInt());
    applyInterfaceLanguage(lang.toInt());
    shootStartWindows(context, suffix);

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
    shootMainWindow(window, suffix);
    shootMainDialogs(context, &window, suffix);
    shootUserWindows(context, &window, suffix);
    shootDeliveryWindows(context, window, suffix);
    shootCalendar(context.programFolder, context.texts, suffix);
    shootRegistryWindows(context.store, outFolder, suffix, &window);
    shootNotices(context.programFolder, suffix, &window);
    shootMediaWindows(context.store, outFolder, suffix, &window);
    shootCompareWindow(context.store, outFolder, suffix, &window);
    shootOutDocWindows(window, context.programFolder, outFolder, suffix);
    shootSyncWindows(window, outFolder, suffix);
    if (window.dispatcher())
        shootConfirmRequestWindows(context.store, *window.dispatcher(), outFolder, suffix, &window);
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

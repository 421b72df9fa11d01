/*
 * Implements the main window. FormCreate runs a fixed sequence of start-up steps, and a static
 * table of command rows drives the menus and tool bar, which are enabled by the user's rights and
 * by whether a document is open. New, opened, checked-and-sent and compared documents all pass
 * through one MDI document window, reached through OpenDoc, which turns the user's
 * auto-calculation off while a file loads and puts the user's setting back afterwards. Sending
 * goes through sendDocument with the delivery dispatcher and the outgoing registry. The window
 * owns the dispatcher, plugin manager, registry, notice list and passport look-up and releases
 * them in freeServices on close, or in the destructor, always after the windows that use them.
 */
#include "ui/mainwindow/mainwindow.h"

#include "compare/documentcompare.h"
#include "ui/compare/comparewindow.h"
#include "ui/convert/convertor.h"

#include "registry/presendcheck.h"

#include "document/documentdata.h"
#include "document/formulaengine.h"
#include "document/saxdocumentreader.h"
#include "formula/environment.h"
#include "formula/recalctriggers.h"
#include "delivery/disp.h"
#include "delivery/messagemonitor.h"
#include "foundation/cappedread.h"
#include "foundation/commonname.h"
#include "foundation/filesystem.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/safepath.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/replacestream.h"
#include "foundation/xml/saxreader.h"
#include "inbox/disppluginmanager.h"
#include "inbox/agencyplugins.h"
#include "inbox/confirmsplugins.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/monitorreleases.h"
#include "inbox/outdocmanager.h"
#include "inbox/outdocsstartup.h"
#include "inbox/pluginactions.h"
#include "inbox/remotenoticelist.h"
#include "registry/presendcheck.h"
#include "repository/store.h"
#include "session/documentsend.h"
#include "session/documentsession.h"
#include "startup/startup.h"
#include "ui/calendar/calendarwindow.h"
#include "ui/docwindow/browser.h"
#include "ui/formselection/formselectiondialog.h"
#include "ui/help/helpwindow.h"
#include "ui/models/interfacelanguage.h"
#include "ui/mainwindow/deliverywidgets.h"
#include "ui/mainwindow/maindialogs.h"
#include "ui/mainwindow/messagemonitorwindow.h"
#include "ui/users/adminwindow.h"
#include "ui/users/agencywindow.h"
#include "ui/users/askfilepath.h"
#include "ui/users/passportwindow.h"
#include "ui/users/passwordwindow.h"
#include "ui/users/userstartupwindows.h"
#include "ui/waitwindow.h"
#include "users/manageruser.h"
#include "users/passport.h"
#include "users/userlogin.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace orva {

namespace {

// Resource text ids for this file. Every lookup passes a fallback that is shown when the id has no
// text.
constexpr StringId kCaption = 8;
constexpr StringId kLoadingText = 33;
constexpr StringId kSaveTitle = 49;
constexpr StringId kOpenTitle = 76;
constexpr StringId kExitQuestion = 80;
constexpr StringId kExitLogText = 81;
constexpr StringId kRegistrationFailed = 85;
constexpr StringId kKeyNumberDiffers = 304;
constexpr StringId kOutboxWaits = 150921;
constexpr StringId kOutboxWaitQuestion = 150922;
constexpr StringId kSendManyQuestion = 95;
constexpr StringId kSendOneQuestion = 1095;
constexpr StringId kSentCount = 93;
constexpr StringId kSendCaption = 311;
constexpr StringId kArchiveCleaned = 1556;
constexpr StringId kArchiveEmpty = 1557;
constexpr StringId kArchiveYearMissing = 1558;
constexpr StringId kArchiveCleaningText = 307;
constexpr StringId kCompareDocuments = 165501;
constexpr StringId kCompareFirst = 165521;
constexpr StringId kCompareSecond = 165522;
constexpr StringId kCompareCloseDocument = 165528;

// The one filter used by the open, save, send and compare file dialogs.
const QString kDocumentFilter = QStringLiteral("*.ovz");

QString text(StringId id, const QString &fallback)
{
    return GetStringOr(id, fallback);
}

// The wait window and the hourglass for the length of a scope; gone before any message box
// is shown, so callers keep what they have to say until the guard has ended.
class BusyGuard
{
public:
    // Shows the wait window first and pushes one wait cursor; the destructor undoes both in
    // reverse order. Each guard therefore pushes and pops exactly one override cursor.
    explicit BusyGuard(const QString &text)
        : m_window(ShowWait(text))
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyGuard()
    {
        QApplication::restoreOverrideCursor();
        HideWait(m_window);
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    // The handle returned by ShowWait, given back to HideWait.
    TfrmWait *m_window;
};

// Opening a file sees the user's auto-calculation off; the user's own value comes back on
// every path and is never what the profile is saved with in between.
class AutoCalculationOff
{
public:
    // Keeps a reference to the user's profile, so the profile must outlive the guard. The setting
    // is replaced by the string "0" for as long as the guard lives.
    explicit AutoCalculationOff(TUserInfo &user)
        : m_user(user)
        , m_saved(user.autoCalc)
    {
        m_user.autoCalc = QStringLiteral("0");
    }
    ~AutoCalculationOff() { m_user.autoCalc = m_saved; }
    AutoCalculationOff(const AutoCalculationOff &) = delete;
    AutoCalculationOff &operator=(const AutoCalculationOff &) = delete;

private:
    TUserInfo &m_user;
    // The stored string, kept exactly as it was (for example "1") and written back unchanged.
    QString m_saved;
};

// A document file's reader error as shown and as logged.
struct ReadFailure
{
    QString message;
    QString logLine;
};

// Rethrows the captured exception in order to sort it. An OrvaError contributes its line, column
// and code to the log line; any other std::exception is logged with zeros for all three.
ReadFailure readFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OrvaError &e) {
        const ErrorPlace &place = e.place();
        return { e.message(),
            documentReadLogLine(e.message(), int(place.line), int(place.column), e.code()) };
    } catch (const std::exception &e) {
        const QString message = QString::fromLocal8Bit(e.what());
        return { message, documentReadLogLine(message, 0, 0, 0) };
    }
}

} // namespace

// The menus and status bar are built here, before FormCreate, so every command row exists before
// any start-up step enables or disables it. m_mdi is parented to the window and owned by it.
TfmMain::TfmMain(StartupContext &context, MainWindowServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_services(std::move(services))
    , m_users(std::make_unique<TManagerUser>(TManagerUser::forStore(context.store)))
    , m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("fmMain"));
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdi);
    buildMenus();
    resize(1024, 720);
}

// After freeServices has run, the QPointers are already null and the unique_ptrs already reset, so
// these deletes and resets do nothing. Deleting the sub-window also deletes the document window
// inside it, which clears m_documentWindow before the next line.
TfmMain::~TfmMain()
{
    // The document window goes before the services it uses.
    delete m_documentSubWindow.data();
    delete m_documentWindow.data();
    // The formula environment holds a lambda with a raw pointer into m_passport. It is cleared
    // here, before that member is destroyed.
    if (m_passport)
        EnterpretatorEnviroment::setDefaultPassportLookup({});
    // The notice windows use the list and the dispatcher, the outgoing window the registry.
    delete m_outDocWindow.data();
    delete m_noticeWarning.data();
    delete m_noticeJournal.data();
    // The notice list goes before the plugins, the plugins before their services, and the
    // dispatcher last, since the plugin manager is built on the dispatcher.
    m_notices.reset();
    m_plugins.reset();
    m_pluginServices.reset();
    m_disp.reset();
}

bool TfmMain::FormCreate()
{
    // m_ready stays false if any step fails. closeEvent then closes without questions, and
    // showEvent skips the notices.
    m_ready = false;
    // The order matters. createDispatcher makes the dispatcher, action queue and monitor releases
    // that registerWithDelivery, loadOutgoingRegistry and loadNoticeList use. checkKeyNumber needs
    // the user set by logIn. The temp folder is emptied both first and last.
    static constexpr CreationStep steps[] = {
        &TfmMain::clearTempFolder,
        &TfmMain::readCatalogueHeader,
        &TfmMain::setUpLanguage,
        &TfmMain::buildReferenceMenus,
        &TfmMain::translateAllCaptions,
        &TfmMain::createDispatcher,
        &TfmMain::logIn,
        &TfmMain::registerWithDelivery,
        &TfmMain::acceptDroppedFiles,
        &TfmMain::checkKeyNumber,
        &TfmMain::buildDocumentMenus,
        &TfmMain::loadOutgoingRegistry,
        &TfmMain::loadNoticeList,
        &TfmMain::clearTempFolder,
    };
    // The first step that returns false ends start-up. Only setUpLanguage, logIn and
    // loadOutgoingRegistry can return false; every other step returns true.
    for (const CreationStep step : steps) {
        if (!(this->*step)())
            return false;
    }
    m_ready = true;
    return true;
}

bool TfmMain::clearTempFolder()
{
    // "Temp" is matched without regard to case under the program folder. A partial delete is only
    // logged, so it never stops start-up.
    const QString temp = resolveCaseInsensitive(m_context.programFolder, QStringLiteral("Temp"));
    if (!DeleteFolderTree(temp))
        AddLogMessage(QStringLiteral("[TfmMain] Папка %1 очищена не полностью")
                          .arg(QDir::toNativeSeparators(temp)),
            {}, LogError);
    return true;
}

bool TfmMain::readCatalogueHeader()
{
    try {
        m_context.store.ReadCatalogueHeader();
    } catch (const OrvaError &error) {
        // The menus then stay empty; the catalogue's own error is shown when it is opened.
        AddLogMessage(
            QStringLiteral("[TfmMain.ReadCatalogueHeader] ") + error.message(), {}, LogError);
    }
    return true;
}

// Both failures stop start-up after an information box. The duplicate case shows a message that
// the texts object composes itself. The language is applied and its menu built only on success.
bool TfmMain::setUpLanguage()
{
    TResourceStr &texts = m_context.texts;
    try {
        texts.LoadDefaultLanguage();
    } catch (const ERAPINotUnq &) {
        m_services.prompts.inform(this, texts.duplicateMessage(), QStringLiteral("ORVA"));
        return false;
    } catch (const OrvaError &error) {
        m_services.prompts.inform(this,
            QStringLiteral("Невозможно открыть ресурсный файл ") + error.message(),
            QStringLiteral("ORVA"));
        return false;
    }
    applyInterfaceLanguage(texts.currentLanguageId());
    buildLanguageMenu();
    return true;
}

bool TfmMain::translateAllCaptions()
{
    translateCaptions();
    return true;
}

bool TfmMain::logIn()
{
    // An optional hook run before the login windows. The UI factory can likewise be supplied by
    // the services; otherwise the widget UI is used.
    if (m_services.beforeLogin)
        m_services.beforeLogin();
    std::unique_ptr<UserStartupUi> ui = m_services.userStartupUi
        ? m_services.userStartupUi(*m_users, m_context.store, this)
        : std::make_unique<WidgetUserStartupUi>(*m_users, m_context.store, this);
    const UserStartupResult result
        = RunUserStartup(*m_users, m_context.settings, m_context.store, *ui, m_services.userHooks);
    // Returning false here ends start-up.
    if (!result.loggedIn)
        return false;
    // After this point freeServices saves the user's profile on exit.
    m_loginCancelled = false;
    m_administrationShown = result.showAdministration;
    m_taxpayerDataAllowed = result.enableTaxpayerData;
    UpdateRightsMenus();
    autoCalculationAction()->setChecked(result.autoCalculation);
    // The look-up is owned by the window. The lambda below captures only a raw pointer to it,
    // which is why freeServices and the destructor clear the default look-up before resetting
    // m_passport.
    m_passport = std::make_unique<PassportLookup>(*m_users);
    const PassportLookup *passport = m_passport.get();
    // Formulas name the keys without the "@passport." the look-up expects.
    EnterpretatorEnviroment::setDefaultPassportLookup([passport](const QString &key) {
        // For example, a formula asking for "name" is looked up as "@passport.name".
        return passport->value(QStringLiteral("@passport.") + key);
    });
    return true;
}

bool TfmMain::acceptDroppedFiles()
{
    // Drops are accepted only once the earlier start-up steps have passed; freeServices switches
    // them off again.
    setAcceptDrops(true);
    return true;
}

bool TfmMain::buildDocumentMenus()
{
    AddMenu();
    UpdateRightsMenus();
    return true;
}

// A null registry stops start-up; the ui callbacks let the opener report an error and ask yes/no
// questions, where only Yes counts as agreement.
bool TfmMain::loadOutgoingRegistry()
{
    const QString caption = text(kCaption, QStringLiteral("ORVA"));
    OutDocsStartupUi ui;
    ui.showError = [this, caption](const QString &message) { showError(message, caption); };
    ui.ask = [this, caption](const QString &question) {
        return m_services.prompts.ask(this, question, caption, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    m_outDocs = openOutgoingRegistry(m_context.store.OutDocsPath(), m_context.store.ProgramPath(),
        QDir(m_context.programFolder).filePath(QStringLiteral("Backup")), ui);
    if (!m_outDocs)
        return false;
    // The delivery notes update the registry just loaded.
    m_pluginServices = std::make_unique<PluginServices>(PluginServices { *m_disp, *m_outDocs,
        m_context.store.RootPath(), m_context.store.TempPath(), defaultDeliveryNodes() });
    m_pluginServices->authorityNames = defaultAuthorityNames(m_disp->ClSerName());
    m_pluginServices->actions = m_pluginActions.get();
    m_pluginServices->monitor = m_monitorReleases.get();
    registerRegistryPlugins(*m_plugins, *m_pluginServices);
    registerConfirmsPlugins(*m_plugins, *m_pluginServices, m_context.store.ProgramPath());
    registerMediaPlugins();
    registerConfirmWindows();
    return true;
}

// Who may use a command of the main window and when: a row's group is a set of these, and the
// command is enabled while every one of them holds.
enum CommandGate : int {
    FileRight = 1 << 0,
    OpenRight = 1 << 1,
    InputRight = 1 << 2,
    ExchangeRight = 1 << 3,
    ServiceRight = 1 << 4,
    WithoutDocument = 1 << 5,
    WithDocument = 1 << 6,
    TaxpayerData = 1 << 7, // the login allowed the taxpayer's data
    // This is the highest bit. UpdateRightsMenus tests every bit below it to decide enabling, and
    // this one alone to decide visibility.
    Administration = 1 << 8, // shown only to an administrator
};

std::span<const CommandRow<TfmMain>> TfmMain::commandRows()
{
    using K = CommandKind;
    // A static table that lives for the whole program, so the returned span never dangles. A row
    // with group 0 needs no gate. For example, acOpen, with OpenRight | WithoutDocument, is
    // enabled only when the user has the open right and no document window is open. The position
    // notes below count rows in the order listed.
    static const CommandRow<TfmMain> rows[] = {
        // clang-format off
        { "mmiFile", nullptr, K::Menu, 0, "Файл", nullptr, FileRight },
        { "mmiNew", "mmiFile", K::Menu, 318, "Создать", nullptr, InputRight | WithoutDocument },
        { "acOpen", "mmiFile", K::Action, 316, "Открыть", "Ctrl+O", OpenRight | WithoutDocument, &TfmMain::openCommand },
        { "mmItogForm", "mmiFile", K::Menu, 35, "Формирование итоговой формы", nullptr, InputRight | WithoutDocument },
        { "acOpenSignDoc", "mmiFile", K::Action, 63, "Открыть подписанный документ", nullptr, OpenRight | WithoutDocument, &TfmMain::openSignedDocumentCommand },
        { "acOpenDocSignedAuthAgency", "mmiFile", K::Action, 888, "Открыть документ, завереный уполномоченным органом", nullptr, ExchangeRight | WithoutDocument, &TfmMain::openAgencyDocumentCommand },
        { "mmSended", "mmiFile", K::Action, 319, "Исходящие", "Ctrl+I", ExchangeRight, &TfmMain::outgoingDocumentsCommand },
        { "acSend", "mmiFile", K::Action, 311, "Отправить", nullptr, ExchangeRight, &TfmMain::sendFilesCommand },
        { "N17", "mmiFile", K::Action, 162040, "Журнал учета извещений и уведомлений", nullptr, ExchangeRight, &TfmMain::noticeJournalCommand },
        // After the commands whose places in the menu are fixed.
        { "acCompare", "mmiFile", K::Action, kCompareDocuments, "Сравнить документы…", nullptr, OpenRight, &TfmMain::compareDocumentsCommand },
        { nullptr, "mmiFile", K::Separator, 0, nullptr },
        { "mmiPassport", "mmiFile", K::Action, 59, "Реквизиты налогоплательщика", nullptr, TaxpayerData, &TfmMain::taxpayerDataCommand },
        { "mChangePwd", "mmiFile", K::Action, 320, "Смена пароля", nullptr, 0, &TfmMain::passwordCommand },
        { nullptr, "mmiFile", K::Separator, 0, nullptr },
        { "acExit", "mmiFile", K::Action, 321, "Выход", nullptr, 0, &TfmMain::exitCommand },

        { "mmiServis", nullptr, K::Menu, 322, "Сервис" },
        { "mmiAuto", "mmiServis", K::Checkable, 65, "Использовать авторасчет", nullptr, InputRight, &TfmMain::autoCalculationCommand },
        { "mmCheck", "mmiServis", K::Menu, 66, "Проверка на правильность заполнения", nullptr, InputRight | WithDocument },
        // Ctrl+A stays select-all inside a field; F9 reaches the check from anywhere.
        { "N9", "mmCheck", K::Action, 313, "Документ", "F9; Ctrl+A", InputRight | WithDocument, &TfmMain::checkDocumentCommand },
        { nullptr, "mmiServis", K::Separator, 0, nullptr },
        { "mmConvert", "mmiServis", K::Action, 67, "Конвертация ФНО", nullptr, InputRight, &TfmMain::convertCommand },
        { "mmClearArchive", "mmiServis", K::Action, 69, "Очистить архив", nullptr, ServiceRight, &TfmMain::clearArchiveCommand },
        // Sixth in "Сервис", separators counted.
        { "mmiTaxCalendar", "mmiServis", K::Action, 86, "Налоговый календарь", nullptr, 0, &TfmMain::taxCalendarCommand },
        { "mmsConnecttoNode", "mmiServis", K::Action, 408, "Установить соединение с ЦС", nullptr, ExchangeRight, &TfmMain::connectToNodeCommand },
        { "mmReceiveMessages", "mmiServis", K::Action, 747, "Получить сообщения", nullptr, ExchangeRight, &TfmMain::receiveMessagesCommand },
        { "mmKortVersion", "mmiServis", K::Action, 0, "Используемая версия ВКРТ...", nullptr, ExchangeRight, &TfmMain::kortVersionCommand },
        { "mmiSyncSpr", "mmiServis", K::Menu, 150934, "Синхронизация справочников", nullptr, ExchangeRight },
        { "mmiSyncSprUser", "mmiSyncSpr", K::Menu, 150935, "По запросу пользователя", nullptr, ExchangeRight },

        { "N6", nullptr, K::Menu, 325, "Опции" },
        { "mmiChoiceList", "N6", K::Action, 70, "Работа со списком документов", nullptr, InputRight, &TfmMain::formSelectionCommand },
        { "mmiConect", "N6", K::Action, 71, "Сохранение документов", nullptr, InputRight, &TfmMain::savingSettingsCommand },

        { "mmiAdm", nullptr, K::Menu, 305, "Администрирование", nullptr, Administration },
        { "mmiUser", "mmiAdm", K::Action, 306, "Пользователи", nullptr, Administration, &TfmMain::usersCommand },

        { "mmiWindow", nullptr, K::Menu, 326, "Окна" },
        { "N19", "mmiWindow", K::Action, 327, "Каскадом", nullptr, 0, &TfmMain::cascadeWindows },
        { "N20", "mmiWindow", K::Action, 72, "По вертикали", nullptr, 0, &TfmMain::arrangeSideBySide },
        { "N18", "mmiWindow", K::Action, 73, "По горизонтали", nullptr, 0, &TfmMain::arrangeOneAboveAnother },
        { nullptr, "mmiWindow", K::Separator, 0, nullptr }, // the open windows follow

        { "mmLanguage", nullptr, K::Menu, 328, "Язык" },

        { "mmiHelp", nullptr, K::Menu, 329, "Помощь" },
        { "mmiUserGuide", "mmiHelp", K::Action, 160105, "Руководство пользователя", "F1", 0, &TfmMain::userGuideCommand },
        { nullptr, "mmiHelp", K::Separator, 0, nullptr },
        { "mmiAbout", "mmiHelp", K::Action, 1, "О программе", nullptr, 0, &TfmMain::aboutCommand },
        { "N5", "mmiHelp", K::Action, 75, "Новое в этой версии", nullptr, 0, &TfmMain::releaseNotesCommand },
        { "mmiCodexView", "mmiHelp", K::Menu, 901, "Просмотр налогового кодекса" },
        { "mmiWebLink", "mmiHelp", K::Menu, 0, "Web-ссылки" },
        { nullptr, "mmiHelp", K::Separator, 0, nullptr },
        // Captioned with the address itself (registry.ini), hidden without one.
        { "mmiWebSite", "mmiHelp", K::Action, 0, "Сайт налогового органа", nullptr, 0, &TfmMain::webSiteCommand },

        { "ToolBar1", nullptr, K::ToolBar, 0, "Панель инструментов" },
        { "ToolButton1", "ToolBar1", K::Action, 59, "Реквизиты налогоплательщика", nullptr, TaxpayerData, &TfmMain::taxpayerDataCommand },
        { nullptr, "ToolBar1", K::Separator, 0, nullptr },
        { "tbtnNew", "ToolBar1", K::MenuButton, 318, "Создать", nullptr, InputRight | WithoutDocument, nullptr, "mmiNew" },
        { "tbtnOpen", "ToolBar1", K::Action, 316, "Открыть", nullptr, OpenRight | WithoutDocument, &TfmMain::openCommand },
        { "tbSave", "ToolBar1", K::Action, 330, "Сохранить", nullptr, WithDocument, &TfmMain::saveDocumentCommand },
        { nullptr, "ToolBar1", K::Separator, 0, nullptr },
        // After the first six buttons of the bar, separators counted.
        { "tbtnTaxCalendar", "ToolBar1", K::Action, 86, "Налоговый календарь", nullptr, 0, &TfmMain::taxCalendarCommand },
        { "tbtnChoiceList", "ToolBar1", K::Action, 70, "Работа со списком документов", nullptr, InputRight, &TfmMain::formSelectionCommand },
        { "tbMetod", "ToolBar1", K::Action, 60, "Методология", nullptr, WithDocument, &TfmMain::toggleHintPaneCommand },
        { nullptr, "ToolBar1", K::Separator, 0, nullptr },
        { "tbtnExit", "ToolBar1", K::Action, 321, "Выход", nullptr, 0, &TfmMain::exitCommand },
        // clang-format on
    };
    return rows;
}

void TfmMain::buildMenus()
{
    // Called from the constructor, before anyone has logged in.
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    m_commands.build();
    // Both groups are exclusive, so at most one language and one window item are checked at a
    // time.
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    m_windowGroup = new QActionGroup(this);
    m_windowGroup->setExclusive(true);

    // Three panels: the connection state of the delivery system (drawn once it exists), the
    // text of the delivery messages, and the panel of the outgoing-documents window.
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // m_connection and m_statusText are created here; later methods still test them for null
    // before use.
    auto *connection = new TConnectionIndicator(this);
    connection->setObjectName(QStringLiteral("StatusBar1State"));
    m_connection = connection;
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("StatusBar1Text"));
    m_statusText->setMinimumWidth(300);
    // The third panel is not kept in a member. The outgoing window's filter text finds it by the
    // object name StatusBar1Extra, and the panel is cleared when that window closes.
    auto *third = new QLabel(this);
    third->setObjectName(QStringLiteral("StatusBar1Extra"));
    third->setMinimumWidth(100);
    statusBar()->addWidget(connection);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addWidget(third);

    // Nothing is allowed until a user has logged in.
    UpdateRightsMenus();
}

void TfmMain::buildLanguageMenu()
{
    const TResourceStr &texts = m_context.texts;
    const int current = texts.currentLanguageId();
    const QList<Language> languages = texts.languages();
    // One checkable item per language, named by its index and carrying the language id as its
    // data. Only the current language's item is checked. Triggering an item calls SetGlobalLangId
    // with that id.
    for (int i = 0; i < languages.size(); ++i) {
        const Language &language = languages.at(i);
        auto *item = new QAction(language.name, m_languageGroup);
        item->setObjectName(QStringLiteral("ffff%1").arg(i));
        item->setData(language.id);
        item->setCheckable(true);
        item->setChecked(language.id == current);
        connect(item, &QAction::triggered, this, [this, id = language.id] { SetGlobalLangId(id); });
        languageMenu()->addAction(item);
    }
}

void TfmMain::translateCaptions()
{
    // The new-document menus are rebuilt, so that their captions follow the current language.
    AddMenu();
    setWindowTitle(text(kCaption, QStringLiteral("ORVA")));
    m_commands.retranslate();
    // Before buildReferenceMenus has run, these menus are not filled here. Once built, they are
    // refilled without error boxes, because buildReferenceMenus already reported any failure.
    if (m_referenceMenusBuilt) {
        fillSyncMenu(false);
        fillWebLinkMenu(false);
    }
    fillTaxCodeMenu();
    updateWebSiteItem();
    const QList<QAction *> languages = m_languageGroup->actions();
    // The first two items take a resource text chosen by their index, with the language's own name
    // as the fallback; every later item shows just the name.
    for (int i = 0; i < languages.size(); ++i) {
        QAction *item = languages.at(i);
        const QString name = m_context.texts.GetLanguageName(item->data().toInt());
        item->setText(i < 2 ? text(1730 + i, name) : name);
    }
}

void TfmMain::AddMenu()
{
    // A catalogue that cannot be read is logged and leaves both new-document menus empty instead
    // of failing.
    try {
        AddMenu(m_context.store.ReadDocList(true));
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.AddMenu] ") + error.message(), {}, LogError);
        fillNewDocumentMenus({});
    }
}

// Only ticked entries become items. For example, a list of three with two ticked gives two items
// in each of the two menus.
void TfmMain::AddMenu(const TDocList &ticked)
{
    TDocList checked;
    for (const TDocDefs &entry : ticked) {
        if (entry.checked)
            checked.append(entry);
    }
    fillNewDocumentMenus(newDocumentItems(checked));
}

void TfmMain::fillNewDocumentMenus(const QList<NewDocumentItem> &items)
{
    // Both menus are cleared and filled with the same items.
    m_newItems = items;
    newDocumentMenu()->clear();
    summaryFormMenu()->clear();
    for (const NewDocumentItem &item : items) {
        QAction *create = newDocumentMenu()->addAction(item.caption);
        create->setObjectName(QStringLiteral("new:%1:%2").arg(item.type, item.version));
        create->setToolTip(item.caption);
        create->setStatusTip(item.caption);
        create->setData(item.tag);
        // The item is captured by value, so each action keeps its own copy after m_newItems is
        // replaced.
        connect(create, &QAction::triggered, this, [this, item] { DocClick(item); });
        QAction *summary = summaryFormMenu()->addAction(item.caption);
        summary->setObjectName(QStringLiteral("summary:%1:%2").arg(item.type, item.version));
        summary->setToolTip(item.caption);
        summary->setStatusTip(item.caption);
        summary->setData(item.tag);
        // A summary item marks the summary form before creating the document. documentWindowClosed
        // and discardDocumentWindow reset the mark.
        connect(summary, &QAction::triggered, this, [this, item] {
            m_summaryForm = true;
            DocClick(item);
        });
    }
}

void TfmMain::UpdateRightsMenus()
{
    // rightsMenuState is given null when there is no users manager or no logged-in user.
    const RightsMenuState rights = rightsMenuState(m_users ? m_users->CurrentUser() : nullptr);
    const bool document = hasDocumentWindow();
    const auto holds = [&](int gate) {
        switch (gate) {
        case FileRight: return rights.fileMenu;
        case OpenRight: return rights.open;
        case InputRight: return rights.input;
        case ExchangeRight: return rights.exchange;
        case ServiceRight: return rights.service;
        case WithoutDocument: return !document;
        case WithDocument: return document;
        case TaxpayerData: return m_taxpayerDataAllowed;
        default: return true;
        }
    };
    m_commands.forEachGrouped([&](const CommandRow<TfmMain> &row, QAction &item) {
        bool enabled = true;
        // gate takes the values 1, 2, 4 up to 128 and stops below Administration. Every bit set in
        // the row's group must hold for the row to be enabled. For example, tbSave, with only
        // WithDocument, is enabled exactly while a document window is open.
        for (int gate = 1; gate < Administration; gate <<= 1) {
            if ((row.group & gate) && !holds(gate))
                enabled = false;
        }
        item.setEnabled(enabled);
        // Administration rows are shown or hidden as a whole; their other bits still decide
        // whether they are enabled.
        if (row.group & Administration)
            item.setVisible(m_administrationShown);
    });
    // The outgoing documents window keeps the file menu closed while it is open.
    if (m_outDocWindow)
        setOutDocWindowShown(true);
}

int TfmMain::languageId() const
{
    return m_context.texts.currentLanguageId();
}

QWidget *TfmMain::documentWindow() const
{
    return m_documentWindow.data();
}

void TfmMain::SetGlobalLangId(int languageId)
{
    TResourceStr &texts = m_context.texts;
    try {
        texts.SetLanguage(languageId);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.SetGlobalLangId] ") + error.message(), {}, LogError);
        showError(QStringLiteral("Невозможно открыть ресурсный файл ") + error.message());
    }
    // After a failed switch, the checks return to the language actually in use, and the line below
    // returns with nothing else changed.
    for (QAction *item : m_languageGroup->actions())
        item->setChecked(item->data().toInt() == texts.currentLanguageId());
    if (texts.currentLanguageId() != languageId)
        return;
    applyInterfaceLanguage(languageId);
    try {
        texts.SaveDefaultLanguage(languageId);
    } catch (const OrvaError &error) {
        // The switch holds for this run; only the choice for the next start is lost.
        AddLogMessage(QStringLiteral("[TfmMain.SetGlobalLangId] ") + error.message(), {}, LogError);
        showError(error.message());
    }
    // Each translated surface follows: the menus, every open help window, the calendar, and the
    // document window.
    translateCaptions();
    for (HelpWindow *help : findChildren<HelpWindow *>())
        help->retranslate();
    if (auto *calendar = qobject_cast<TForm1 *>(m_calendar.data()))
        calendar->retranslate();
    retranslateDocumentWindow();
}

void TfmMain::DocClick(const NewDocumentItem &item)
{
    // While a document window is open, this does nothing.
    if (hasDocumentWindow())
        return;
    // The failure is kept until the busy guard has ended, so the error box appears without the
    // wait window. currentUser() throwing for a missing user is caught here as well.
    QString failure;
    {
        const BusyGuard wait(
            text(kLoadingText, QStringLiteral("Подождите, идет загрузка документа...")));
        try {
            DocumentSession::NewDocument spec { item.type, item.version, currentUser().id,
                [this](const QString &key) {
                    return m_passport ? m_passport->value(key) : QString();
                } };
            showDocumentWindow(DocumentSession::create(m_context.store, spec), false);
        } catch (const OrvaError &error) {
            failure = error.message();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    if (failure.isEmpty())
        return;
    AddLogMessage(
        QStringLiteral("Ошибка при создании документа %1 версии %2 (в TfmMain.DocClick): %3")
            .arg(item.type, item.version, failure),
        {}, LogError);
    // Removes any half-made window before the error is shown.
    discardDocumentWindow();
    showError(failure);
}

bool TfmMain::OpenDoc(const QString &file, OpenMode mode, bool readOnly)
{
    // Only CheckAndSend may run while a document window is open, because it shows no window.
    if (mode != OpenMode::CheckAndSend && hasDocumentWindow())
        return false;
    TUserInfo &user = currentUser();
    // Read before AutoCalculationOff replaces it, so this is the user's real setting.
    const bool autoCalculation = user.autoCalculation();
    bool opened = false;
    ReadFailure failure;
    {
        const AutoCalculationOff autoOff(user);
        // Declared outside the busy scope so the session outlives the wait window.
        std::unique_ptr<DocumentSession> document;
        {
            const BusyGuard wait(
                text(kLoadingText, QStringLiteral("Подождите, идет загрузка документа...")));
            try {
                DocumentSession::OpenOptions options;
                // Edit opens writable and recalculated; View opens read-only without
                // recalculation; ViewCalculated opens read-only and recalculated; CheckAndSend
                // opens writable without recalculation, unless readOnly is passed.
                const bool view = mode == OpenMode::View || mode == OpenMode::ViewCalculated;
                options.readOnly = readOnly || view;
                options.recalculate = mode == OpenMode::Edit || mode == OpenMode::ViewCalculated;
                document = DocumentSession::open(m_context.store, file, options);
            } catch (...) {
                failure = readFailure(std::current_exception());
                document.reset();
            }
        }
        if (document) {
            try {
                switch (mode) {
                case OpenMode::Edit:
                case OpenMode::View:
                case OpenMode::ViewCalculated:
                    showDocumentWindow(std::move(document), mode != OpenMode::Edit);
                    opened = true;
                    break;
                case OpenMode::CheckAndSend:
                    opened = checkAndSend(*document, file);
                    break;
                }
            } catch (const std::exception &error) {
                const auto *known = dynamic_cast<const OrvaError *>(&error);
                const QString message
                    = known ? known->message() : QString::fromLocal8Bit(error.what());
                failure = { message,
                    QStringLiteral("Ошибка при открытии документа %1: %2")
                        .arg(QDir::toNativeSeparators(file), message) };
                // Removes a window that may have been shown before the exception was thrown.
                discardDocumentWindow();
            }
        }
    }
    {
        // The user's own setting again, on every path.
        autoCalculationAction()->setChecked(autoCalculation);
    }
    // Applied only after the guard has put the profile's string back.
    setDocumentAutoCalcLabel(autoCalculation);
    // Logged and shown only now, after the wait window is gone.
    if (!failure.message.isEmpty()) {
        AddLogMessage(failure.logLine, {}, LogError);
        showError(failure.message);
    }
    // Every failed CheckAndSend, whether in reading or in sending, adds one to the batch counter.
    if (!opened && mode == OpenMode::CheckAndSend)
        ++m_batchErrors;
    return opened;
}

bool TfmMain::checkAndSend(DocumentSession &document, const QString &file)
{
    // A document that fails the pre-send check is never offered to the session check.
    if (!preSendCheck(document.document(), file))
        return false;
    bool sent = false;
    WindowSessionPrompts prompts(documentPrompts(), this);
    document.checkThenAct(m_context.settings.GetTotalChecking(), ErrorSaveMode::Send, prompts,
        [&] { sent = sendDocument(document.document(), false, file) == SendResult::Sent; });
    return sent;
}

namespace {

// The messages of a send as the main window's boxes, and the agency chooser as its window. A
// file sent without a window is named in each message, so that a batch says which one it was.
class WindowSendPrompts : public SendPrompts
{
public:
    WindowSendPrompts(MainPrompts &prompts, QWidget *parent, const QString &file)
        : m_prompts(prompts)
        , m_parent(parent)
        , m_prefix(file.isEmpty() ? QString() : QDir::toNativeSeparators(file) + QLatin1Char('\n'))
    {
    }
    void information(const QString &message) override
    {
        m_prompts.inform(m_parent, m_prefix + message, text(kCaption, QStringLiteral("ORVA")));
    }
    void warning(const QString &message) override
    {
        m_prompts.warning(m_parent, m_prefix + message, text(kCaption, QStringLiteral("ORVA")));
    }
    void error(const QString &message) override
    {
        m_prompts.error(m_parent, m_prefix + message, text(kCaption, QStringLiteral("ORVA")));
    }
    std::optional<int> chooseAgency(const ReferenceTable &agencies) override
    {
        // The chooser window is parented to the main window.
        return TfmAuthAgency::choose(agencies, m_parent);
    }

private:
    MainPrompts &m_prompts;
    QWidget *m_parent;
    QString m_prefix;
};

} // namespace

SendResult TfmMain::Send(TDocumentData &document, bool toAgency)
{
    // Called from the document window, so no file name is put before the messages.
    return sendDocument(document, toAgency, {});
}

SendResult TfmMain::sendDocument(TDocumentData &document, bool toAgency, const QString &file)
{
    // Refuses before any prompt, with the same file prefix a batch message would carry.
    if (!m_disp || !m_outDocs) {
        showError((file.isEmpty() ? QString() : QDir::toNativeSeparators(file) + QLatin1Char('\n'))
            + QStringLiteral("Отправка невозможна: система доставки или реестр исходящих документов не загружены."));
        return SendResult::Refused;
    }
    WindowSendPrompts prompts(m_services.prompts, this, file);
    SendContext context { m_context.store, *m_disp, *m_outDocs, m_context.settings, currentUser().id,
        m_context.settings.GetKortVersion() };
    DocumentSender sender(std::move(context), prompts);
    // The wait cursor covers the whole send, including any boxes the sender shows. The guard pops
    // it on return or throw.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return sender.Send(document, toAgency);
}

QString TfmMain::CanSend(TDocumentData &document, bool forMedia)
{
    return DocumentSender::CanSend(document, forMedia);
}

bool TfmMain::AlreadyRegistered(const QString &id)
{
    // False when the registry is absent or its file is not on disk, so a registry that was never
    // saved reports nothing as registered.
    return m_outDocs && QFileInfo::exists(m_outDocs->FileName()) && m_outDocs->FindById(id) != nullptr;
}

bool TfmMain::ensureKeyFile()
{
    TUserInfo &user = currentUser();
    // Asks for a key file only when the profile names none.
    if (!user.keysPath.isEmpty())
        return true;
    TfmAskFilePath question(TfmAskFilePath::Kind::Keys, {}, m_context.programFolder, m_services.prompts, this);
    // A cancel or an empty path returns false and saves nothing; otherwise the path is stored in
    // the profile.
    if (m_services.prompts.runDialog(question) != QDialog::Accepted || question.path().isEmpty())
        return false;
    user.keysPath = question.path();
    saveUserOptions();
    return true;
}

void TfmMain::sendFilesCommand()
{
    // Reset first, so an early return leaves no count from an earlier batch.
    m_batchErrors = 0;
    if (!ensureKeyFile())
        return;
    const QStringList files = m_services.prompts.openFiles(this, text(kSendCaption, QStringLiteral("Отправить")),
        m_context.settings.GetDocumentDir(), kDocumentFilter);
    if (files.isEmpty())
        return;
    if (m_services.prompts.ask(this,
            text(kSendManyQuestion, QStringLiteral("Отправить документы в количестве ")) + QString::number(files.size())
                + QStringLiteral(" ."),
            QStringLiteral("ORVA"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QProgressDialog progress(text(kSendCaption, QStringLiteral("Отправить")), QStringLiteral("Отмена"), 0,
        int(files.size()), this);
    progress.setObjectName(QStringLiteral("sendProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // The window-modal progress appears only when the batch takes longer than 500 ms.
    progress.setMinimumDuration(500);
    // OpenDoc's own increment is undone for each file, so the only count is outcome.failed. For
    // example, with three files of which one fails, the user sees "Ошибок - 1" and no success box,
    // even though two were sent.
    const SendBatchOutcome outcome = runSendBatch(
        files,
        [this](const QString &file) {
            // OpenDoc counts its own failures in the batch counter.
            const int before = m_batchErrors;
            const bool sent = OpenDoc(file, OpenMode::CheckAndSend);
            m_batchErrors = before;
            return sent;
        },
        [&progress] { return progress.wasCanceled(); },
        [&progress](int done, int) { progress.setValue(done); });
    progress.reset();
    m_batchErrors = outcome.failed;
    if (m_batchErrors > 0)
        m_services.prompts.inform(this, QStringLiteral("Ошибок - ") + QString::number(m_batchErrors), QStringLiteral("ORVA"));
    else if (outcome.sent > 0)
        m_services.prompts.inform(this,
            text(kSentCount, QStringLiteral("Успешно отправлено документов: ")) + QString::number(outcome.sent),
            QStringLiteral("ORVA"));
}

void TfmMain::openCommand()
{
    m_summaryForm = true;
    if (hasDocumentWindow())
        return;
    const QString file = chooseDocumentFile(text(kOpenTitle, QStringLiteral("Открыть документ")));
    if (!file.isEmpty())
        OpenDoc(file, OpenMode::Edit);
}

void TfmMain::compareDocumentsCommand()
{
    const QString before
        = chooseDocumentFile(text(kCompareFirst, QStringLiteral("Выберите прежний документ")));
    // A cancel at either file dialog ends the command.
    if (before.isEmpty())
        return;
    const QString after
        = chooseDocumentFile(text(kCompareSecond, QStringLiteral("Выберите новый документ")));
    if (!after.isEmpty())
        showComparison(before, after);
}

void TfmMain::showComparison(const QString &before, const QString &after)
{
    DocumentComparison comparison;
    // A comparison that fails shows its error and leaves any earlier comparison window open.
    try {
        comparison = compareDocumentFiles(m_context.store, before, after);
    } catch (const OrvaError &error) {
        m_services.prompts.error(this, error.message(), QStringLiteral("ORVA"));
        return;
    }
    // Only one comparison window is kept; the previous one is closed before the new one opens.
    if (m_compare)
        m_compare->close();
    // A value is shown in its own file: a removed one in the earlier file, any other in the
    // later one, opened in the document window unless another document is open there.
    auto show = [this, before, after](const DocumentDifference &difference) {
        // For example, a Removed value goes to the earlier file and an Added one to the later
        // file.
        const bool inBefore = difference.kind == DifferenceKind::Removed;
        const QString file = inBefore ? before : after;
        TfmBrowser *window = browser();
        if (window
            && QFileInfo(window->filePath()).canonicalFilePath()
                != QFileInfo(file).canonicalFilePath()) {
            m_services.prompts.inform(this,
                text(kCompareCloseDocument,
                    QStringLiteral("Чтобы перейти к значению другого файла, закройте открытый "
                                   "документ.")),
                QStringLiteral("ORVA"));
            // The callback returns true after a box or a failed open; otherwise it returns whether
            // the window found the place.
            return true;
        }
        // With no document window open, the needed file is opened for editing first.
        if (!window && !OpenDoc(file, OpenMode::Edit))
            return true;
        window = browser();
        return window && window->showPlace(differenceCheckPlace(window->document(), difference, inBefore));
    };
    m_compare = TfmCompare::open(std::move(comparison), m_context.store.ProgramPath(), show, this);
}

void TfmMain::handleDroppedFiles(const QStringList &files)
{
    // OpenDoc adds to this counter, and the multi-file branch reports it.
    m_batchErrors = 0;
    if (files.isEmpty())
        return;
    if (files.size() == 1) {
        const QString &file = files.constFirst();
        switch (m_services.prompts.chooseDropOperation(this, file)) {
        case DropOperation::Open:
            // If a document is already open, an Open choice does nothing.
            if (!hasDocumentWindow())
                OpenDoc(file, OpenMode::Edit);
            break;
        case DropOperation::Send:
            if (m_services.prompts.ask(this,
                    text(kSendOneQuestion, QStringLiteral("Отправить документ")) + QLatin1Char(' ')
                        + QDir::toNativeSeparators(file) + QStringLiteral(" ?"),
                    QStringLiteral("ORVA"), QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes)
                OpenDoc(file, OpenMode::CheckAndSend);
            break;
        case DropOperation::None:
            break;
        }
        return;
    }
    if (m_services.prompts.ask(this,
            text(kSendManyQuestion, QStringLiteral("Отправить документы в количестве "))
                + QString::number(files.size()) + QStringLiteral(" ."),
            QStringLiteral("ORVA"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Each file is checked and sent in turn, and a failure does not stop the rest. For example,
    // four files with two failures end with "Ошибок - 2".
    for (const QString &file : files)
        OpenDoc(file, OpenMode::CheckAndSend);
    if (m_batchErrors > 0)
        m_services.prompts.inform(this,
            QStringLiteral("Ошибок - ") + QString::number(m_batchErrors), QStringLiteral("ORVA"));
}

void TfmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted only while drops are enabled and the data carries at least one local file.
    if (acceptDrops() && !droppedLocalFiles(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedLocalFiles(*event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has ended, so the source application is not held by our dialogs.
    QMetaObject::invokeMethod(
        this, [this, files] { handleDroppedFiles(files); }, Qt::QueuedConnection);
}

void TfmMain::checkDocumentCommand()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    // F9 works only when the document's own sub-window is active; with another MDI window active,
    // it does nothing.
    if (!active || !m_documentSubWindow || active != m_documentSubWindow.data())
        return;
    runDocumentCheck();
}

void TfmMain::setAutoCalculation(bool on)
{
    // Without a logged-in user, the setting is neither changed nor saved.
    if (!m_users->CurrentUser())
        return;
    // Stored as the profile string "1" or "0", saved at once, and applied to any open document.
    currentUser().autoCalc = on ? QStringLiteral("1") : QStringLiteral("0");
    saveUserOptions();
    setDocumentAutoCalcLabel(on);
}

void TfmMain::autoCalculationChanged(bool on)
{
    // Sets only the check mark; nothing is saved.
    autoCalculationAction()->setChecked(on);
}

void TfmMain::formSelectionCommand()
{
    // An OrvaError from building or running the dialog is logged and shown.
    try {
        FormSelectionDialog dialog(
            m_context.store, FormSelectionDialog::SaveOnOk, m_services.prompts, this);
        // Saving a new selection rebuilds the new-document menus at once.
        connect(&dialog, &FormSelectionDialog::selectionSaved, this,
            [this](const TDocList &ticked) { AddMenu(ticked); });
        m_services.prompts.runDialog(dialog);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.mmiChoiceList] ") + error.message(), {}, LogError);
        showError(error.message());
    }
}

void TfmMain::savingSettingsCommand()
{
    TfmConnect dialog(
        m_context.settings,
        [this](const QString &question) {
            // Only Ok counts as agreement.
            return m_services.prompts.ask(this, question, QStringLiteral("Предупреждение"),
                       QMessageBox::Ok | QMessageBox::Cancel)
                == QMessageBox::Ok;
        },
        [this](const QString &caption) { return m_services.prompts.chooseFolder(this, caption); },
        this);
    try {
        m_services.prompts.runDialog(dialog);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.mmiConect] ") + error.message(), {}, LogError);
        showError(error.message());
    }
}

void TfmMain::convertCommand()
{
    TConvertor dialog(m_context.store, m_services.prompts, this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::clearArchiveCommand()
{
    TfmClearArcive dialog(this);
    if (m_services.prompts.runDialog(dialog) != QDialog::Accepted)
        return;
    const bool whole = dialog.wholeArchive();
    const QString folder = archiveFolder(m_context.store.RootPath(), whole, dialog.year());
    const QFileInfo info(folder);
    // A symbolic link whose target is missing does not exist, but it is still passed on to
    // cleaning.
    if (!info.exists() && !info.isSymLink()) {
        m_services.prompts.inform(this,
            whole ? text(kArchiveEmpty, QStringLiteral("Архив пуст."))
                  : text(kArchiveYearMissing, QStringLiteral("Архив за указанный год не найден.")),
            text(kArchiveCleaningText, QStringLiteral("Очистка архива")));
        return;
    }
    ArchiveCleaning result;
    {
        const BusyGuard wait(text(kArchiveCleaningText, QStringLiteral("Очистка архива")));
        // Cleaning runs under the busy guard, and the result boxes come after it.
        result = cleanArchive(folder);
    }
    if (result.notDeleted.isEmpty()) {
        m_services.prompts.inform(this,
            text(kArchiveCleaned, QStringLiteral("Очистка архива завершена.")),
            text(kArchiveCleaningText, QStringLiteral("Очистка архива")));
        return;
    }
    // Partial cleaning is logged as one line joined by "; ", and the box lists one path per line.
    AddLogMessage(QStringLiteral("[TfmMain.mmClearArchive] Не удалось удалить: ")
            + result.notDeleted.join(QStringLiteral("; ")),
        {}, LogError);
    m_services.prompts.warning(this,
        QStringLiteral("Архив очищен не полностью. Не удалось удалить:\n")
            + result.notDeleted.join(QLatin1Char('\n')),
        text(kArchiveCleaningText, QStringLiteral("Очистка архива")));
}

void TfmMain::usersCommand()
{
    // currentUser() throws when no one is logged in.
    TfUsers dialog(*m_users, currentUser().login, m_services.prompts, this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::passwordCommand()
{
    TPasswordChange change(*m_users, m_context.settings);
    Tf_Change_pwd dialog(change, m_services.prompts, this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::taxpayerDataCommand()
{
    // The open document follows the saved data at once.
    TfmPassport dialog(
        *m_users, m_context.store,
        [this] {
            // The fields are refreshed only while a document window is open.
            if (TfmBrowser *window = browser())
                refreshPassportFields(window->document(), [this](const QString &key) {
                    return m_passport ? m_passport->value(key) : QString();
                });
        },
        this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::showHelpTopic(const QString &topic)
{
    ShowHelp(this, topic);
}

void TfmMain::aboutCommand()
{
    TfmAbout dialog(
        m_context.settings.GetProgramVersion(), m_context.store.catalogueVersion(), this);
    m_services.prompts.runDialog(dialog);
}

void TfmMain::taxCalendarCommand()
{
    // Any earlier calendar is deleted, so only one exists and the new one reads the current
    // language.
    delete m_calendar.data();
    auto *calendar = new TForm1(m_context.programFolder, m_context.texts, this);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    m_calendar = calendar;
    // Over the middle of the main window, where the user is looking.
    calendar->move(frameGeometry().center() - calendar->rect().center());
    calendar->show();
}

void TfmMain::cascadeWindows()
{
    m_mdi->cascadeSubWindows();
}

void TfmMain::userGuideCommand()
{
    showHelpTopic(UserGuideTopic(languageId()));
}

void TfmMain::arrangeSideBySide()
{
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // For example, a 1000-pixel viewport and three windows give each a width of 333, placed at x =
    // 0, 333 and 666; the remaining pixel is left unused. showNormal first, so that maximized
    // windows can be placed.
    const int width = area.width() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        windows.at(i)->showNormal();
        windows.at(i)->setGeometry(i * width, 0, width, area.height());
    }
}

void TfmMain::arrangeOneAboveAnother()
{
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // Heights are split the same way, with any remainder at the bottom left unused.
    const int height = area.height() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        windows.at(i)->showNormal();
        windows.at(i)->setGeometry(0, i * height, area.width(), height);
    }
}

QString TfmMain::SaveDocumentAs(TDocumentData &document)
{
    const QString path = m_services.prompts.saveFile(this,
        text(kSaveTitle, QStringLiteral("Сохранение документа")),
        m_context.settings.GetDocumentDir(), kDocumentFilter);
    // Returns an empty string when the dialog is cancelled.
    return path.isEmpty() ? QString() : writeDocumentAs(document, path);
}

QString TfmMain::chooseDocumentFile(const QString &title)
{
    return m_services.prompts.openFile(
        this, title, m_context.settings.GetDocumentDir(), kDocumentFilter);
}

void TfmMain::AddWindow(const QString &caption, QWidget *window)
{
    // The new item becomes the only checked window item.
    for (QAction *item : m_windowGroup->actions())
        item->setChecked(false);
    auto *item = new QAction(caption, m_windowGroup);
    item->setObjectName(QStringLiteral("windowItem"));
    item->setCheckable(true);
    item->setChecked(true);
    // The QPointer makes the action do nothing once the window is gone. A window matches either as
    // the widget inside a sub-window or as the sub-window itself.
    connect(item, &QAction::triggered, this, [this, window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
            if (sub->widget() == window || sub == window) {
                m_mdi->setActiveSubWindow(sub);
                sub->show();
            }
        }
        window->show();
    });
    windowMenu()->addAction(item);
    m_windowItems.insert(window, item);
    // While any window is listed, the language cannot be changed.
    languageMenu()->menuAction()->setEnabled(false);
}

void TfmMain::RemoveWindow(QWidget *window)
{
    QAction *item = m_windowItems.take(window);
    delete item;
    const QList<QMdiSubWindow *> remaining = m_mdi->subWindowList();
    // The sub-windows are searched from last to first, skipping the removed one, and the first
    // with a menu item is checked. Only MDI sub-windows are searched.
    for (auto it = remaining.crbegin(); it != remaining.crend(); ++it) {
        QWidget *child = (*it)->widget();
        if (child == window)
            continue;
        if (QAction *last = m_windowItems.value(child)) {
            last->setChecked(true);
            break;
        }
    }
}

void TfmMain::documentWindowOpened(QWidget *window)
{
    m_documentWindow = window;
    // The language menu stays disabled while a document is open.
    languageMenu()->menuAction()->setEnabled(false);
    UpdateRightsMenus();
}

void TfmMain::documentWindowClosed(QWidget *window)
{
    // The pointer is cleared only when it still names this window.
    if (m_documentWindow == window)
        m_documentWindow = nullptr;
    m_summaryForm = false;
    // UpdateRightsMenus below disables the language menu again while the outgoing window is open.
    languageMenu()->menuAction()->setEnabled(true);
    UpdateRightsMenus();
}

TUserInfo &TfmMain::currentUser()
{
    TUserInfo *user = m_users->CurrentUser();
    // Callers inside a try that catches OrvaError turn this into an error message.
    if (!user)
        throw OrvaError(QStringLiteral("Пользователь не выбран"));
    return *user;
}

const TINI &TfmMain::settings() const
{
    return m_context.settings;
}

void TfmMain::saveUserOptions()
{
    try {
        // A failed save is logged and shown, not rethrown.
        m_users->Save();
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("[TfmMain] Профиль не сохранён: ") + error.message(), {}, LogError);
        showError(error.message());
    }
}

bool TfmMain::BasedCheckedDocument(TDocumentData &document)
{
    return preSendCheck(document, {});
}

bool TfmMain::preSendCheck(TDocumentData &document, const QString &file)
{
    // The number the document must carry is the one in the name of the signing key.
    QString keyNumber;
    // The key number stays empty when the delivery client is not loaded or reports "Error" as the
    // key name.
    if (m_disp && m_disp->isLoaded()) {
        const QString name = m_disp->GetDSName();
        if (name != QLatin1String("Error"))
            keyNumber = CommonNameOf(name);
    }
    PreSendResult result;
    try {
        result = orva::BasedCheckedDocument(document, keyNumber);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[BasedCheckedDocument] ") + error.message(), {}, LogError);
        showError(error.message());
        return false;
    }
    if (result.passed())
        return true;
    // Among many files sent at once the box must say which one it is about.
    showError(file.isEmpty() ? result.message()
                             : QDir::toNativeSeparators(file) + QStringLiteral("\n\n")
                + result.message());
    return false;
}

void TfmMain::showError(const QString &message, const QString &caption)
{
    m_services.prompts.error(this, message, caption.isEmpty() ? QStringLiteral("Ошибка") : caption);
}

void TfmMain::closeEvent(QCloseEvent *event)
{
    // If start-up failed or services are already freed, the window closes without questions.
    if (!m_ready || m_servicesFreed) {
        event->accept();
        return;
    }
    // Messages of this program still waiting in the outbox leave only while it runs. (The two
    // texts are two lines of the box.)
    if (m_disp && m_disp->getOutBoxMessagesCount(true) > 0
        && m_services.prompts.ask(this,
               text(kOutboxWaits, QStringLiteral("В исходящих ВКРТ есть неотправленные сообщения программы."))
                   + QLatin1Char('\n') + text(kOutboxWaitQuestion, QStringLiteral("Дождаться их отправки?")),
               QStringLiteral("ORVA"), QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes) {
        // Answering Yes keeps the program running so the waiting messages can leave; No goes on to
        // the exit question.
        event->ignore();
        return;
    }
    // m_exitAgreed, set by the restart after synchronisation, skips the exit question.
    if (!m_exitAgreed
        && m_services.prompts.ask(this,
            text(kExitQuestion, QStringLiteral("Завершить работу с программой?")),
            QStringLiteral("ORVA"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // A document the user chooses to keep ends the close here.
    if (!closeDocumentWindow()) {
        event->ignore();
        return;
    }
    freeServices();
    event->accept();
}

void TfmMain::freeServices()
{
    setAcceptDrops(false);
    m_context.settings.SaveLastWorkedUser();
    // The profile is saved only after a completed login; a failure here is only logged, since the
    // window is closing.
    if (!m_loginCancelled) {
        try {
            m_users->Save();
        } catch (const OrvaError &error) {
            AddLogMessage(
                QStringLiteral("[TfmMain] Профиль не сохранён: ") + error.message(), {}, LogError);
        }
    }
    // The formula environment's look-up is cleared before the object it points to is freed.
    if (m_passport) {
        EnterpretatorEnviroment::setDefaultPassportLookup({});
        m_passport.reset();
    }
    if (m_dispWait)
        m_dispWait->close();
    // Windows first, then the notice list, plugins, plugin services, and finally the dispatcher
    // they all use.
    delete m_outDocWindow.data();
    delete m_noticeWarning.data();
    delete m_noticeJournal.data();
    m_notices.reset();
    m_plugins.reset();
    m_pluginServices.reset();
    m_disp.reset();
    AddLogMessage(
        text(kExitLogText, QStringLiteral("Завершена работа программы")) + QStringLiteral(" ORVA"));
    // Set last; closeEvent and other methods check this flag and return early once it is set.
    m_servicesFreed = true;
}

// --- Delivery ------------------------------------------------------------------------------

bool TfmMain::createDispatcher()
{
    TDispOptions options = TDispOptions::fromSettings(m_context.programFolder, m_context.settings);
    // A driver factory supplied in the services replaces the one the settings would give.
    if (m_services.deliveryDriver)
        options.driverFactory = m_services.deliveryDriver;
    // The monitor must exist before the dispatcher, because the options take a pointer to it as
    // the gate.
    createMessageMonitor();
    options.gate = m_monitor.get();
    m_disp = std::make_unique<TDisp>(options);
    m_plugins = std::make_unique<TDispPluginManager>(*m_disp);
    // The plugin manager is built on the dispatcher and then registered as its factory.
    m_disp->setPluginFactory(m_plugins.get());
    // Plugins open no window inside the receive loop; what they ask for runs after it.
    m_pluginActions = std::make_unique<PluginActionQueue>();
    m_pluginActions->runAfterReceive(*m_disp);
    setUpSyncActions();
    connect(m_disp.get(), &TDisp::connectionChanged, this, [this](int code, const QString &) { setConnectionState(code); });
    connect(m_disp.get(), &TDisp::statusText, this, [this](const QString &message) {
        if (m_statusText)
            m_statusText->setText(message);
    });
    connect(m_disp.get(), &TDisp::waitRequested, this, &TfmMain::showDispatcherWait);
    connect(m_disp.get(), &TDisp::waitClosed, this, [this] {
        if (m_dispWait)
            m_dispWait->close();
    });
    return true;
}

bool TfmMain::registerWithDelivery()
{
    // A failed registration is shown only when the GetIsSkrt setting is on; otherwise it passes
    // silently.
    if (!m_disp->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"))
        && m_context.settings.GetIsSkrt())
        showError(text(kRegistrationFailed, QStringLiteral("Не удалось зарегистрировать программу в системе доставки ВКРТ.")));
    // Without a delivery client there is no connection to show.
    if (!m_disp->isLoaded())
        return true;
    m_disp->OnConnection(0);
    // A connection that cannot be made is shown as such, not as the "connected" just set.
    if (!m_disp->Connect(2))
        setConnectionState(2);
    return true;
}

bool TfmMain::checkKeyNumber()
{
    if (!m_disp->isLoaded())
        return true;
    const QString name = m_disp->GetDSName();
    // An empty key name, or one reading "Error", skips the comparison.
    if (name.trimmed().isEmpty() || name.trimmed() == QLatin1String("Error"))
        return true;
    const QString keyNumber = CommonNameOf(name);
    const QString userNumber = currentUser().rnn;
    // A mismatch only warns and logs, and start-up goes on. For example, a key named for 123 and a
    // profile with 456 log "Ожидался: 456; Записан: 123".
    if (keyNumber != userNumber) {
        m_services.prompts.warning(this,
            text(kKeyNumberDiffers, QStringLiteral("Указанный РНН не совпадает с РНН в названии ключа подписи.")),
            QStringLiteral("Предупреждение!"));
        AddLogMessage(QStringLiteral("Указанный РНН не совпадает с РНН в название ключа (в TfUsers.CheckedRNN) "
                                     "(Ожидался: %1; Записан: %2)")
                          .arg(userNumber, keyNumber),
            {}, LogError);
    }
    return true;
}

void TfmMain::setConnectionState(int state)
{
    // The indicator's description replaces the current delivery text in the status bar, and is
    // logged only when it is non-empty.
    const QString description = m_connection->setState(state);
    if (m_statusText)
        m_statusText->setText(description);
    if (!description.isEmpty())
        AddLogMessage(QStringLiteral("[TfmMain.Connection] ") + description);
}

int TfmMain::connectionState() const
{
    // kNoState is returned when the indicator was never created.
    return m_connection ? m_connection->state() : TConnectionIndicator::kNoState;
}

QString TfmMain::statusText() const
{
    return m_statusText ? m_statusText->text() : QString();
}

QString TfmMain::connectionDescription() const
{
    return m_connection ? m_connection->accessibleDescription() : QString();
}

void TfmMain::createMessageMonitor()
{
    // Logging runs by now, so a fault in the table is logged where it can be read.
    m_monitor = std::make_unique<TMessageMonitor>();
    // The file is resolved without regard to case under the repository root.
    m_monitor->LoadIntervals(resolveCaseInsensitivePath(m_context.store.RootPath(), QStringLiteral("spr/messages.xml")));
    m_monitorReleases = std::make_unique<MonitorReleases>(*m_monitor);
    m_monitor->setWindowOpener([this] { showMessageMonitor(); });
    // A status request that is never answered does not keep its wait window open.
    m_monitor->setExpiryListener([this](const QString &requestClass) {
        // The match is on the prefix, so any request class beginning with "request-doc-status"
        // closes the wait window.
        if (requestClass.startsWith(QLatin1String("request-doc-status")) && m_dispWait)
            m_dispWait->close();
    });
}

void TfmMain::showMessageMonitor()
{
    // Created at the first refusal and kept: closing only hides it.
    if (!m_monitorWindow)
        m_monitorWindow = new TfmMessageMonitor(*m_monitor, this);
    m_monitorWindow->show();
    m_monitorWindow->raise();
}

void TfmMain::showDispatcherWait()
{
    // Created once and reused; the dispatcher's waitClosed signal and the monitor's expiry
    // listener close it.
    if (!m_dispWait)
        m_dispWait = new TfmDispWait(this);
    m_dispWait->show();
    m_dispWait->raise();
}

void TfmMain::connectToNodeCommand()
{
    if (m_disp)
        m_disp->Connect(2);
}

void TfmMain::receiveMessagesCommand()
{
    if (m_disp)
        m_disp->Receive();
}

void TfmMain::kortVersionCommand()
{
    TfmKortVersion dialog(m_context.programFolder, m_context.settings, this);
    // The lambda captures the dialog by reference, which holds because the dialog lives until
    // runDialog returns.
    dialog.showProblem = [this, &dialog](const QString &problem) {
        m_services.prompts.inform(&dialog, problem, dialog.windowTitle());
    };
    m_services.prompts.runDialog(dialog);
}

} // namespace orva

// The document window.
namespace orva {

TfmBrowser *TfmMain::browser() const
{
    // Null both when no document window is open and when the window is not a TfmBrowser.
    return qobject_cast<TfmBrowser *>(m_documentWindow.data());
}

BrowserPrompts &TfmMain::documentPrompts()
{
    // Prompts supplied by the services win; otherwise one WidgetBrowserPrompts is created on first
    // use and kept.
    if (m_services.documentPrompts)
        return *m_services.documentPrompts;
    if (!m_ownDocumentPrompts)
        m_ownDocumentPrompts = std::make_unique<WidgetBrowserPrompts>();
    return *m_ownDocumentPrompts;
}

void TfmMain::showDocumentWindow(std::unique_ptr<DocumentSession> document, bool viewOnly)
{
    // The window keeps the session (the document and its engine) for as long as it lives.
    auto *window = new TfmBrowser(
        *this, std::move(document), languageId(), nullptr, m_services.documentPrompts);
    m_documentWindow = window;
    m_documentSubWindow = m_mdi->addSubWindow(window);
    m_documentSubWindow->setObjectName(QStringLiteral("documentSubWindow"));
    // The transparent 16×16 icon is used only when the application has no icon of its own.
    if (QApplication::windowIcon().isNull()) {
        // Without a program icon the frame would show the toolkit's logo.
        QPixmap none(16, 16);
        none.fill(Qt::transparent);
        m_documentSubWindow->setWindowIcon(QIcon(none));
    }
    if (viewOnly)
        window->setViewOnly(true);
    m_documentSubWindow->showMaximized();
}

void TfmMain::discardDocumentWindow()
{
    // Copied first, because documentWindowClosed clears m_documentWindow.
    const QPointer<QWidget> window = m_documentWindow;
    if (window) {
        RemoveWindow(window);
        documentWindowClosed(window);
    }
    // After this delete the local QPointer is null, so the next delete does nothing.
    delete m_documentSubWindow.data(); // with the window in it
    delete window.data();
    m_documentWindow = nullptr;
    // The state is reset even when there was no window to discard.
    m_summaryForm = false;
    languageMenu()->menuAction()->setEnabled(true);
    UpdateRightsMenus();
}

void TfmMain::retranslateDocumentWindow()
{
    if (TfmBrowser *window = browser())
        window->LoadMenu_InLang();
}

void TfmMain::setDocumentAutoCalcLabel(bool on)
{
    TfmBrowser *window = browser();
    if (!window)
        return;
    window->setAutoCalcLabel(on);
    // The window read the user's setting while the file was opening, when it was off.
    window->document().engine().setAutoRecalc(on);
}

void TfmMain::runDocumentCheck()
{
    if (TfmBrowser *window = browser())
        window->runDocumentCheck();
}

void TfmMain::saveDocumentCommand()
{
    // Saves only while the document's sub-window is the active one.
    if (TfmBrowser *window = browser(); window && m_mdi->activeSubWindow() == m_documentSubWindow)
        window->saveCommand();
}

void TfmMain::toggleHintPaneCommand()
{
    if (TfmBrowser *window = browser(); window && m_mdi->activeSubWindow() == m_documentSubWindow)
        window->toggleHintPane();
}

bool TfmMain::closeDocumentWindow()
{
    TfmBrowser *window = browser();
    // True when there is no document window, when it is already closed, or when it agrees to
    // close; false keeps the main window open.
    return !window || window->isClosed() || window->requestClose();
}

} // namespace orva

#pragma once
// The program's main window: the frame that holds the document window, the menus and tool bar
// of every command, the language switch, and the second half of start-up (language, catalogue,
// login, menus by the user's rights).

#include "delivery/dispmanager.h"
#include "media/drivekind.h"
#include "ui/commandtable.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/mainwindow/mainprompts.h"
#include "ui/mainwindow/mainwindowrules.h"
#include "users/userstartup.h"

#include <QMainWindow>
#include <QPointer>

#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;
class QUrl;

namespace orva {

class BrowserPrompts;
class DocumentSession;
class TConnectionIndicator;
class TDisp;
class TDispPluginManager;
class TMessageMonitor;
class MonitorReleases;
class PluginActionQueue;
class TfmDispWait;
class TfmBrowser;
class PassportLookup;
class TDocList;
class TManagerUser;
class TOutDocManager;
struct PluginServices;
struct AgencyPluginServices;
struct ConfirmWindowContext;
struct SignedMediaContext;
class TRemoteNoticeList;
struct StartupContext;
struct TMenuItemsInfo;

// What the main window uses that tests replace.
struct MainWindowServices
{
    MainPrompts prompts = MainPrompts::standard();
    // The windows of the user steps of start-up (profile file, login, requisites wizard);
    // empty: the program's own windows.
    std::function<std::unique_ptr<UserStartupUi>(TManagerUser &, TStore &, QWidget *)>
        userStartupUi;
    UserStartupHooks userHooks;
    // Runs before the first window of the login opens (the splash window goes then).
    std::function<void()> beforeLogin;
    // The questions of the document window (close, check errors); empty: its own boxes.
    BrowserPrompts *documentPrompts = nullptr;
    // Makes the delivery driver instead of the drivers of this build (tests).
    TDispManager::DriverFactory deliveryDriver;
    // Tells removable disks from fixed ones for the work with media; empty: the system's.
    DriveProbe driveProbe;
    // Opens a web address (http or https only reach it) in the user's browser; empty: the
    // desktop's own handler.
    std::function<bool(const QUrl &)> openUrl;
};

class TfmMain : public QMainWindow, public DocumentWindowHost
{
    Q_OBJECT

public:
    enum class OpenMode {
        Edit = 1, // into the document window
        CheckAndSend = 2, // checked without a window, then sent
        View = 3, // into the document window, nothing can be changed
        // A sent return's saved copy: recalculated as a file opened for editing is, then
        // shown as in View.
        ViewCalculated = 4,
    };

    TfmMain(StartupContext &context, MainWindowServices services = {}, QWidget *parent = nullptr);
    ~TfmMain() override;

    // Runs the creation steps in order; answers the ready flag. A step that fails has shown why,
    // and the program ends.
    bool FormCreate();
    bool isReady() const { return m_ready; }

    // Commands.
    void DocClick(const NewDocumentItem &item);
    // Answers whether the document was read (and, in mode 2, checked without errors).
    bool OpenDoc(const QString &file, OpenMode mode, bool readOnly = false);
    void openCommand();
    // "Сравнить документы…": an earlier and a later file of one return, their differences in
    // a window whose lines open the value in the document window.
    void compareDocumentsCommand();
    // The window of the differences between two document files, the earlier one first; an
    // error box when they do not compare (unreadable, of different kinds).
    void showComparison(const QString &before, const QString &after);
    void handleDroppedFiles(const QStringList &files);
    void AddMenu();
    void AddMenu(const TDocList &ticked);
    void SetGlobalLangId(int languageId);
    void checkDocumentCommand();
    void setAutoCalculation(bool on);
    void formSelectionCommand();
    void savingSettingsCommand();
    void clearArchiveCommand();
    void convertCommand();
    void usersCommand();
    void passwordCommand();
    void taxpayerDataCommand();
    void aboutCommand();
    // Opens the tax calendar; one opened before is closed first, so there is only ever one.
    void taxCalendarCommand();
    // The tax calendar window while it is open.
    QWidget *taxCalendar() const { return m_calendar; }
    // Opens a page of the home's help in the help window.
    void showHelpTopic(const QString &topic);
    void arrangeSideBySide();
    void arrangeOneAboveAnother();

    // State, for the document window and tests.
    int languageId() const;
    int batchErrors() const { return m_batchErrors; }
    QMdiArea *mdiArea() const { return m_mdi; }
    QWidget *documentWindow() const;
    TfmBrowser *browser() const;
    TManagerUser &users() { return *m_users; }
    // The registry of outgoing documents; null until the creation step has loaded it.
    TOutDocManager *outDocManager() const { return m_outDocs.get(); }
    // The taxpayer's notices of desk audits; null until the creation step has made it.
    TRemoteNoticeList *noticeList() const { return m_notices.get(); }
    // The differences window while it is open.
    QWidget *compareWindow() const { return m_compare; }
    // The journal of notices while it is open.
    QWidget *noticeJournal() const { return m_noticeJournal; }
    // The warning about new notices while it is open.
    QWidget *noticeWarning() const { return m_noticeWarning; }
    // Opens the journal of notices; one opened before is raised.
    void noticeJournalCommand();
    // What the first showing of the window does: confirms the advices received, then (queued)
    // warns about new or shown notices.
    void confirmWaitingNotices();
    void showNoticeWarning();
    QMenu *newDocumentMenu() const { return m_commands.menu("mmiNew"); }
    QMenu *summaryFormMenu() const { return m_commands.menu("mmItogForm"); }
    QMenu *languageMenu() const { return m_commands.menu("mmLanguage"); }
    QMenu *windowMenu() const { return m_commands.menu("mmiWindow"); }
    QAction *autoCalculationAction() const { return m_commands.action("mmiAuto"); }
    QAction *command(const char *name) const { return m_commands.action(name); }
    // The dispatcher; null before its creation step and after exit.
    TDisp *dispatcher() const { return m_disp.get(); }
    // The windows received messages ask for, shown once each receive has ended; the viewers
    // register their handlers here.
    PluginActionQueue *pluginActions() const { return m_pluginActions.get(); }
    // The last connection event of the delivery client (7 before any).
    int connectionState() const;
    QString statusText() const;
    QString connectionDescription() const;

    // Delivery commands.
    void connectToNodeCommand();
    void receiveMessagesCommand();
    void kortVersionCommand();

    // DocumentWindowHost
    QString SaveDocumentAs(TDocumentData &document) override;
    QString chooseDocumentFile(const QString &title) override;
    void AddWindow(const QString &caption, QWidget *window) override;
    void RemoveWindow(QWidget *window) override;
    void UpdateRightsMenus() override;
    bool summaryFormFlag() const override { return m_summaryForm; }
    void documentWindowOpened(QWidget *window) override;
    void documentWindowClosed(QWidget *window) override;
    void autoCalculationChanged(bool on) override;
    TUserInfo &currentUser() override;
    const TINI &settings() const override;
    void saveUserOptions() override;
    SendResult Send(TDocumentData &document, bool toAgency) override;
    QString CanSend(TDocumentData &document, bool forMedia) override;
    bool AlreadyRegistered(const QString &id) override;
    bool BasedCheckedDocument(TDocumentData &document) override;
    int registeredState(const QString &id) override;
    void SaveSignedToMedia(TDocumentData &document) override;
    void SaveForAuthAgency(TDocumentData &document) override;

    // "Открыть подписанный документ": a signed document, or a part of one, chosen; put
    // together, verified and opened; a failure is shown and nothing opens.
    void openSignedDocumentCommand();
    // "Открыть документ, завереный уполномоченным органом": the answers of agencies on a disk
    // (or in a folder), filed like received messages.
    void openAgencyDocumentCommand();

    // "Исходящие": the outgoing documents window, or the open one brought forward.
    void outgoingDocumentsCommand();
    // The outgoing documents window while it is open.
    QWidget *outDocWindow() const;

    // "Отправить": the signing key file asked for once, several documents chosen, each
    // checked and sent; afterwards the count of errors or of documents sent.
    void sendFilesCommand();

    // Reference-book synchronisation, web links and the help items.
    QMenu *syncMenu() const { return m_commands.menu("mmiSyncSprUser"); }
    QMenu *webLinkMenu() const { return m_commands.menu("mmiWebLink"); }
    QMenu *taxCodeMenu() const { return m_commands.menu("mmiCodexView"); }
    // Sends the requests of a synchronisation mode ("FULL", "BY_LAST", "FROM_TO"); a failure
    // is shown and logged.
    void syncRequestCommand(const QString &mode);
    // Opens the item's page, or fetches a new list for the update item.
    void webLinkCommand(const TMenuItemsInfo &item);
    void updateWebLinksCommand(const QString &url);
    void releaseNotesCommand();
    // Opens the tax code of `year` in the interface language in the help window.
    void taxCodeCommand(int year);
    void webSiteCommand();
protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    using CreationStep = bool (TfmMain::*)();

    // Creation steps.
    bool clearTempFolder();
    bool readCatalogueHeader();
    bool setUpLanguage();
    bool translateAllCaptions();
    bool logIn();
    bool createDispatcher();
    bool registerWithDelivery();
    bool checkKeyNumber();
    bool acceptDroppedFiles();
    bool buildDocumentMenus();
    bool loadOutgoingRegistry();
    bool loadNoticeList();
    // The confirmation and prescription windows the receive queue opens.
    void registerConfirmWindows();
    // What the confirmation windows need, with `parent` as their parent.
    ConfirmWindowContext confirmWindowContext(QWidget *parent);
    // While the outgoing documents window is open the tool bar is hidden and the file and
    // language menus are disabled.
    void setOutDocWindowShown(bool shown);
    void outDocWindowClosed();
    // Opens a sent document read-only: a saved copy, or a document an agency signed (verified).
    void openSentDocument(const QString &file, bool agencySigned);
    void showAgencyProtocol(const QString &file);

    // The menus and the tool bar: one row per command.
    static std::span<const CommandRow<TfmMain>> commandRows();
    void buildMenus();
    void exitCommand() { close(); }
    void autoCalculationCommand() { setAutoCalculation(autoCalculationAction()->isChecked()); }
    void cascadeWindows();
    void userGuideCommand();
    void buildLanguageMenu();
    void translateCaptions();
    void fillNewDocumentMenus(const QList<NewDocumentItem> &items);
    bool hasDocumentWindow() const { return documentWindow() != nullptr; }
    // What the main window asks of the document window.
    // Shows the session's document in the document window, which takes the session; throws
    // when the window cannot be made.
    void showDocumentWindow(std::unique_ptr<DocumentSession> document, bool viewOnly);
    // Removes a half-built document window without its close question.
    void discardDocumentWindow();
    void retranslateDocumentWindow();
    void setDocumentAutoCalcLabel(bool on);
    void runDocumentCheck();
    void saveDocumentCommand();
    void toggleHintPaneCommand();
    // Closes the document window through its own close question; false when the user kept it.
    bool closeDocumentWindow();

    bool checkAndSend(DocumentSession &document, const QString &file);
    // The signing key file of the current user, asked for when the profile has none; false
    // when the user gave none.
    bool ensureKeyFile();
    // The send of a document; `file` (of a send without a window) is named in its messages.
    SendResult sendDocument(TDocumentData &document, bool toAgency, const QString &file);
    // The check before sending; the error box names `file` when it is given.
    bool preSendCheck(TDocumentData &document, const QString &file);
    BrowserPrompts &documentPrompts();
    void showError(const QString &text, const QString &caption = {});
    void freeServices();
    void setConnectionState(int state);
    void showDispatcherWait();
    void createMessageMonitor();
    // The confirmation-request window, from the outgoing documents window.
    void confirmationRequestsCommand();
    void showMessageMonitor();
    // What the work with media needs; false (with the reason shown) without a delivery client
    // or registry.
    bool mediaReady();
    void registerMediaPlugins();
    // The windows that follow a reference-book synchronisation answer.
    void setUpSyncActions();
    // The menus of synchronisation and web links; a list that cannot be read is shown (at
    // creation) and leaves its menu empty.
    bool buildReferenceMenus();
    void fillSyncMenu(bool reportFailure);
    void fillWebLinkMenu(bool reportFailure);
    void fillWebLinkItems(const QList<TMenuItemsInfo> &items);
    void fillTaxCodeMenu();
    void updateWebSiteItem();
    // Opens an http or https address; anything else is refused with a message.
    bool openLink(const QString &url);
    SignedMediaContext mediaContext();

    StartupContext &m_context;
    MainWindowServices m_services;
    std::unique_ptr<TManagerUser> m_users;
    std::unique_ptr<PassportLookup> m_passport;
    std::unique_ptr<BrowserPrompts> m_ownDocumentPrompts;
    std::unique_ptr<TOutDocManager> m_outDocs;
    std::unique_ptr<TRemoteNoticeList> m_notices;
    QPointer<QWidget> m_noticeJournal;
    QPointer<QWidget> m_compare;
    QPointer<QWidget> m_noticeWarning;
    QPointer<QWidget> m_outDocWindow;
    bool m_noticesAtShowDone = false;
    // Declared before the dispatcher, whose driver asks it, so that it goes after it.
    std::unique_ptr<TMessageMonitor> m_monitor;
    std::unique_ptr<MonitorReleases> m_monitorReleases;
    QPointer<QWidget> m_monitorWindow;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TDispPluginManager> m_plugins;
    std::unique_ptr<PluginServices> m_pluginServices;
    std::unique_ptr<PluginActionQueue> m_pluginActions;
    bool m_exitAgreed = false; // the user already agreed to end the program
    std::unique_ptr<AgencyPluginServices> m_agencyServices;
    QPointer<TfmDispWait> m_dispWait;

    bool m_ready = false;
    bool m_referenceMenusBuilt = false;
    bool m_loginCancelled = true;
    bool m_summaryForm = false;
    bool m_servicesFreed = false;
    int m_batchErrors = 0;
    QList<NewDocumentItem> m_newItems;

    QMdiArea *m_mdi;
    QPointer<QWidget> m_documentWindow;
    QPointer<QMdiSubWindow> m_documentSubWindow;
    QPointer<QWidget> m_calendar;
    QHash<QWidget *, QAction *> m_windowItems;

    CommandTable<TfmMain> m_commands { *this, commandRows() };
    bool m_administrationShown = false;
    bool m_taxpayerDataAllowed = false;
    QActionGroup *m_languageGroup = nullptr;
    QActionGroup *m_windowGroup = nullptr;
    QLabel *m_statusText = nullptr;
    TConnectionIndicator *m_connection = nullptr;
};

} // namespace orva

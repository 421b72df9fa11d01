#pragma once
// The document window: one document filled in through the page presenter, with the
// document's commands (page navigation, sheets, recalculation, check, save, printing), a
// close question that protects unsaved changes, and the captions of the current language.
// It lives in a maximised sub-window of the main window, which it reaches only through
// DocumentWindowHost.

#include "bulkfill/rowimportflow.h"
#include "session/documentsend.h"
#include "session/documentsession.h"
#include "ui/commandtable.h"
#include "ui/docwindow/browserprompts.h"
#include "ui/models/documentnavigation.h"
#include "ui/print/printcommand.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace orva {

class DocumentWindowHost;
class Form;
class TDocumentData;
class TShowControler;
class TfmCompare;
class TfmPage;

class TfmBrowser : public QMainWindow
{
    Q_OBJECT

public:
    // Shows page 1 of the session's document and registers the window with `host`; the
    // window owns the session (the document and its engine). `prompts` defaults to message
    // boxes and the dialogs of this folder; it is not owned.
    TfmBrowser(DocumentWindowHost &host, std::unique_ptr<DocumentSession> session, int languageId,
        QWidget *parent = nullptr, BrowserPrompts *prompts = nullptr);
    // A document built elsewhere, in a session of its own.
    TfmBrowser(DocumentWindowHost &host, std::unique_ptr<TDocumentData> document, int languageId,
        QWidget *parent = nullptr, BrowserPrompts *prompts = nullptr);
    ~TfmBrowser() override;

    TDocumentData &document() const { return *m_document; }
    DocumentSession &session() const { return *m_session; }
    TShowControler &presenter() const { return *m_presenter; }
    BrowserPrompts &prompts() const { return *m_prompts; }
    const NavigationState &navigation() const { return m_navigation; }

    // The file the document was opened from or last saved to; Save writes there.
    // The stamp of the file is taken with it, so Save can tell whether another program changed
    // the file since.
    const QString &filePath() const { return m_session->filePath(); }
    void setFilePath(const QString &path);

    // Opened only for viewing (a signed or received document): the commands that change or
    // save it are hidden.
    void setViewOnly(bool viewOnly = true);
    bool isViewOnly() const { return m_viewOnly; }

    // Commits the field being edited, asks about unsaved changes and closes the window
    // (also its sub-window). False when it stays open: a refused field, Cancel, or a save
    // that was cancelled or failed. The host hears of the closing only when it happens.
    bool requestClose();
    bool isClosed() const { return m_closed; }

    // Captions and hints in the current language.
    void LoadMenu_InLang();
    void setAutoCalcLabel(bool on);
    void toggleHintPane();

    // Commands. Each commits the field being edited first and does nothing when it refuses.
    // Save: to the document's own file, else as Save As; true when the file was written.
    bool saveCommand();
    // Asks for a file through the host; true when the file was written.
    bool saveAsCommand();
    // The whole-document check in its result window; activating a finding shows its place.
    void runDocumentCheck();
    // "Отправить": the edit committed, the question, the whole-document check unless the
    // user's setting skips it, then the host's send. Answers the send's result (Refused when
    // it did not run).
    SendResult sendCommand();
    // "Сохранить на магнитный носитель": the media rule of the form, a new id when the registry
    // already holds the document (not for an agency-signed one), the check before handing it
    // on, then the host's saving of the signed document to media.
    void saveToMediaCommand();
    // "Сохранить для передачи в уполномоченный орган": a new id after the question, the checks,
    // then the host's saving for an agency (after the whole-document check).
    void saveForAgencyCommand();
    // "Отправить в уполномоченный орган": the checks, the question, then Send to an agency.
    SendResult sendToAgencyCommand();
    // Shows the form, sheet and page of a finding's element and puts the focus in it; false
    // when the document has no such element or it is not shown.
    bool showPlace(const CheckPlace &place);
    void recalculate();
    void pageUp();
    void pageDown();
    // False when the field being edited refused to commit.
    bool goToPage(int sheet);
    // The go-to-page dialog, modeless; one at a time.
    TfmPage *openGoToPage();
    void addSheet();
    void deleteSheet();
    void makeCopy();
    void toggleAutoCalculation();
    void openWizard();
    void addAppendices();
    // Rows of the current form of rows from a spreadsheet file, all or nothing, and the rows
    // out to one; the prompts ask and show. Nothing without such a form or when the field
    // being edited refuses; the import's report otherwise (none when the user stopped first).
    std::optional<ImportReport> importRows(RowImportPrompts &prompts);
    bool exportRows(RowImportPrompts &prompts);
    void print(PrintScope scope);
    void printBlank();
    // "Сравнить с файлом…": the differences of a file chosen through the host (the earlier
    // return) from the document on screen, in a window whose lines show their values here.
    // Null when the user cancelled or the file cannot be compared (the user was told why).
    TfmCompare *compareWithFile();

    // The presenter's page build: which navigation commands apply to `form`.
    void VisibleButtons(Form *form);
    void TextMessageShow(const QString &text);

    QAction *action(const QString &objectName) const;

    // The payment registry of the document in the registry window, for reading. Nothing for a
    // registration order; the registry is shown only when the check before sending passes.
    void personalAccounts();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tool bar and the menu: one row per command.
    static std::span<const CommandRow<TfmBrowser>> commandRows();
    void buildCommands();
    void printWholeDocument() { print(PrintScope::Document); }
    void printForm() { print(PrintScope::Form); }
    void printPage() { print(PrintScope::Page); }
    void saveMenuCommand() { saveCommand(); }
    void saveAsMenuCommand() { saveAsCommand(); }
    void sendMenuCommand() { sendCommand(); }
    void sendToAgencyMenuCommand() { sendToAgencyCommand(); }
    void goToPageCommand() { openGoToPage(); }
    void importRowsCommand();
    void compareWithFileCommand() { compareWithFile(); }
    void exportRowsCommand();
    void applyNavigation();
    void updateCaption();
    bool commit();
    bool writeOwnFile();
    bool saveThroughHost();
    void finishClose();
    // The taxpayer's registration data into the form-level fields of a new sheet.
    void refreshTaxpayerData(Form &form, int sheet);
    void focusNextControl(QWidget *from);
    int currentPageIndex() const;

    DocumentWindowHost &m_host;
    // The document with its engine; the views observe it, so it goes after them.
    std::unique_ptr<DocumentSession> m_session;
    TDocumentData *m_document;
    std::unique_ptr<BrowserPrompts> m_ownPrompts;
    BrowserPrompts *m_prompts;
    TShowControler *m_presenter = nullptr;
    int m_languageId;
    bool m_viewOnly = false;
    bool m_closing = false;
    bool m_closed = false;
    NavigationState m_navigation;
    QPointer<TfmPage> m_pageDialog;

    CommandTable<TfmBrowser> m_commands { *this, commandRows() };
    QLabel *m_autoCalcLabel = nullptr;
    QLabel *m_pageInfo = nullptr;
    QAction *m_pageInfoAction = nullptr;
    QWidget *m_bottom = nullptr;
    QToolButton *m_closeButton = nullptr;
    QToolButton *m_accountsButton = nullptr;
};

} // namespace orva

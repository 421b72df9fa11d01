/*
 * Shows one document in a main window and runs its commands. The document lives in a
 * DocumentSession, and m_document points into it. A TShowControler draws the pages; each time it
 * shows a page, applyNavigation recomputes which toolbar and menu commands are visible and
 * enabled, using the static commandRows table and DocumentNavigation. Almost every command first
 * calls commit() so the field being edited is stored, and it stops if the value is refused. Saving
 * writes the session's own file or goes through the host's Save As. Closing passes through
 * requestClose and finishClose. An application-wide event filter turns Enter in this window's
 * controls into a move to the next control.
 */
#include "ui/docwindow/browser.h"

#include "compare/documentcompare.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/formulaengine.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "formula/recalctriggers.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "ui/compare/comparewindow.h"
#include "ui/docwindow/checkthenact.h"
#include "ui/docwindow/choiceappdialog.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/docwindow/listwizard.h"
#include "ui/docwindow/pagedialog.h"
#include "ui/docwindow/rowimportdialog.h"
#include "ui/docwindow/waitguard.h"
#include "ui/print/blankpreview.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"
#include "users/passport.h"
#include "users/userinfo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace orva {

namespace {

// Language-file id of the wait-window text shown while the document is checked.
constexpr int kCheckWait = 82;

// Language-file ids of the window's texts.
namespace Text {
constexpr int Wizard = 19;
constexpr int AddSheetHint = 20;
constexpr int DeleteSheetHint = 21;
constexpr int AddAppendices = 24;
constexpr int AddSheetQuestion = 30;
constexpr int OnlySheet = 31;
constexpr int AddSheet = 41;
constexpr int DeleteSheet = 42;
constexpr int PageUp = 43;
constexpr int PageDown = 44;
constexpr int GoToPage = 45;
constexpr int PrintDocument = 46;
constexpr int PrintForm = 47;
constexpr int PrintPage = 48;
constexpr int PrintDocumentSections = 50;
constexpr int PrintSection = 51;
constexpr int PrintSectionPage = 52;
constexpr int WizardOnlyForRows = 54;
constexpr int AutoCalculation = 55;
constexpr int OpenAppendices = 76;
constexpr int SaveChanges = 99;
constexpr int Close = 283;
constexpr int PersonalAccounts = 18;
constexpr int Save = 330;
constexpr int SaveAs = 331;
constexpr int NotSaved = 332;
constexpr int MakeCopy = 384;
constexpr int Send = 27;
constexpr int SaveToMedia = 26;
constexpr int SaveForAgency = 783;
constexpr int SendQuestion = 57;
constexpr int SendHint = 311;
constexpr int Print = 392;
constexpr int PrintBlank = 723;
constexpr int Recalculate = 727;
constexpr int SaveDocument = 1701;
constexpr int HintPaneGreeting = 1003256;
// The last four ids use the StringId type rather than int.
constexpr StringId ImportRows = 161001;
constexpr StringId ExportRows = 161002;
constexpr StringId CompareWithFile = 165502;
constexpr StringId CompareTitle = 165523;
} // namespace Text

// Language text by id, or the given fallback when the id has no entry.
QString text(int id, const QString &fallback)
{
    return GetStringOr(id, fallback);
}

// Documents whose print commands speak of sections rather than forms.
bool printsSections(const QString &type)
{
    return type == QLatin1String("d337.00") || type == QLatin1String("d307.00");
}

// Saving these takes long enough to want the wait window.
bool isLargeDocument(const TDocumentData &document)
{
    // Sheets are counted over all forms: three forms of 20 sheets give 60, over the limit, while
    // exactly 50 sheets get no wait window.
    int sheets = 0;
    for (const Form *form : document.forms())
        sheets += form->sheetCount();
    return sheets > 50;
}

// The appendix chooser's boxes through the window's own prompts.
class ChooserPrompts : public ChoiceAppPrompts
{
public:
    // Adapts BrowserPrompts to the appendix chooser, mapping question() to confirm(). It keeps
    // only a reference, so it is built on the stack for a single chooser run.
    explicit ChooserPrompts(BrowserPrompts &prompts)
        : m_prompts(prompts)
    {
    }
    void information(QWidget *parent, const QString &message) override
    {
        m_prompts.information(parent, message);
    }
    bool question(QWidget *parent, const QString &message) override
    {
        return m_prompts.confirm(parent, message);
    }

private:
    BrowserPrompts &m_prompts;
};

} // namespace

// Wraps a bare document in a new session and delegates to the session constructor.
TfmBrowser::TfmBrowser(DocumentWindowHost &host, std::unique_ptr<TDocumentData> document,
    int languageId, QWidget *parent, BrowserPrompts *prompts)
    : TfmBrowser(
        host, std::make_unique<DocumentSession>(std::move(document)), languageId, parent, prompts)
{
}

// m_document points into the session, so it is valid only while m_session holds that session.
TfmBrowser::TfmBrowser(DocumentWindowHost &host, std::unique_ptr<DocumentSession> session,
    int languageId, QWidget *parent, BrowserPrompts *prompts)
    : QMainWindow(parent)
    , m_host(host)
    , m_session(std::move(session))
    , m_document(&m_session->document())
    , m_prompts(prompts)
    , m_languageId(languageId)
{
    setObjectName(QStringLiteral("fmBrowser"));
    // With no prompts passed in, the window owns a widget-based set for its whole lifetime.
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<WidgetBrowserPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    // The engine's auto-recalculation follows the user's setting before any view is built.
    m_document->engine().setAutoRecalc(m_host.currentUser().autoCalculation());

    // If construction throws, the destructor never runs, so the catch block below undoes the
    // listener and the views itself before rethrowing.
    try {
        auto *central = new QWidget(this);
        auto *layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *pBrowser = new QWidget(central);
        pBrowser->setObjectName(QStringLiteral("pBrowser"));
        layout->addWidget(pBrowser, 1);
        m_bottom = new QWidget(central);
        m_bottom->setObjectName(QStringLiteral("pBottom"));
        auto *bottom = new QHBoxLayout(m_bottom);
        bottom->setContentsMargins(4, 2, 4, 2);
        m_accountsButton = new QToolButton(m_bottom);
        m_accountsButton->setObjectName(QStringLiteral("SpeedButton1"));
        m_accountsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(m_accountsButton, &QToolButton::clicked, this, [this]() { personalAccounts(); });
        bottom->addWidget(m_accountsButton);
        bottom->addStretch();
        m_closeButton = new QToolButton(m_bottom);
        m_closeButton->setObjectName(QStringLiteral("btnCancel"));
        m_closeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(m_closeButton, &QToolButton::clicked, this, [this]() { requestClose(); });
        bottom->addWidget(m_closeButton);
        layout->addWidget(m_bottom);
        setCentralWidget(central);
        statusBar()->setObjectName(QStringLiteral("StatusBar1"));

        // Shown pages drive applyNavigation through VisibleButtons, and text messages go to the
        // status bar.
        m_presenter = new TShowControler(pBrowser, languageId, *m_document, m_prompts);
        connect(m_presenter, &TShowControler::OnPageShown, this, &TfmBrowser::VisibleButtons);
        connect(m_presenter, &TShowControler::OnTextMessage, this, &TfmBrowser::TextMessageShow);
        m_presenter->setShowDeleteRowButton(m_host.settings().GetShowDeleteRowPopupButton());

        // ShowPage's page-shown signal leads to applyNavigation, which needs the actions,
        // page-info label and auto-calc label that buildCommands creates; so the commands are
        // built first.
        buildCommands();

        m_presenter->ShowPage(1);
        m_presenter->hintPane()->setHtml(
            TShowControler::hintHtml(GetRawString(Text::HintPaneGreeting)));
        // The caption follows the modified flag. The destructor clears this listener before the
        // views and document go.
        m_document->setModifiedListener([this](bool) { updateCaption(); });
        updateCaption();
        setAutoCalcLabel(m_host.currentUser().autoCalculation());
        LoadMenu_InLang();
    } catch (...) {
        // No view may outlive the document it shows.
        m_document->setModifiedListener({});
        delete m_presenter;
        m_presenter = nullptr;
        delete takeCentralWidget();
        throw;
    }
    // The event filter, the host's window list and the opened notice are set up only after
    // everything else succeeded, so a failed constructor leaves none of them behind.
    qApp->installEventFilter(this);
    m_host.AddWindow(m_document->name(), this);
    m_host.documentWindowOpened(this);
}

TfmBrowser::~TfmBrowser()
{
    qApp->removeEventFilter(this);
    // The go-to-page dialog is deleted while the window and presenter still exist.
    if (m_pageDialog)
        delete m_pageDialog.data();
    m_document->setModifiedListener({});
    // The views observe the document's elements: they go first, then the document, then the
    // engine it calls.
    delete m_presenter;
    m_presenter = nullptr;
    delete takeCentralWidget();
    m_document = nullptr;
    // The session is released inside try so a failing release is logged and no exception leaves
    // the destructor.
    try {
        m_session.reset();
    } catch (...) {
        AddLogMessage(
            QStringLiteral("[fmBrowser] Ошибка при освобождении документа"), {}, LogError);
    }
}

// ---------------------------------------------------------------------------------------------
// Building

// Which navigation state a command of the document window follows.
enum CommandUse : int {
    WizardUse = 1,
    AddSheetUse,
    DeleteSheetUse,
    PageUpUse,
    PageDownUse,
    GoToPageUse,
    EditingUse, // changes the document: hidden when it is only viewed
    AppendicesUse, // editing, and only for a summary form
    ImportRowsUse, // editing, and only for a list form (of rows or of sheets)
    ExportRowsUse, // only for a list form
    SendUse, // the user's send right
};

// Each row names a command, its container, its kind, a text id with a Russian fallback, an
// optional shortcut, the CommandUse group applyNavigation reads and the member it calls. Each
// container and popup row comes before the rows that name it.
std::span<const CommandRow<TfmBrowser>> TfmBrowser::commandRows()
{
    using K = CommandKind;
    static const CommandRow<TfmBrowser> rows[] = {
        // clang-format off
        { "pToolBar", nullptr, K::ToolBar, 0, "pToolBar" },
        { "pmPrint", nullptr, K::Popup, 0, "" },
        { "MenuItem2", "pmPrint", K::Action, Text::PrintDocument, "Печать декларации", nullptr, 0, &TfmBrowser::printWholeDocument },
        { "MenuItem3", "pmPrint", K::Action, Text::PrintForm, "Печать текущей формы", nullptr, 0, &TfmBrowser::printForm },
        { "N4", "pmPrint", K::Action, Text::PrintPage, "Печать текущей страницы", nullptr, 0, &TfmBrowser::printPage },
        { "MenuItem4", "pmPrint", K::Action, Text::PrintBlank, "Печать на бланке", nullptr, 0, &TfmBrowser::printBlank },
        { "tbPrint", "pToolBar", K::MenuButton, Text::Print, "Печать", nullptr, 0, nullptr, "pmPrint" },
        { "ToolButton2", "pToolBar", K::Checkable, Text::AutoCalculation, "Авторасчет", nullptr, EditingUse, &TfmBrowser::toggleAutoCalculation },
        { nullptr, "pToolBar", K::Separator, 0, nullptr },
        { "btnMaster", "pToolBar", K::Action, Text::Wizard, "Мастер заполнения", nullptr, WizardUse, &TfmBrowser::openWizard },
        { "btnSend", "pToolBar", K::Action, Text::SendHint, "Отправить", nullptr, SendUse, &TfmBrowser::sendMenuCommand },
        { "ToolButton6", "pToolBar", K::Action, Text::MakeCopy, "Создать копию документа", nullptr, EditingUse, &TfmBrowser::makeCopy },
        { "laAutoCalc", "pToolBar", K::Widget, 0, nullptr },
        { "pToolBarSpacer", "pToolBar", K::Widget, 0, nullptr },
        { "btnGoToSheet", "pToolBar", K::Action, Text::GoToPage, "Перейти к листу", nullptr, GoToPageUse, &TfmBrowser::goToPageCommand },
        { nullptr, "pToolBar", K::Separator, 0, nullptr },
        { "btnAdd", "pToolBar", K::Action, Text::AddSheetHint, "Добавить лист", nullptr, AddSheetUse, &TfmBrowser::addSheet },
        { "btnDelete", "pToolBar", K::Action, Text::DeleteSheetHint, "Удалить лист", nullptr, DeleteSheetUse, &TfmBrowser::deleteSheet },
        { nullptr, "pToolBar", K::Separator, 0, nullptr },
        { "btnUp", "pToolBar", K::Action, Text::PageUp, "Предыдущий лист", nullptr, PageUpUse, &TfmBrowser::pageUp, nullptr, "▲" },
        { "btnDown", "pToolBar", K::Action, Text::PageDown, "Следующий лист", nullptr, PageDownUse, &TfmBrowser::pageDown, nullptr, "▼" },
        { "PageInfo", "pToolBar", K::Widget, 0, nullptr },

        // The menu's caption stays as it is in every language.
        { "mmFile", nullptr, K::Menu, 0, "Файл" },
        { "mmiMaster", "mmFile", K::Action, Text::Wizard, "Мастер заполнения", nullptr, WizardUse, &TfmBrowser::openWizard },
        { "mmiImportRows", "mmFile", K::Action, Text::ImportRows, "Импорт строк…", nullptr, ImportRowsUse, &TfmBrowser::importRowsCommand },
        { "mmiExportRows", "mmFile", K::Action, Text::ExportRows, "Экспорт строк…", nullptr, ExportRowsUse, &TfmBrowser::exportRowsCommand },
        { "mmiCompare", "mmFile", K::Action, Text::CompareWithFile, "Сравнить с файлом…", nullptr, 0, &TfmBrowser::compareWithFileCommand },
        { nullptr, "mmFile", K::Separator, 0, nullptr },
        { "mmiAdd", "mmFile", K::Action, Text::AddSheet, "Добавить лист", nullptr, AddSheetUse, &TfmBrowser::addSheet },
        { "mmiDelete", "mmFile", K::Action, Text::DeleteSheet, "Удалить лист", nullptr, DeleteSheetUse, &TfmBrowser::deleteSheet },
        { nullptr, "mmFile", K::Separator, 0, nullptr },
        { "mmiUp", "mmFile", K::Action, Text::PageUp, "Предыдущий лист", "Ctrl+PgUp", PageUpUse, &TfmBrowser::pageUp },
        { "mmiDown1", "mmFile", K::Action, Text::PageDown, "Следующий лист", "Ctrl+PgDown", PageDownUse, &TfmBrowser::pageDown },
        { nullptr, "mmFile", K::Separator, 0, nullptr },
        { "mAddDopForms", "mmFile", K::Action, Text::AddAppendices, "Добавить приложения", nullptr, AppendicesUse, &TfmBrowser::addAppendices },
        // F9 is the document check of the main window.
        { "mmRecalc", "mmFile", K::Action, Text::Recalculate, "Пересчитать", "Ctrl+F9", EditingUse, &TfmBrowser::recalculate },
        { nullptr, "mmFile", K::Separator, 0, nullptr },
        { "mmiSave", "mmFile", K::Action, Text::Save, "Сохранить", "Ctrl+S", EditingUse, &TfmBrowser::saveMenuCommand },
        { "mmiSaveAs", "mmFile", K::Action, Text::SaveAs, "Сохранить как...", nullptr, EditingUse, &TfmBrowser::saveAsMenuCommand },
        { "N3", "mmFile", K::Action, Text::SaveToMedia, "Сохранить на магнитный носитель", nullptr, 0, &TfmBrowser::saveToMediaCommand },
        { "mmiSend", "mmFile", K::Action, Text::Send, "Отправить", nullptr, SendUse, &TfmBrowser::sendMenuCommand },
        { nullptr, "mmFile", K::Separator, 0, nullptr },
        { "mmSaveAuthAgency", "mmFile", K::Action, Text::SaveForAgency, "Сохранить для передачи в уполномоченный орган", nullptr, EditingUse, &TfmBrowser::saveForAgencyCommand },
        { "mmSendToAuthAgency", "mmFile", K::Action, 0, "Отправить в уполномоченный орган", nullptr, EditingUse, &TfmBrowser::sendToAgencyMenuCommand },
        // clang-format on
    };
    // The array is a function-local static, so the returned span stays valid for the program's
    // lifetime.
    return rows;
}

void TfmBrowser::buildCommands()
{
    // The keys act while the focus is anywhere in this window, not in the main window's others.
    m_commands.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The builder calls this for the table's Widget rows. laAutoCalc and PageInfo get labels kept
    // in members, and any other name, here pToolBarSpacer, gets an expanding spacer that pushes
    // the later toolbar items right.
    m_commands.build([this](const char *name) -> QWidget * {
        const QByteArray widget(name);
        if (widget == "laAutoCalc") {
            m_autoCalcLabel = new QLabel;
            m_autoCalcLabel->setObjectName(QStringLiteral("laAutoCalc"));
            m_autoCalcLabel->setAlignment(Qt::AlignCenter);
            m_autoCalcLabel->setMinimumWidth(110);
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            fixed.setBold(true);
            m_autoCalcLabel->setFont(fixed);
            m_autoCalcLabel->setStyleSheet(QStringLiteral("color: red;"));
            return m_autoCalcLabel;
        }
        if (widget == "PageInfo") {
            m_pageInfo = new QLabel;
            m_pageInfo->setObjectName(QStringLiteral("PageInfo"));
            m_pageInfo->setAlignment(Qt::AlignCenter);
            m_pageInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            m_pageInfo->setMinimumWidth(80);
            m_pageInfo->setAutoFillBackground(true);
            m_pageInfo->setFrameShape(QFrame::StyledPanel);
            // The page-info label takes the palette's tooltip colours for its background and text.
            QPalette info = m_pageInfo->palette();
            info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
            info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
            m_pageInfo->setPalette(info);
            return m_pageInfo;
        }
        auto *spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return spacer;
    });
    // The page-info action is kept because the toolbar shows and hides the label through it.
    m_pageInfoAction = m_commands.action("PageInfo");
}

QAction *TfmBrowser::action(const QString &objectName) const
{
    // Object names in the table are plain ASCII, so a Latin-1 conversion finds them.
    return m_commands.action(objectName.toLatin1().constData());
}

void TfmBrowser::LoadMenu_InLang()
{
    m_commands.retranslate();
    // For the two section document types, the three print texts are replaced after the common
    // retranslation, and the print button's tooltip is taken afterwards, so it follows the
    // replaced text.
    if (printsSections(m_document->type())) {
        action(QStringLiteral("MenuItem2"))
            ->setText(text(Text::PrintDocumentSections, QStringLiteral("Печать декларации")));
        action(QStringLiteral("MenuItem3"))
            ->setText(text(Text::PrintSection, QStringLiteral("Печать текущей формы")));
        action(QStringLiteral("N4"))
            ->setText(text(Text::PrintSectionPage, QStringLiteral("Печать текущей страницы")));
    }
    m_commands.menuButton("tbPrint")->setToolTip(action(QStringLiteral("MenuItem2"))->text());
    m_closeButton->setText(text(Text::Close, QStringLiteral("Закрыть")));
    m_accountsButton->setText(text(Text::PersonalAccounts, QStringLiteral("Лицевые счета")));
    setAutoCalcLabel(m_host.currentUser().autoCalculation());
}

void TfmBrowser::setAutoCalcLabel(bool on)
{
    // When auto-calculation is off, the label is left empty rather than hidden.
    m_autoCalcLabel->setText(
        on ? text(Text::AutoCalculation, QStringLiteral("Авторасчет")) : QString());
    QAction *toggle = action(QStringLiteral("ToolButton2"));
    // The checked state is changed with the action's signals blocked, so setting it here does not
    // start a toggle.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
}

void TfmBrowser::setViewOnly(bool viewOnly)
{
    m_viewOnly = viewOnly;
    applyNavigation();
}

void TfmBrowser::updateCaption()
{
    // Qt puts the modification mark in place of [*] while windowModified is true.
    setWindowTitle(m_document->name() + QStringLiteral("[*]"));
    setWindowModified(m_document->isModified());
}

// ---------------------------------------------------------------------------------------------
// Navigation state

void TfmBrowser::VisibleButtons(Form *form)
{
    Q_UNUSED(form);
    applyNavigation();
}

// Builds the input for DocumentNavigation from the document, the shown form and the user's input
// right. Without a current form, formKind and sheetCount keep their defaults.
void TfmBrowser::applyNavigation()
{
    NavigationInput input;
    input.docType = m_document->type();
    input.version = m_document->version();
    if (const Form *form = m_presenter->currentForm()) {
        input.formKind = form->kind();
        input.sheetCount = form->sheetCount();
    }
    input.currentPage = m_presenter->CurrentPage();
    input.viewOnly = m_viewOnly;
    input.inputRight = m_host.currentUser().hasRight(QString::fromLatin1(kRightEnterForms));
    m_navigation = DocumentNavigation::compute(input);

    const bool editing = m_navigation.editingVisible;
    // Each state gives visibility first, then enabled: editing commands are hidden in a viewed
    // document but always enabled, and export is always visible but enabled only for list forms.
    const auto stateOf = [&](int use) -> CommandState {
        switch (use) {
        case WizardUse: return m_navigation.wizard;
        case AddSheetUse: return m_navigation.addSheet;
        case DeleteSheetUse: return m_navigation.deleteSheet;
        case PageUpUse: return m_navigation.pageUp;
        case PageDownUse: return m_navigation.pageDown;
        case GoToPageUse: return m_navigation.goToPage;
        case EditingUse: return { editing, true };
        case AppendicesUse: return { editing, editing && m_host.summaryFormFlag() };
        case ImportRowsUse: return { editing, editing && input.formKind != FormKind::Simple };
        case ExportRowsUse: return { true, input.formKind != FormKind::Simple };
        case SendUse: return { true, m_host.currentUser().hasRight(QString::fromLatin1(kRightSend)) };
        default: return {};
        }
    };
    m_commands.forEachGrouped([&](const CommandRow<TfmBrowser> &row, QAction &item) {
        const CommandState state = stateOf(row.group);
        item.setEnabled(state.enabled);
        // Toolbar items and groups from EditingUse on follow the full state. Menu items of the
        // first three groups are hidden only in view-only mode. Menu page commands change only
        // their enabled state: mmiUp has group PageUpUse, is not on the toolbar, is below
        // EditingUse and above DeleteSheetUse, so its visibility is left as it was.
        if (m_commands.onToolBar(row) || row.group >= EditingUse)
            item.setVisible(state.visible);
        else if (row.group <= DeleteSheetUse)
            // Menu items stay in the menu, greyed, when the command does not apply; those that
            // change the document's sheets leave a viewed document's menu.
            item.setVisible(!m_viewOnly);
    });
    // A tool bar's widget shows and hides through its action.
    m_pageInfoAction->setVisible(m_navigation.pageInfoVisible);
    m_pageInfo->setText(m_navigation.pageInfo);

}

void TfmBrowser::TextMessageShow(const QString &message)
{
    // An empty message clears the status bar instead of showing blank text.
    if (message.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TfmBrowser::commit()
{
    // Stores the field being edited; false means the value was refused, and the calling command
    // stops there.
    return m_presenter->CommitEdit();
}

void TfmBrowser::pageUp()
{
    if (!commit())
        return;
    // The page number is not clamped here.
    m_presenter->ShowPage(m_presenter->CurrentPage() - 1);
}

void TfmBrowser::pageDown()
{
    if (!commit())
        return;
    m_presenter->ShowPage(m_presenter->CurrentPage() + 1);
}

bool TfmBrowser::goToPage(int sheet)
{
    if (!commit())
        return false;
    m_presenter->ShowPage(sheet);
    return true;
}

TfmPage *TfmBrowser::openGoToPage()
{
    // Only one go-to-page dialog exists; m_pageDialog is a QPointer and becomes null once the
    // dialog is deleted, so a later call opens a new one.
    if (m_pageDialog) {
        m_pageDialog->raise();
        m_pageDialog->activateWindow();
        return m_pageDialog;
    }
    QPointer<TfmBrowser> self(this);
    // The callback holds a QPointer to this window and answers false once the window is gone.
    m_pageDialog = new TfmPage(
        *m_prompts, [self](int sheet) { return self && self->goToPage(sheet); }, this);
    m_pageDialog->show();
    m_pageDialog->edit()->setFocus();
    return m_pageDialog;
}

void TfmBrowser::addSheet()
{
    Form *form = m_presenter->currentForm();
    if (!form || !form->isList() || m_viewOnly)
        return;
    if (!m_prompts->confirm(
            this, text(Text::AddSheetQuestion, QStringLiteral("Добавить новый лист?"))))
        return;
    // A refused edit or a full form leaves the sheet count unchanged, which is how a failed add is
    // detected.
    const int before = form->sheetCount();
    m_presenter->AddPage(false);
    if (form->sheetCount() == before)
        return; // the field being edited refused, or the form takes no more sheets
    // The new sheet gets the current user's passport values, then the sheet-added recalculation
    // runs. Its error is shown, but the sheet stays.
    refreshTaxpayerData(*form, m_presenter->CurrentPage());
    const RecalcOutcome outcome = runRecalcTrigger(*m_document, RecalcTrigger::SheetAdded, form);
    if (!outcome.error.isEmpty())
        m_prompts->error(this, outcome.error);
}

// Writes the user's passport values into the given sheet for every page of the form, skipping
// elements that sit in a rowset. An empty passport value never overwrites a field, and an equal
// one is not written again.
void TfmBrowser::refreshTaxpayerData(Form &form, int sheet)
{
    const TUserInfo &user = m_host.currentUser();
    for (Page *page : form.pages()) {
        for (const auto &[key, element] : page->passportDefaults()) {
            if (element->isInRowset())
                continue;
            const QString value = GetPassportValue(user, key);
            if (!value.isEmpty() && element->GetValue(sheet, -1) != value)
                element->SetValue(sheet, -1, value);
        }
    }
}

void TfmBrowser::deleteSheet()
{
    Form *form = m_presenter->currentForm();
    if (!form || !form->isList() || m_viewOnly)
        return;
    // The user confirms before the only-sheet check, so a form with one sheet is refused after
    // that confirmation.
    if (!m_prompts->confirm(this, text(Text::DeleteSheet, QStringLiteral("Удалить лист"))))
        return;
    if (form->sheetCount() == 1) {
        m_prompts->information(
            this, text(Text::OnlySheet, QStringLiteral("Нельзя удалить единственный лист формы.")));
        return;
    }
    m_presenter->DeletePage();
}

void TfmBrowser::recalculate()
{
    if (m_viewOnly || !commit())
        return;
    RecalcOutcome outcome;
    {
        // The wait window closes at the end of this block, so the error box appears without it.
        WaitGuard wait(recalcWaitText());
        outcome = runRecalcTrigger(*m_document, RecalcTrigger::RecalcCommand);
    }
    if (!outcome.error.isEmpty())
        m_prompts->error(this, outcome.error);
}

SendResult TfmBrowser::sendCommand()
{
    // Refused is returned for every early exit and stays unless the send action actually runs.
    SendResult result = SendResult::Refused;
    if (!commit())
        return result;
    try {
        // The check against the based-on document is skipped for a viewed document.
        if (!m_viewOnly && !m_host.BasedCheckedDocument(*m_document))
            return result;
        if (!m_prompts->confirm(this,
                text(Text::SendQuestion, QStringLiteral("Отправить документ ")) + m_document->name()
                    + QStringLiteral(" ?")))
            return result;
        WindowSessionPrompts prompts(*m_prompts, this);
        // checkThenAct decides, with the total-checking setting, whether the check lets the send
        // go ahead. The lambda only records the host's answer.
        m_session->checkThenAct(m_host.settings().GetTotalChecking(), ErrorSaveMode::Send, prompts,
            [&] { result = m_host.Send(*m_document, false); });
    } catch (const std::exception &error) {
        const auto *known = dynamic_cast<const OrvaError *>(&error);
        // An OrvaError gives its own message; other exceptions give what() decoded as local 8-bit
        // text.
        const QString message = known ? known->message() : QString::fromLocal8Bit(error.what());
        AddLogMessage(QStringLiteral("Ошибка при вызове отправки документа (Send in Browser) ") + message, {},
            LogError);
        m_prompts->error(this, message);
    }
    return result;
}

void TfmBrowser::runDocumentCheck()
{
    if (!commit())
        return;
    DocumentCheckResult result;
    {
        WaitGuard wait(GetStringOr(kCheckWait, QStringLiteral("Результат проверки документа:")));
        result = checkDocument(*m_document);
    }
    // Each finding the user picks is sent to showPlace, which moves to its field.
    m_prompts->showCheckFindings(
        this, result, [this](const CheckPlace &place) { showPlace(place); });
}

// Finds the element by page code and tag. If it belongs to another form, the shown form is flushed
// first and the form is switched. Non-list forms, or a sheet of 0 or less, go to sheet 1. It then
// looks for the view of that element and row, and of that sheet for lists, brings its tab forward
// and focuses it. The answer is false when the element or view is missing or the edit is refused.
bool TfmBrowser::showPlace(const CheckPlace &place)
{
    BaseElement *element = m_document->FindElement(place.pageCode, place.tag);
    if (!element || !commit())
        return false;
    Form &form = element->form();
    if (m_presenter->currentForm() != &form) {
        if (Form *shown = m_presenter->currentForm())
            shown->FlushChanges();
        m_presenter->SetForm(&form);
    }
    m_presenter->ShowPage(form.isList() && place.sheet > 0 ? place.sheet : 1);
    for (BoundView *view : m_presenter->views()) {
        if (&view->element() != element || view->row() != place.row
            || (form.isList() && view->sheet() != place.sheet))
            continue;
        QTabWidget *tabs = m_presenter->tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(&view->widget()))
                tabs->setCurrentIndex(i);
        }
        view->widget().setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

TfmCompare *TfmBrowser::compareWithFile()
{
    if (!commit())
        return nullptr;
    const QString file
        = m_host.chooseDocumentFile(text(Text::CompareTitle, QStringLiteral("Документ, с которым сравнить")));
    if (file.isEmpty())
        return nullptr;
    try {
        // The chosen file is the before side and this document the after side, so the differences
        // read from the file to this window.
        const std::unique_ptr<TDocumentData> other = openForComparison(m_document->store(), file);
        DocumentComparison comparison = compareDocuments(*other, *m_document);
        comparison.fileBefore = file;
        comparison.fileAfter = filePath();
        // A row only the file has is not in this document: nothing to show for it.
        return TfmCompare::open(std::move(comparison), m_document->store().ProgramPath(),
            [this](const DocumentDifference &difference) {
                if (difference.kind == DifferenceKind::Removed)
                    return false;
                // The value is typed into next: the window that shows it comes to the front.
                window()->raise();
                window()->activateWindow();
                return showPlace(differenceCheckPlace(*m_document, difference, false));
            },
            this);
    } catch (const OrvaError &error) {
        m_prompts->error(this, error.message());
        return nullptr;
    }
}

void TfmBrowser::makeCopy()
{
    if (m_viewOnly || !commit())
        return;
    // Only the id changes; the session's file path stays, so a later save still writes the same
    // file.
    m_document->setId(newGuidText());
    updateCaption();
}

void TfmBrowser::toggleAutoCalculation()
{
    TUserInfo &user = m_host.currentUser();
    const bool on = !user.autoCalculation();
    // The user's setting is stored as "1" or "0" text, then applied to the engine and label and
    // passed to the host before the options are saved.
    user.autoCalc = on ? QStringLiteral("1") : QStringLiteral("0");
    m_document->engine().setAutoRecalc(on);
    setAutoCalcLabel(on);
    m_host.autoCalculationChanged(on);
    m_host.saveUserOptions();
}

void TfmBrowser::openWizard()
{
    if (m_viewOnly || !commit())
        return;
    Form *form = m_presenter->currentForm();
    // The wizard takes only multi-row forms, not every list form.
    if (!form || form->kind() != FormKind::MultiRow) {
        m_prompts->information(this,
            text(Text::WizardOnlyForRows,
                QStringLiteral("Мастер заполнения доступен только для форм со списком строк.")));
        return;
    }
    ListWizardOptions options;
    options.prompts = m_prompts;
    options.taxpayerRefresh
        = [this](Form &changed, int sheet) { refreshTaxpayerData(changed, sheet); };
    // After the wizard, the current page is clamped to the new sheet count: page 7 with 5 sheets
    // left shows page 5.
    OpenListWizard(this, *m_presenter, *form, options);
    // The wizard may have added or removed sheets.
    m_presenter->ShowPage(qBound(1, m_presenter->CurrentPage(), form->sheetCount()));
}

void TfmBrowser::addAppendices()
{
    if (m_viewOnly || !commit())
        return;
    const QString file
        = m_host.chooseDocumentFile(text(Text::OpenAppendices, QStringLiteral("Открыть документ")));
    if (file.isEmpty())
        return;
    ChooserPrompts prompts(*m_prompts);
    // A false answer from the chooser leaves the shown page untouched.
    if (!RunAppendixChooser(this, *m_document, file, prompts))
        return;
    // Merged forms may bring more or fewer sheets than were shown.
    const Form *form = m_presenter->currentForm();
    // Without a current form, the upper bound is taken as 1.
    m_presenter->ShowPage(qBound(1, m_presenter->CurrentPage(), form ? form->sheetCount() : 1));
}

std::optional<ImportReport> TfmBrowser::importRows(RowImportPrompts &prompts)
{
    // nullopt means nothing was tried; a report is returned only when the import ran.
    if (m_viewOnly || !commit())
        return std::nullopt;
    Form *form = m_presenter->currentForm();
    if (!form || !form->isList()) {
        prompts.showError(rowsOnlyInListFormsText());
        return std::nullopt;
    }
    const std::optional<ImportReport> report = runRowImport(*m_document, form->id(), prompts,
        [this](Form &changed, int sheet) { refreshTaxpayerData(changed, sheet); });
    // Rows and sheets came or went: the page is built anew.
    if (report && report->imported())
        m_presenter->ShowPage(qBound(1, m_presenter->CurrentPage(), form->sheetCount()));
    return report;
}

bool TfmBrowser::exportRows(RowImportPrompts &prompts)
{
    // Export does not check view-only mode, which matches the export command staying visible in a
    // viewed document.
    if (!commit())
        return false;
    Form *form = m_presenter->currentForm();
    if (!form || !form->isList()) {
        prompts.showError(rowsOnlyInListFormsText());
        return false;
    }
    return runRowExport(*m_document, form->id(), prompts);
}

void TfmBrowser::importRowsCommand()
{
    WidgetRowImportPrompts prompts(this);
    importRows(prompts);
}

void TfmBrowser::exportRowsCommand()
{
    WidgetRowImportPrompts prompts(this);
    exportRows(prompts);
}

int TfmBrowser::currentPageIndex() const
{
    // The tab index doubles as the index into the form's pages; without tabs it is 0.
    return m_presenter->tabs() ? m_presenter->tabs()->currentIndex() : 0;
}

void TfmBrowser::print(PrintScope scope)
{
    if (!commit())
        return;
    Form *form = m_presenter->currentForm();
    const Page *page = nullptr;
    // Document scope prints with no page. Form scope takes the form's first page, Page scope the
    // page of the current tab, and an out-of-range index leaves the page null.
    if (form && scope != PrintScope::Document) {
        const QList<Page *> pages = form->pages();
        const int index = scope == PrintScope::Page ? currentPageIndex() : 0;
        if (index >= 0 && index < pages.size())
            page = pages.at(index);
    }
    try {
        // The sheet passed is at least 1, even when the presenter reports a lower current page.
        printDocument(this, *m_document, scope, page, qMax(1, m_presenter->CurrentPage()));
    } catch (const std::exception &error) {
        showPrintError(this, QString::fromUtf8(error.what()));
    }
}

void TfmBrowser::printBlank()
{
    if (!commit())
        return;
    Form *form = m_presenter->currentForm();
    if (!form)
        return;
    try {
        previewBlank(this, *form, qMax(1, m_presenter->CurrentPage()));
    } catch (const std::exception &error) {
        showPrintError(this, QString::fromUtf8(error.what()));
    }
}

void TfmBrowser::toggleHintPane()
{
    m_presenter->ToggleHintPane();
}

// ---------------------------------------------------------------------------------------------
// Saving and closing

bool TfmBrowser::saveCommand()
{
    if (m_viewOnly || !commit())
        return false;
    // A document without its own file is saved through the host's Save As dialog.
    return m_session->filePath().isEmpty() ? saveThroughHost() : writeOwnFile();
}

bool TfmBrowser::saveAsCommand()
{
    if (m_viewOnly || !commit())
        return false;
    return saveThroughHost();
}

void TfmBrowser::setFilePath(const QString &path)
{
    m_session->setFilePath(path);
}

bool TfmBrowser::writeOwnFile()
{
    const QString &file = m_session->filePath();
    // A read-only file is not replaced: the document goes to another file, if the user wants.
    if (isReadOnlyFile(file)) {
        if (!m_prompts->confirm(this,
                QStringLiteral("Файл \"%1\" доступен только для чтения, документ в него не "
                               "сохраняется. Сохранить документ в другой файл?")
                    .arg(QDir::toNativeSeparators(file))))
            return false;
        return saveThroughHost();
    }
    // Another program wrote the file after it was opened here: replacing it loses that.
    if (m_session->fileChangedOnDisk()
        && !m_prompts->confirm(this,
            QStringLiteral("Файл \"%1\" изменён другой программой после того, как документ был "
                           "открыт. Заменить его этим документом?")
                .arg(QDir::toNativeSeparators(file))))
        return false;
    // The wait window appears only for large documents and is reset before the error box, so the
    // box is not covered.
    std::optional<WaitGuard> wait;
    if (isLargeDocument(*m_document))
        wait.emplace(text(Text::SaveDocument, QStringLiteral("Сохранение документа"))
            + QStringLiteral("..."));
    try {
        m_session->save();
        return true;
    } catch (const std::exception &error) {
        wait.reset();
        AddLogMessage(
            QStringLiteral("[fmBrowser.Save] ") + QString::fromUtf8(error.what()), {}, LogError);
        m_prompts->error(this,
            text(Text::NotSaved, QStringLiteral("Документ не сохранён.")) + QLatin1Char('\n')
                + QString::fromUtf8(error.what()));
        return false;
    }
}

bool TfmBrowser::saveThroughHost()
{
    QString path;
    try {
        path = m_host.SaveDocumentAs(*m_document);
    } catch (const std::exception &error) {
        AddLogMessage(
            QStringLiteral("[fmBrowser.SaveAs] ") + QString::fromUtf8(error.what()), {}, LogError);
        m_prompts->error(this,
            text(Text::NotSaved, QStringLiteral("Документ не сохранён.")) + QLatin1Char('\n')
                + QString::fromUtf8(error.what()));
        return false;
    }
    // An empty path from the host gives false without any box.
    if (path.isEmpty())
        return false;
    setFilePath(path);
    return true;
}

bool TfmBrowser::requestClose()
{
    // m_closed answers true once the window is closed; m_closing refuses a second request made
    // while the first one is still asking, for example a close event during the save question.
    if (m_closed)
        return true;
    if (m_closing)
        return false;
    // The rollback clears m_closing on every return from this function.
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (!commit())
        return false;
    WindowSessionPrompts prompts(*m_prompts, this);
    // A viewed document closes without the save question.
    if (!m_viewOnly
        && !m_session->readyToClose(prompts,
            text(Text::SaveChanges, QStringLiteral("Сохранить изменения в документе?")),
            [this] { return saveCommand(); }))
        return false;
    finishClose();
    return true;
}

void TfmBrowser::finishClose()
{
    // m_closed is set before the frame is closed, so the closeEvent that close() brings accepts at
    // once instead of asking again.
    m_closed = true;
    if (m_pageDialog)
        m_pageDialog->close();
    m_host.RemoveWindow(this);
    m_host.documentWindowClosed(this);
    m_host.UpdateRightsMenus();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void TfmBrowser::closeEvent(QCloseEvent *event)
{
    if (m_closed || requestClose())
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TfmBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // As an application-wide filter this sees key presses of every widget; only Enter and Return
    // are considered.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Modifiers other than the keypad one pass through: Shift+Enter is not handled, while keypad
    // Enter, which carries only KeypadModifier, is.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // Only this window's own controls; dialogs and pop-ups keep their Enter.
    if (widget->window() != window() || !isAncestorOf(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QPlainTextEdit *>(widget))
        return QMainWindow::eventFilter(watched, event);
    // Enter stores the field first: a refused value keeps the focus where it is.
    if (m_presenter && !m_presenter->commitPendingEdits())
        return true;
    // The key is consumed in both cases, so no default button or editor receives this Enter.
    focusNextControl(widget);
    return true;
}

void TfmBrowser::focusNextControl(QWidget *from)
{
    // Walks the focus chain once around from the widget. It picks the first control in this window
    // that takes Tab focus, is visible and enabled and has no focus proxy; if none is found, the
    // focus stays where it is.
    for (QWidget *next = from->nextInFocusChain(); next && next != from;
         next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisible()
            && next->isEnabled() && !next->focusProxy()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace orva

#include "ui/docwindow/browser.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/page.h"
#include "formula/documentformulaengine.h"
#include "formula/recalctriggers.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/checkthenact.h"
#include "ui/docwindow/choiceappdialog.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/docwindow/listwizard.h"
#include "ui/docwindow/pagedialog.h"
#include "ui/docwindow/waitguard.h"
#include "ui/print/blankpreview.h"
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
constexpr int Save = 330;
constexpr int SaveAs = 331;
constexpr int NotSaved = 332;
constexpr int MakeCopy = 384;
constexpr int Print = 392;
constexpr int PrintBlank = 723;
constexpr int Recalculate = 727;
constexpr int SaveDocument = 1701;
constexpr int HintPaneGreeting = 1003256;
} // namespace Text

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
    int sheets = 0;
    for (const Form *form : document.forms())
        sheets += form->sheetCount();
    return sheets > 50;
}

// The appendix chooser's boxes through the window's own prompts.
class ChooserPrompts : public ChoiceAppPrompts
{
public:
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

TfmBrowser::TfmBrowser(DocumentWindowHost &host, std::unique_ptr<TDocumentData> document,
    int languageId, QWidget *parent, BrowserPrompts *prompts)
    : QMainWindow(parent)
    , m_host(host)
    , m_document(std::move(document))
    , m_prompts(prompts)
    , m_languageId(languageId)
{
    Q_ASSERT(m_document);
    setObjectName(QStringLiteral("fmBrowser"));
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<WidgetBrowserPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    if (&m_document->engine() == &NullFormulaEngine::instance()) {
        m_ownEngine = std::make_unique<DocumentFormulaEngine>(*m_document);
        try {
            m_document->setFormulaEngine(m_ownEngine.get());
        } catch (...) {
            m_document->setFormulaEngine(nullptr);
            throw;
        }
    }
    if (auto *engine = dynamic_cast<DocumentFormulaEngine *>(&m_document->engine()))
        engine->setAutoRecalc(m_host.currentUser().autoCalculation());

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
        bottom->addStretch();
        m_closeButton = new QToolButton(m_bottom);
        m_closeButton->setObjectName(QStringLiteral("btnCancel"));
        m_closeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(m_closeButton, &QToolButton::clicked, this, [this]() { requestClose(); });
        bottom->addWidget(m_closeButton);
        layout->addWidget(m_bottom);
        setCentralWidget(central);
        statusBar()->setObjectName(QStringLiteral("StatusBar1"));

        m_presenter = new TShowControler(pBrowser, languageId, *m_document, m_prompts);
        connect(m_presenter, &TShowControler::OnPageShown, this, &TfmBrowser::VisibleButtons);
        connect(m_presenter, &TShowControler::OnTextMessage, this, &TfmBrowser::TextMessageShow);
        m_presenter->setShowDeleteRowButton(m_host.settings().GetShowDeleteRowPopupButton());

        buildActions();
        buildToolBar();
        buildMenu();

        m_presenter->ShowPage(1);
        m_presenter->hintPane()->setHtml(
            TShowControler::hintHtml(GetRawString(Text::HintPaneGreeting)));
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
        if (m_ownEngine)
            m_document->setFormulaEngine(nullptr);
        throw;
    }
    qApp->installEventFilter(this);
    m_host.AddWindow(m_document->name(), this);
    m_host.documentWindowOpened(this);
}

TfmBrowser::~TfmBrowser()
{
    qApp->removeEventFilter(this);
    if (m_pageDialog)
        delete m_pageDialog.data();
    m_document->setModifiedListener({});
    // The views observe the document's elements: they go first, then the document, then the
    // engine it calls.
    delete m_presenter;
    m_presenter = nullptr;
    delete takeCentralWidget();
    if (m_ownEngine)
        m_document->setFormulaEngine(nullptr);
    try {
        m_document.reset();
    } catch (...) {
        AddLogMessage(
            QStringLiteral("[fmBrowser] Ошибка при освобождении документа"), {}, LogError);
    }
    m_ownEngine.reset();
}

// ---------------------------------------------------------------------------------------------
// Building

void TfmBrowser::buildActions()
{
    const auto make = [this](const char *name, auto slot) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    make("mmiMaster", [this]() { openWizard(); });
    make("btnMaster", [this]() { openWizard(); });
    make("mmiAdd", [this]() { addSheet(); });
    make("btnAdd", [this]() { addSheet(); });
    make("mmiDelete", [this]() { deleteSheet(); });
    make("btnDelete", [this]() { deleteSheet(); });
    make("mmiUp", [this]() { pageUp(); });
    make("btnUp", [this]() { pageUp(); });
    make("mmiDown1", [this]() { pageDown(); });
    make("btnDown", [this]() { pageDown(); });
    make("btnGoToSheet", [this]() { openGoToPage(); });
    make("mAddDopForms", [this]() { addAppendices(); });
    make("mmRecalc", [this]() { recalculate(); });
    make("mmiSave", [this]() { saveCommand(); });
    make("mmiSaveAs", [this]() { saveAsCommand(); });
    make("ToolButton6", [this]() { makeCopy(); });
    QAction *autoCalc = make("ToolButton2", [this]() { toggleAutoCalculation(); });
    autoCalc->setCheckable(true);
    make("MenuItem2", [this]() { print(PrintScope::Document); });
    make("MenuItem3", [this]() { print(PrintScope::Form); });
    make("N4", [this]() { print(PrintScope::Page); });
    make("MenuItem4", [this]() { printBlank(); });

    action(QStringLiteral("mmiUp"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    action(QStringLiteral("mmiDown1"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    action(QStringLiteral("mmiSave"))->setShortcut(QKeySequence::Save);
    // F9 is the document check of the main window.
    action(QStringLiteral("mmRecalc"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    for (QAction *shortcut : { action(QStringLiteral("mmiUp")), action(QStringLiteral("mmiDown1")),
             action(QStringLiteral("mmiSave")), action(QStringLiteral("mmRecalc")) })
        shortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void TfmBrowser::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("pToolBar"));
    m_toolBar->setObjectName(QStringLiteral("pToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("pmPrint"));
    for (const char *name : { "MenuItem2", "MenuItem3", "N4", "MenuItem4" })
        m_printMenu->addAction(action(QString::fromLatin1(name)));
    m_printButton = new QToolButton(m_toolBar);
    m_printButton->setObjectName(QStringLiteral("tbPrint"));
    m_printButton->setMenu(m_printMenu);
    m_printButton->setPopupMode(QToolButton::InstantPopup);
    m_printButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->addWidget(m_printButton);
    m_toolBar->addAction(action(QStringLiteral("ToolButton2")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("btnMaster")));
    m_toolBar->addAction(action(QStringLiteral("ToolButton6")));

    m_autoCalcLabel = new QLabel(m_toolBar);
    m_autoCalcLabel->setObjectName(QStringLiteral("laAutoCalc"));
    m_autoCalcLabel->setAlignment(Qt::AlignCenter);
    m_autoCalcLabel->setMinimumWidth(110);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setBold(true);
    m_autoCalcLabel->setFont(fixed);
    m_autoCalcLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_toolBar->addWidget(m_autoCalcLabel);

    auto *spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_toolBar->addAction(action(QStringLiteral("btnGoToSheet")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("btnAdd")));
    m_toolBar->addAction(action(QStringLiteral("btnDelete")));
    m_toolBar->addSeparator();
    m_toolBar->addAction(action(QStringLiteral("btnUp")));
    m_toolBar->addAction(action(QStringLiteral("btnDown")));

    m_pageInfo = new QLabel(m_toolBar);
    m_pageInfo->setObjectName(QStringLiteral("PageInfo"));
    m_pageInfo->setAlignment(Qt::AlignCenter);
    m_pageInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_pageInfo->setMinimumWidth(80);
    m_pageInfo->setAutoFillBackground(true);
    m_pageInfo->setFrameShape(QFrame::StyledPanel);
    QPalette info = m_pageInfo->palette();
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    m_pageInfo->setPalette(info);
    m_pageInfoAction = m_toolBar->addWidget(m_pageInfo);
}

void TfmBrowser::buildMenu()
{
    // The menu's caption stays as it is in every language.
    m_fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    m_fileMenu->setObjectName(QStringLiteral("mmFile"));
    const auto add
        = [this](const char *name) { m_fileMenu->addAction(action(QString::fromLatin1(name))); };
    add("mmiMaster");
    m_fileMenu->addSeparator();
    add("mmiAdd");
    add("mmiDelete");
    m_fileMenu->addSeparator();
    add("mmiUp");
    add("mmiDown1");
    m_fileMenu->addSeparator();
    add("mAddDopForms");
    add("mmRecalc");
    m_fileMenu->addSeparator();
    add("mmiSave");
    add("mmiSaveAs");
}

QAction *TfmBrowser::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName, Qt::FindDirectChildrenOnly);
}

void TfmBrowser::LoadMenu_InLang()
{
    const auto set = [this](const char *name, int id, const QString &fallback) {
        QAction *item = action(QString::fromLatin1(name));
        item->setText(text(id, fallback));
        return item;
    };
    set("mmiMaster", Text::Wizard, QStringLiteral("Мастер заполнения"))
        ->setToolTip(text(Text::Wizard, QString()));
    set("mmiAdd", Text::AddSheet, QStringLiteral("Добавить лист"));
    set("mmiDelete", Text::DeleteSheet, QStringLiteral("Удалить лист"));
    set("mmiUp", Text::PageUp, QStringLiteral("Предыдущий лист"));
    set("mmiDown1", Text::PageDown, QStringLiteral("Следующий лист"));
    set("mAddDopForms", Text::AddAppendices, QStringLiteral("Добавить приложения"));
    set("mmRecalc", Text::Recalculate, QStringLiteral("Пересчитать"));
    set("mmiSave", Text::Save, QStringLiteral("Сохранить"));
    set("mmiSaveAs", Text::SaveAs, QStringLiteral("Сохранить как..."));

    // Tool buttons: short captions, the full text as their hint.
    set("btnMaster", Text::Wizard, QStringLiteral("Мастер заполнения"));
    set("btnAdd", Text::AddSheetHint, QStringLiteral("Добавить лист"));
    set("btnDelete", Text::DeleteSheetHint, QStringLiteral("Удалить лист"));
    set("btnGoToSheet", Text::GoToPage, QStringLiteral("Перейти к листу"));
    set("btnUp", Text::PageUp, QStringLiteral("Предыдущий лист"))->setText(QStringLiteral("▲"));
    set("btnDown", Text::PageDown, QStringLiteral("Следующий лист"))->setText(QStringLiteral("▼"));
    set("ToolButton2", Text::AutoCalculation, QStringLiteral("Авторасчет"));
    set("ToolButton6", Text::MakeCopy, QStringLiteral("Создать копию документа"));
    for (const char *name :
        { "btnMaster", "btnAdd", "btnDelete", "btnGoToSheet", "ToolButton2", "ToolButton6" })
        action(QString::fromLatin1(name))->setToolTip(action(QString::fromLatin1(name))->text());
    action(QStringLiteral("btnUp"))
        ->setToolTip(text(Text::PageUp, QStringLiteral("Предыдущий лист")));
    action(QStringLiteral("btnDown"))
        ->setToolTip(text(Text::PageDown, QStringLiteral("Следующий лист")));

    const bool sections = printsSections(m_document->type());
    set("MenuItem2", sections ? Text::PrintDocumentSections : Text::PrintDocument,
        QStringLiteral("Печать декларации"));
    set("MenuItem3", sections ? Text::PrintSection : Text::PrintForm,
        QStringLiteral("Печать текущей формы"));
    set("N4", sections ? Text::PrintSectionPage : Text::PrintPage,
        QStringLiteral("Печать текущей страницы"));
    set("MenuItem4", Text::PrintBlank, QStringLiteral("Печать на бланке"));
    m_printButton->setText(text(Text::Print, QStringLiteral("Печать")));
    m_printButton->setToolTip(action(QStringLiteral("MenuItem2"))->text());
    m_closeButton->setText(text(Text::Close, QStringLiteral("Закрыть")));
    setAutoCalcLabel(m_host.currentUser().autoCalculation());
}

void TfmBrowser::setAutoCalcLabel(bool on)
{
    m_autoCalcLabel->setText(
        on ? text(Text::AutoCalculation, QStringLiteral("Авторасчет")) : QString());
    QAction *toggle = action(QStringLiteral("ToolButton2"));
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

    const auto apply = [this](const char *menuItem, const char *button, const CommandState &state) {
        if (menuItem) {
            // Menu items stay in the menu, greyed, when the command does not apply.
            QAction *item = action(QString::fromLatin1(menuItem));
            item->setEnabled(state.enabled);
        }
        if (button) {
            QAction *item = action(QString::fromLatin1(button));
            item->setVisible(state.visible);
            item->setEnabled(state.enabled);
        }
    };
    apply("mmiMaster", "btnMaster", m_navigation.wizard);
    apply("mmiAdd", "btnAdd", m_navigation.addSheet);
    apply("mmiDelete", "btnDelete", m_navigation.deleteSheet);
    apply("mmiUp", "btnUp", m_navigation.pageUp);
    apply("mmiDown1", "btnDown", m_navigation.pageDown);
    apply(nullptr, "btnGoToSheet", m_navigation.goToPage);
    if (m_viewOnly) {
        for (const char *name : { "mmiMaster", "mmiAdd", "mmiDelete" })
            action(QString::fromLatin1(name))->setVisible(false);
    }
    // A tool bar's widget shows and hides through its action.
    m_pageInfoAction->setVisible(m_navigation.pageInfoVisible);
    m_pageInfo->setText(m_navigation.pageInfo);

    const bool editing = m_navigation.editingVisible;
    for (const char *name :
        { "mAddDopForms", "mmRecalc", "mmiSave", "mmiSaveAs", "ToolButton6", "ToolButton2" })
        action(QString::fromLatin1(name))->setVisible(editing);
    action(QStringLiteral("mAddDopForms"))->setEnabled(editing && m_host.summaryFormFlag());
}

void TfmBrowser::TextMessageShow(const QString &message)
{
    if (message.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TfmBrowser::commit()
{
    return m_presenter->CommitEdit();
}

void TfmBrowser::pageUp()
{
    if (!commit())
        return;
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
    if (m_pageDialog) {
        m_pageDialog->raise();
        m_pageDialog->activateWindow();
        return m_pageDialog;
    }
    QPointer<TfmBrowser> self(this);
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
    const int before = form->sheetCount();
    m_presenter->AddPage(false);
    if (form->sheetCount() == before)
        return; // the field being edited refused, or the form takes no more sheets
    refreshTaxpayerData(*form, m_presenter->CurrentPage());
    const RecalcOutcome outcome = runRecalcTrigger(*m_document, RecalcTrigger::SheetAdded, form);
    if (!outcome.error.isEmpty())
        m_prompts->error(this, outcome.error);
}

void TfmBrowser::refreshTaxpayerData(Form &form, int sheet)
{
    const TUserInfo &user = m_host.currentUser();
    for (Page *page : form.pages()) {
        for (const auto &[key, element] : page->passportDefaults()) {
            if (element->isInRowset())
                continue;
            const QString value = GetPassportValue(user, key);
            if (!value.isEmpty() && element->GetValue(sheet, -1) != value)
                element->SetValue(sheet, -1, true, value);
        }
    }
}

void TfmBrowser::deleteSheet()
{
    Form *form = m_presenter->currentForm();
    if (!form || !form->isList() || m_viewOnly)
        return;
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
        WaitGuard wait(recalcWaitText());
        outcome = runRecalcTrigger(*m_document, RecalcTrigger::RecalcCommand);
    }
    if (!outcome.error.isEmpty())
        m_prompts->error(this, outcome.error);
}

void TfmBrowser::runDocumentCheck()
{
    if (!commit())
        return;
    const QString report = runDocumentCheckReport(*m_document);
    m_prompts->showCheckReport(this, report);
}

void TfmBrowser::makeCopy()
{
    if (m_viewOnly || !commit())
        return;
    m_document->setId(newGuidText());
    updateCaption();
}

void TfmBrowser::toggleAutoCalculation()
{
    TUserInfo &user = m_host.currentUser();
    const bool on = !user.autoCalculation();
    user.autoCalc = on ? QStringLiteral("1") : QStringLiteral("0");
    if (auto *engine = dynamic_cast<DocumentFormulaEngine *>(&m_document->engine()))
        engine->setAutoRecalc(on);
    setAutoCalcLabel(on);
    m_host.autoCalculationChanged(on);
    m_host.saveUserOptions();
}

void TfmBrowser::openWizard()
{
    if (m_viewOnly || !commit())
        return;
    Form *form = m_presenter->currentForm();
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
    if (!RunAppendixChooser(this, *m_document, file, prompts))
        return;
    // Merged forms may bring more or fewer sheets than were shown.
    const Form *form = m_presenter->currentForm();
    m_presenter->ShowPage(qBound(1, m_presenter->CurrentPage(), form ? form->sheetCount() : 1));
}

int TfmBrowser::currentPageIndex() const
{
    return m_presenter->tabs() ? m_presenter->tabs()->currentIndex() : 0;
}

void TfmBrowser::print(PrintScope scope)
{
    if (!commit())
        return;
    Form *form = m_presenter->currentForm();
    const Page *page = nullptr;
    if (form && scope != PrintScope::Document) {
        const QList<Page *> pages = form->pages();
        const int index = scope == PrintScope::Page ? currentPageIndex() : 0;
        if (index >= 0 && index < pages.size())
            page = pages.at(index);
    }
    try {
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
    return m_filePath.isEmpty() ? saveThroughHost() : writeOwnFile();
}

bool TfmBrowser::saveAsCommand()
{
    if (m_viewOnly || !commit())
        return false;
    return saveThroughHost();
}

void TfmBrowser::setFilePath(const QString &path)
{
    m_filePath = path;
    m_fileStamp = FileStamp::of(path);
}

bool TfmBrowser::writeOwnFile()
{
    // A read-only file is not replaced: the document goes to another file, if the user wants.
    if (isReadOnlyFile(m_filePath)) {
        if (!m_prompts->confirm(this,
                QStringLiteral("Файл \"%1\" доступен только для чтения, документ в него не "
                               "сохраняется. Сохранить документ в другой файл?")
                    .arg(QDir::toNativeSeparators(m_filePath))))
            return false;
        return saveThroughHost();
    }
    // Another program wrote the file after it was opened here: replacing it loses that.
    if (m_fileStamp.exists && FileStamp::of(m_filePath) != m_fileStamp
        && !m_prompts->confirm(this,
            QStringLiteral("Файл \"%1\" изменён другой программой после того, как документ был "
                           "открыт. Заменить его этим документом?")
                .arg(QDir::toNativeSeparators(m_filePath))))
        return false;
    std::optional<WaitGuard> wait;
    if (isLargeDocument(*m_document))
        wait.emplace(text(Text::SaveDocument, QStringLiteral("Сохранение документа"))
            + QStringLiteral("..."));
    try {
        TDocumentWriter(*m_document, true).SaveToFile(m_filePath);
        m_fileStamp = FileStamp::of(m_filePath);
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
    if (path.isEmpty())
        return false;
    setFilePath(path);
    return true;
}

bool TfmBrowser::requestClose()
{
    if (m_closed)
        return true;
    if (m_closing)
        return false;
    const QScopedValueRollback<bool> closing(m_closing, true);
    if (!commit())
        return false;
    if (m_document->isModified() && !m_viewOnly) {
        switch (m_prompts->askSaveChanges(
            this, text(Text::SaveChanges, QStringLiteral("Сохранить изменения в документе?")))) {
        case CloseAnswer::Cancel:
            return false;
        case CloseAnswer::Save:
            if (!saveCommand())
                return false;
            break;
        case CloseAnswer::Discard:
            break;
        }
    }
    finishClose();
    return true;
}

void TfmBrowser::finishClose()
{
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
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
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
    focusNextControl(widget);
    return true;
}

void TfmBrowser::focusNextControl(QWidget *from)
{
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

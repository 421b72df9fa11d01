// The main window's part in the outgoing documents window: one window at a time, and while it
// is open the tool bar hidden and the "Файл" and "Язык" menus disabled.

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"
#include "repository/store.h"
#include "session/signedmedia.h"
#include "startup/startup.h"
#include "ui/confirm/uorefusewindow.h"
#include "ui/confirmrequest/confirmrequestwindow.h"
#include "ui/convert/convertor.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/outdocs/outdocwindow.h"
#include "ui/report/reportpreview.h"
#include "users/manageruser.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QToolBar>

namespace orva {

namespace {

const QString kCaption = QStringLiteral("ORVA");

} // namespace

// Returns null when no outgoing window is open, because the QPointer clears itself when the window
// is deleted.
QWidget *TfmMain::outDocWindow() const
{
    return m_outDocWindow;
}

// The registry and dispatcher are raw pointers and may be null when they failed to load.
// organisationName is a lambda, so it reads the current user when it is called, not when the
// context is built, and gives an empty name when there is no user.
ConfirmWindowContext TfmMain::confirmWindowContext(QWidget *parent)
{
    ConfirmWindowContext context;
    context.parent = parent;
    context.registry = m_outDocs.get();
    context.disp = m_disp.get();
    context.store = &m_context.store;
    context.homeFolder = m_context.programFolder;
    context.tempFolder = m_context.store.TempPath();
    context.prompts = m_services.prompts;
    context.organisationName = [this] {
        const TUserInfo *user = m_users ? m_users->CurrentUser() : nullptr;
        return user ? user->uname : QString();
    };
    return context;
}

void TfmMain::outgoingDocumentsCommand()
{
    // Only one outgoing window exists at a time; a second call brings the existing one to the
    // front.
    if (m_outDocWindow) {
        m_outDocWindow->raise();
        m_outDocWindow->activateWindow();
        return;
    }
    if (!m_outDocs)
        return;
    // Without a logged-in user, the login and id are empty and both rights are false.
    const TUserInfo *user = m_users->CurrentUser();
    OutDocWindowContext context;
    context.registry = m_outDocs.get();
    context.disp = m_disp.get();
    context.repositoryFolder = m_context.store.RootPath();
    context.iniFileName = TINI::fileNameIn(m_context.store.RootPath());
    context.login = user ? user->login : QString();
    context.userId = user ? user->id : QString();
    context.mayQuery = user && user->hasRight(QLatin1String(kRightSend));
    context.mayDelete = user && user->hasRight(QLatin1String(kRightDeleteArchive));
    context.confirm = confirmWindowContext(this);
    context.openDocument = [this](const QString &file, bool agencySigned) { openSentDocument(file, agencySigned); };
    context.showFilterText = [this](const QString &text) {
        // The panel is found by the object name given in buildMenus. If it is missing, the filter
        // text is simply not shown.
        if (auto *panel = statusBar()->findChild<QLabel *>(QStringLiteral("StatusBar1Extra")))
            panel->setText(text);
    };
    context.showProtocol = [this](const QString &file) { showAgencyProtocol(file); };
    context.openConfirmationRequests = [this] { confirmationRequestsCommand(); };
    context.compareDocuments
        = [this](const QString &before, const QString &after) { showComparison(before, after); };
    // The conversion dialog is parented to the outgoing window while that window exists, so it
    // appears over it.
    context.convertDocument = [this](const QString &file) {
        TConvertor::convertKeptFile(m_context.store, m_services.prompts, file,
            m_outDocWindow ? m_outDocWindow.data() : static_cast<QWidget *>(this));
    };
    auto *window = new TfmOutDoc(std::move(context), m_services.prompts, this);
    // The window deletes itself on close, and the destroyed connection below then clears the
    // pointer and restores the menus.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_outDocWindow = window;
    AddWindow(window->windowTitle(), window);
    // window is used only as the key of its menu item; by the time the signal fires the object is
    // being destroyed.
    connect(window, &QObject::destroyed, this, [this, window] {
        RemoveWindow(window);
        outDocWindowClosed();
    });
    // This must follow AddWindow: AddWindow disables the language menu, and this call hides the
    // tool bar and disables the file menu.
    setOutDocWindowShown(true);
    window->show();
}

void TfmMain::confirmationRequestsCommand()
{
    if (!m_disp)
        return;
    // crypto wraps the dispatcher and lives only for this modal dialog, which receives a reference
    // to it.
    DispConfirmCrypto crypto(*m_disp);
    ConfirmRequestContext context { m_context.store, *m_disp, crypto, m_context.programFolder, m_services.prompts };
    // A new choice of forms is the choice of the new-document menus too.
    context.formsSaved = [this](const TDocList &ticked) { AddMenu(ticked); };
    // The dialog goes over the outgoing window when one is open, otherwise over the main window.
    TfmConfirmRequest window(std::move(context), m_outDocWindow ? m_outDocWindow.data() : static_cast<QWidget *>(this));
    m_services.prompts.runDialog(window);
}

void TfmMain::setOutDocWindowShown(bool shown)
{
    if (QToolBar *bar = m_commands.toolBar("ToolBar1"))
        bar->setVisible(!shown);
    // Hiding only shows the tool bar again. The file and language menus are re-enabled by
    // outDocWindowClosed through UpdateRightsMenus and hasDocumentWindow.
    if (shown) {
        m_commands.menu("mmiFile")->menuAction()->setEnabled(false);
        languageMenu()->menuAction()->setEnabled(false);
    }
}

void TfmMain::outDocWindowClosed()
{
    // The pointer may still name the window while it is being destroyed.
    m_outDocWindow = nullptr;
    // Once freeServices has run, the menus are not touched again.
    if (m_servicesFreed)
        return;
    setOutDocWindowShown(false);
    // A document window keeps the language menu closed on its own.
    languageMenu()->menuAction()->setEnabled(!hasDocumentWindow());
    if (auto *panel = statusBar()->findChild<QLabel *>(QStringLiteral("StatusBar1Extra")))
        panel->clear();
    // UpdateRightsMenus enables the file menu again according to the user's FileRight.
    UpdateRightsMenus();
}

void TfmMain::openSentDocument(const QString &file, bool agencySigned)
{
    // A document not signed by an agency opens read-only and recalculated.
    if (!agencySigned) {
        OpenDoc(file, OpenMode::ViewCalculated);
        return;
    }
    if (!m_disp)
        return;
    SignedOpen open;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // No disk prompts are passed, so an agency-signed file is unpacked without asking for
        // further disks.
        open = openSignedDocument(*m_disp, m_context.store.TempPath(), file, {});
    }
    if (open.documentFile.isEmpty()) {
        // Returns quietly when unpacking yields neither a file nor a failure text.
        if (!open.failure.isEmpty())
            m_services.prompts.warning(this, open.failure, kCaption);
        return;
    }
    // An unpacked agency document opens read-only and is not recalculated.
    OpenDoc(open.documentFile, OpenMode::View);
}

void TfmMain::showAgencyProtocol(const QString &file)
{
    if (!m_disp)
        return;
    DispConfirmCrypto crypto(*m_disp);
    // The protocol is shown over the outgoing window while it is open, otherwise over the main
    // window.
    showUoRefuseProtocol(m_outDocWindow ? m_outDocWindow.data() : this, crypto, file, m_context.store.TempPath(),
        m_context.programFolder, m_services.prompts);
}

} // namespace orva

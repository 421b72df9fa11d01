/*
 * Binds the document window's prompts to Qt. WidgetBrowserPrompts turns each question into a
 * message box or one of this folder's dialogs. WindowSessionPrompts forwards a document session's
 * questions to any BrowserPrompts, always with the same parent window. That adapter also owns a
 * wait window, which is up between working(true) and working(false).
 */
#include "ui/docwindow/browserprompts.h"

#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/checkdocdialog.h"
#include "ui/docwindow/errorsavedialog.h"
#include "ui/docwindow/waitguard.h"
#include "ui/models/interfacelanguage.h"

#include <QDialog>
#include <QMessageBox>

namespace orva {

namespace {

constexpr int kCheckWait = 82;

} // namespace

WindowSessionPrompts::WindowSessionPrompts(BrowserPrompts &prompts, QWidget *parent,
    std::function<QString(const QString &title)> chooseSaveFile)
    : m_prompts(prompts)
    , m_parent(parent)
    , m_chooseSaveFile(std::move(chooseSaveFile))
{
}

CloseAnswer WindowSessionPrompts::askSaveChanges(const QString &text)
{
    return m_prompts.askSaveChanges(m_parent, text);
}

bool WindowSessionPrompts::confirmErrors(
    ErrorSaveMode mode, const QString &documentName, const QString &report)
{
    return m_prompts.confirmErrors(m_parent, mode, documentName, report);
}

QString WindowSessionPrompts::chooseSaveFile(const QString &title)
{
    // Without a callback the answer is an empty path, which the header describes as cancelling the
    // save.
    return m_chooseSaveFile ? m_chooseSaveFile(title) : QString();
}

// A second working(true) replaces the wait window through emplace, destroying the first one;
// working(false) with none shown does nothing.
void WindowSessionPrompts::working(bool busy)
{
    if (busy)
        m_wait.emplace(GetStringOr(kCheckWait, QStringLiteral("Результат проверки документа:")));
    else
        m_wait.reset();
}

void WidgetBrowserPrompts::information(QWidget *parent, const QString &text)
{
    m_views.information(parent, text);
}

void WidgetBrowserPrompts::error(QWidget *parent, const QString &text)
{
    m_views.error(parent, text);
}

bool WidgetBrowserPrompts::confirm(QWidget *parent, const QString &text)
{
    return m_views.confirm(parent, text);
}

void WidgetBrowserPrompts::openHelp(const QString &path)
{
    m_views.openHelp(path);
}

CloseAnswer WidgetBrowserPrompts::askSaveChanges(QWidget *parent, const QString &text)
{
    // Cancel is the default button, and any result other than Yes or No, including Escape, maps to
    // CloseAnswer::Cancel.
    switch (QMessageBox::question(parent, programTitle(), text,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return CloseAnswer::Save;
    case QMessageBox::No:
        return CloseAnswer::Discard;
    default:
        return CloseAnswer::Cancel;
    }
}

bool WidgetBrowserPrompts::confirmErrors(
    QWidget *parent, ErrorSaveMode mode, const QString &documentName, const QString &report)
{
    TfmErrorSave dialog(mode, documentName, report, parent);
    // Only an accepted dialog counts as going ahead; closing it any other way declines.
    return dialog.exec() == QDialog::Accepted;
}

void WidgetBrowserPrompts::showCheckReport(QWidget *parent, const QString &report)
{
    TfmCheckDoc dialog(report, parent);
    dialog.exec();
}

void BrowserPrompts::showModal(QDialog &dialog)
{
    dialog.exec();
}

void WidgetBrowserPrompts::showCheckFindings(QWidget *parent, const DocumentCheckResult &result,
    const std::function<void(const CheckPlace &)> &goTo)
{
    // A check that could not run carries a failure text instead of findings, so it is shown as a
    // plain report without the clickable list.
    if (!result.failure.isEmpty()) {
        showCheckReport(parent, result.failure);
        return;
    }
    TfmCheckDoc dialog(result.lines, parent);
    // The dialog is the connection's context, so the connection ends when the dialog is destroyed
    // at the end of this method; goTo runs before the dialog accepts and closes.
    QObject::connect(&dialog, &TfmCheckDoc::findingActivated, &dialog, goTo);
    dialog.exec();
}

} // namespace orva

#include "ui/docwindow/browserprompts.h"

#include "ui/docwindow/checkdocdialog.h"
#include "ui/docwindow/errorsavedialog.h"
#include "ui/interfacelanguage.h"

#include <QMessageBox>

namespace orva {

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
    return dialog.exec() == QDialog::Accepted;
}

void WidgetBrowserPrompts::showCheckReport(QWidget *parent, const QString &report)
{
    TfmCheckDoc dialog(report, parent);
    dialog.exec();
}

} // namespace orva

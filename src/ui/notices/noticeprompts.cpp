/*
 * Builds the standard NoticePrompts. Each member wraps a modal Qt message box, file dialog or
 * report preview under one shared window title. The notice windows call these members, and tests
 * can replace them with their own answers.
 */
#include "ui/notices/noticeprompts.h"

#include "ui/report/reportpreview.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace orva {

NoticePrompts NoticePrompts::standard()
{
    NoticePrompts prompts;
    prompts.error = [](QWidget *parent, const QString &text) {
        QMessageBox::critical(parent, QStringLiteral("ORVA"), text);
    };
    prompts.warning = [](QWidget *parent, const QString &text) {
        QMessageBox::warning(parent, QStringLiteral("ORVA"), text);
    };
    prompts.inform = [](QWidget *parent, const QString &text) {
        QMessageBox::information(parent, QStringLiteral("ORVA"), text);
    };
    // Only the Ok button counts as consent; Cancel or closing the box returns false.
    prompts.confirm = [](QWidget *parent, const QString &text) {
        return QMessageBox::question(parent, QStringLiteral("ORVA"), text, QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok;
    };
    prompts.openFile = [](QWidget *parent, const QString &title, const QString &filter) {
        return QFileDialog::getOpenFileName(parent, title, {}, filter);
    };
    prompts.saveFile = [](QWidget *parent, const QString &title, const QString &name, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, title, name, filter);
    };
    prompts.preview = [](QWidget *parent, const Report &report, const QString &caption) {
        ReportPreview preview(report, caption, parent);
        preview.exec();
    };
    // A widget that is not a QDialog is never run and yields 0, the same code QDialog::exec
    // returns for a rejected dialog.
    prompts.runDialog = [](QWidget *dialog) {
        auto *modal = qobject_cast<QDialog *>(dialog);
        return modal ? modal->exec() : 0;
    };
    return prompts;
}

} // namespace orva

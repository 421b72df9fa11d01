#include "ui/mainwindow/mainprompts.h"

#include "ui/mainwindow/maindialogs.h"

#include <QFileDialog>
#include <QRadioButton>

namespace orva {

MainPrompts MainPrompts::standard()
{
    MainPrompts prompts;
    prompts.error = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::critical(parent, caption, text);
    };
    prompts.warning = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::warning(parent, caption, text);
    };
    prompts.inform = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::information(parent, caption, text);
    };
    prompts.ask = [](QWidget *parent, const QString &text, const QString &caption,
                      QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(parent, caption, text, buttons);
    };
    prompts.openFile
        = [](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
              return QFileDialog::getOpenFileName(
                  parent, title, folder, filter, nullptr, QFileDialog::DontUseNativeDialog);
          };
    prompts.openFiles
        = [](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
              return QFileDialog::getOpenFileNames(
                  parent, title, folder, filter, nullptr, QFileDialog::DontUseNativeDialog);
          };
    prompts.saveFile
        = [](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
              QFileDialog dialog(parent, title, folder, filter);
              // The program's own dialog everywhere: the same on every desktop, and one that
              // the desktop test can drive with keys.
              dialog.setOption(QFileDialog::DontUseNativeDialog);
              dialog.setAcceptMode(QFileDialog::AcceptSave);
              dialog.setDefaultSuffix(QStringLiteral("ovz"));
              if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                  return QString();
              return dialog.selectedFiles().constFirst();
          };
    prompts.chooseFolder = [](QWidget *parent, const QString &caption) {
        return QFileDialog::getExistingDirectory(parent, caption);
    };
    prompts.chooseDropOperation = [](QWidget *parent, const QString &) {
        TfmSOper chooser(parent);
        if (chooser.exec() != QDialog::Accepted)
            return DropOperation::None;
        if (chooser.openButton()->isChecked())
            return DropOperation::Open;
        if (chooser.sendButton()->isChecked())
            return DropOperation::Send;
        return DropOperation::None;
    };
    prompts.runDialog = [](QDialog &dialog) { return dialog.exec(); };
    return prompts;
}

} // namespace orva

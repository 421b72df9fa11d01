/*
 * Builds the standard set of prompts: Qt message boxes with the program's name as the fallback
 * caption, the program's own non-native file dialogs, the report preview and a plain exec() for
 * modal windows. Each prompt is a lambda stored in a WindowPrompts value, so callers and tests can
 * replace any one of them on its own.
 */
#include "ui/prompts/windowprompts.h"

#include "ui/report/reportpreview.h"

#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>

namespace orva {

namespace {

QString captionOr(const QString &caption)
{
    return caption.isEmpty() ? QStringLiteral("ORVA") : caption;
}

// The first suffix a filter names: "Документы (*.ovz);;Все файлы (*)" gives "ovz".
QString firstSuffix(const QString &filter)
{
    // Only a *.suffix of letters, digits or underscores counts. A filter of just * gives an empty
    // suffix, which leaves a typed name as it is.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([A-Za-z0-9_]+))"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The program's own dialog everywhere: the same on every desktop, and one the desktop test
// drives with keys.
QString runFileDialog(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling, or accepting with no file selected, both give an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

bool WindowPrompts::confirmed(QWidget *parent, const QString &text, const QString &caption) const
{
    // Only the OK button counts; Cancel, closing the box or any other answer gives false.
    return ask(parent, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

WindowPrompts WindowPrompts::standard()
{
    WindowPrompts prompts;
    prompts.error = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::critical(parent, captionOr(caption), text);
    };
    prompts.warning = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::warning(parent, captionOr(caption), text);
    };
    prompts.inform = [](QWidget *parent, const QString &text, const QString &caption) {
        QMessageBox::information(parent, captionOr(caption), text);
    };
    prompts.ask = [](QWidget *parent, const QString &text, const QString &caption,
                      QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(parent, captionOr(caption), text, buttons);
    };
    prompts.openFile
        = [](QWidget *parent, const QString &title, const QString &start, const QString &filter) {
              QFileDialog dialog(parent, title, start, filter);
              dialog.setFileMode(QFileDialog::ExistingFile);
              return runFileDialog(dialog);
          };
    prompts.saveFile
        = [](QWidget *parent, const QString &title, const QString &start, const QString &filter) {
              QFileDialog dialog(parent, title, start, filter);
              dialog.setAcceptMode(QFileDialog::AcceptSave);
              // A name typed without a suffix gets the one of the file type chosen.
              dialog.setDefaultSuffix(firstSuffix(filter));
              // Choosing another file type swaps the default suffix. The connection ends with the
              // dialog, which outlives exec() and so the captured reference.
              QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                  [&dialog](const QString &chosen) { dialog.setDefaultSuffix(firstSuffix(chosen)); });
              return runFileDialog(dialog);
          };
    prompts.openFiles
        = [](QWidget *parent, const QString &title, const QString &start, const QString &filter) {
              // No dialog object exists here, so the static call carries the non-native option
              // itself.
              return QFileDialog::getOpenFileNames(
                  parent, title, start, filter, nullptr, QFileDialog::DontUseNativeDialog);
          };
    prompts.chooseFolder = [](QWidget *parent, const QString &caption) {
        // An empty start folder leaves the first folder shown to Qt.
        return QFileDialog::getExistingDirectory(
            parent, caption, {}, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    };
    prompts.preview = [](QWidget *parent, const Report &report, const QString &caption) {
        // The preview runs modally and is destroyed when this returns.
        ReportPreview preview(report, caption, parent);
        preview.exec();
    };
    prompts.runDialog = [](QDialog &dialog) { return dialog.exec(); };
    return prompts;
}

} // namespace orva

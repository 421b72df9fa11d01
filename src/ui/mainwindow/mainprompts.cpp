/*
 * Builds the main window's standard prompts: the common window prompts are copied into the base
 * part, and a drop chooser runs the modal operation dialog and returns the checked choice, or None
 * when it is cancelled.
 */
#include "ui/mainwindow/mainprompts.h"

#include "ui/mainwindow/maindialogs.h"

#include <QRadioButton>

namespace orva {

MainPrompts MainPrompts::standard()
{
    MainPrompts prompts;
    static_cast<WindowPrompts &>(prompts) = WindowPrompts::standard();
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
    return prompts;
}

} // namespace orva

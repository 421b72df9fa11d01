#pragma once
// The prompts of the main window: those of every window, and the chooser of what to do with a
// dropped file.

#include "ui/prompts/windowprompts.h"

#include <QString>

#include <functional>

class QWidget;

namespace orva {

// What the user chose for a single dropped file.
enum class DropOperation { None, Open, Send };

struct MainPrompts : WindowPrompts
{
    // The operation chooser for one dropped file.
    std::function<DropOperation(QWidget *parent, const QString &file)> chooseDropOperation;

    // Message boxes, the program's own file dialogs and the operation chooser.
    static MainPrompts standard();
};

} // namespace orva

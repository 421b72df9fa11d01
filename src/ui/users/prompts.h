#pragma once
// The questions and notices the user windows put to the user, replaceable so that the windows
// can be driven without modal message boxes.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace orva {

struct Prompts
{
    // A notice with an OK button.
    std::function<void(QWidget *parent, const QString &text, const QString &caption)> inform;
    // A question; answers the button pressed.
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text,
        const QString &caption, QMessageBox::StandardButtons buttons)>
        ask;
    // A folder; empty when none was chosen.
    std::function<QString(QWidget *parent, const QString &caption)> chooseFolder;
    // An existing file; empty when none was chosen.
    std::function<QString(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter)>
        chooseFile;

    // Message boxes and the platform's file dialogs.
    static Prompts standard();
};

} // namespace orva

#pragma once
// The message boxes and file dialogs of the main window, replaceable so that tests answer them.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orva {

// What the user chose for a single dropped file.
enum class DropOperation { None, Open, Send };

struct MainPrompts
{
    // Message boxes with an OK button.
    std::function<void(QWidget *parent, const QString &text, const QString &caption)> error;
    std::function<void(QWidget *parent, const QString &text, const QString &caption)> warning;
    std::function<void(QWidget *parent, const QString &text, const QString &caption)> inform;
    // A question; answers the button pressed.
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &text,
        const QString &caption, QMessageBox::StandardButtons buttons)>
        ask;
    // File dialogs; empty when cancelled.
    std::function<QString(
        QWidget *parent, const QString &title, const QString &folder, const QString &filter)>
        openFile;
    std::function<QString(
        QWidget *parent, const QString &title, const QString &folder, const QString &filter)>
        saveFile;
    // Several files at once; empty when cancelled.
    std::function<QStringList(
        QWidget *parent, const QString &title, const QString &folder, const QString &filter)>
        openFiles;
    // A folder; empty when none was chosen.
    std::function<QString(QWidget *parent, const QString &caption)> chooseFolder;
    // The operation chooser for one dropped file.
    std::function<DropOperation(QWidget *parent, const QString &file)> chooseDropOperation;
    // Runs a modal dialog the main window made; answers its result code. Tests accept or
    // reject it without an event loop of its own.
    std::function<int(QDialog &dialog)> runDialog;

    // Message boxes, the platform's file dialogs and the operation chooser.
    static MainPrompts standard();
};

} // namespace orva

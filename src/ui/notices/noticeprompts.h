#pragma once
// The message boxes, file dialogs and report preview of the notice windows, replaceable so
// that tests answer them.

#include <QString>

#include <functional>

class QWidget;

namespace orva {

class Report;

struct NoticePrompts
{
    std::function<void(QWidget *parent, const QString &text)> error;
    std::function<void(QWidget *parent, const QString &text)> warning;
    std::function<void(QWidget *parent, const QString &text)> inform;
    // An OK/Cancel question; true for OK.
    std::function<bool(QWidget *parent, const QString &text)> confirm;
    // File dialogs; empty when cancelled.
    std::function<QString(QWidget *parent, const QString &title, const QString &filter)> openFile;
    std::function<QString(QWidget *parent, const QString &title, const QString &name, const QString &filter)>
        saveFile;
    // Shows the report's preview (print, PDF, CSV) modally.
    std::function<void(QWidget *parent, const Report &report, const QString &caption)> preview;
    // Runs a dialog the windows made (the request window, the advice window) modally.
    std::function<int(QWidget *dialog)> runDialog;

    static NoticePrompts standard();
};

} // namespace orva

#pragma once
// The questions and windows the document window shows, behind one interface, so its commands
// run and are tested without anyone at the screen.

#include "ui/views/showcontroler.h"

#include <QString>

class QWidget;

namespace orva {

// The action an error confirmation lets go ahead; it also decides the OK button's caption.
enum class ErrorSaveMode {
    SaveAs = 1,
    Send = 2,
    SaveToMedia = 3,
    SaveForAgency = 4,
    SendToAgency = 5,
};

enum class CloseAnswer { Save, Discard, Cancel };

class BrowserPrompts : public ViewPrompts
{
public:
    // The close question of a modified document (Yes/No/Cancel).
    virtual CloseAnswer askSaveChanges(QWidget *parent, const QString &text) = 0;
    // The error confirmation window over the check's report; true for OK.
    virtual bool confirmErrors(
        QWidget *parent, ErrorSaveMode mode, const QString &documentName, const QString &report)
        = 0;
    // The result window of the whole-document check (modal).
    virtual void showCheckReport(QWidget *parent, const QString &report) = 0;
};

// Message boxes and the dialogs of this folder.
class WidgetBrowserPrompts : public BrowserPrompts
{
public:
    void information(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    void openHelp(const QString &path) override;
    CloseAnswer askSaveChanges(QWidget *parent, const QString &text) override;
    bool confirmErrors(QWidget *parent, ErrorSaveMode mode, const QString &documentName,
        const QString &report) override;
    void showCheckReport(QWidget *parent, const QString &report) override;

private:
    WidgetPrompts m_views;
};

} // namespace orva

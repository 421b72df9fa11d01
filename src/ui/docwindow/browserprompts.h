#pragma once
// The questions and windows the document window shows, behind one interface, so its commands
// run and are tested without anyone at the screen.

#include "session/documentsession.h"
#include "session/sessionprompts.h"
#include "ui/docwindow/waitguard.h"
#include "ui/views/showcontroler.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace orva {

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
    // The result window over the check's findings: activating one calls `goTo` with its
    // place. Without a list of its own, a window shows the report's text.
    virtual void showCheckFindings(QWidget *parent, const DocumentCheckResult &result,
        const std::function<void(const CheckPlace &)> &goTo)
    {
        Q_UNUSED(goTo);
        showCheckReport(parent, result.text());
    }
    // A window of the document window's own shown modally (the registry window).
    virtual void showModal(QDialog &dialog);
};

// A document session's questions, put through a window's prompts with the window as parent.
class WindowSessionPrompts : public SessionPrompts
{
public:
    // `chooseSaveFile` answers the save dialog; without it, saving as asks nothing and
    // cancels.
    WindowSessionPrompts(BrowserPrompts &prompts, QWidget *parent,
        std::function<QString(const QString &title)> chooseSaveFile = {});

    CloseAnswer askSaveChanges(const QString &text) override;
    bool confirmErrors(
        ErrorSaveMode mode, const QString &documentName, const QString &report) override;
    QString chooseSaveFile(const QString &title) override;
    void working(bool busy) override;

private:
    BrowserPrompts &m_prompts;
    QWidget *m_parent;
    std::function<QString(const QString &title)> m_chooseSaveFile;
    std::optional<WaitGuard> m_wait;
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
    void showCheckFindings(QWidget *parent, const DocumentCheckResult &result,
        const std::function<void(const CheckPlace &)> &goTo) override;

private:
    WidgetPrompts m_views;
};

} // namespace orva

#pragma once
// A document window on a demo document of a fresh home, with a host that records what the
// window asks of the main window and prompts that record the boxes and answer as told.

#include "document/documentdata.h"
#include "foundation/settings/ini.h"
#include "repository/store.h"
#include "ui/docwindow/browser.h"
#include "ui/docwindow/documentwindowhost.h"
#include "users/userinfo.h"

#include "recordingbrowserprompts.h"
#include "temphome.h"

#include <QStringList>

#include <memory>

namespace orva::test {

class RecordingHost : public DocumentWindowHost
{
public:
    enum class SaveAnswer { Write, Cancel, Fail };

    explicit RecordingHost(const QString &homeFolder, const QString &repositoryFolder);

    QString SaveDocumentAs(TDocumentData &document) override;
    QString chooseDocumentFile(const QString &title) override;
    void AddWindow(const QString &caption, QWidget *window) override;
    void RemoveWindow(QWidget *window) override;
    void UpdateRightsMenus() override { calls.append(QStringLiteral("UpdateRightsMenus")); }
    bool summaryFormFlag() const override { return summaryForm; }
    void documentWindowOpened(QWidget *) override { calls.append(QStringLiteral("opened")); }
    void documentWindowClosed(QWidget *) override { calls.append(QStringLiteral("closed")); }
    void autoCalculationChanged(bool on) override { autoCalc.append(on); }
    TUserInfo &currentUser() override { return user; }
    const TINI &settings() const override { return ini; }
    void saveUserOptions() override { calls.append(QStringLiteral("saveUserOptions")); }
    bool BasedCheckedDocument(TDocumentData &) override
    {
        calls.append(QStringLiteral("BasedCheckedDocument"));
        return preSendAnswer;
    }
    SendResult Send(TDocumentData &, bool toAgency) override
    {
        calls.append(toAgency ? QStringLiteral("SendToAgency") : QStringLiteral("Send"));
        return sendResult;
    }
    QString CanSend(TDocumentData &document, bool forMedia) override
    {
        return DocumentSender::CanSend(document, forMedia);
    }
    bool AlreadyRegistered(const QString &id) override { return registered.contains(id); }

    // The window list ("Окна") as the main window would show it.
    QStringList windows;
    QStringList calls;
    QList<bool> autoCalc;
    SaveAnswer saveAnswer = SaveAnswer::Write;
    QString savePath; // where Save As writes
    int saveAsCount = 0;
    QString chosenFile;
    bool summaryForm = false;
    // What the check before sending answers.
    bool preSendAnswer = true;
    SendResult sendResult = SendResult::Sent;
    QStringList registered;
    TUserInfo user;
    TINI ini;
};

// A shown, active document window over a new document of a demo version.
class BrowserScreen
{
public:
    BrowserScreen(const QString &type, const QString &version, int language = 1251);
    ~BrowserScreen();

    TfmBrowser &window() { return *browser; }
    TDocumentData &document() { return browser->document(); }
    // Opens the window anew on a document file (the window before it is closed unasked).
    void reopen(const QString &file);

    TempHome home;
    std::unique_ptr<TStore> store;
    std::unique_ptr<RecordingHost> host;
    RecordingBrowserPrompts prompts;
    std::unique_ptr<TfmBrowser> browser;
    int language;

private:
    void show(std::unique_ptr<TDocumentData> document);
};

} // namespace orva::test

#pragma once
// What the document window needs of the program's main window. The main window implements it;
// widget tests implement it with a small recording host, so the document window is tested
// without the whole program.

#include "session/documentsend.h"

#include <QString>
#include <QtGlobal>

class QWidget;

namespace orva {

class TDocumentData;
class TINI;
class TUserInfo;

class DocumentWindowHost
{
public:
    virtual ~DocumentWindowHost() = default;

    // The save dialog and the document writer. Answers the path written, or an empty text when
    // the user cancelled; a failed write throws (OrvaError) and leaves the old file as it was.
    virtual QString SaveDocumentAs(TDocumentData &document) = 0;
    // The open dialog for a document file with `title`; an empty text when cancelled.
    virtual QString chooseDocumentFile(const QString &title) = 0;

    // The "Окна" menu.
    virtual void AddWindow(const QString &caption, QWidget *window) = 0;
    virtual void RemoveWindow(QWidget *window) = 0;
    // Re-enables the commands the current user's rights allow; the document window calls it
    // after it has really closed.
    virtual void UpdateRightsMenus() = 0;

    // Set when the document was started from the summary-form menu or opened; the window then
    // offers adding appendices from another file.
    virtual bool summaryFormFlag() const = 0;
    // The main window's state while a document window exists (New/Open, language menu, Save
    // and hint buttons, document check). `open` false restores it; called once each way.
    virtual void documentWindowOpened(QWidget *window) = 0;
    virtual void documentWindowClosed(QWidget *window) = 0;
    // The auto-calculation menu item follows the document window's switch.
    virtual void autoCalculationChanged(bool on) = 0;

    // The logged-in user (rights, "auto") and the settings ("totalcheking", document folder).
    virtual TUserInfo &currentUser() = 0;
    virtual const TINI &settings() const = 0;
    // Writes the user list after a change of the user's options (auto-calculation).
    virtual void saveUserOptions() = 0;

    // The check before sending or saving for an authorised agency, against the number of the
    // signing key. False when the document may not go on; the user has then been shown why.
    // The document is not changed.
    virtual bool BasedCheckedDocument(TDocumentData &document) = 0;

    // Sending: the send of the document (to an authorised agency with `toAgency`), which shows
    // its own messages; the text that forbids sending its form; whether an id is registered.
    virtual SendResult Send(TDocumentData &document, bool toAgency) = 0;
    virtual QString CanSend(TDocumentData &document, bool forMedia) = 0;
    virtual bool AlreadyRegistered(const QString &id) = 0;

    // Media and authorised agencies. The registry state of `id` (-1 without an entry); the
    // saving of the signed document to media and the saving for an agency, each asking for
    // its file (and agency) and showing its own messages.
    virtual int registeredState(const QString &id)
    {
        Q_UNUSED(id);
        return -1;
    }
    virtual void SaveSignedToMedia(TDocumentData &document) { Q_UNUSED(document); }
    virtual void SaveForAuthAgency(TDocumentData &document) { Q_UNUSED(document); }
};

} // namespace orva

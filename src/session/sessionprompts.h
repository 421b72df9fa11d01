#pragma once
// What a document session asks the user: the desktop client answers with its windows,
// orva-cli and tests answer without anyone at the screen.

#include <QString>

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

class SessionPrompts
{
public:
    virtual ~SessionPrompts() = default;
    // The close question of a modified document (save, discard, cancel).
    virtual CloseAnswer askSaveChanges(const QString &text) = 0;
    // Whether to go ahead with `mode` although the check found errors (its `report`).
    virtual bool confirmErrors(
        ErrorSaveMode mode, const QString &documentName, const QString &report)
        = 0;
    // The file to save a document to; empty when the user cancelled.
    virtual QString chooseSaveFile(const QString &title) = 0;
    // Long work (the whole-document check) starts and ends: a window shows it is busy.
    virtual void working(bool /*busy*/) { }
};

} // namespace orva

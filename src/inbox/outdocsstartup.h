#pragma once
// Loading the outgoing registry when the program starts, and what happens when its file does
// not read: the file is kept aside, never overwritten, and the newest backup that reads is
// offered in its place.

#include <QString>

#include <functional>
#include <memory>

namespace orva {

class TOutDocManager;

// What the start-up step shows and asks; the main window answers with message boxes.
struct OutDocsStartupUi
{
    std::function<void(const QString &text)> showError;
    // A Yes/No question; true for Yes.
    std::function<bool(const QString &question)> ask;
};

// The newest Backup/*_OutDocs.xml of `backupFolder` that reads; empty when there is none.
QString newestReadableOutDocsBackup(const QString &backupFolder, const QString &programFolder);

// Creates the registry of `fileName` and reads it (creating a missing file). Problems the
// reader went past are shown. When the file does not read, it is renamed aside (to
// "OutDocs.unreadable-<time>.xml" beside it), the reader's message is shown, and the newest
// backup that reads is offered: taken, it becomes the registry and start-up goes on. Answers
// null when the program cannot go on.
std::unique_ptr<TOutDocManager> openOutgoingRegistry(const QString &fileName,
    const QString &programFolder, const QString &backupFolder, const OutDocsStartupUi &ui);

} // namespace orva

#pragma once
// One open document under the windows and orva-cli: creating and opening it (with the
// recalculation of a file opened for editing), saving it to its file or a new one, the
// whole-document check and the check that comes before handing it on.

#include "formula/checkreport.h"
#include "formula/recalctriggers.h"
#include "foundation/filestamp.h"
#include "session/sessionprompts.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace orva {

class EngineDocument;
class TDocumentData;
class TStore;

enum class CheckOutcome {
    ActedUnchecked, // the user's setting skips the check
    ActedClean, // the check found nothing
    ActedDespiteErrors, // the check found errors, the user went ahead
    Cancelled, // the check found errors, the user stopped
};

// What the whole-document check found.
struct DocumentCheckResult
{
    QList<CheckReportLine> lines;
    // Set when the check could not run; the lines are empty then.
    QString failure;
    bool errors = false;

    // The report as the result window and orva-cli print it.
    QString text() const;
};

class DocumentSession
{
public:
    struct OpenOptions
    {
        // The file is never written: not repaired when old, not saved back to.
        bool readOnly = false;
        // Runs the recalculation of a file opened for editing.
        bool recalculate = true;
    };

    struct NewDocument
    {
        QString type;
        QString version;
        QString ownerId;
        // The taxpayer's value of a "@passport" key; empty when there is none.
        std::function<QString(const QString &key)> passportValue;
    };

    // A new document of the repository of `store`: owner set, passport defaults filled and
    // the new-document formulas run; it counts as unmodified. A broken formula throws.
    static std::unique_ptr<DocumentSession> create(const TStore &store, const NewDocument &spec);
    // A document file; an unreadable file or a broken formula throws (the reader's error).
    // A failed recalculation of a file opened for editing does not: see openRecalculation().
    static std::unique_ptr<DocumentSession> open(
        const TStore &store, const QString &file, const OpenOptions &options);

    // A document built elsewhere (a test, a merge), with a fresh engine attached.
    explicit DocumentSession(std::unique_ptr<TDocumentData> document);
    ~DocumentSession();
    DocumentSession(const DocumentSession &) = delete;
    DocumentSession &operator=(const DocumentSession &) = delete;

    TDocumentData &document() const;
    bool isReadOnly() const { return m_readOnly; }
    // The outcome of the recalculation run on creating the document or opening its file for
    // editing (already logged when it failed).
    const RecalcOutcome &recalculation() const { return m_recalculation; }

    // The file the document was opened from or last saved to; save() writes there. Its stamp
    // is taken with it, so that a save can tell whether another program wrote the file since.
    const QString &filePath() const { return m_filePath; }
    void setFilePath(const QString &path);
    bool fileChangedOnDisk() const;

    // Writes the document to its file (atomically; a failure throws and keeps the old file).
    void save();
    // Writes the document to `path` (".ovz" added when it has no suffix), which becomes its
    // file; answers the path written.
    QString saveAs(const QString &path);
    // Asks for the file, then saveAs(); empty when the user cancelled.
    QString saveAsChosen(SessionPrompts &prompts, const QString &title);
    // The modified question on closing: true when the document may go (saved, discarded, or
    // nothing to ask); false when the user kept it or the save failed (which throws).
    bool readyToClose(
        SessionPrompts &prompts, const QString &question, const std::function<bool()> &saveCommand);

    // The whole-document check; throws when it cannot run.
    DocumentCheckResult check();
    // Runs the check unless `totalChecking` skips it; errors ask the prompts whether to go
    // ahead; runs `action` at most once, as the check and the user decide.
    CheckOutcome checkThenAct(bool totalChecking, ErrorSaveMode mode, SessionPrompts &prompts,
        const std::function<void()> &action);

private:
    DocumentSession();

    std::unique_ptr<EngineDocument> m_document;
    QString m_filePath;
    FileStamp m_fileStamp;
    RecalcOutcome m_recalculation;
    bool m_readOnly = false;
};

// Writes `document` to `path`, ".ovz" added when it has no suffix; answers the path written.
// The write is atomic: a failure throws and keeps the old file.
QString writeDocumentAs(TDocumentData &document, const QString &path);

// Runs the whole-document check of `document` (the check with the document's own engine);
// a check that cannot run counts as an error, logged, with its message as `failure`.
DocumentCheckResult checkDocument(TDocumentData &document);

// Check, then act: runs `check` unless `totalChecking` (the user's setting) skips it; errors
// ask the prompts in `mode` whether to go ahead; runs `action` at most once, as the check and
// the user decide.
// The whole-document check as check-then-act runs it: true when it found errors, with its
// report in `report`.
using DocumentCheck = std::function<bool(QString &report)>;

CheckOutcome checkThenAct(bool totalChecking, const DocumentCheck &check, ErrorSaveMode mode,
    const QString &documentName, SessionPrompts &prompts, const std::function<void()> &action);

} // namespace orva

/*
 * Wraps one TDocumentData in an EngineDocument and keeps the path of its file together with a
 * stamp of that file. create and open build the session and run the matching recalculation; save
 * and saveAs write through TDocumentWriter and take the stamp again; readyToClose asks the prompts
 * only about a modified document that may be edited. check() lets an exception from the engine
 * through, while checkDocument turns it into a logged failure. The member checkThenAct runs
 * checkDocument inside the busy indication and then lets the free checkThenAct decide, with the
 * user, whether the action runs.
 */
#include "session/documentsession.h"

#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/documentwriter.h"
#include "formula/documenttotalcontrol.h"
#include "formula/enginedocument.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"

#include <QFileInfo>

namespace orva {

namespace {

constexpr int kCheckFailed = 84;

} // namespace

QString DocumentCheckResult::text() const
{
    // A check that could not run shows its failure message instead of a report; its lines are
    // empty then.
    return failure.isEmpty() ? renderCheckReport(lines) : failure;
}

DocumentCheckResult checkDocument(TDocumentData &document)
{
    DocumentCheckResult result;
    // Any std::exception from building the control or reading its results ends here, so the caller
    // gets a result marked as having errors instead of a throw.
    try {
        const TDocumentTotalControl control(document);
        result.lines = control.lines();
        result.errors = control.error();
    } catch (const std::exception &error) {
        AddLogMessage(QStringLiteral("Ошибка при проверке документа (%1)")
                          .arg(QString::fromUtf8(error.what())),
            {}, LogError);
        // Lines gathered before the throw are dropped, so a failure never comes with a partial
        // report.
        result.lines.clear();
        result.errors = true;
        result.failure
            = GetStringOr(kCheckFailed, QStringLiteral("Ошибка при проверке документа."));
    }
    return result;
}

DocumentSession::DocumentSession() = default;

DocumentSession::DocumentSession(std::unique_ptr<TDocumentData> document)
    : m_document(std::make_unique<EngineDocument>(std::move(document)))
{
}

DocumentSession::~DocumentSession() = default;

std::unique_ptr<DocumentSession> DocumentSession::create(
    const TStore &store, const NewDocument &spec)
{
    auto session = std::make_unique<DocumentSession>(
        std::make_unique<TDocumentData>(store, spec.type, spec.version));
    TDocumentData &document = session->document();
    document.fileAttributes().ownerid = spec.ownerId;
    if (spec.passportValue)
        fillPassportDefaults(document, spec.passportValue);
    // The new-document formulas run only after the owner and the passport defaults are in place;
    // their outcome is kept for recalculation().
    session->m_recalculation = runRecalcTrigger(document, RecalcTrigger::NewDocument);
    // Filling in the taxpayer's data is not the user's change: closing a document nobody
    // typed into asks nothing.
    document.clearModified();
    return session;
}

std::unique_ptr<DocumentSession> DocumentSession::open(
    const TStore &store, const QString &file, const OpenOptions &options)
{
    // The private constructor leaves m_document empty; it is filled just below from the opened
    // file.
    std::unique_ptr<DocumentSession> session(new DocumentSession);
    session->m_readOnly = options.readOnly;
    session->m_document
        = std::make_unique<EngineDocument>(OpenDocumentFile(store, file, { .readOnly = options.readOnly }));
    if (options.recalculate)
        session->m_recalculation = session->m_document->recalculateOpened();
    // A document only looked at is never saved back over the file it came from.
    if (!session->m_readOnly)
        session->setFilePath(file);
    return session;
}

TDocumentData &DocumentSession::document() const
{
    return m_document->document();
}

void DocumentSession::setFilePath(const QString &path)
{
    m_filePath = path;
    m_fileStamp = FileStamp::of(path);
}

bool DocumentSession::fileChangedOnDisk() const
{
    // A stamp that recorded no file (the path did not exist when it was set) never counts as
    // changed.
    return m_fileStamp.exists && FileStamp::of(m_filePath) != m_fileStamp;
}

void DocumentSession::save()
{
    TDocumentWriter(document(), IdRenewal::OnChange).SaveToFile(m_filePath);
    // Taking the stamp again after the write keeps the session's own save from counting as a
    // change made by another program.
    m_fileStamp = FileStamp::of(m_filePath);
}

QString writeDocumentAs(TDocumentData &document, const QString &chosen)
{
    QString path = chosen;
    // Only a missing suffix gets ".ovz": "report" becomes "report.ovz", while "report.xml" is
    // written as it stands.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ovz");
    TDocumentWriter(document, IdRenewal::OnChange).SaveToFile(path, true);
    return path;
}

QString DocumentSession::saveAs(const QString &chosen)
{
    const QString path = writeDocumentAs(document(), chosen);
    setFilePath(path);
    return path;
}

QString DocumentSession::saveAsChosen(SessionPrompts &prompts, const QString &title)
{
    const QString chosen = prompts.chooseSaveFile(title);
    return chosen.isEmpty() ? QString() : saveAs(chosen);
}

bool DocumentSession::readyToClose(
    SessionPrompts &prompts, const QString &question, const std::function<bool()> &saveCommand)
{
    // A read-only or unmodified document closes without a question.
    if (m_readOnly || !document().isModified())
        return true;
    switch (prompts.askSaveChanges(question)) {
    case CloseAnswer::Cancel:
        return false;
    case CloseAnswer::Save:
        // The save command's answer decides, so a save that reports failure keeps the document
        // open.
        return saveCommand();
    case CloseAnswer::Discard:
        break;
    }
    return true;
}

DocumentCheckResult DocumentSession::check()
{
    const TDocumentTotalControl control(document());
    DocumentCheckResult result;
    result.lines = control.lines();
    result.errors = control.error();
    return result;
}

CheckOutcome DocumentSession::checkThenAct(bool totalChecking, ErrorSaveMode mode,
    SessionPrompts &prompts, const std::function<void()> &action)
{
    // The lambda is the DocumentCheck: it answers true on errors and fills the report from
    // checkDocument, so a check that cannot run also counts as errors.
    return orva::checkThenAct(
        totalChecking,
        [&](QString &report) {
            prompts.working(true);
            const DocumentCheckResult result = checkDocument(document());
            prompts.working(false);
            report = result.text();
            return result.errors;
        },
        mode, document().name(), prompts, action);
}

CheckOutcome checkThenAct(bool totalChecking, const DocumentCheck &check, ErrorSaveMode mode,
    const QString &documentName, SessionPrompts &prompts, const std::function<void()> &action)
{
    // The setting skips the check outright: the action runs with no report and no question.
    if (totalChecking) {
        action();
        return CheckOutcome::ActedUnchecked;
    }
    QString report;
    if (!check(report)) {
        action();
        return CheckOutcome::ActedClean;
    }
    // Once errors are found, the action runs only after the user confirms.
    if (!prompts.confirmErrors(mode, documentName, report))
        return CheckOutcome::Cancelled;
    action();
    return CheckOutcome::ActedDespiteErrors;
}

} // namespace orva

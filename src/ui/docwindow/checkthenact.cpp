/*
 * Ties the document session's check-then-act step to a window. run() wraps the stored prompts with
 * the window as parent and hands everything to checkThenAct, while wholeDocumentCheck supplies the
 * check itself as a callback.
 */
#include "ui/docwindow/checkthenact.h"

#include "foundation/texts/resourcestr.h"
#include "ui/docwindow/waitguard.h"

namespace orva {

namespace {

constexpr int kCheckWait = 82;

} // namespace

CheckThenAct::CheckThenAct(
    bool totalChecking, DocumentCheck check, BrowserPrompts &prompts, QWidget *parent)
    : m_totalChecking(totalChecking)
    , m_check(std::move(check))
    , m_prompts(prompts)
    , m_parent(parent)
{
}

CheckThenAct::Outcome CheckThenAct::run(
    ErrorSaveMode mode, const QString &documentName, const std::function<void()> &action)
{
    WindowSessionPrompts prompts(m_prompts, m_parent);
    return checkThenAct(m_totalChecking, m_check, mode, documentName, prompts, action);
}

QString runDocumentCheckReport(TDocumentData &document, bool *hasErrors)
{
    WaitGuard wait(GetStringOr(kCheckWait, QStringLiteral("Результат проверки документа:")));
    const DocumentCheckResult result = checkDocument(document);
    // hasErrors may be null, and then the error flag is dropped.
    if (hasErrors)
        *hasErrors = result.errors;
    return result.text();
}

DocumentCheck CheckThenAct::wholeDocumentCheck(TDocumentData &document)
{
    // The lambda captures the document by reference, so the returned check must not outlive the
    // document.
    return [&document](QString &report) {
        bool errors = false;
        report = runDocumentCheckReport(document, &errors);
        return errors;
    };
}

} // namespace orva

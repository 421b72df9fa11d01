#pragma once
// Check, then act, from a window: a command that hands the document on (saving it for
// someone, sending it) runs the whole-document check first, unless the user's setting skips
// it; errors ask the error confirmation window in the command's mode whether to go ahead.

#include "session/documentsession.h"
#include "ui/docwindow/browserprompts.h"

#include <QString>

#include <functional>

class QWidget;

namespace orva {

class TDocumentData;

class CheckThenAct
{
public:
    using Outcome = CheckOutcome;

    // `totalChecking` is the user's setting that skips the check.
    CheckThenAct(bool totalChecking, DocumentCheck check, BrowserPrompts &prompts,
        QWidget *parent = nullptr);

    // Runs `action` at most once, as the check and the user decide.
    Outcome run(
        ErrorSaveMode mode, const QString &documentName, const std::function<void()> &action);

    // The whole-document check of `document` under the wait window; a check that fails to
    // run counts as an error, its message in the report.
    static DocumentCheck wholeDocumentCheck(TDocumentData &document);

private:
    bool m_totalChecking;
    DocumentCheck m_check;
    BrowserPrompts &m_prompts;
    QWidget *m_parent;
};

// The report of the whole-document check of `document` for the result window, under the
// wait window: the check's own report, or the failure text when the check could not run
// (logged).
QString runDocumentCheckReport(TDocumentData &document, bool *hasErrors = nullptr);

} // namespace orva

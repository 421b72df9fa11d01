/*
 * Maps each recalculation event to one walk of TReCalcDocument: the opening events recalculate
 * work fields only, the commands and sheet or appendix changes recalculate forms or the whole
 * document. The events that ask consult `ask` before any work. An OrvaError or std::exception is
 * caught, logged once with the event's prefix and returned in the outcome.
 */
#include "formula/recalctriggers.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "formula/formulaexceptions.h"
#include "formula/recalcdocument.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

constexpr StringId kRecalcQuestion = 892;

QString workFieldsFailure(const char *where)
{
    return QStringLiteral("Ошибка при пересчете служебных полей (в %1): ")
        .arg(QLatin1String(where));
}

// The log text a failure of each event starts with.
QString failurePrefix(RecalcTrigger trigger)
{
    // The four opening events name the place a work-field failure came from; every other event
    // shares the document prefix.
    switch (trigger) {
    case RecalcTrigger::NewDocument:
        return workFieldsFailure("TfmMain.DocClick");
    case RecalcTrigger::OpenedForEditing:
        return workFieldsFailure("OpenDoc");
    case RecalcTrigger::SentDocumentOpened:
        return workFieldsFailure("OpenSendedDocument");
    case RecalcTrigger::ReceivedDocumentOpened:
        return workFieldsFailure("OpenReceivedDocument");
    default:
        return QStringLiteral("Ошибка при пересчете документа: ");
    }
}

bool confirmed(const RecalcQuestion &ask)
{
    // No question callback counts as yes, so callers without a window never block.
    return !ask || ask(GetStringOr(kRecalcQuestion, QStringLiteral("Пересчитать документ?")));
}

} // namespace

QString recalcWaitText()
{
    return QStringLiteral("Пересчет...");
}

RecalcOutcome runRecalcTrigger(
    TDocumentData &document, RecalcTrigger trigger, Form *currentForm, const RecalcQuestion &ask)
{
    RecalcOutcome outcome;
    TReCalcDocument recalc(document);
    try {
        switch (trigger) {
        case RecalcTrigger::NewDocument:
        case RecalcTrigger::SentDocumentOpened:
        case RecalcTrigger::ReceivedDocumentOpened:
            recalc.RecalcWorkFields();
            break;
        case RecalcTrigger::OpenedForEditing: {
            // Taken from the exceptions table: d101.06 or d201.01 in version 5 or 6 gives 4
            // passes, any other document 1, because their work fields settle only after several
            // passes.
            const int runs
                = FormulaExceptions::workFieldRunsOnOpen(document.type(), document.version());
            for (int run = 0; run < runs; ++run)
                recalc.RecalcWorkFields();
            break;
        }
        case RecalcTrigger::RecalcCommand:
            recalc.RecalcDocument();
            break;
        case RecalcTrigger::SheetAdded:
            // Without a current form nothing is recalculated, yet the outcome still reports ran.
            if (currentForm)
                recalc.RecalcForm(*currentForm, true);
            break;
        case RecalcTrigger::SheetDeleted:
        case RecalcTrigger::AppendicesAdded:
            // A "no" returns with ran false and nothing logged.
            if (!confirmed(ask))
                return outcome;
            recalc.RecalcDocument();
            break;
        case RecalcTrigger::ReverseRecalcCommand:
            recalc.RecalcFormulasReverse();
            break;
        }
    } catch (const OrvaError &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QString::fromLocal8Bit(error.what());
    }
    // Set on failure too: the error text, not ran, tells success apart.
    outcome.ran = true;
    if (!outcome.error.isEmpty())
        AddLogMessage(failurePrefix(trigger) + outcome.error, {}, LogError);
    return outcome;
}

} // namespace orva

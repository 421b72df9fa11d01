#pragma once
// What the windows recalculate on each event: one function per event, so the desktop client
// and orva-cli do the same and the rules are tested without a window.

#include <QString>

#include <functional>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;

enum class RecalcTrigger {
    NewDocument, // a document was created
    OpenedForEditing, // a document file was opened for editing
    SentDocumentOpened, // a sent document was opened from the registry
    ReceivedDocumentOpened, // a received document was opened
    RecalcCommand, // the "recalculate document" command
    SheetAdded, // a sheet was added to the current form
    SheetDeleted, // a sheet was deleted (asks first)
    AppendicesAdded, // appendices were added from another file (asks first)
    ReverseRecalcCommand, // the reverse-order recalculation command
};

// Asks the user a yes/no question; true for yes.
using RecalcQuestion = std::function<bool(const QString &question)>;

struct RecalcOutcome
{
    bool ran = false; // false when the user said no
    QString error; // the failure's message, already logged; empty on success
};

// The wait text the windows show during a document recalculation.
QString recalcWaitText();

// Runs the recalculation of `trigger`. `currentForm` is the form a sheet was added to; `ask`
// answers the question of the events that ask (no question: yes). A failure is logged with
// the event's text and returned, never thrown: the windows carry on (opening goes on).
RecalcOutcome runRecalcTrigger(TDocumentData &document, RecalcTrigger trigger,
    Form *currentForm = nullptr, const RecalcQuestion &ask = {});

} // namespace orva

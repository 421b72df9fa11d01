#pragma once
// What the outgoing documents window does, without widgets: which entries a user sees and the
// stored filter, the requests to the authority about sent documents (processing state,
// confirmation), deleting an entry, finding an archived confirmation and the saved copy of a
// sent document. The window, orva-cli and the tests share these.

#include "foundation/texts/resourcestr.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

class TDisp;
class TDSMessage;
class TDocument;
class TOutDocManager;

// Texts of the outgoing window's commands.
constexpr StringId kSavedCopyMissingText = 374;
constexpr StringId kNoRowsForStatusText = 375;
constexpr StringId kConfirmationFilesMissingText = 376;
constexpr StringId kAskDeleteEntryText = 377;
constexpr StringId kEntryNotDeletableText = 378;
constexpr StringId kNoRowsForConfirmationText = 379;
constexpr StringId kConfirmationReceivedText = 380;
constexpr StringId kNotRegisteredText = 381;
constexpr StringId kAskStatusFirstText = 382;

// The text of one of the ids above, with a built-in text when the language files lack it.
QString outDocText(StringId textId);

// Whether `entry` is shown to the user of `login` and `userId`: the administrator sees every
// entry, anyone else only the entries he sent himself (an entry without an owner is nobody's).
bool visibleTo(const TDocument &entry, const QString &login, const QString &userId);

// The stored filter of the outgoing window: the dialog's item and a date range (settings
// section "filtr", dates "dd.mm.yyyy"; an empty or invalid date is no bound).
struct OutDocFilter
{
    static constexpr int kItemCount = 6;
    // The text of each item of the dialog: all, then the states of stateOfItem.
    static StringId itemTextId(int item);
    static QString itemText(int item);
    // The state an item asks for; none for item 0 (everything). Item 5 asks for state 4, which
    // no answer sets; the item is kept so that stored filters keep their meaning.
    static std::optional<int> stateOfItem(int item);

    int item = 0;
    QDate from;
    QDate to;

    // Item 0 (or below) takes every entry and ignores the dates; otherwise the entry's date
    // lies within the bounds (both included) and its state is the item's.
    bool accepts(const TDocument &entry) const;
    // "Фильтр" + two blanks + the item's text: the status bar's text for the filter.
    QString statusText() const;

    // From the settings file `iniFileName` (client.ini); an item outside the dialog reads as 0.
    static OutDocFilter read(const QString &iniFileName);
    // Writes the three keys; throws FileError when the file cannot be written.
    void write(const QString &iniFileName) const;

    bool operator==(const OutDocFilter &) const = default;
};

// Whether the entry's confirmation or prescription file exists: what "Уведомление" shows.
bool hasConfirmationFile(const TDocument &entry);

// What a command came to. `text` is what the user is told (empty: nothing to tell); `msgId` the
// message handed to the delivery system.
struct OutDocOutcome
{
    enum Kind {
        Done,
        Refused, // a rule of the window said no; nothing was sent or changed
        Failed, // an error; nothing was changed
    };
    Kind kind = Done;
    QString text;
    QString msgId;
    // Failed because the delivery client holds the request back until the previous request
    // of its kind is answered: nothing was sent.
    bool blocked = false;

    static OutDocOutcome refused(StringId textId);
    static OutDocOutcome failed(const QString &text);
};

// The requests about sent documents, to the authority's participant of the dispatcher.
class OutDocRequests
{
public:
    OutDocRequests(TDisp &disp, TOutDocManager &registry);

    // The body of a processing-state request: `rnn`, then one `ID` per entry with its message
    // identifier as `VKRTID`, in the order given.
    static QByteArray docStatusBody(const QString &rnn, const QList<const TDocument *> &entries);
    // The body of a confirmation request for the authority's reference of a document.
    static QByteArray confirmationRequestBody(const QString &serverReferens);

    // Asks for the processing state of the entries of `ids` (the selected rows, in selection
    // order); the registration number is that of `currentId`'s entry. An id without an entry is
    // an error, and nothing is sent. `showWait` shows the dispatcher's wait window until the
    // answer closes it.
    OutDocOutcome requestDocStatus(const QStringList &ids, const QString &currentId, bool showWait);
    // Asks for the confirmation of `id`'s entry; refused when it has its confirmation already
    // or the authority has not registered it yet (no reference to ask with).
    OutDocOutcome requestConfirmation(const QString &id);

private:
    OutDocOutcome send(TDSMessage &message, bool showWait, const QString &what);

    TDisp &m_disp;
    TOutDocManager &m_registry;
};

// Why an entry may not be deleted; none when it may (after the user's Yes to text 377): it
// has an answer of the authority, a refusal state or a confirmation or prescription file.
std::optional<StringId> deleteRefusal(const TDocument &entry);
// Removes `id`'s entry from the registry and saves it, with the log lines of the window; the
// files stored for it stay. Refused (378) when deleteRefusal says so; failed when there is no
// such entry or the registry cannot be saved (the entry then stays).
OutDocOutcome deleteEntry(TOutDocManager &registry, const QString &id);

// How the confirmation of an entry is shown.
enum class ConfirmationSource {
    Registry, // the entry's confirmation file
    Prescription, // the entry's prescription
    Missing, // neither, and no archived copy: text 376
};
// The source for `id`'s entry. A confirmation whose file is gone is looked for in the archive
// (repository "Uved/<year>/" of the send year and the year after, named by the id with or
// without braces); one found there is linked to the entry and the registry saved. The
// registry's save error is told in `error` (the entry is then left as it was).
ConfirmationSource confirmationSourceOf(
    TOutDocManager &registry, const QString &repositoryFolder, const QString &id, QString *error = nullptr);

// The copy the send saved of `entry`: repository "save/<year of the send>/<code>.<ver>/" and
// the id without braces, else with braces; every part found whatever its letter case. Empty
// when there is none.
QString savedCopyOf(const QString &repositoryFolder, const TDocument &entry);

// The entry's document as returned signed by an authorised agency, when that is what is
// opened for it (state 14, or such a file exists): the file, empty when it does not exist.
std::optional<QString> agencyDocumentOf(const TDocument &entry);

} // namespace orva

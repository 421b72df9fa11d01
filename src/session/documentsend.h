#pragma once
// Sending one document: the checks that come first, the payment registry and the outgoing
// registry entry written before the hand-over, the message handed to the dispatcher, and what
// is recorded afterwards. The windows and orva-cli call it; it asks its questions and shows its
// messages through SendPrompts.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orva {

class ReferenceTable;
class TDSMessage;
class TDisp;
class TDocument;
class TDocumentData;
class TINI;
class TOutDocManager;
class TReestr;
class TStore;
struct TAddress;

// The outcome of a send, as callers compare it.
enum class SendResult {
    Sent = 0,
    Refused = 1, // a check refused it, the delivery system refused it, or the connection failed
    AlreadyRegistered = 2, // the registry already holds the document's id
    AgencyFileMissing = 998, // the agency-signed file of a state-14 entry is missing
    ResignFailed = 999, // the agency-signed file could not be signed again
};

// "sent", "refused", "already-registered", "agency-file-missing", "resign-failed".
QString sendResultName(SendResult result);

class SendPrompts
{
public:
    virtual ~SendPrompts() = default;
    virtual void information(const QString &text) = 0;
    virtual void warning(const QString &text) = 0;
    virtual void error(const QString &text) = 0;
    // The authorised agency's row of `agencies`; nothing when the user cancels.
    virtual std::optional<int> chooseAgency(const ReferenceTable &agencies) = 0;
};

struct SendContext
{
    const TStore &store;
    TDisp &disp;
    TOutDocManager &registry; // already read
    const TINI &settings; // the logged-in user's "save"
    QString ownerId; // the logged-in user's id
    int kortVersion = 3;
};

// What a send of several files came to.
struct SendBatchOutcome
{
    int sent = 0;
    int failed = 0; // did not parse, were refused by a check, or failed to send
    bool cancelled = false;
};

// Sends `files` in order with `sendOne` (true when the file was sent; a throw counts as a
// failure). `cancelled` is asked before each file, `progress` told after each.
SendBatchOutcome runSendBatch(const QStringList &files, const std::function<bool(const QString &file)> &sendOne,
    const std::function<bool()> &cancelled = {}, const std::function<void(int done, int total)> &progress = {});

// The archive copy of a document handed out (sent, or saved for an agency): written under
// <repository>/Save/<year>/<type>.<version>/ and named by the id's short form. A content
// change since the last save gives the document a new id first. Answers the file; throws
// OrvaError when it cannot be written.
QString writeArchiveCopy(const QString &repositoryFolder, TDocumentData &document);

class DocumentSender
{
public:
    DocumentSender(SendContext context, SendPrompts &prompts);

    // The text that forbids sending the form (for media or not); empty when it may go.
    static QString CanSend(TDocumentData &document, bool forMedia);
    // Whether the registry holds an entry of `id`; false when the registry file does not exist.
    bool AlreadyRegistered(const QString &id);
    // The body of a re-send of an agency-signed document.
    static QByteArray MakeUoSignBody(const QString &id, const QString &base64,
        const QString &clientVersion, const QString &authorityId = {});
    // The key the document's message is put under: the same for every attempt of the same
    // document and message type, so that an attempt after a lost answer or a crash finds the
    // message of the one before instead of making a second one.
    static QString putKeyFor(const QString &documentId, const QString &msgType);

    SendResult Send(TDocumentData &document, bool toAgency);

    // A new registry entry of `document`, named and identified from it and its payment registry.
    static std::unique_ptr<TDocument> newEntry(TDocumentData &document, const TReestr &registry);
    // The fields every registration sets: today, the owner, the amounts with their tax offices.
    static void fillEntry(TDocument &entry, const TReestr &registry, const QString &ownerId);

    // The MsgID of the last send that reached the delivery system.
    const QString &msgId() const { return m_msgId; }
    // What the last send showed the user last (the failure, or text 387).
    const QString &lastText() const { return m_lastText; }

private:
    enum class Box { Information, Warning, Error };
    SendResult refuse(SendResult result, Box box, const QString &text);
    SendResult recordSent(const QString &id, const QString &msgId, const TAddress &recipient);

    // Each step of a send gives the result to return when it ends the send, nothing otherwise.
    struct SendPlan;
    std::optional<SendResult> planNewSend(TDocumentData &document, bool toAgency, SendPlan &plan);
    // A retry whose earlier message is in the delivery system is recorded, not sent again.
    std::optional<SendResult> recordIfCommitted(const SendPlan &plan, const QString &putKey);
    // The entry before the put: an attempt cut short is found again by its put key.
    std::optional<SendResult> registerSend(TDocumentData &document, const SendPlan &plan);
    std::optional<SendResult> fillMessage(TDocumentData &document, const SendPlan &plan, TDSMessage &message);
    static TReestr paymentRegistry(TDocumentData &document);

    SendContext m_context;
    SendPrompts &m_prompts;
    QString m_msgId;
    QString m_lastText;
};

} // namespace orva

/*
 * Runs the authority's side of the broker. Each delivery from a participant queue is checked in
 * turn: it needs a put key, a decodable body, and a put key equal to its MsgID. It is then
 * verified and read into an Incoming, matched to a scenario rule, and turned into delivery notes
 * plus one drafted, signed and addressed answer with its follow-ups. publishThenAck acknowledges
 * the delivery only after those are published. Deliveries from the unrouted queue get at most a
 * note 3 about the unknown recipient. Signers are loaded per common name on first use and kept in
 * m_signers. Whatever cannot be read or signed is rejected rather than acknowledged.
 */
#include "delivery/authorityserver.h"

#include "delivery/authorityanswers.h"
#include "delivery/authorityfollowups.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/testpki.h"
#include "foundation/atomicsave.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

namespace orva {

namespace {

// Every authority log line goes to this file through log() below.
constexpr char kLog[] = "authority.log";

void log(const QString &text, int level = LogInfo)
{
    AddLogMessage(QStringLiteral("[authority] ") + text, QLatin1String(kLog), level);
}

// The MsgID of the answer `role` to the message `msgId`: the same every time it is made.
QString answerId(const QString &msgId, const QString &role)
{
    // A version 5 UUID hashes a namespace and a name, so the same msgId and role always give the
    // same id. A redelivered message therefore yields answers under the MsgIDs it got before.
    // Different roles, as "note-1" and "answer-0", give different ids.
    static const QUuid space(QStringLiteral("{6B1D7A52-3C0E-4F7B-9A41-0E5C2B7D8F10}"));
    return guidText(QUuid::createUuidV5(space, msgId + QLatin1Char('/') + role));
}

QString deliveryNode()
{
    return crypto::TestPki::participant(crypto::TestPki::kDeliveryNode);
}

QString participantText(const TAddress &address)
{
    // Used only in log text: Client A, Application B and Session C give "A/B/C".
    return QStringLiteral("%1/%2/%3").arg(address.Client, address.Application, address.Session);
}

} // namespace

AuthorityServer::AuthorityServer(AuthorityConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    // verifyAndRead dereferences m_store for every signed message, so it is opened here before any
    // delivery can arrive.
    m_store = crypto::TrustStore::open(m_config.pkiFolder);
    m_link = std::make_unique<BrokerLink>(m_config.broker);
    // The worker thread hands deliveries over as queued calls, so this lambda runs on this
    // object's thread. The queue name alone chooses between the unrouted path and the normal one.
    connect(m_link.get(), &BrokerLink::received, this, [this](const BrokerDelivery &delivery) {
        if (delivery.queue == QLatin1String(kUnroutedQueue))
            onUnrouted(delivery);
        else
            onReceived(delivery);
    });
    connect(m_link.get(), &BrokerLink::linkChanged, this, [this](int state, const QString &text) {
        // BrokerLink reports state 0 when connected; every other state is logged as an error and
        // re-emitted unchanged.
        log(QStringLiteral("link state %1: %2").arg(state).arg(text), state == 0 ? LogInfo : LogError);
        emit linkChanged(state, text);
    });
}

AuthorityServer::~AuthorityServer() = default;

QList<TAddress> AuthorityServer::participants() const
{
    // Each authority gets one participant per session in kAuthoritySessions, each agency one, and
    // the crypto server one more. With 2 authorities and 1 agency the list has 2*4 + 1 + 1 = 10
    // entries.
    QList<TAddress> list;
    for (const QString &authority : m_config.authorities)
        for (const QString &session : kAuthoritySessions)
            list.append({ authority, QStringLiteral("is-orva-server"), session, {} });
    for (const QString &agency : m_config.agencies)
        list.append({ agency, QStringLiteral("is-authagency-client"), QStringLiteral("s-authagency"), {} });
    const crypto::CryptoServerAddress server = crypto::cryptoServerAddress();
    list.append({ server.client, server.application, server.session, {} });
    return list;
}

void AuthorityServer::start()
{
    // The consume requests are queued before the worker starts, so its first connection declares
    // and subscribes them all before it reports the link as up.
    for (const TAddress &participant : participants())
        m_link->consume(participantQueue(participant));
    m_link->consume(QLatin1String(kUnroutedQueue));
    m_link->start();
    log(QStringLiteral("serving %1 participants through %2").arg(participants().size()).arg(m_link->describe()));
}

std::optional<QByteArray> AuthorityServer::sign(const QString &commonName, const QByteArray &content,
                                                QString &error)
{
    // Signers are cached by common name. A load that throws is not cached, so the next call for
    // that name tries again.
    auto it = m_signers.find(commonName);
    if (it == m_signers.end()) {
        try {
            it = m_signers.emplace(commonName, crypto::TestPki::signer(m_config.pkiFolder, commonName)).first;
        } catch (const crypto::CryptoError &failure) {
            error = failure.message();
            return std::nullopt;
        }
    }
    try {
        // Signing failures are returned through `error` as nullopt, so callers choose between
        // dead-lettering and logging.
        return it->second.sign(content);
    } catch (const crypto::CryptoError &failure) {
        error = failure.message();
        return std::nullopt;
    }
}

void AuthorityServer::deadLetter(const BrokerDelivery &delivery, const QString &why)
{
    // Only the queue, size and type are logged, not the body.
    log(QStringLiteral("a message from queue %1 (%2 bytes, type \"%3\") was dead-lettered: %4")
            .arg(delivery.queue)
            .arg(delivery.body.size())
            .arg(delivery.type, why),
        LogError);
    // BrokerLink rejects without requeue, so the broker passes the message to the queue's
    // dead-letter exchange instead of delivering it again.
    m_link->reject(delivery);
}

void AuthorityServer::publishThenAck(const BrokerDelivery &delivery, QList<TDSMessage> messages)
{
    // With nothing to publish, the delivery is acknowledged at once.
    if (messages.isEmpty()) {
        m_link->ack(delivery);
        return;
    }
    // Every publish has its own callback, so the count and the failure flag are shared.
    // `remaining` counts the callbacks still due, and `failed` latches on the first unconfirmed
    // one, so it is logged once and the ack is withheld even if later ones confirm. With 3
    // messages the ack goes only when the third callback brings `remaining` to 0 and none failed.
    auto remaining = std::make_shared<int>(int(messages.size()));
    auto failed = std::make_shared<bool>(false);
    for (const TDSMessage &message : messages) {
        // The put key is the MsgID: the same rule onReceived demands of incoming messages.
        BrokerMessage outgoing { message.MsgID, message.MsgType, encodeBrokerBody(message) };
        // BrokerLink drops its pending callbacks when it is destroyed, so none of these runs after
        // m_link is gone.
        m_link->publish(participantQueue(message.To), std::move(outgoing),
                        [this, delivery, remaining, failed](bool confirmed, const QString &error) {
                            if (!confirmed && !*failed) {
                                *failed = true;
                                // Not acknowledged: the broker hands the message out again and
                                // the same answers go once more, under the same MsgIDs.
                                log(QStringLiteral("an answer was not confirmed: ") + error, LogError);
                            }
                            // On failure the delivery is neither acknowledged nor rejected here.
                            if (--*remaining == 0 && !*failed)
                                m_link->ack(delivery);
                        });
    }
}

std::optional<TDSMessage> AuthorityServer::deliveryNote(
    const TDSMessage &message, int result, int code, const QString &text, QString &error)
{
    // A sender on the version 2 client gets the notes of that version.
    const bool older = message.ClientVersion == 2;
    // The note's id includes its result, so notes 1 and 2 to one message get distinct ids that
    // repeat on redelivery.
    const QString noteId = answerId(message.MsgID, QStringLiteral("note-%1").arg(result));
    // The older format carries its own id inside the content; the newer one refers only to the
    // incoming MsgID.
    const QByteArray content = older ? buildKrtNote(noteId, message.MsgID, result, code, text)
                                     : buildKortNote(message.MsgID, result, code, text);
    // Notes are always signed with the delivery node's key, whoever the message was addressed to.
    const auto signedNote = sign(crypto::TestPki::kDeliveryNode, content, error);
    if (!signedNote)
        return std::nullopt;
    TDSMessage note;
    note.MsgID = noteId;
    note.MsgType = older ? QStringLiteral("krt-note") : QStringLiteral("kort-note");
    note.Version = older ? QStringLiteral("1") : QStringLiteral("3");
    // An older note is its own document; a newer one keeps the incoming DocID.
    note.DocID = older ? noteId : message.DocID;
    note.DateTime = noteDateTime();
    note.Sign = true;
    // The note comes from the delivery node's address and goes back to the sender.
    note.From = { deliveryNode(), QStringLiteral("kort"), QStringLiteral("s-kort"), {} };
    note.To = message.From;
    note.SetBody(*signedNote);
    return note;
}

void AuthorityServer::onUnrouted(const BrokerDelivery &delivery)
{
    TDSMessage message;
    // Without a put key or a readable body there is no sender to tell, so the message is
    // dead-lettered without a note.
    if (delivery.putKey.isEmpty() || !decodeBrokerBody(delivery.body, message))
        return deadLetter(delivery, QStringLiteral("nobody's message, and not readable"));
    log(QStringLiteral("message %1 (%2) for the unknown participant %3 from %4")
            .arg(message.MsgID, message.MsgType, participantText(message.To), participantText(message.From)),
        LogError);
    QList<TDSMessage> notes;
    // Any Notify bit asks for the note here, and it is always result 3 with code 3. It is sent
    // only when the sender's Client is known.
    if (message.Notify() != 0 && !message.From.Client.isEmpty()) {
        QString error;
        const auto note = deliveryNote(message, 3, 3,
            QStringLiteral("unknown recipient %1").arg(participantText(message.To)), error);
        // A note that cannot be signed leaves the message unacknowledged; it is dead-lettered
        // instead.
        if (!note)
            return deadLetter(delivery, QStringLiteral("the delivery note cannot be signed: ") + error);
        notes << *note;
    }
    // With no note asked for, the list is empty and the message is simply acknowledged.
    publishThenAck(delivery, notes);
}

// One incoming message once verified and read: what its answers are made from.
struct AuthorityServer::Incoming
{
    TDSMessage message;
    QByteArray content; // the verified (or unsigned) content
    // Stays valid for unsigned messages. verifyAndRead sets it to the code of the first failing
    // signature.
    int signatureCode = crypto::CodeValid;
    // The signer of the first signature result, whether or not it verified.
    QString signer;
    IncomingReading reading;
    QString linkType; // the type the answers refer to
    // Fixed once per Incoming, so the answer, refusal and follow-ups made from one message share
    // one date.
    QString date = answerDate();

    AnswerFacts facts() const
    {
        // The facts generated answers and follow-ups are built from; the rvkid is derived from the
        // incoming MsgID.
        return { message.MsgID, message.DocID, linkType, answerRvkid(message.MsgID), date, content };
    }
};

// The one answer a rule gives, before it is signed and addressed.
struct AuthorityServer::AnswerDraft
{
    QByteArray content;
    QString type; // empty: no answer
    QString version;
    // Whose key signs the answer. draftAnswer starts with the recipient's common name; the crypto
    // path and a rule's signAs replace it.
    QString signerName;
};

namespace {

const ScenarioRule &silentRule()
{
    // Built once and returned by reference from ruleFor when no rule matches, so it must live as
    // long as the program.
    static const ScenarioRule rule = [] {
        ScenarioRule r;
        r.action = ScenarioRule::Action::Silent;
        return r;
    }();
    return rule;
}

void draftRefusal(AuthorityServer::AnswerDraft &draft, const TDSMessage &message, const QString &linkType,
    const QString &date, const QString &version, const QString &code, const QString &text,
    const QList<QPair<QString, QString>> &attributes)
{
    RefuseData data;
    // A refusal without a version of its own is built as version 2.
    data.version = version.isEmpty() ? QStringLiteral("2") : version;
    data.linkType = linkType;
    // The refusal links to the incoming document by its DocID.
    data.linkId = message.DocID;
    data.date = date;
    data.code = code;
    data.text = text;
    data.errorAttributes = attributes;
    draft.content = buildRnRefuse(data);
    draft.type = QStringLiteral("rn-refuse");
    draft.version = data.version;
}

} // namespace

void AuthorityServer::onReceived(const BrokerDelivery &delivery)
{
    TDSMessage message;
    // The three checks run in this order, and each failure dead-letters with its own reason.
    if (delivery.putKey.isEmpty())
        return deadLetter(delivery, QStringLiteral("it carries no put key"));
    if (!decodeBrokerBody(delivery.body, message))
        return deadLetter(delivery, QStringLiteral("its body is not a delivery message"));
    if (message.MsgID != delivery.putKey)
        return deadLetter(delivery, QStringLiteral("its put key is not its MsgID"));
    // Counts every message that passes the checks, before any answer is made; a redelivered
    // message is counted again.
    ++m_handled;

    const Incoming incoming = verifyAndRead(message);
    const ScenarioRule &rule = ruleFor(incoming);
    QString error;
    QList<TDSMessage> notes;
    // Notes are made before answers, so a note that cannot be signed stops the message before
    // draftAnswer can write an advice file.
    if (!makeNotes(incoming, rule, notes, error))
        return deadLetter(delivery, QStringLiteral("the delivery note cannot be signed: ") + error);
    QList<TDSMessage> answers;
    if (!makeAnswers(incoming, rule, answers, error))
        return deadLetter(delivery, error);
    publishAnswers(delivery, notes, answers, rule.delayMs);
}

AuthorityServer::Incoming AuthorityServer::verifyAndRead(const TDSMessage &message) const
{
    // The signature first: what does not verify is refused whatever the rules say.
    Incoming incoming;
    incoming.message = message;
    incoming.content = message.Body();
    // Unsigned messages keep their body as content and a valid signature code.
    if (message.Sign) {
        const crypto::VerifyOutcome outcome = crypto::verifySigned(*m_store, message.Body());
        // The signer is the first result's; the code is that of the first result that failed, and
        // later failures do not overwrite it.
        for (const crypto::SignatureResult &result : outcome.report.signs) {
            if (incoming.signer.isEmpty())
                incoming.signer = result.signer;
            if (result.failed() && incoming.signatureCode == crypto::CodeValid)
                incoming.signatureCode = result.code;
        }
        // The content is what verifySigned extracted, even when a signature failed.
        incoming.content = outcome.content;
    }
    incoming.reading = readIncoming(message, incoming.content);
    // The answers refer to the type read from the content; an unreadable document falls back to
    // the MsgType.
    incoming.linkType = incoming.reading.facts.type.isEmpty() ? message.MsgType : incoming.reading.facts.type;
    return incoming;
}

const ScenarioRule &AuthorityServer::ruleFor(const Incoming &incoming) const
{
    const ScenarioRule *matched = m_config.scenario.match(incoming.reading.facts);
    // Without a match the silent rule applies, and draftAnswer sends no answer for it unless a
    // signature fails.
    const ScenarioRule &rule = matched ? *matched : silentRule();
    const TDSMessage &message = incoming.message;
    log(QStringLiteral("message %1 type \"%2\" doc %3 from %4 signer \"%5\" signature %6: rule of line %7")
            .arg(message.MsgID, incoming.reading.facts.type, message.DocID, participantText(message.From),
                incoming.signer)
            .arg(incoming.signatureCode)
            .arg(rule.line));
    return rule;
}

bool AuthorityServer::makeNotes(const Incoming &incoming, const ScenarioRule &rule, QList<TDSMessage> &notes,
    QString &error)
{
    if (!rule.notes)
        return true;
    // Notify is a bit set: bit 1 asks for note 1 and bit 2 for note 2. Notify 3 gives both, in
    // that order, each with code 0 and no text.
    for (const int result : { 1, 2 }) {
        if (!(incoming.message.Notify() & result))
            continue;
        const auto note = deliveryNote(incoming.message, result, 0, {}, error);
        if (!note)
            return false;
        notes << *note;
    }
    return true;
}

AuthorityServer::AnswerDraft AuthorityServer::draftAnswer(const Incoming &incoming, const ScenarioRule &rule)
{
    const TDSMessage &message = incoming.message;
    AnswerDraft draft;
    // The answer is signed by default with the key of the common name of the client the message
    // was sent to.
    draft.signerName = CommonNameOf(message.To.Client);
    // A failed signature is refused whatever the rule says, Silent included, with the verification
    // code as the refusal code.
    if (message.Sign && incoming.signatureCode != crypto::CodeValid) {
        draftRefusal(draft, message, incoming.linkType, incoming.date, {}, QString::number(incoming.signatureCode),
            QStringLiteral("Подпись не прошла проверку: %1").arg(crypto::verifyCodeText(incoming.signatureCode)), {});
        return draft;
    }
    // An unreadable document is refused with code 5, unless the rule is silent, in which case
    // nothing is sent.
    if (!incoming.reading.readable && rule.action != ScenarioRule::Action::Silent) {
        draftRefusal(draft, message, incoming.linkType, incoming.date, {}, QStringLiteral("5"),
            QStringLiteral("Документ не прочитан: %1").arg(incoming.reading.problem), {});
        return draft;
    }
    switch (rule.action) {
    case ScenarioRule::Action::Silent:
        break;
    case ScenarioRule::Action::Advice:
        // Advice writes a file and leaves draft.type empty, so no answer message goes out.
        writeAdviceFile(incoming, rule, draft.signerName);
        break;
    case ScenarioRule::Action::Refuse:
        // Without a code or text of its own, the rule refuses with code 1 and a default text.
        draftRefusal(draft, message, incoming.linkType, incoming.date, rule.version,
            rule.code.isEmpty() ? QStringLiteral("1") : rule.code,
            rule.text.isEmpty() ? QStringLiteral("Документ не принят") : rule.text, rule.errorAttributes);
        break;
    case ScenarioRule::Action::Answer:
        // A rule's own body is sent as it stands; content is generated only when the body is empty
        // and the type is one that can be generated.
        draft.content = rule.body;
        if (draft.content.isEmpty() && isGeneratedAnswerType(rule.answerType)) {
            AnswerFacts facts = incoming.facts();
            facts.text = rule.text;
            draft.content = buildGeneratedAnswer(rule.answerType, rule.version, facts);
        }
        draft.type = rule.answerType;
        // Answers without a version of their own are version 1.
        draft.version = rule.version.isEmpty() ? QStringLiteral("1") : rule.version;
        break;
    case ScenarioRule::Action::Confirm:
        // CRYPTO messages get certificates or a revocation list; every other type gets a
        // confirmation.
        if (message.MsgType == QLatin1String("CRYPTO"))
            draftCryptoAnswer(incoming, draft);
        else
            draftConfirmation(incoming, rule, draft);
        break;
    }
    return draft;
}

void AuthorityServer::writeAdviceFile(const Incoming &incoming, const ScenarioRule &rule, const QString &signerName)
{
    // Handed out on media, not sent: the file is what the taxpayer takes home.
    const QByteArray advices = buildAdviceFile(incoming.content, incoming.date);
    if (advices.isEmpty()) {
        log(QStringLiteral("message %1 asks for no advice; no file written").arg(incoming.message.MsgID), LogError);
        return;
    }
    QString signError;
    // This runs inside draftAnswer, before makeAnswers applies signAs, so the file is signed with
    // the recipient's common name.
    const auto signedAdvices = sign(signerName, advices, signError);
    try {
        // A signing failure takes the same path as a write failure: it is only logged, and the
        // message is still acknowledged.
        if (!signedAdvices)
            throw OrvaError(signError);
        // The folder is created first, so a path into a new directory can be saved.
        QDir().mkpath(QFileInfo(rule.adviceFile).absolutePath());
        saveFileAtomically(rule.adviceFile, *signedAdvices);
        log(QStringLiteral("advices asked for by %1 written, signed by %2, to %3")
                .arg(incoming.message.MsgID, signerName, rule.adviceFile));
    } catch (const OrvaError &error) {
        log(QStringLiteral("the advice file %1 was not written: %2").arg(rule.adviceFile, error.message()), LogError);
    }
}

void AuthorityServer::draftCryptoAnswer(const Incoming &incoming, AnswerDraft &draft) const
{
    // The request is read from the verified content.
    const auto request = crypto::parseCryptoRequest(incoming.content);
    const QByteArray pem = request->kind == crypto::CryptoRequestKind::RevocationList
        ? crypto::TestPki::issueRevocationList(m_config.pkiFolder)
        : crypto::TestPki::requestedCertificate(m_config.pkiFolder, *request);
    draft.content = crypto::buildCryptoAnswer(request->kind, request->id, pem);
    draft.type = QStringLiteral("CRYPTO_COMPLETE");
    draft.version = QStringLiteral("1");
    // Crypto answers are signed by the crypto server rather than the recipient; a rule's signAs
    // still replaces this in makeAnswers.
    draft.signerName = crypto::TestPki::kCryptoServer;
}

void AuthorityServer::draftConfirmation(const Incoming &incoming, const ScenarioRule &rule, AnswerDraft &draft)
{
    ConfirmData data;
    // A confirmation without a version of its own is version 2.
    data.version = rule.version.isEmpty() ? QStringLiteral("2") : rule.version;
    data.linkType = incoming.linkType;
    data.linkId = incoming.message.DocID;
    data.rvkid = answerRvkid(incoming.message.MsgID);
    data.date = incoming.date;
    data.linkAttributes = rule.linkAttributes;
    draft.content = buildRnConfirm(data);
    draft.type = QStringLiteral("rn-confirm");
    draft.version = data.version;
}

bool AuthorityServer::makeAnswers(const Incoming &incoming, const ScenarioRule &rule, QList<TDSMessage> &answers,
    QString &error)
{
    AnswerDraft draft = draftAnswer(incoming, rule);
    // An empty type (silent, advice, or unreadable under a silent rule) means no answer and no
    // follow-ups, and that is no error.
    if (draft.type.isEmpty())
        return true;
    const TDSMessage &message = incoming.message;
    if (!rule.signAs.isEmpty())
        draft.signerName = rule.signAs;
    QByteArray body = draft.content;
    // An unsigned answer carries the drafted content as it is, with Sign false.
    if (!rule.unsignedAnswer) {
        QString signError;
        const auto signedAnswer = sign(draft.signerName, draft.content, signError);
        if (!signedAnswer) {
            error = QStringLiteral("the answer cannot be signed as %1: %2").arg(draft.signerName, signError);
            return false;
        }
        // tamper sends a signed body whose content is altered, built from the signed bytes and the
        // original content.
        body = rule.tamper ? tamperSigned(*signedAnswer, draft.content) : *signedAnswer;
    }
    // A duplicate rule sends two copies with ids answer-0 and answer-1; each id repeats on
    // redelivery.
    for (int copy = 0; copy < (rule.duplicate ? 2 : 1); ++copy) {
        TDSMessage answer;
        answer.MsgID = answerId(message.MsgID, QStringLiteral("answer-%1").arg(copy));
        answer.MsgType = draft.type;
        answer.Version = draft.version;
        answer.DocID = message.DocID;
        answer.DateTime = noteDateTime();
        answer.Sign = !rule.unsignedAnswer;
        // The answer comes from the address the message was sent to and goes back to its sender.
        answer.From = message.To;
        answer.To = message.From;
        answer.SetBody(body);
        answers << answer;
    }
    log(QStringLiteral("answering %1 with %2 version %3%4")
            .arg(message.MsgID, draft.type, draft.version,
                rule.delayMs ? QStringLiteral(" after %1 ms").arg(rule.delayMs) : QString()));
    // Follow-ups are added only after an answer was drafted.
    return addFollowUps(incoming, rule, draft.signerName, answers, error);
}

bool AuthorityServer::addFollowUps(const Incoming &incoming, const ScenarioRule &rule, const QString &signerName,
    QList<TDSMessage> &answers, QString &error)
{
    if (rule.followUps.isEmpty())
        return true;
    // The facts are taken once, so every follow-up shares the same rvkid and date.
    const AnswerFacts facts = incoming.facts();
    QList<TDSMessage> first;
    QList<TDSMessage> after;
    for (const FollowUp &followUp : rule.followUps) {
        QString signError;
        const auto made = followUpMessage(incoming.message, followUp, facts, signerName, signError);
        if (!made) {
            error = QStringLiteral("the %1 cannot be signed: %2").arg(followUp.type, signError);
            return false;
        }
        (followUpGoesFirst(followUp.type) ? first : after) << *made;
    }
    // Example: follow-up F1 goes first and F2 after, with answer A, so the order is F1, A, F2.
    // Each group keeps the rule's order.
    answers = first + answers + after;
    return true;
}

void AuthorityServer::publishAnswers(const BrokerDelivery &delivery, const QList<TDSMessage> &notes,
    const QList<TDSMessage> &answers, int delayMs)
{
    // Without a delay, or with nothing to delay, the notes and answers are published together and
    // acknowledged as one batch.
    if (delayMs <= 0 || answers.isEmpty()) {
        publishThenAck(delivery, notes + answers);
        return;
    }
    // The notes go now, the answer after its delay; the message is acknowledged after both.
    for (const TDSMessage &note : notes)
        m_link->publish(participantQueue(note.To), { note.MsgID, note.MsgType, encodeBrokerBody(note) },
                        [](bool confirmed, const QString &error) {
                            // The notes are published on their own. A failure is only logged; the
                            // acknowledgement waits on the delayed answers alone.
                            if (!confirmed)
                                log(QStringLiteral("a delivery note was not confirmed: ") + error, LogError);
                        });
    // The timer has this object as its context, so it does not fire after the server is destroyed.
    // The delivery and answers are copied into the lambda.
    QTimer::singleShot(delayMs, this, [this, delivery, answers] { publishThenAck(delivery, answers); });
}

std::optional<TDSMessage> AuthorityServer::followUpMessage(const TDSMessage &message, const FollowUp &followUp,
    const AnswerFacts &facts, const QString &signerName, QString &error)
{
    // Some follow-up types are signed and sent by the delivery node; the others by the authority
    // that answered.
    const bool byNode = signedByDeliveryNode(followUp.type);
    const auto body = sign(byNode ? crypto::TestPki::kDeliveryNode : signerName,
        buildGeneratedAnswer(followUp.type, followUp.version, facts), error);
    if (!body)
        return std::nullopt;
    TDSMessage answer;
    // The id comes from the type and version, so each distinct follow-up gets its own id that
    // repeats on redelivery.
    answer.MsgID = answerId(message.MsgID, followUp.type + QLatin1Char(':') + followUp.version);
    answer.MsgType = followUp.type;
    // A follow-up without a version is labelled version 1, although its content was built with the
    // empty version.
    answer.Version = followUp.version.isEmpty() ? QStringLiteral("1") : followUp.version;
    answer.DocID = message.DocID;
    answer.DateTime = noteDateTime();
    answer.Sign = true;
    // The delivery node's follow-ups use the same sender address as its delivery notes.
    answer.From = byNode ? TAddress { deliveryNode(), QStringLiteral("kort"), QStringLiteral("s-kort"), {} } : message.To;
    answer.To = message.From;
    answer.SetBody(*body);
    return answer;
}

} // namespace orva

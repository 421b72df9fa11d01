#pragma once
// The tax authority's side on the broker: consumes the queues of the authority's participants,
// of the authorised agencies and of the crypto server, verifies every signature, and answers
// signed by the scenario's rules: delivery notes when Notify asks for them, confirmations,
// refusals, crypto answers. What no participant queue took gets note 3 (unknown recipient).
//
// Nothing is lost or doubled: an incoming message is acknowledged only once all its answers
// are confirmed by the broker, and every answer's MsgID is derived from the incoming MsgID, so
// answers sent again after a crash are recognised and dropped by their receivers.

#include "delivery/authorityfollowups.h"
#include "delivery/authorityscenario.h"
#include "delivery/brokerlink.h"
#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/truststore.h"

#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace orva {

struct AuthorityConfig
{
    BrokerAddress broker;
    QString pkiFolder; // the test PKI: trust store, issued certificates and every key
    QStringList authorities; // participant names answering as is-orva-server
    QStringList agencies; // participant names answering as is-authagency-client/s-authagency
    Scenario scenario = Scenario::defaults();
};

inline const QStringList kAuthoritySessions = { QStringLiteral("s-isorvaserver-doc"),
    QStringLiteral("s-isorvaserver"), QStringLiteral("s-kkrvu"), QStringLiteral("s-otherreq") };

class AuthorityServer : public QObject
{
    Q_OBJECT
public:
    // Opens the PKI's trust store; throws crypto::CryptoError when it cannot.
    explicit AuthorityServer(AuthorityConfig config, QObject *parent = nullptr);
    ~AuthorityServer() override;

    void start();
    // The participants whose queues it consumes.
    QList<TAddress> participants() const;
    int handled() const { return m_handled; }

signals:
    void linkChanged(int state, const QString &text);

public:
    // What the answers to one message are made from (defined where they are used).
    struct Incoming;
    struct AnswerDraft;

private:
    void onReceived(const BrokerDelivery &delivery);
    Incoming verifyAndRead(const TDSMessage &message) const;
    // The scenario's rule for `incoming`, or one that stays silent; logged.
    const ScenarioRule &ruleFor(const Incoming &incoming) const;
    // The delivery notes its Notify asks for, unless the rule says none.
    bool makeNotes(const Incoming &incoming, const ScenarioRule &rule, QList<TDSMessage> &notes, QString &error);
    // The answer the rule gives, signed and addressed, with its follow-ups in their order.
    bool makeAnswers(const Incoming &incoming, const ScenarioRule &rule, QList<TDSMessage> &answers, QString &error);
    AnswerDraft draftAnswer(const Incoming &incoming, const ScenarioRule &rule);
    void writeAdviceFile(const Incoming &incoming, const ScenarioRule &rule, const QString &signerName);
    void draftCryptoAnswer(const Incoming &incoming, AnswerDraft &draft) const;
    static void draftConfirmation(const Incoming &incoming, const ScenarioRule &rule, AnswerDraft &draft);
    bool addFollowUps(const Incoming &incoming, const ScenarioRule &rule, const QString &signerName,
        QList<TDSMessage> &answers, QString &error);
    // The notes at once; the answers after the rule's delay, then the acknowledgement.
    void publishAnswers(const BrokerDelivery &delivery, const QList<TDSMessage> &notes,
        const QList<TDSMessage> &answers, int delayMs);
    void onUnrouted(const BrokerDelivery &delivery);
    void deadLetter(const BrokerDelivery &delivery, const QString &why);
    // Publishes `messages` in order and acknowledges `delivery` once all are confirmed.
    void publishThenAck(const BrokerDelivery &delivery, QList<TDSMessage> messages);
    // Signs with the key of `commonName`; nothing when there is none.
    std::optional<QByteArray> sign(const QString &commonName, const QByteArray &content, QString &error);
    // The delivery node's signed kort-note `result` about `message`, addressed to its sender.
    std::optional<TDSMessage> deliveryNote(
        const TDSMessage &message, int result, int code, const QString &text, QString &error);
    // A follow-up answer to `message`, signed by the authority (`signerName`) or, for the older
    // notes, by the delivery node.
    std::optional<TDSMessage> followUpMessage(const TDSMessage &message, const FollowUp &followUp,
        const AnswerFacts &facts, const QString &signerName, QString &error);

    AuthorityConfig m_config;
    std::optional<crypto::TrustStore> m_store;
    std::map<QString, crypto::CmsSigner> m_signers;
    std::unique_ptr<BrokerLink> m_link;
    int m_handled = 0;
};

} // namespace orva

#pragma once
// The authority's answers that follow a confirmation, or answer a status request: the notice
// that a document was forwarded, the document-status list, charge results, the registry
// comparison, the remote registration status and its confirmation, and the delivery note of
// the older delivery system. Their bodies are made from the message they answer.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orva {

struct FollowUp
{
    QString type;
    QString version; // empty: the type's default
    bool operator==(const FollowUp &) const = default;
};

// "rn-ovd-send,charge-result-notify:3,...": the follow-ups a scenario asks for. Nothing, with
// the reason in `error`, when a type is not one of the generated ones.
std::optional<QList<FollowUp>> parseFollowUps(const QString &text, QString &error);

// Whether orva-authority can make the body of an answer of `type` itself.
bool isGeneratedAnswerType(const QString &type);

// Whether an answer of `type` comes before the confirmation it follows.
bool followUpGoesFirst(const QString &type);

// The participant that signs an answer of `type`: the delivery node for the older notes, else
// the authority.
bool signedByDeliveryNode(const QString &type);

// What an answer is made from.
struct AnswerFacts
{
    QString msgId; // the answered message's MsgID (the VKRTID of its registry entry)
    QString docId; // its DocID
    QString linkType; // its type
    QString rvkid; // the authority's registration number of it
    QString date; // dd.MM.yyyy hh:mm:ss
    QByteArray content; // its verified content (the ids a status request asks for)
    QString text; // the scenario's text=, for answers that carry an error
};

// The content of an answer of `type` (a generated one) and version.
QByteArray buildGeneratedAnswer(const QString &type, const QString &version, const AnswerFacts &facts);

// The registration number the authority gives the message `msgId`.
QString answerRvkid(const QString &msgId);

} // namespace orva

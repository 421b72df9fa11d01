#pragma once
// The authorised agency's desk, simulated: it takes the part sets a taxpayer saved for it,
// signs each document with the agency's key or refuses it with a protocol, and hands its answer
// back as agency part sets (as an agency hands it over on a disk) or as a delivery message to
// the taxpayer, as its scenario says.

#include "delivery/authorityscenario.h"
#include "delivery/brokerlink.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

struct AgencyDeskOptions
{
    QString pkiFolder;
    QString agency; // participant name of the agency that answers
    QString tempFolder;
    // Without a scenario: every document is signed, or refused with this text when it is set.
    QString refusal;
    // The rules that answer each document, matched as an "rn-doc" with its id and the
    // taxpayer's number: confirm signs it, refuse refuses it (text=...), silent leaves it; the
    // option deliver sends the answer as a delivery message instead of parts.
    std::optional<Scenario> scenario;
    // Where answers sent as delivery messages go; without it such an answer is a problem.
    std::optional<BrokerAddress> broker;
    int publishTimeoutMs = 60000;
};

struct AgencyDeskOutcome
{
    // "<document id>\t<uo-sign|uo-refuse>\t<first part written, or "message " + MsgID>"
    QStringList answered;
    QStringList problems;
    int sets = 0; // the sets found, answered or not
};

// Answers every agency set in `fromFolder`: parts into `toFolder`, messages through the broker.
AgencyDeskOutcome answerAgencyMedia(const AgencyDeskOptions &options, const QString &fromFolder, const QString &toFolder);

} // namespace orva

#pragma once
// The authorised agency's desk, simulated: it takes the part sets a taxpayer saved for it,
// signs each document with the agency's key or refuses it with a protocol, and writes its
// answer back as agency part sets, as an agency hands it over on a disk.

#include <QString>
#include <QStringList>

namespace orva {

struct AgencyDeskOptions
{
    QString pkiFolder;
    QString agency; // participant name of the agency that answers
    QString tempFolder;
    QString refusal; // when set, every document is refused with this text
};

struct AgencyDeskOutcome
{
    QStringList answered; // "<document id>\t<uo-sign|uo-refuse>\t<first part written>"
    QStringList problems;
};

// Answers every agency set in `fromFolder` into `toFolder`.
AgencyDeskOutcome answerAgencyMedia(const AgencyDeskOptions &options, const QString &fromFolder, const QString &toFolder);

} // namespace orva

#pragma once
// What orva-kortd serves and how, read from the home folder: the mailbox file, the socket, the
// own participant name and the link, from the key SOFTWARE\ORVA\Delivery\Kortd of registry.ini:
//
//     [SOFTWARE\ORVA\Delivery\Kortd]
//     RegistrationNumber=600400123456   ; own name C=KZ;O=FISKO3;CN=<number>
//     Uplink=loopback                   ; loopback, loopback:<other home>, none
//     DeadLetterAttempts=5
//     RetryDelay=2000                   ; milliseconds, doubled per attempt
//     RetryDelayMax=60000

#include "delivery/mailbox.h"

#include <QString>

namespace orva {

inline constexpr char kKortdKeyPath[] = "SOFTWARE\\ORVA\\Delivery\\Kortd";
// The distinguished name of a participant with a registration number: CN comes last, so that
// readers can slice the number off the end.
inline constexpr char kParticipantPrefix[] = "C=KZ;O=FISKO3;CN=";

struct KortdConfig
{
    QString homeFolder;
    QString mailboxPath; // <home>/Kort/mailbox.db
    QString socketPath;
    QString ownName; // empty when no registration number is configured
    QString uplink = QStringLiteral("loopback");
    MailboxSettings mailbox;

    static KortdConfig forHome(const QString &homeFolder);
};

} // namespace orva

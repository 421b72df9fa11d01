#pragma once
// orva-cli receive and orva-cli delivery: the dispatcher's receive and the choice of the
// delivery client version, without windows.

#include <QStringList>
#include <QTextStream>

#include <memory>
#include <optional>

namespace orva {
class TDisp;
class TINI;
} // namespace orva

namespace orva::cli {

// The dispatcher over the home's delivery client, registered as this program; null (with the
// reason on `err`) when there is no delivery client. A command line run never starts the
// daemon, so it never leaves one behind.
// The home folder of a command, made absolute, with its log started and its texts loaded (the
// built-in texts when the home's do not load); nothing, with the reason on `err`, when the log
// cannot be started.
std::optional<QString> openCommandHome(const QString &homeFolder, QTextStream &err);

std::unique_ptr<TDisp> connectDelivery(const QString &home, TINI &settings, QTextStream &err);

// receive [--user LOGIN]: one line per message (MsgID, type, outcome). 0 every message
// processed, 1 some set aside or deferred, 2 no delivery client (or bad arguments).
int runReceiveCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

// send FILE... [--user LOGIN] [--key FILE]: each document checked and handed to orva-kortd,
// one line per file (file, result, MsgID). 0 all sent, 1 any refused or failed, 2 nothing
// could be sent (no login, no key file, no delivery client, bad arguments).
int runSendCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

// delivery version [0|2|3] [--address IP]: shows the versions and what is configured, or
// writes a new choice. 0 done, 2 refused.
int runDeliveryCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

/*
 * Builds the daemon's configuration for one home. The paths derive from the absolute, cleaned home
 * folder, and the values under the Kortd key of that home's registry.ini override the defaults of
 * KortdConfig and MailboxSettings; an absent value leaves its default in place.
 */
#include "delivery/kortdconfig.h"

#include "delivery/kortproto.h"
#include "platform/registryini.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orva {

KortdConfig KortdConfig::forHome(const QString &homeFolder)
{
    KortdConfig config;
    config.homeFolder = QDir::cleanPath(QFileInfo(homeFolder).absoluteFilePath());
    config.mailboxPath = config.homeFolder + QStringLiteral("/Kort/mailbox.db");
    config.socketPath = kortproto::socketPathForHome(config.homeFolder);

    const RegistryIni registry(config.homeFolder);
    const auto value = [&](const char *name) {
        return registry.readValue(QLatin1String(kKortdKeyPath), QLatin1String(name))
            .value_or(QString())
            .trimmed();
    };
    // Non-numeric or negative text falls back to the default, so RetryDelay=-5 keeps the default
    // delay.
    const auto number = [&](const char *name, qint64 fallback) {
        bool ok = false;
        const qint64 n = value(name).toLongLong(&ok);
        return ok && n >= 0 ? n : fallback;
    };
    const QString registration = value("RegistrationNumber");
    // The own name is the participant prefix followed by the number; without a number it stays
    // empty.
    if (!registration.isEmpty())
        config.ownName = QLatin1String(kParticipantPrefix) + registration;
    const QString uplink = value("Uplink");
    if (!uplink.isEmpty())
        config.uplink = uplink;
    // Attempts are clamped to 1..1000000, so DeadLetterAttempts=0 becomes 1.
    config.mailbox.deadLetterAttempts
        = int(std::clamp<qint64>(number("DeadLetterAttempts", config.mailbox.deadLetterAttempts), 1, 1000000));
    config.mailbox.retryDelayMs = number("RetryDelay", config.mailbox.retryDelayMs);
    // The maximum is raised to at least the delay: RetryDelay=5000 with RetryDelayMax=2000 gives a
    // maximum of 5000.
    config.mailbox.retryDelayMaxMs
        = qMax(config.mailbox.retryDelayMs, number("RetryDelayMax", config.mailbox.retryDelayMaxMs));
    return config;
}

} // namespace orva

/*
 * Reads ServerName under SOFTWARE\ORVA\Delivery from the home folder's registry.ini and returns a
 * ServerNameResult code.
 */
#include "platform/servername.h"

#include "platform/registryini.h"

namespace orva {

int GetServerName_v2(const QString &homeFolder, int deliveryVersion, QString &serverName)
{
    Q_UNUSED(deliveryVersion);
    const RegistryIni registry(homeFolder);
    const std::optional<QString> value
        = registry.readValue(QLatin1String(kServerNameKeyPath), QLatin1String(kServerNameValue));
    if (!value)
        return ServerNameMissing;
    // A value of only spaces answers ServerNameEmpty, not ServerNameMissing.
    const QString name = value->trimmed();
    if (name.isEmpty())
        return ServerNameEmpty;
    serverName = name;
    return ServerNameFound;
}

} // namespace orva

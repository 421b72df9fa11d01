#pragma once
// The server-name service: the name of the tax authority's participant in the delivery
// system, read from registry.ini in the home folder:
//
//     [SOFTWARE\ORVA\Delivery]
//     ServerName=is-orva-server

#include <QString>

namespace orva {

inline constexpr char kServerNameKeyPath[] = "SOFTWARE\\ORVA\\Delivery";
inline constexpr char kServerNameValue[] = "ServerName";

// Result codes of GetServerName_v2: 0 is success, anything else a failure.
enum ServerNameResult {
    ServerNameFound = 0,
    ServerNameMissing = 1, // no registry.ini, no key or no value
    ServerNameEmpty = 2, // the value is there but blank
};

// Puts the server name (trimmed) into `serverName` and answers 0, or answers a non-zero
// ServerNameResult and leaves `serverName` unchanged. `deliveryVersion` (2 or 3) is accepted
// for the callers' sake; both versions use the same name.
int GetServerName_v2(const QString &homeFolder, int deliveryVersion, QString &serverName);

} // namespace orva

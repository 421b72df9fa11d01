#pragma once
// The proxy of the user's Internet settings, as registry.ini keeps them under
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings": ProxyEnable (1: on) and
// ProxyServer ("host:port", port 80 when it is not a number; "http=host:port;..." lists take
// the http entry). Where the settings say nothing, the proxy of the environment (http_proxy,
// no_proxy) serves, as for any other program of the desktop.

#include "foundation/orvaerror.h"

#include <QString>

namespace orva {

// The settings are there but cannot be read as a proxy.
class ProxySettingsError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct InternetProxy
{
    bool configured = false; // ProxyEnable has a value: the settings decide
    bool enabled = false;
    QString host;
    quint16 port = 80;

    // "host:port", as the credentials dialog names it.
    QString name() const { return host + QLatin1Char(':') + QString::number(port); }
};

inline constexpr const char *kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The proxy of `home`'s registry.ini; not configured when the key or ProxyEnable is missing.
// Throws ProxySettingsError when ProxyEnable is not a number, or the proxy is on without a
// server.
InternetProxy readInternetProxy(const QString &home);

// "host:port" (or a list of "scheme=host:port" entries separated by ";") as host and port.
InternetProxy parseProxyServer(const QString &text);

} // namespace orva

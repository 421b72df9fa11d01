/*
 * Turns the Internet settings kept in registry.ini into an InternetProxy. readInternetProxy reads
 * ProxyEnable and, when it is on, hands ProxyServer to parseProxyServer, which splits out the host
 * and port.
 */
#include "webupdate/internetproxy.h"

#include "platform/registryini.h"

#include <QStringList>

namespace orva {

InternetProxy parseProxyServer(const QString &text)
{
    QString server = text.trimmed();
    if (server.contains(QLatin1Char('='))) {
        // Per-scheme list: the http entry serves the download, else the first one.
        const QStringList entries = server.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // Example: "ftp=a:21;http=b:8080" starts with a:21 and is then replaced by b:8080; when
        // several http entries exist, the last one wins.
        server = entries.isEmpty() ? QString() : entries.first().section(QLatin1Char('='), 1).trimmed();
        for (const QString &entry : entries) {
            if (entry.section(QLatin1Char('='), 0, 0).trimmed().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
                server = entry.section(QLatin1Char('='), 1).trimmed();
        }
    }
    InternetProxy proxy;
    // The last colon splits the host from the port. A port that does not parse, is zero or is out
    // of range leaves the default 80; for example "proxy:99999" gives host proxy and port 80.
    const qsizetype colon = server.lastIndexOf(QLatin1Char(':'));
    proxy.host = colon < 0 ? server : server.left(colon).trimmed();
    if (colon >= 0) {
        bool number = false;
        const uint port = server.mid(colon + 1).trimmed().toUInt(&number);
        if (number && port > 0 && port <= 65535)
            proxy.port = quint16(port);
    }
    return proxy;
}

InternetProxy readInternetProxy(const QString &home)
{
    const RegistryIni registry(home);
    const QString key = QString::fromLatin1(kInternetSettingsKey);
    const std::optional<QString> enable = registry.readValue(key, QStringLiteral("ProxyEnable"));
    if (!enable || enable->trimmed().isEmpty())
        return {};
    bool number = false;
    // Base 0 accepts hexadecimal such as 0x1 as well as decimal.
    const int value = enable->trimmed().toInt(&number, 0);
    if (!number)
        throw ProxySettingsError(QStringLiteral("%1: ProxyEnable = \"%2\" не число").arg(registry.fileName(), *enable), 0, { registry.fileName() });
    // Zero means the proxy is configured but off, so downloads then use no proxy at all.
    if (value == 0)
        return { true, false, {}, 80 };
    InternetProxy proxy = parseProxyServer(registry.readValue(key, QStringLiteral("ProxyServer")).value_or(QString()));
    if (proxy.host.isEmpty())
        throw ProxySettingsError(QStringLiteral("%1: прокси-сервер включён, но ProxyServer не задан").arg(registry.fileName()), 0, { registry.fileName() });
    proxy.configured = true;
    proxy.enabled = true;
    return proxy;
}

} // namespace orva

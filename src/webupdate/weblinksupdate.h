#pragma once
// The update of the web-link list from its update item's address: the list in force is copied
// to Backup/weblinks.xml, the new one is fetched over HTTP (through the proxy of the Internet
// settings, with the user's credentials) into a temporary file with a size limit, read like
// the list itself, and only then put in place atomically. On every failure the list in force
// stays as it was, byte for byte.

#include "repository/weblinks.h"
#include "webupdate/internetproxy.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orva {

struct ProxyCredentials
{
    QString user;
    QString password;
};

// What the update asks of the user and shows while it runs.
struct WebLinksUpdateUi
{
    // The user name and password for the proxy named ("host:port"); none cancels the update.
    std::function<std::optional<ProxyCredentials>(const QString &proxyName)> askProxyCredentials;
    // The proxy settings could not be read (the text to show); the update goes on without one.
    std::function<void(const QString &text)> proxySettingsUnreadable;
    // The wait window around the download.
    std::function<void(const QString &text)> showWait;
    std::function<void()> hideWait;
};

struct WebLinksUpdateOutcome
{
    enum Status {
        Updated, // the new list is in force
        NotFound, // the server has no list there (404)
        Failed, // download, reading or saving failed
        Cancelled, // the user gave no proxy credentials
        Refused, // the address is not http or https
    };
    Status status = Failed;
    QString message; // what to show: the failure, or the success text
    QList<TMenuItemsInfo> items; // Updated: the items of the new list
};

class WebLinksUpdate
{
public:
    WebLinksUpdate(QString home, WebLinksUpdateUi ui);

    // How long the transfer may stand still before it is given up.
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    // The largest list accepted (tests make it small).
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

    WebLinksUpdateOutcome run(const QString &url);

private:
    struct Download;
    Download download(const QString &url, const InternetProxy &proxy,
        const std::optional<ProxyCredentials> &credentials);
    WebLinksUpdateOutcome install(const QByteArray &bytes);
    WebLinksUpdateOutcome failed(const QString &reason);

    QString m_home;
    WebLinksUpdateUi m_ui;
    int m_timeoutMs = 60'000;
    qint64 m_maxBytes = kMaxWebLinksBytes;
};

} // namespace orva

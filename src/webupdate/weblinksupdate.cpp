/*
 * Downloads a new web links list and installs it in the home folder. run refuses links other than
 * http and https, copies the list in force to Backup, reads the proxy and asks for its
 * credentials. It then calls download, which streams the body through CappedReceiver into a
 * temporary file under Temp and reads it back. install parses the bytes and only then replaces the
 * list atomically. Every failure becomes an outcome with a message and a log entry.
 */
#include "webupdate/weblinksupdate.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"

#include <QAuthenticator>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

namespace orva {

namespace {

constexpr StringId kProxyUnreadable = 150914;
constexpr StringId kUpdateFailed = 150915;
constexpr StringId kUpdated = 150909;
constexpr StringId kLinkRefused = 150940;

QString withReason(StringId id, const QString &fallback, const QString &reason)
{
    // The reason follows the text in parentheses; the fallback texts end in a space, which sets
    // the reason apart.
    return GetStringOr(id, fallback) + QStringLiteral("(") + reason + QStringLiteral(")");
}

void log(const QString &text, int level)
{
    AddLogMessage(text, {}, level);
}

} // namespace

struct WebLinksUpdate::Download
{
    // ok is set only after the body has been read back from the temporary file.
    bool ok = false;
    int httpStatus = 0;
    QString error; // empty when ok
    QByteArray bytes;
};

WebLinksUpdate::WebLinksUpdate(QString home, WebLinksUpdateUi ui)
    : m_home(std::move(home))
    , m_ui(std::move(ui))
{
}

WebLinksUpdateOutcome WebLinksUpdate::failed(const QString &reason)
{
    log(QStringLiteral("Обновление веб ссылок прошло неуспешно: ") + reason, LogError);
    return { WebLinksUpdateOutcome::Failed,
        withReason(kUpdateFailed, QStringLiteral("Ошибка обновления веб-ссылок "), reason), {} };
}

WebLinksUpdateOutcome WebLinksUpdate::run(const QString &url)
{
    // The url is passed to formatText for the %s placeholder in the refusal text.
    if (!isOpenableLink(url)) {
        log(QStringLiteral("Обновление веб ссылок: адрес отклонён: ") + url, LogError);
        return { WebLinksUpdateOutcome::Refused,
            formatText(GetStringOr(kLinkRefused,
                           QStringLiteral("Адрес \"%s\" не может быть открыт: допускаются только адреса http и https.")),
                { url }),
            {} };
    }
    // The list in force is kept aside first; without that copy nothing is replaced.
    const QString current = webLinksPath(m_home);
    try {
        // With no current list there is nothing to keep, and the update goes on. A failure to
        // create Backup or to write the copy stops the update before any download.
        if (QFileInfo::exists(current)) {
            const QString backupFolder = resolveCaseInsensitive(m_home, QStringLiteral("Backup"));
            if (!QDir().mkpath(backupFolder))
                throw FileError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(backupFolder));
            // The copy is read under the same size cap as a downloaded list.
            saveFileAtomically(QDir(backupFolder).filePath(QStringLiteral("weblinks.xml")),
                readFileWithCap(current, kMaxWebLinksBytes));
        }
    } catch (const OrvaError &error) {
        return failed(error.message());
    }

    InternetProxy proxy;
    std::optional<ProxyCredentials> credentials;
    try {
        proxy = readInternetProxy(m_home);
    } catch (const OrvaError &error) {
        // The proxy counts as configured but disabled, so useProxy sets NoProxy rather than the
        // environment's proxy; the user is told through the optional callback.
        proxy = { true, false, {}, 80 }; // unreadable: without a proxy
        log(QStringLiteral("Обновление веб ссылок: ") + error.message(), LogError);
        if (m_ui.proxySettingsUnreadable)
            m_ui.proxySettingsUnreadable(
                withReason(kProxyUnreadable, QStringLiteral("Ошибка чтения настроек прокси-сервера "), error.message()));
    }
    if (proxy.enabled) {
        // Without an askProxyCredentials callback, an enabled proxy always cancels the update.
        credentials = m_ui.askProxyCredentials ? m_ui.askProxyCredentials(proxy.name()) : std::nullopt;
        if (!credentials) {
            log(QStringLiteral("Обновление веб ссылок отменено: не заданы имя и пароль прокси-сервера"), LogInfo);
            return { WebLinksUpdateOutcome::Cancelled, {}, {} };
        }
    }

    // The wait callbacks are optional; hideWait runs after download whatever the result.
    if (m_ui.showWait)
        m_ui.showWait(QStringLiteral("Обновление веб-ссылок..."));
    const Download got = download(url, proxy, credentials);
    if (m_ui.hideWait)
        m_ui.hideWait();
    // 404 is checked before ok, so a missing file is reported as NotFound rather than as a failed
    // download.
    if (got.httpStatus == 404) {
        log(QStringLiteral("Обновление веб ссылок: не найдено (404) ") + url, LogError);
        return { WebLinksUpdateOutcome::NotFound, QStringLiteral("Обновление не найдено."), {} };
    }
    if (!got.ok)
        return failed(got.error);
    return install(got.bytes);
}

WebLinksUpdateOutcome WebLinksUpdate::install(const QByteArray &bytes)
{
    QList<TMenuItemsInfo> items;
    const QString target = webLinksPath(m_home);
    try {
        items = parseWebLinks(bytes, QStringLiteral("weblinks.xml"));
        // Parsing comes first, so a list that does not parse never replaces the file in force.
        saveFileAtomically(target, bytes);
    } catch (const OrvaError &error) {
        const ErrorPlace &place = error.place();
        QString reason = error.message();
        // When the error carries a position, its line and column are appended to the reason.
        if (place.hasPosition())
            reason += QStringLiteral(", строка %1, позиция %2").arg(place.line).arg(place.column);
        return failed(reason);
    }
    log(QStringLiteral("Обновление веб ссылок прошло успешно"), LogInfo);
    return { WebLinksUpdateOutcome::Updated,
        GetStringOr(kUpdated, QStringLiteral("Веб-ссылки успешно обновлены.")), items };
}

namespace {

// The proxy of a download: the one of the settings with the user's credentials (offered once
// when it asks; a proxy that refuses them fails the download), none where the settings switch
// it off, the environment's where they say nothing.
void useProxy(QNetworkAccessManager &manager, const QString &url, const InternetProxy &proxy,
    const std::optional<ProxyCredentials> &credentials)
{
    if (proxy.enabled) {
        QNetworkProxy networkProxy(QNetworkProxy::HttpProxy, proxy.host, proxy.port);
        networkProxy.setUser(credentials ? credentials->user : QString());
        networkProxy.setPassword(credentials ? credentials->password : QString());
        manager.setProxy(networkProxy);
        // Shared by the copies of the lambda, so the credentials are offered only once. A second
        // request from the proxy gets an authenticator left unfilled, and the download fails.
        auto offered = std::make_shared<bool>(false);
        QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired,
            [offered, credentials](const QNetworkProxy &, QAuthenticator *authenticator) {
                if (*offered || !credentials)
                    return;
                *offered = true;
                authenticator->setUser(credentials->user);
                authenticator->setPassword(credentials->password);
            });
    } else if (proxy.configured) {
        // The settings switch the proxy off: no proxy is used and the environment is ignored.
        manager.setProxy(QNetworkProxy::NoProxy);
    } else {
        const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url)));
        // Uses the first proxy the environment offers for this url, or none.
        manager.setProxy(system.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : system.first());
    }
}

// Copies a reply's body into `sink` until the reply ends, and stops it once the body (as
// announced or as received) is larger than `maxBytes`.
class CappedReceiver
{
public:
    CappedReceiver(QNetworkReply &reply, QIODevice &sink, qint64 maxBytes)
        : m_reply(reply)
        , m_sink(sink)
        , m_maxBytes(maxBytes)
    {
    }

    // Runs until the reply has finished; answers why it was stopped (empty when it was not).
    QString receive()
    {
        // Connected for the length of the call only: the reply may outlive the receiver.
        const QMetaObject::Connection announced = QObject::connect(&m_reply, &QNetworkReply::metaDataChanged, [this] {
            const QVariant length = m_reply.header(QNetworkRequest::ContentLengthHeader);
            // An announced length above the cap aborts the reply before the body arrives.
            if (length.isValid() && length.toLongLong() > m_maxBytes)
                stop(tooLarge());
        });
        const QMetaObject::Connection arrived = QObject::connect(&m_reply, &QNetworkReply::readyRead, [this] { take(); });
        QEventLoop loop;
        QObject::connect(&m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished emitted finished before this connection was made, so
        // exec would never return.
        if (!m_reply.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        QObject::disconnect(announced);
        QObject::disconnect(arrived);
        // Data left over after finished is taken, unless the receive was stopped.
        if (m_stopped.isEmpty() && m_reply.bytesAvailable() > 0)
            take();
        return m_stopped;
    }
    qint64 received() const { return m_received; }

private:
    QString tooLarge() const { return QStringLiteral("ответ сервера больше %1 байт").arg(m_maxBytes); }
    // The first reason is kept; a later stop only aborts again.
    void stop(const QString &why)
    {
        if (m_stopped.isEmpty())
            m_stopped = why;
        // abort ends the reply, so finished quits the event loop.
        m_reply.abort();
    }
    void take()
    {
        if (!m_stopped.isEmpty())
            return;
        const QByteArray chunk = m_reply.readAll();
        m_received += chunk.size();
        // The cap counts every byte received, even bytes that are never written. Example: with a
        // cap of 100, chunks of 60 and 50 write the 60 and stop at 110.
        if (m_received > m_maxBytes)
            stop(tooLarge());
        else if (m_sink.write(chunk) != chunk.size())
            stop(QStringLiteral("запись во временный файл не удалась: ") + m_sink.errorString());
    }

    QNetworkReply &m_reply;
    QIODevice &m_sink;
    qint64 m_maxBytes;
    qint64 m_received = 0;
    QString m_stopped;
};

} // namespace

WebLinksUpdate::Download WebLinksUpdate::download(const QString &url, const InternetProxy &proxy,
    const std::optional<ProxyCredentials> &credentials)
{
    Download result;
    const QString tempFolder = resolveCaseInsensitive(m_home, QStringLiteral("Temp"));
    // A failure to create Temp shows up as the temporary file failing to open.
    QDir().mkpath(tempFolder);
    // The body goes to a file of its own, never into the list in force.
    QTemporaryFile body(QDir(tempFolder).filePath(QStringLiteral("weblinks-XXXXXX.part")));
    if (!body.open()) {
        result.error = QStringLiteral("Не удалось создать временный файл в ") + QDir::toNativeSeparators(tempFolder);
        return result;
    }
    QNetworkAccessManager manager;
    useProxy(manager, url, proxy, credentials);
    QNetworkRequest request { QUrl(url) };
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects may not go from https to http, at most 5 are followed, and a transfer idle longer
    // than m_timeoutMs is aborted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_timeoutMs);
    // The reply is owned here and deleted when download returns, before the manager it came from.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    CappedReceiver receiver(*reply, body, m_maxBytes);
    result.error = receiver.receive();
    // The status is read even on failure, so that run can recognize 404.
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (result.error.isEmpty() && reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    // A body shorter than announced is a broken transfer, whatever the connection said.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Compressed bodies are skipped, because the received count is of decoded bytes and need not
    // equal the announced length.
    if (result.error.isEmpty() && length.isValid() && reply->rawHeader("Content-Encoding").isEmpty()
        && length.toLongLong() != receiver.received())
        result.error = QStringLiteral("получено %1 байт из %2").arg(receiver.received()).arg(length.toLongLong());
    // Flushing makes the whole body reach the file before it is read back by name.
    if (result.error.isEmpty() && !body.flush())
        result.error = QStringLiteral("запись во временный файл не удалась: ") + body.errorString();
    if (!result.error.isEmpty())
        return result;
    try {
        // Read back under the same cap as the receive.
        result.bytes = readFileWithCap(body.fileName(), m_maxBytes);
    } catch (const OrvaError &error) {
        result.error = error.message();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace orva

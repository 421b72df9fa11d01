// The update of the web-link list against a real HTTP server on 127.0.0.1: a valid list
// replaces the file (its old content kept in Backup), every failure leaves the file byte for
// byte as it was, only http and https addresses are fetched, and a proxy gets the user's
// credentials.

#include "webupdate/weblinksupdate.h"

#include "localhttpserver.h"
#include "platform/registryini.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Two menu items. The second has updatexml set to 1, and the valid-list test reads that back as
// updateList.
const QByteArray kNewList = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<menus><orva_menus>"
                            "<menu name=\"Новая страница\" url=\"https://www.example.org/new\" updatexml=\"0\"/>"
                            "<menu name=\"Обновить\" url=\"https://www.example.org/orva/weblinks.xml\" updatexml=\"1\"/>"
                            "</orva_menus></menus>\n";

// Builds a chunked 200 response with no length announced, so the size can only be checked while
// the body arrives. Each chunk holds at most 65536 bytes, prefixed by its size in hex. For
// example, 70000 bytes give a chunk of "10000" then one of "1170", and a zero-size chunk ends the
// body.
QByteArray chunked(const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray part = body.mid(at, 65536);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A list of `size` bytes that would be valid but for its size.
QByteArray bigList(qsizetype size)
{
    QByteArray list = "<menus><orva_menus><menu name=\"x\" url=\"https://www.example.org/\" updatexml=\"0\"/>";
    const QByteArray end = "</orva_menus></menus>\n";
    // Spaces pad between the opening and the closing part so the result is exactly size bytes;
    // kMaxWebLinksBytes + 1 gives a list one byte over the limit. The size must be at least the
    // two parts together.
    list += QByteArray(size - list.size() - end.size(), ' ');
    return list + end;
}

} // namespace

class TestWebLinksUpdate : public QObject
{
    Q_OBJECT

    struct Seen
    {
        // Records the proxy addresses the user was asked about, the texts reported as unreadable
        // settings, and how many times the wait was shown.
        QStringList proxyAsked;
        QStringList proxyUnreadable;
        int waits = 0;
    };

    // The callbacks capture seen by reference, so seen must live until the update finishes. The
    // credentials are copied in and returned on every ask, and no value stands for a cancelled
    // dialog.
    static WebLinksUpdateUi ui(Seen &seen, std::optional<ProxyCredentials> credentials = {})
    {
        WebLinksUpdateUi ui;
        ui.askProxyCredentials = [&seen, credentials](const QString &proxy) {
            seen.proxyAsked << proxy;
            return credentials;
        };
        ui.proxySettingsUnreadable = [&seen](const QString &text) { seen.proxyUnreadable << text; };
        ui.showWait = [&seen](const QString &) { ++seen.waits; };
        ui.hideWait = [] { };
        return ui;
    }

    static QStringList tempLeftovers(const TempHome &home)
    {
        // Any file left in Temp after a run, hidden ones included, counts as a leftover.
        return QDir(home.filePath(QStringLiteral("Temp"))).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void failuresKeepTheList_data()
    {
        QTest::addColumn<QByteArray>("response"); // empty: nobody listens on the port
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << LocalHttpServer::response(404, "Not Found", "<html>нет</html>")
                             << int(WebLinksUpdateOutcome::NotFound) << QStringLiteral("Обновление не найдено.");
        QTest::newRow("500") << LocalHttpServer::response(500, "Internal Server Error", "oops")
                             << int(WebLinksUpdateOutcome::Failed) << QStringLiteral("Ошибка обновления веб-ссылок");
        // An HTML page served with 200 fails, and the message mentions menus/orva_menus.
        QTest::newRow("garbage") << LocalHttpServer::response(200, "OK", "<html><body>Портал</body></html>")
                                 << int(WebLinksUpdateOutcome::Failed) << QStringLiteral("menus/orva_menus");
        // The length is given explicitly because the data starts with a NUL byte, and a C string
        // would end there: three control bytes plus "garbage" make 10.
        QTest::newRow("not xml") << LocalHttpServer::response(200, "OK", QByteArray("\x00\x01\x02garbage", 10))
                                 << int(WebLinksUpdateOutcome::Failed) << QStringLiteral("Ошибка обновления веб-ссылок");
        // The connection closes half-way through the body it announced.
        QByteArray truncated = LocalHttpServer::response(200, "OK", kNewList);
        // Drops the last 40 bytes, cutting the body short.
        truncated.chop(40);
        QTest::newRow("truncated") << truncated << int(WebLinksUpdateOutcome::Failed)
                                   << QStringLiteral("Ошибка обновления веб-ссылок");
        QTest::newRow("oversized, announced")
            << LocalHttpServer::response(200, "OK", bigList(kMaxWebLinksBytes + 1)) << int(WebLinksUpdateOutcome::Failed)
            << QStringLiteral("больше %1 байт").arg(kMaxWebLinksBytes);
        // 70000 bytes over the limit arrive as two chunks, so the limit must hold across chunks.
        QTest::newRow("oversized, chunked") << chunked(bigList(kMaxWebLinksBytes + 70000)) << int(WebLinksUpdateOutcome::Failed)
                                            << QStringLiteral("больше %1 байт").arg(kMaxWebLinksBytes);
        QTest::newRow("nobody listens") << QByteArray() << int(WebLinksUpdateOutcome::Failed)
                                        << QStringLiteral("Ошибка обновления веб-ссылок");
    }
    void failuresKeepTheList()
    {
        QFETCH(QByteArray, response);
        QFETCH(int, status);
        QFETCH(QString, message);
        TempHome home;
        QVERIFY(home.isValid());
        const QString list = webLinksPath(home.path());
        const QByteArray before = readFile(list);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.plan("/orva/weblinks.xml", response);
        QString url = server.url(QStringLiteral("/orva/weblinks.xml"));
        if (response.isEmpty()) {
            // A port that was free a moment ago.
            QTcpServer probe;
            // Port 0 lets the system choose a free port. The probe is destroyed at the end of the
            // block, so nothing answers on that port during the run.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/orva/weblinks.xml").arg(probe.serverPort());
        }
        Seen seen;
        WebLinksUpdate update(home.path(), ui(seen));
        const WebLinksUpdateOutcome outcome = update.run(url);
        QCOMPARE(int(outcome.status), status);
        QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
        // Whatever the failure, the list and its backup equal the file from before, no temp file
        // is left, and the wait was shown exactly once.
        QCOMPARE(readFile(list), before);
        QCOMPARE(readFile(home.filePath(QStringLiteral("Backup/weblinks.xml"))), before);
        QCOMPARE(tempLeftovers(home), QStringList());
        QCOMPARE(seen.waits, 1);
    }

    void validListReplacesTheFile()
    {
        TempHome home;
        const QString list = webLinksPath(home.path());
        const QByteArray before = readFile(list);
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.plan("/orva/weblinks.xml", LocalHttpServer::response(200, "OK", kNewList));
        Seen seen;
        const WebLinksUpdateOutcome outcome = WebLinksUpdate(home.path(), ui(seen)).run(server.url(QStringLiteral("/orva/weblinks.xml")));
        QCOMPARE(int(outcome.status), int(WebLinksUpdateOutcome::Updated));
        // Both menu items are parsed, and the second keeps its update flag.
        QCOMPARE(outcome.items.size(), 2);
        QCOMPARE(outcome.items.at(0).name, QStringLiteral("Новая страница"));
        QVERIFY(outcome.items.at(1).updateList);
        QCOMPARE(readFile(list), kNewList);
        QCOMPARE(readFile(home.filePath(QStringLiteral("Backup/weblinks.xml"))), before);
        QCOMPARE(tempLeftovers(home), QStringList());
        QCOMPARE(seen.proxyAsked, QStringList()); // no proxy in the demo settings
        // Exactly one request reached the server, a plain GET for the planned path.
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().startsWith("GET /orva/weblinks.xml HTTP/1.1"));
    }

    void onlyHttpAndHttps_data()
    {
        QTest::addColumn<QString>("url");
        // A file address, an ftp address and a path without a scheme are all refused before any
        // connection is made.
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/weblinks.xml");
        QTest::newRow("no scheme") << QStringLiteral("/etc/passwd");
    }
    void onlyHttpAndHttps()
    {
        QFETCH(QString, url);
        TempHome home;
        const QString list = webLinksPath(home.path());
        const QByteArray before = readFile(list);
        Seen seen;
        const WebLinksUpdateOutcome outcome = WebLinksUpdate(home.path(), ui(seen)).run(url);
        QCOMPARE(int(outcome.status), int(WebLinksUpdateOutcome::Refused));
        QVERIFY(outcome.message.contains(url));
        QCOMPARE(readFile(list), before);
        // No wait was shown, so the refusal comes before the download starts.
        QCOMPARE(seen.waits, 0);
    }

    // Through the proxy of the Internet settings: the address goes to the proxy whole, and the
    // user's credentials answer its challenge; without credentials nothing is fetched.
    // (Qt sends Basic proxy credentials in Latin-1: letters outside it cannot reach a proxy.)
    void proxyGetsTheCredentials_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("challenge");
        QTest::newRow("credentials given") << true << "s3cret" << QByteArray("Basic realm=\"orva\"");
        QTest::newRow("Latin-1 password") << true << "pässwörd" << QByteArray("Basic realm=\"orva\"");
        QTest::newRow("dialog cancelled") << false << "s3cret" << QByteArray("Basic realm=\"orva\"");
    }
    void proxyGetsTheCredentials()
    {
        QFETCH(bool, given);
        QFETCH(QString, password);
        QFETCH(QByteArray, challenge);
        TempHome home;
        const QString list = webLinksPath(home.path());
        const QByteArray before = readFile(list);
        LocalHttpServer proxy;
        QVERIFY(proxy.listen());
        // Built the way the client must send it: Basic with the Base64 of "ivanov:" and the
        // password's Latin-1 bytes. The letters ä and ö fit Latin-1, so the second row can
        // succeed.
        const QByteArray expected = "Proxy-Authorization: Basic " + (QByteArray("ivanov:") + password.toLatin1()).toBase64();
        // Until a request carries that header, the proxy answers 407 with the row's challenge, and
        // only then does it return the list.
        proxy.answer = [&](const QByteArray &, const QByteArray &head) {
            if (!head.contains(expected))
                return LocalHttpServer::response(407, "Proxy Authentication Required", "auth",
                    "Proxy-Authenticate: " + challenge + "\r\n");
            return LocalHttpServer::response(200, "OK", kNewList);
        };
        RegistryIni registry(home.path());
        const QString key = QString::fromLatin1(kInternetSettingsKey);
        // Enables a proxy in the Internet settings and points it at the local server.
        registry.writeValue(key, QStringLiteral("ProxyEnable"), QStringLiteral("1"));
        registry.writeValue(key, QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
        Seen seen;
        std::optional<ProxyCredentials> credentials;
        if (given)
            credentials = ProxyCredentials { QStringLiteral("ivanov"), password };
        const WebLinksUpdateOutcome outcome
            = WebLinksUpdate(home.path(), ui(seen, credentials)).run(QStringLiteral("http://update.example.invalid/orva/weblinks.xml"));
        // The user is asked once, with the ProxyServer text as written, in every row.
        QCOMPARE(seen.proxyAsked, QStringList { QStringLiteral("127.0.0.1:%1").arg(proxy.port()) });
        if (!given) {
            // Without credentials, the update is Cancelled before any request reaches the proxy,
            // and the list stays as it was.
            QCOMPARE(int(outcome.status), int(WebLinksUpdateOutcome::Cancelled));
            QVERIFY(proxy.requests.isEmpty());
            QCOMPARE(readFile(list), before);
            return;
        }
        QVERIFY2(outcome.status == WebLinksUpdateOutcome::Updated, qPrintable(outcome.message));
        QVERIFY(!proxy.requests.isEmpty());
        // The request line carries the whole absolute address, the form a proxy is sent.
        QVERIFY(proxy.requests.last().startsWith("GET http://update.example.invalid/orva/weblinks.xml HTTP/1.1"));
        QVERIFY(proxy.requests.last().contains(expected));
        QCOMPARE(readFile(list), kNewList);
    }

    // Where the Internet settings say nothing, the environment's proxy serves; where they
    // switch the proxy off, it does not.
    void environmentProxyWithoutSettings_data()
    {
        QTest::addColumn<QString>("enable");
        QTest::addColumn<bool>("throughTheProxy");
        QTest::newRow("settings say nothing") << "" << true;
        QTest::newRow("settings switch it off") << "0" << false;
    }
    void environmentProxyWithoutSettings()
    {
        QFETCH(QString, enable);
        QFETCH(bool, throughTheProxy);
        TempHome home;
        RegistryIni(home.path()).writeValue(QString::fromLatin1(kInternetSettingsKey), QStringLiteral("ProxyEnable"), enable);
        LocalHttpServer proxy;
        QVERIFY(proxy.listen());
        proxy.answer = [](const QByteArray &, const QByteArray &) { return LocalHttpServer::response(200, "OK", kNewList); };
        // Saves http_proxy and no_proxy so they can be put back. Unsetting no_proxy keeps the
        // target host from being excluded from the proxy.
        const QByteArray saved = qgetenv("http_proxy");
        const QByteArray savedNo = qgetenv("no_proxy");
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toLatin1());
        qunsetenv("no_proxy");
        Seen seen;
        const WebLinksUpdateOutcome outcome
            = WebLinksUpdate(home.path(), ui(seen)).run(QStringLiteral("http://update.example.invalid/weblinks.xml"));
        // Restored before any QCOMPARE, because a failed comparison returns at once and would
        // leave the environment changed. no_proxy is put back only if it was set before.
        saved.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", saved);
        if (!savedNo.isNull())
            qputenv("no_proxy", savedNo);
        QCOMPARE(seen.proxyAsked, QStringList());
        // With the settings switched off, the direct request to the .invalid host fails and the
        // proxy sees nothing.
        QCOMPARE(proxy.requests.size(), throughTheProxy ? 1 : 0);
        QCOMPARE(outcome.status, throughTheProxy ? WebLinksUpdateOutcome::Updated : WebLinksUpdateOutcome::Failed);
    }

    // Settings that cannot be read are reported, and the update goes on without a proxy.
    void unreadableProxySettingsAreReported()
    {
        TempHome home;
        // "yes" is not a number, so the settings cannot be read.
        RegistryIni(home.path()).writeValue(QString::fromLatin1(kInternetSettingsKey), QStringLiteral("ProxyEnable"), QStringLiteral("yes"));
        LocalHttpServer server;
        QVERIFY(server.listen());
        server.plan("/list", LocalHttpServer::response(200, "OK", kNewList));
        Seen seen;
        const WebLinksUpdateOutcome outcome = WebLinksUpdate(home.path(), ui(seen)).run(server.url(QStringLiteral("/list")));
        QCOMPARE(seen.proxyUnreadable.size(), 1);
        // The problem is reported once, quoting the name and the value, and the update still
        // succeeds without a proxy.
        QVERIFY(seen.proxyUnreadable.first().contains(QStringLiteral("ProxyEnable = \"yes\"")));
        QCOMPARE(int(outcome.status), int(WebLinksUpdateOutcome::Updated));
    }

    void proxyServerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "proxy.local:3128" << "proxy.local" << 3128;
        // No port, a port that is not a number, or one above 65535 all fall back to port 80.
        QTest::newRow("no port") << "proxy.local" << "proxy.local" << 80;
        QTest::newRow("port not a number") << "proxy.local:http" << "proxy.local" << 80;
        QTest::newRow("port out of range") << "proxy.local:70000" << "proxy.local" << 80;
        // A per-scheme list uses the http entry, and without one it uses the https entry.
        QTest::newRow("per scheme") << "https=secure:8443;http=plain:8080" << "plain" << 8080;
        QTest::newRow("per scheme without http") << "https=secure:8443" << "secure" << 8443;
    }
    void proxyServerText()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        const InternetProxy proxy = parseProxyServer(text);
        QCOMPARE(proxy.host, host);
        QCOMPARE(int(proxy.port), port);
    }

    void proxySettings_data()
    {
        QTest::addColumn<QString>("enable"); // "-": no value
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("expected"); // 0 off, 1 on, -1 unreadable
        // A missing value means not configured and off, and 0 means off. 1 with a server means on.
        // 1 without a server, or a value that is not a number, is unreadable.
        QTest::newRow("missing") << "-" << "" << 0;
        QTest::newRow("off") << "0" << "proxy:3128" << 0;
        QTest::newRow("on") << "1" << "proxy:3128" << 1;
        QTest::newRow("on without server") << "1" << "" << -1;
        QTest::newRow("not a number") << "on" << "proxy:3128" << -1;
    }
    void proxySettings()
    {
        QFETCH(QString, enable);
        QFETCH(QString, server);
        QFETCH(int, expected);
        TempHome home;
        RegistryIni registry(home.path());
        const QString key = QString::fromLatin1(kInternetSettingsKey);
        // "-" writes an empty value, which counts as not configured.
        registry.writeValue(key, QStringLiteral("ProxyEnable"), enable == QLatin1String("-") ? QString() : enable);
        registry.writeValue(key, QStringLiteral("ProxyServer"), server);
        if (expected < 0) {
            // Unreadable settings throw ProxySettingsError instead of yielding a proxy.
            QVERIFY_THROWS_EXCEPTION(ProxySettingsError, readInternetProxy(home.path()));
            return;
        }
        const InternetProxy proxy = readInternetProxy(home.path());
        // configured follows whether ProxyEnable had a value, and enabled holds only for "1".
        QCOMPARE(proxy.configured, enable != QLatin1String("-"));
        QCOMPARE(proxy.enabled, expected == 1);
        if (proxy.enabled)
            QCOMPARE(proxy.name(), QStringLiteral("proxy:3128"));
    }
};

// Registers the class with the test registry. The .moc include is needed because this Q_OBJECT
// class is declared in a .cpp file.
ORVA_REGISTER_TEST(TestWebLinksUpdate)
#include "tst_weblinksupdate.moc"

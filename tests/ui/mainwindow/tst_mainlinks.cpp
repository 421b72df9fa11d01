// The menus of reference-book synchronisation and web links, the requests the synchronisation
// items send, the web links and their update against a local HTTP server, and the help items
// (release notes, tax code by year, the authority's web site).

#include "mainfixture.h"

#include "delivery/disp.h"
#include "fakedriver.h"
#include "localhttpserver.h"
#include "platform/registryini.h"
#include "repository/refssync.h"
#include "repository/weblinks.h"
#include "testregistry.h"
#include "ui/help/helpwindow.h"
#include "ui/mainwindow/syncdialogs.h"
#include "webupdate/internetproxy.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Returns the texts of all non-separator actions in menu order, so separators never change the
// counts the tests compare.
QStringList captions(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            result << action->text();
    }
    return result;
}

// A valid two-item list that includes its own update item. It is served on a successful update and
// then compared byte for byte with weblinks.xml.
const QByteArray kNewList = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<menus><orva_menus>"
                            "<menu name=\"Новости\" url=\"https://www.example.org/news\" updatexml=\"0\"/>"
                            "<menu name=\"Обновить список\" url=\"https://www.example.org/orva/weblinks.xml\" updatexml=\"1\"/>"
                            "</orva_menus></menus>\n";

// Five items: one https and one http link, a file: link, a javascript: link, and the update item
// (updatexml="1") pointing at updateUrl. That is why a failed update leaves five captions.
QByteArray linkList(const QString &updateUrl)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<menus><orva_menus>"
                          "<menu name=\"Сайт\" url=\"https://www.example.org/\" updatexml=\"0\"/>"
                          "<menu name=\"Вопросы\" url=\"http://www.example.com/faq\" updatexml=\"0\"/>"
                          "<menu name=\"Файл\" url=\"file:///etc/passwd\" updatexml=\"0\"/>"
                          "<menu name=\"Скрипт\" url=\"javascript:alert(1)\" updatexml=\"0\"/>"
                          "<menu name=\"Обновить\" url=\"%1\" updatexml=\"1\"/>"
                          "</orva_menus></menus>\n")
        .arg(updateUrl)
        .toUtf8();
}

// Returns the first action whose caption matches exactly, or nullptr.
QAction *item(const QMenu *menu, const QString &caption)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

} // namespace

class TestMainLinks : public QObject
{
    Q_OBJECT

    FakeDriver *m_driver = nullptr;

    // Same factory as in the delivery tests, without a prepare hook; m_driver points to the latest
    // driver.
    void useFakeDriver(MainFixture &f)
    {
        f.deliveryDriver = [this, &f](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = f.home.filePath(QStringLiteral("Temp"));
            driver->dsName = QStringLiteral("C=KZ;O=FISKO3;CN=301900210015");
            m_driver = driver.get();
            return driver;
        };
    }

private Q_SLOTS:
    // The items come from the lists, captioned by their string ids, and follow a language
    // switch.
    void menusFollowTheLanguage()
    {
        MainFixture f;
        QVERIFY(f.start());
        const TResourceStr &texts = TResourceStr::instance();
        // Re-reads the strings on each call, so after the language switch the menu is compared
        // with the new language's strings.
        const auto syncCaptions = [&] {
            return QStringList { texts.GetString(150936), texts.GetString(150937), texts.GetString(150938) };
        };
        QCOMPARE(captions(f.window->syncMenu()), syncCaptions());
        QCOMPARE(f.window->syncMenu()->menuAction()->text(), texts.GetString(150935));
        // Four items come from the web-link list shipped in the fixture home.
        QCOMPARE(captions(f.window->webLinkMenu()).size(), 4);
        QCOMPARE(captions(f.window->taxCodeMenu()), (QStringList { "2005", "2006", "2007", "2008" }));
        // The web-site item is captioned with the address itself.
        QCOMPARE(f.window->command("mmiWebSite")->text(), QStringLiteral("https://www.example.org/"));
        QVERIFY(f.window->command("mmiWebSite")->isVisible());
        f.window->SetGlobalLangId(1252);
        QCOMPARE(captions(f.window->syncMenu()), syncCaptions());
        // Proves the strings really changed, so equal captions mean the menu was rebuilt in the
        // new language.
        QCOMPARE(texts.GetString(150936), QStringLiteral("Толық синхрондау"));
        QCOMPARE(f.window->findChild<QMenu *>(QStringLiteral("mmiSyncSpr"))->title(), texts.GetString(150934));
        QCOMPARE(captions(f.window->webLinkMenu()).size(), 4);
        // Rebuilding the menus after the switch shows no error.
        QVERIFY(f.prompts.texts(QStringLiteral("error")).isEmpty());
    }

    // A list that cannot be read is shown with its own text and leaves its menu, only its
    // menu, empty; a language switch later does not show it again.
    void unreadableListLeavesItsMenuEmpty_data()
    {
        QTest::addColumn<QString>("file");
        // Each row gives the file, its content, and the resource id the error box must start with.
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::addColumn<int>("textId");
        QTest::newRow("synchronisation list broken") << "synchronizing.xml" << QByteArray("<sync><menus>") << 150901;
        QTest::newRow("synchronisation list missing") << "synchronizing.xml" << QByteArray() << 150901;
        QTest::newRow("web links broken") << "weblinks.xml" << QByteArray("<html>") << 150902;
        QTest::newRow("web links missing") << "weblinks.xml" << QByteArray() << 150902;
    }
    void unreadableListLeavesItsMenuEmpty()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, textId);
        MainFixture f;
        const QString path = f.home.filePath(QStringLiteral("Repository/spr/") + file);
        // The list lives under Repository/spr in the home folder. An empty row content removes it
        // instead of overwriting it.
        if (content.isEmpty())
            QVERIFY(QFile::remove(path));
        else
            writeFile(path, content);
        QVERIFY(f.start());
        const QStringList errors = f.prompts.texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        // The error begins with the list's own text and may go on after it.
        QVERIFY2(errors.first().startsWith(TResourceStr::instance().GetString(textId)), qPrintable(errors.first()));
        // Text 150901 belongs to the synchronisation list; any other row breaks the web links, so
        // exactly one of the two menus is empty.
        const bool sync = textId == 150901;
        QCOMPARE(f.window->syncMenu()->actions().isEmpty(), sync);
        QCOMPARE(f.window->webLinkMenu()->actions().isEmpty(), !sync);
        // The switch rebuilds the menus, but the count stays at 1: the error is not shown again.
        f.window->SetGlobalLangId(1252);
        QCOMPARE(f.prompts.texts(QStringLiteral("error")).size(), 1);
    }

    // Each mode sends one request per book through the dispatcher; FROM_TO asks for the period
    // first, refuses a start after the end, and a closed dialog cancels the request.
    void syncItemsSendRequests_data()
    {
        QTest::addColumn<QString>("mode");
        // Each row gives the mode, the period to enter, how many requests are sent, the date_from
        // expected in the request, and a text the window must show.
        QTest::addColumn<QString>("period"); // "from-to" as yyyy-MM-dd; empty: the dialog is closed
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("dateFrom");
        QTest::addColumn<QString>("shown"); // a text the window showed, "" for none
        QTest::newRow("FULL") << "FULL" << "" << 1 << "" << "";
        // BY_LAST sends 2024-01-01, the last date the FROM_TO rows are measured against. A period
        // containing it is accepted with its start as date_from; February to March 2024 does not
        // contain it and is refused without a request.
        QTest::newRow("BY_LAST") << "BY_LAST" << "" << 1 << "2024-01-01T00:00:00" << "";
        QTest::newRow("FROM_TO around the last date") << "FROM_TO" << "2023-12-01/2024-02-01" << 1
                                                      << "2023-12-01T00:00:00" << "";
        QTest::newRow("FROM_TO without the last date") << "FROM_TO" << "2024-02-01/2024-03-01" << 0 << ""
                                                       << "Синхронизация за период C 01.02.2024 по 01.03.2024 не возможна.";
        // The first OK shows orderProblem() and the dialog stays open. The hook then moves the
        // start to 2023-12-31, which is before the 2024-02-01 end and contains 2024-01-01, so
        // date_from becomes 2023-12-31.
        QTest::newRow("FROM_TO start after end, then corrected") << "FROM_TO" << "2024-03-01/2024-02-01" << 1
                                                                 << "2023-12-31T00:00:00" << TfmSyncPeriod::orderProblem();
        QTest::newRow("FROM_TO closed") << "FROM_TO" << "" << 0 << "" << "Синхронизация отменена.";
    }
    void syncItemsSendRequests()
    {
        QFETCH(QString, mode);
        QFETCH(QString, period);
        QFETCH(int, sent);
        QFETCH(QString, dateFrom);
        QFETCH(QString, shown);
        MainFixture f;
        useFakeDriver(f);
        QVERIFY(f.start());
        // Boxes shown during start are skipped; only those caused by the action are compared.
        const qsizetype shownAtStart = f.prompts.shown.size();
        f.prompts.dialog = [&](QDialog &dialog) {
            auto *asked = qobject_cast<TfmSyncPeriod *>(&dialog);
            // Any other dialog, or the period dialog in a row with no period, is rejected. In the
            // "FROM_TO closed" row that produces "Синхронизация отменена.".
            if (!asked || period.isEmpty()) {
                dialog.reject();
                return int(QDialog::Rejected);
            }
            const QStringList dates = period.split(QLatin1Char('/'));
            asked->fromEdit()->setDate(QDate::fromString(dates.at(0), Qt::ISODate));
            asked->toEdit()->setDate(QDate::fromString(dates.at(1), Qt::ISODate));
            asked->okButton()->click();
            // A result other than Accepted after the click means validation kept the dialog open.
            if (asked->result() != QDialog::Accepted) {
                // The problem was shown and the dialog stayed: a corrected start is taken.
                asked->fromEdit()->setDate(QDate(2023, 12, 31));
                asked->okButton()->click();
            }
            return asked->result();
        };
        // Each mode's action is found by the object name "sync:" plus the mode.
        QAction *action = f.window->syncMenu()->findChild<QAction *>(QStringLiteral("sync:") + mode);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        QVERIFY(m_driver);
        QCOMPARE(m_driver->puts.size(), sent);
        if (sent) {
            // The first put is the request. Its body must name the TaxOrg directory and carry the
            // row's date_from; for FULL that is an empty date_from="".
            const TDSMessage &request = m_driver->puts.first();
            QCOMPARE(request.MsgType, QStringLiteral("refs-sync-query"));
            const QByteArray body = request.Body();
            QVERIFY2(body.contains("System_Directory_Name=\"TaxOrg\""), body.constData());
            QVERIFY2(body.contains("date_from=\"" + dateFrom.toUtf8() + "\""), body.constData());
        }
        QStringList all;
        // The texts are joined with '|' so the row's text can be searched across all boxes at
        // once.
        for (const Shown &box : f.prompts.shown.mid(shownAtStart))
            all << box.text;
        if (shown.isEmpty()) {
            QCOMPARE(all, QStringList());
        } else {
            QVERIFY2(all.join(QLatin1Char('|')).contains(shown), qPrintable(all.join(QLatin1Char('|'))));
        }
        // A cancelled request is also written to the log with the failure prefix.
        if (shown == QLatin1String("Синхронизация отменена."))
            QVERIFY(f.logText().contains(QStringLiteral("Синхронизация справочников завершилась не удачно: Синхронизация отменена.")));
    }

    // Links open through the desktop only for http and https; anything else is refused.
    void linksOpenOnlyHttp_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("https") << "Сайт" << "https://www.example.org/";
        QTest::newRow("http") << "Вопросы" << "http://www.example.com/faq";
        QTest::newRow("file") << "Файл" << "";
        QTest::newRow("javascript") << "Скрипт" << "";
    }
    void linksOpenOnlyHttp()
    {
        QFETCH(QString, caption);
        QFETCH(QString, opened);
        MainFixture f;
        // The list is written before start so the menu is built from linkList. Its update address
        // is a file: one, which no row here uses.
        writeFile(webLinksPath(f.home.path()), linkList(QStringLiteral("file:///etc/weblinks.xml")));
        QVERIFY(f.start());
        QAction *link = item(f.window->webLinkMenu(), caption);
        QVERIFY(link);
        link->trigger();
        if (opened.isEmpty()) {
            QVERIFY(f.openedUrls.isEmpty());
            // A refused link opens nothing and shows one error naming "http и https".
            QCOMPARE(f.prompts.texts(QStringLiteral("error")).size(), 1);
            QVERIFY(f.prompts.texts(QStringLiteral("error")).first().contains(QStringLiteral("http и https")));
        } else {
            // openedUrls records what went to the desktop; exactly the link's URL is opened.
            QCOMPARE(f.openedUrls, QList<QUrl> { QUrl(opened) });
            QVERIFY(f.prompts.texts(QStringLiteral("error")).isEmpty());
        }
    }

    // The update item against a local server: a valid list rebuilds the menu; 404, a list that
    // is no list, or an update address that is not http leave weblinks.xml byte-identical.
    void updateItem_data()
    {
        // The text column is either a resource id or a literal the box must contain; kind names
        // the box type.
        QTest::addColumn<QByteArray>("response"); // empty: the update address is a file: address
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text"); // a number: that string
        QTest::newRow("200 with a list") << LocalHttpServer::response(200, "OK", kNewList) << "inform" << "150909";
        QTest::newRow("404") << LocalHttpServer::response(404, "Not Found", "-") << "inform" << "Обновление не найдено.";
        QTest::newRow("garbage") << LocalHttpServer::response(200, "OK", "<html>…</html>") << "error" << "150915";
        QTest::newRow("file address") << QByteArray() << "error" << "http и https";
    }
    void updateItem()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        MainFixture f;
        LocalHttpServer server;
        QVERIFY(server.listen());
        // Only the path /orva/weblinks.xml is planned, and it answers with the row's raw HTTP
        // response.
        server.plan("/orva/weblinks.xml", response);
        const QString list = webLinksPath(f.home.path());
        // The update item points at the local server, or at a file: address when the row has no
        // response.
        writeFile(list,
            linkList(response.isEmpty() ? QStringLiteral("file:///etc/weblinks.xml") : server.url(QStringLiteral("/orva/weblinks.xml"))));
        // The bytes before start let the test show that a failed update leaves the file
        // byte-identical.
        const QByteArray before = readFile(list);
        QVERIFY(f.start());
        bool number = false;
        // toInt returns 0 and sets number to false for literal text, so textId is 0 for those
        // rows. For "Обновление не найдено." that means no lookup and, below, updated is false.
        const int textId = text.toInt(&number);
        if (number)
            text = TResourceStr::instance().GetString(textId);
        item(f.window->webLinkMenu(), QStringLiteral("Обновить"))->trigger();
        const QStringList shown = f.prompts.texts(kind);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(text), qPrintable(shown.first()));
        // Only text 150909 marks a successful update.
        const bool updated = textId == 150909;
        if (updated) {
            QCOMPARE(readFile(list), kNewList);
            QCOMPARE(captions(f.window->webLinkMenu()), (QStringList { "Новости", "Обновить список" }));
        } else {
            QCOMPARE(readFile(list), before);
            // A failed update leaves the five captions of linkList.
            QCOMPARE(captions(f.window->webLinkMenu()).size(), 5);
        }
        // Updating never opens anything in the browser.
        QVERIFY(f.openedUrls.isEmpty());
    }

    // With a proxy in the Internet settings the update asks for its credentials in the
    // dialog "Подключение к " + proxy, and the proxy gets them.
    void updateThroughTheProxyAsksForCredentials()
    {
        MainFixture f;
        LocalHttpServer proxy;
        QVERIFY(proxy.listen());
        // The header the proxy waits for carries Basic credentials built from the name and
        // password the dialog hook types.
        const QByteArray expected = "Proxy-Authorization: Basic " + QByteArray("ivanov:secret").toBase64();
        // Until a request carries those credentials the proxy answers 407 with a Basic challenge;
        // then it answers 200 with kNewList. The window therefore has to ask and send again.
        proxy.answer = [&](const QByteArray &, const QByteArray &head) {
            if (!head.contains(expected))
                return LocalHttpServer::response(407, "Proxy Authentication Required", "-",
                    "Proxy-Authenticate: Basic realm=\"orva\"\r\n");
            return LocalHttpServer::response(200, "OK", kNewList);
        };
        RegistryIni registry(f.home.path());
        const QString key = QString::fromLatin1(kInternetSettingsKey);
        registry.writeValue(key, QStringLiteral("ProxyEnable"), QStringLiteral("1"));
        registry.writeValue(key, QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
        // The .invalid name never resolves, so the list can arrive only through the proxy.
        writeFile(webLinksPath(f.home.path()), linkList(QStringLiteral("http://update.example.invalid/weblinks.xml")));
        QVERIFY(f.start());
        QString title;
        f.prompts.dialog = [&](QDialog &dialog) {
            auto *login = qobject_cast<TfmProxyLogin *>(&dialog);
            if (!login)
                return int(QDialog::Rejected);
            title = login->windowTitle();
            login->userEdit()->setText(QStringLiteral("ivanov"));
            login->passwordEdit()->setText(QStringLiteral("secret"));
            login->accept();
            return login->result();
        };
        item(f.window->webLinkMenu(), QStringLiteral("Обновить"))->trigger();
        // The dialog title is "Подключение к " followed by the proxy address from the settings.
        QCOMPARE(title, QStringLiteral("Подключение к 127.0.0.1:%1").arg(proxy.port()));
        QVERIFY(!proxy.requests.isEmpty());
        // The last request to the proxy carries the credentials.
        QVERIFY(proxy.requests.last().contains(expected));
        QCOMPARE(readFile(webLinksPath(f.home.path())), kNewList);
    }

    void releaseNotes_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("shipped") << true;
        QTest::newRow("missing") << false;
    }
    void releaseNotes()
    {
        QFETCH(bool, present);
        MainFixture f;
        const QString notes = f.home.filePath(QStringLiteral("ReliaseNotes.txt"));
        // The fixture ships ReliaseNotes.txt; the missing row removes it before start.
        QVERIFY(QFile::exists(notes));
        if (!present)
            QVERIFY(QFile::remove(notes));
        QVERIFY(f.start());
        QString shown;
        // Keeps the text of the release-notes dialog and rejects every dialog.
        f.prompts.dialog = [&](QDialog &dialog) {
            if (auto *window = qobject_cast<TfmReleaseNotes *>(&dialog))
                shown = window->textView()->toPlainText();
            dialog.reject();
            return int(QDialog::Rejected);
        };
        f.window->command("N5")->trigger();
        if (present) {
            // The dialog shows the file's bytes decoded as UTF-8, and no inform box appears.
            QCOMPARE(shown, QString::fromUtf8(readFile(notes)));
            QVERIFY(f.prompts.texts(QStringLiteral("inform")).isEmpty());
        } else {
            QVERIFY(shown.isEmpty());
            // With the file gone, no dialog appears, only one inform box with string 150925.
            QCOMPARE(f.prompts.texts(QStringLiteral("inform")), QStringList { TResourceStr::instance().GetString(150925) });
        }
    }

    // Each year opens its page in the interface language in the help window; a page that is
    // missing is named in the error box.
    void taxCodeByYear_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("page");
        QTest::newRow("2008 Russian") << 1251 << 2008 << "taxcode_2008_ru.html";
        QTest::newRow("2007 Kazakh") << 1252 << 2007 << "taxcode_2007_kz.html";
        QTest::newRow("2006 Russian") << 1251 << 2006 << "taxcode_2006_ru.html";
        // The 2005 Kazakh page is named codex_nk_kz.html, not in the taxcode_<year>_<lang> pattern
        // of the other rows.
        QTest::newRow("2005 Kazakh") << 1252 << 2005 << "codex_nk_kz.html";
    }
    void taxCodeByYear()
    {
        QFETCH(int, language);
        QFETCH(int, year);
        QFETCH(QString, page);
        MainFixture f;
        QVERIFY(f.start());
        // The language is set before the trigger, so the page is chosen for it.
        f.window->SetGlobalLangId(language);
        f.window->taxCodeMenu()->findChild<QAction *>(QStringLiteral("codex:%1").arg(year))->trigger();
        HelpWindow *help = SharedHelpWindow(f.window.get());
        QCOMPARE(help->currentTopic(), page);
        QVERIFY(f.prompts.texts(QStringLiteral("error")).isEmpty());
        delete help;

        // Once the page is removed, taxCodeCommand shows one error with the page's full path.
        QVERIFY(QFile::remove(f.home.filePath(QStringLiteral("Help/") + page)));
        f.window->taxCodeCommand(year);
        QCOMPARE(f.prompts.texts(QStringLiteral("error")),
            QStringList { QStringLiteral("Не найден файл помощи: ") + f.home.filePath(QStringLiteral("Help/") + page) });
    }

    void webSite_data()
    {
        // Each row gives the Site value and whether triggering the item opens it.
        QTest::addColumn<QString>("site"); // "-": none in registry.ini
        QTest::addColumn<bool>("opens");
        QTest::newRow("demo address") << "https://www.example.org/" << true;
        QTest::newRow("none") << "-" << false;
        QTest::newRow("not http") << "file:///etc/passwd" << false;
    }
    void webSite()
    {
        QFETCH(QString, site);
        QFETCH(bool, opens);
        MainFixture f;
        // Both branches write Site; "-" writes an empty string, which hides the item.
        if (site != QLatin1String("-"))
            RegistryIni(f.home.path()).writeValue(QStringLiteral("SOFTWARE\\ORVA\\Web"), QStringLiteral("Site"), site);
        else
            RegistryIni(f.home.path()).writeValue(QStringLiteral("SOFTWARE\\ORVA\\Web"), QStringLiteral("Site"), QString());
        QVERIFY(f.start());
        QAction *item = f.window->command("mmiWebSite");
        // The item is visible whenever a site is set, even a non-http one. That one keeps its
        // address as the caption but opens nothing on trigger and shows one error.
        QCOMPARE(item->isVisible(), site != QLatin1String("-"));
        if (!item->isVisible())
            return;
        QCOMPARE(item->text(), site);
        item->trigger();
        QCOMPARE(f.openedUrls.size(), opens ? 1 : 0);
        QCOMPARE(f.prompts.texts(QStringLiteral("error")).size(), opens ? 0 : 1);
    }
};

ORVA_REGISTER_TEST(TestMainLinks)
#include "tst_mainlinks.moc"

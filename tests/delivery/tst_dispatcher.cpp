#include "delivery/disp.h"
#include "delivery/intakejournal.h"
#include "fakedriver.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "inbox/disppluginmanager.h"
#include "temphome.h"
#include "testfiles.h"

#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// A plugin for the tests' own message types: records what it handled, raises on demand.
class RecordingPlugin : public TDispPlugin
{
public:
    RecordingPlugin(const TDSMessage &message, QString logFile, QStringList &handled, std::function<void()> during)
        : TDispPlugin(message, std::move(logFile))
        , m_handled(handled)
        , m_during(std::move(during))
    {
    }
    void Execute() override
    {
        if (m_during)
            m_during();
        const QByteArray body = Message.Body();
        if (body.startsWith("throw:")) {
            const int code = body.mid(6).toInt();
            if (code < 0)
                throw std::runtime_error("broken body");
            throw EDispPluginException(QStringLiteral("detail"), code);
        }
        QFile content(Message.BodyFileName);
        QVERIFY(content.open(QIODevice::ReadOnly));
        QCOMPARE(content.readAll(), body);
        m_handled << Message.MsgID;
    }

private:
    QStringList &m_handled;
    std::function<void()> m_during;
};

QStringList logTexts(const QString &home, const QString &name = QStringLiteral("Dispetcher.log"))
{
    QStringList texts;
    const QByteArray bytes = readFile(home + QStringLiteral("/Log/") + name);
    for (const QByteArray &line : bytes.split('\n'))
        if (line.size() > 30)
            texts << QString::fromUtf8(line.mid(30));
    return texts;
}

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TDispPluginManager> m_plugins;
    FakeDriver *m_driver = nullptr;
    QStringList m_handled;
    std::function<void()> m_during;

    QString home() const { return m_home->path(); }

    void makeDisp(int driverId = 3)
    {
        TDispOptions options;
        options.homeFolder = home();
        options.driverId = driverId;
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = home() + QStringLiteral("/Temp");
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        m_plugins = std::make_unique<TDispPluginManager>(*m_disp);
        m_plugins->registerType(QStringLiteral("test"), [this](const TDSMessage &message, const QString &logFile) {
            return std::make_unique<RecordingPlugin>(message, logFile, m_handled, std::exchange(m_during, {}));
        });
        m_disp->setPluginFactory(m_plugins.get());
    }

    QStringList dispatcherLines() const { return logTexts(home()); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>(true);
        QVERIFY(m_home->isValid());
        QCOMPARE(StartLogging(home()), QString());
        m_handled.clear();
        makeDisp();
    }

    void cleanup()
    {
        m_plugins.reset();
        m_disp.reset();
        StopLogging();
        m_home.reset();
    }

    void messagesProcessedInOrder()
    {
        const QString first = m_driver->deliver(QStringLiteral("test"), "<a/>").MsgID;
        const QString second = m_driver->deliver(QStringLiteral("test"), QByteArray("<b>\0</b>", 8)).MsgID;
        const QString third = m_driver->deliver(QStringLiteral("other"), "<c/>").MsgID;
        QObject window;
        int notified = 0;
        m_disp->RegisterWindow(&window, QStringLiteral("test"), [&] { ++notified; });
        QSignalSpy outcomes(m_disp.get(), &TDisp::messageHandled);
        m_disp->StartPolling();

        m_disp->NewMessageHandler();

        QCOMPARE(m_handled, QStringList({ first, second }));
        QCOMPARE(notified, 2);
        QCOMPARE(outcomes.count(), 3);
        QCOMPARE(outcomes.at(2).at(0).value<TReceiveOutcome>().kind, TReceiveOutcome::SetAside);
        QVERIFY(!m_disp->isPolling());
        QCOMPARE(m_driver->committedGets, 3);
        QVERIFY(m_disp->intake().pending().isEmpty());
        QCOMPARE(m_disp->intake().setAsideRecords().size(), 1);
        QVERIFY(m_disp->intake().isProcessed(third));
        QCOMPARE(QDir(home() + QStringLiteral("/Temp")).entryList(QDir::Files), QStringList());

        const QStringList expected = {
            QStringLiteral("[Disp.Create] Инициализация менеджера системы доставки."),
            QStringLiteral("DispManager: LoadDispDriver: DriverID=3"),
            QStringLiteral("[Disp.Create] Драйвер системы доставки успешно загружен."),
            QStringLiteral("[Disp.Receive] Запуск приема сообщения"),
            QStringLiteral("[Disp.Receive] Вызов InBoxMessages"),
            QStringLiteral("[Disp.Receive] Успешный вызов InBoxMessages; количество=3"),
            QStringLiteral("[Disp.Receive] Вызов GetMessage..."),
            QStringLiteral("[Disp.Receive] Успешный вызов GetMessage; MsgID=") + first,
            QStringLiteral("[Disp.Receive] Вызов CommitOnGet..."),
            QStringLiteral("[Disp.Receive] Успешный вызов CommitOnGet"),
            QStringLiteral("DispPluginManager: Регистрация плагина на тип сообщения: test"),
            QStringLiteral("[Disp.Receive] Вызов GetMessage..."),
            QStringLiteral("[Disp.Receive] Успешный вызов GetMessage; MsgID=") + second,
            QStringLiteral("[Disp.Receive] Вызов CommitOnGet..."),
            QStringLiteral("[Disp.Receive] Успешный вызов CommitOnGet"),
            QStringLiteral("DispPluginManager: Регистрация плагина на тип сообщения: test"),
            QStringLiteral("[Disp.Receive] Вызов GetMessage..."),
            QStringLiteral("[Disp.Receive] Успешный вызов GetMessage; MsgID=") + third,
            QStringLiteral("[Disp.Receive] Вызов CommitOnGet..."),
            QStringLiteral("[Disp.Receive] Успешный вызов CommitOnGet"),
            QStringLiteral("DispPluginManager: Регистрация плагина на тип сообщения: other"),
            QStringLiteral("[Disp.ProcessingRecieve] Неизвестный тип сообщения: other"),
        };
        const QStringList lines = dispatcherLines();
        QCOMPARE(lines.mid(0, expected.size()), expected);
        QVERIFY2(lines.last().startsWith(QStringLiteral("[Disp.Receive] Сообщение отложено в ")), qPrintable(lines.last()));
    }

    void emptyMessageIsSetAside()
    {
        const QString empty = m_driver->deliver(QStringLiteral("test"), {}).MsgID;
        const QString next = m_driver->deliver(QStringLiteral("test"), "<n/>").MsgID;
        m_disp->Receive();
        QCOMPARE(m_handled, QStringList { next });
        QVERIFY(m_driver->inbox.empty());
        QVERIFY(!m_driver->calls.contains(QStringLiteral("RollBackOnGet")));
        QCOMPARE(m_disp->intake().setAsideRecords().size(), 1);
        QVERIFY(m_disp->intake().isProcessed(empty));
        QVERIFY(dispatcherLines().contains(QStringLiteral("[Disp.Receive] При вызове GetMessage длина сообщения равна нулю")));
    }

    void badSignatureIsDeferredWhileTheNextGoesOn()
    {
        const QString bad = m_driver->deliver(QStringLiteral("test"), "<bad/>").MsgID;
        m_driver->badSignature.insert(bad);
        const QString good = m_driver->deliver(QStringLiteral("test"), "<good/>").MsgID;
        QSignalSpy outcomes(m_disp.get(), &TDisp::messageHandled);
        m_disp->Receive();
        QCOMPARE(m_handled, QStringList { good });
        QCOMPARE(outcomes.count(), 2);
        const auto deferred = outcomes.at(0).at(0).value<TReceiveOutcome>();
        QCOMPARE(deferred.kind, TReceiveOutcome::Deferred);
        QCOMPARE(deferred.msgId, bad);
        QCOMPARE(m_driver->inbox.size(), size_t(1));
        QVERIFY(!m_disp->intake().isProcessed(bad));

        // Once its signer is known the message goes through.
        m_driver->badSignature.clear();
        m_disp->Receive();
        QCOMPARE(m_handled, QStringList({ good, bad }));
    }

    void notificationDuringReceiveIsNotLost()
    {
        m_driver->deliver(QStringLiteral("test"), "<first/>");
        QString late;
        m_during = [&] { late = m_driver->deliver(QStringLiteral("test"), "<late/>", true).MsgID; };
        QSignalSpy finished(m_disp.get(), &TDisp::receiveFinished);
        m_disp->NewMessageHandler();
        QCOMPARE(m_handled.size(), 2);
        QCOMPARE(m_handled.last(), late);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_disp->isReceiving());
    }

    void pluginFailures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("toStatus");
        QTest::newRow("0") << QByteArray("throw:0") << QStringLiteral("[Disp.ProcessingRecieve] Ссылка на документ не найдена в OutDocs.xml; ID: detail") << false;
        QTest::newRow("1") << QByteArray("throw:1") << QStringLiteral("[Disp.ProcessingRecieve] Ошибка при снятии подписи с документа: detail") << true;
        QTest::newRow("2") << QByteArray("throw:2") << QStringLiteral("[Disp.ProcessingRecieve] Неизвестный тип сообщения: detail") << false;
        QTest::newRow("3") << QByteArray("throw:3") << QStringLiteral("[Disp.ProcessingRecieve] Не удалось скопировать файл: detail") << false;
        QTest::newRow("4") << QByteArray("throw:4") << QStringLiteral("[Disp.ProcessingRecieve] Ошибка чтения XML файла: detail") << false;
        QTest::newRow("5") << QByteArray("throw:5") << QStringLiteral("[Disp.ProcessingRecieve] Ошибка в структуре XML файла: detail") << false;
        QTest::newRow("other") << QByteArray("throw:-1") << QStringLiteral("[Disp.ProcessingRecieve] Ошибка при разборе сообщения: broken body") << false;
    }

    void pluginFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(bool, toStatus);
        const QString failing = m_driver->deliver(QStringLiteral("test"), body).MsgID;
        const QString next = m_driver->deliver(QStringLiteral("test"), "<next/>").MsgID;
        QSignalSpy status(m_disp.get(), &TDisp::statusText);
        m_disp->Receive();
        QCOMPARE(m_handled, QStringList { next });
        QVERIFY2(dispatcherLines().contains(line), qPrintable(dispatcherLines().join(QLatin1Char('\n'))));
        QCOMPARE(status.count() > 0, toStatus);
        const QStringList aside = m_disp->intake().setAsideRecords();
        QCOMPARE(aside.size(), 1);
        const auto record = TIntakeJournal::read(aside.first());
        QVERIFY(record);
        QCOMPARE(record->message.MsgID, failing);
        QCOMPARE(record->message.Body(), body);
    }

    void unknownTypesRaiseCodeTwo_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("capitals") << QStringLiteral("RN-CONFIRM");
        QTest::newRow("crypto lower case") << QStringLiteral("crypto_complete");
        QTest::newRow("empty") << QString();
    }

    void unknownTypesRaiseCodeTwo()
    {
        QFETCH(QString, type);
        TDSMessage message;
        message.MsgType = type;
        try {
            m_plugins->CreatePlugin(message, QStringLiteral("Dispetcher.log"));
            QFAIL("no exception");
        } catch (const EDispPluginException &error) {
            QCOMPARE(error.Code(), 2);
            QCOMPARE(error.message(), type);
        }
    }

    void cryptoCompleteGoesToTheCryptoComponent()
    {
        m_driver->deliver(QStringLiteral("CRYPTO_COMPLETE"), "<cryptoanswer/>");
        m_disp->Receive();
        QVERIFY(m_driver->calls.contains(QStringLiteral("DoneResponce")));
        const QStringList lines = dispatcherLines();
        QVERIFY(lines.contains(QStringLiteral("CRYPTO_COMPLETE: Завершение выполнение плагина.")));
    }

    void leftoverRecordsAreReplayedFirst()
    {
        TDSMessage left;
        left.MsgID = newGuidText();
        left.MsgType = QStringLiteral("test");
        left.SetBody("<left/>");
        m_disp->intake().write(left, left.Body());
        const QString fresh = m_driver->deliver(QStringLiteral("test"), "<fresh/>").MsgID;
        // The one handled before its commit was lost comes again and is only committed.
        TDSMessage done = m_driver->deliver(QStringLiteral("test"), "<done/>");
        m_disp->intake().markProcessed(done.MsgID);

        m_disp->Receive();
        QCOMPARE(m_handled, QStringList({ left.MsgID, fresh }));
        QVERIFY(m_driver->inbox.empty());
        QVERIFY(m_disp->intake().pending().isEmpty());

        // A damaged record is set aside, not lost and not retried forever.
        writeFile(m_disp->intake().folder() + QStringLiteral("/00-broken.intake"), "ORVAINT1 garbage");
        m_disp->Receive();
        QVERIFY(m_disp->intake().pending().isEmpty());
        QCOMPARE(m_disp->intake().setAsideRecords().size(), 1);
    }

    void processedListSurvivesAndIsPruned()
    {
        constexpr int kept = 5;
        QStringList ids;
        for (int i = 0; i < 2 * kept + 1; ++i)
            ids << newGuidText();
        ids << QStringLiteral("odd\nid");
        {
            TIntakeJournal journal(home() + QStringLiteral("/Journal"), kept);
            for (const QString &id : ids)
                journal.markProcessed(id);
        }
        TIntakeJournal again(home() + QStringLiteral("/Journal"), kept);
        QVERIFY(again.isProcessed(ids.last()));
        // The eleventh pruned the list to its newest five; the twelfth was appended.
        QVERIFY(again.isProcessed(ids.at(6)));
        QVERIFY(!again.isProcessed(ids.at(5)));
        QVERIFY(!again.isProcessed(ids.first()));
    }

    void ourdocMark_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("envelope") << QByteArray("<document type=\"rn-doc\"><document id=\"1\"><a/></document></document>")
                                  << QByteArray("<document type=\"rn-doc\"><document ourdoc=\"1\" id=\"1\"><a/></document></document>");
        QTest::newRow("bare inner") << QByteArray("<document type=\"rn-doc\"><document><a/></document></document>")
                                    << QByteArray("<document type=\"rn-doc\"><document ourdoc=\"1\"><a/></document></document>");
        QTest::newRow("documents is another element")
            << QByteArray("<document type=\"rn-doc\"><documents/><document id=\"2\"/></document>")
            << QByteArray("<document type=\"rn-doc\"><documents/><document ourdoc=\"1\" id=\"2\"/></document>");
        QTest::newRow("already marked") << QByteArray("<document><document ourdoc=\"1\" id=\"1\"/></document>")
                                        << QByteArray("<document><document ourdoc=\"1\" id=\"1\"/></document>");
        QTest::newRow("ourdoc in user text")
            << QByteArray("<document><document id=\"1\"><t>ourdoc</t></document></document>")
            << QByteArray("<document><document ourdoc=\"1\" id=\"1\"><t>ourdoc</t></document></document>");
        QTest::newRow("one document only") << QByteArray("<document id=\"1\"><documentlist/></document>")
                                           << QByteArray("<document id=\"1\"><documentlist/></document>");
        QTest::newRow("not xml") << QByteArray("<document><document") << QByteArray("<document><document");
        QTest::newRow("kazakh letters kept")
            << QByteArray("<document name=\"Қазақ\">\r\n  <document\tid=\"ә\"/></document>")
            << QByteArray("<document name=\"Қазақ\">\r\n  <document ourdoc=\"1\"\tid=\"ә\"/></document>");
    }

    void ourdocMark()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, sent);
        TDSMessage message;
        message.From = { QStringLiteral("C=KZ;O=FISKO3;CN=1"), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"), QStringLiteral("s-isorvaserver-doc"), {} };
        message.MsgType = QStringLiteral("rn-doc");
        message.SetBody(body);
        TSendResult result;
        m_disp->ProcessingSend(message, 0, result, true, false);
        QVERIFY2(!result.Failed, qPrintable(result.Message));
        QCOMPARE(m_driver->puts.size(), 1);
        QCOMPARE(m_driver->puts.first().Body(), sent);
        QCOMPARE(result.Message, m_driver->puts.first().MsgID);
        QCOMPARE(result.Recipient.Session, QStringLiteral("s-isorvaserver-doc"));
        QCOMPARE(result.Recipient.Name, QStringLiteral("Налоговый орган"));
        QVERIFY(m_disp->isPolling());
    }

    void sendOutcomes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("failPut");
        QTest::addColumn<bool>("failConnectAfter");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("sent") << QStringLiteral("rn-doc") << false << false << false << QString()
                              << QStringList { "InitConnection", "PutMessage", "CommitOnPut", "InitConnection" };
        QTest::newRow("put fails: stop there") << QStringLiteral("rn-doc") << true << false << true
                                               << QStringLiteral("Ошибка при отправке сообщения. put refused")
                                               << QStringList { "InitConnection", "PutMessage" };
        QTest::newRow("committed, then no link: still sent") << QStringLiteral("rn-doc") << false << true << false << QString()
                                                             << QStringList { "InitConnection", "PutMessage", "CommitOnPut", "InitConnection" };
        QTest::newRow("blocked") << QStringLiteral("blocked") << false << false << true
                                 << QStringLiteral("Повторная отправка запроса 'blocked' заблокирована до получения ответа на предыдущий; осталось 01:15")
                                 << QStringList { "InitConnection", "PutMessage" };
    }

    void sendOutcomes()
    {
        QFETCH(QString, type);
        QFETCH(bool, failPut);
        QFETCH(bool, failConnectAfter);
        QFETCH(bool, failed);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        TDSMessage message;
        message.MsgType = type;
        message.SetBody("<x/>");
        m_driver->failPut = failPut;
        if (failConnectAfter)
            m_driver->afterPut = [this] { m_driver->failConnect = true; };
        TSendResult result;
        m_disp->SendMessageDS(message, false, result);
        QCOMPARE(result.Failed, failed);
        if (failed)
            QCOMPARE(result.Message, text);
        else
            QCOMPARE(result.Message, m_driver->puts.last().MsgID);
        QCOMPARE(m_driver->calls, calls);
        QCOMPARE(m_disp->isPolling(), !failed);
    }

    // With SaveMessages on, the journal holds what was sent (after the mark) and what came in.
    void journalCopies()
    {
        m_plugins.reset();
        m_disp.reset();
        TDispOptions options;
        options.homeFolder = home();
        options.saveMessages = true;
        options.driverFactory = [this](int, const QString &) {
            auto driver = std::make_unique<FakeDriver>();
            driver->tempFolder = home() + QStringLiteral("/Temp");
            m_driver = driver.get();
            return driver;
        };
        m_disp = std::make_unique<TDisp>(options);
        TDSMessage message;
        message.From = { QStringLiteral("C=KZ;O=FISKO3;CN=1"), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"), QStringLiteral("s-isorvaserver-doc"), {} };
        message.SetBody("<document><document id=\"1\"/></document>");
        TSendResult result;
        m_disp->ProcessingSend(message, 0, result, true, false);
        m_driver->deliver(QStringLiteral("test"), "<answer/>");
        m_disp->Receive();

        const QString day = home() + QStringLiteral("/Log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        const QStringList out = QDir(day + QStringLiteral("/Out")).entryList(QDir::Files);
        const QStringList in = QDir(day + QStringLiteral("/In")).entryList(QDir::Files);
        QCOMPARE(out.size(), 1);
        QCOMPARE(in.size(), 1);
        QCOMPARE(readFile(day + QStringLiteral("/Out/") + out.first()), m_driver->puts.first().Body());
        QCOMPARE(readFile(day + QStringLiteral("/In/") + in.first()), QByteArray("<answer/>"));
        const QStringList lines = dispatcherLines();
        QVERIFY(lines.contains(QStringLiteral("[Disp.ProcessingSend] Сообщение на отправку; Тело сообщения в файле ") + day
                               + QStringLiteral("/Out/") + out.first()));
    }

    void requiredAddressesBeforeAnyContact()
    {
        TDSMessage message;
        message.From = { QStringLiteral("C=KZ;O=FISKO3;CN=1"), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"), {}, {} };
        TSendResult result;
        m_disp->ProcessingSend(message, 0, result, true, false);
        QVERIFY(result.Failed);
        QCOMPARE(result.Message, QStringLiteral("Необходимо заполнить обязательные параметры получателя и отправителя сообщения!"));
        QVERIFY(m_driver->calls.isEmpty());
    }

    void defineRecipientName_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("name");
        QTest::newRow("fisko3 VAT") << QStringLiteral("C=KZ;O=FISKO3;CN=VAT") << QStringLiteral("Налоговый орган");
        QTest::newRow("fisko REPORT") << QStringLiteral("C=KZ;O=FISKO;CN=REPORT") << QStringLiteral("Налоговый орган");
        QTest::newRow("fisko3 ISMOP") << QStringLiteral("C=KZ;O=FISKO3;CN=ISMOP") << QStringLiteral("Налоговый орган");
        QTest::newRow("suffix is not the name") << QStringLiteral("C=KZ;O=FISKO3;CN=VATX") << QStringLiteral("НЕ ОПРЕДЕЛЕН");
        QTest::newRow("unknown") << QStringLiteral("C=KZ;O=FISKO3;CN=600400123456") << QStringLiteral("НЕ ОПРЕДЕЛЕН");
        QTest::newRow("empty") << QString() << QStringLiteral("НЕ ОПРЕДЕЛЕН");
    }

    void defineRecipientName()
    {
        QFETCH(QString, client);
        QFETCH(QString, name);
        QCOMPARE(TDisp::DefineRecipientName(client), name);
    }

    void signingEnvelopeEscapesItsValues()
    {
        FixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        ScopedClock scoped(clock);
        m_disp->AppRegistrationInDS(QStringLiteral("A&B <\"x\">"), QStringLiteral("s-tax-payer"));
        const QString source = home() + QStringLiteral("/doc.ovz");
        const QString target = home() + QStringLiteral("/doc.sig");
        writeFile(source, "<document id=\"1\"/>");
        QVERIFY(m_disp->SetCryptoSign(source, target));
        QCOMPARE(readFile(target),
                 QByteArray("SIGNED:<message datetime=\"20260304050607\" notify=\"both\" log=\"n\">\r\n"
                            "<from client=\"C=KZ;O=FISKO3;CN=600400123456\" application=\"A&amp;B &lt;&quot;x&quot;&gt;\" session=\"s-tax-payer\"/>\r\n"
                            "<to client=\"C=KZ;O=FISKO3;CN=REPORT\" application=\"is-orva-server\" session=\"s-isorvaserver\"/>\r\n"
                            "<document id=\"1\"/></message>"));
        QCOMPARE(QDir(home()).entryList({ QStringLiteral("*.tmp") }, QDir::Files), QStringList());
    }

    void signingFailuresKeepTheFile()
    {
        const QString file = home() + QStringLiteral("/uved.xml");
        writeFile(file, "<uved/>");
        m_driver->failSign = true;
        const QString answer = m_disp->SetCryptoSignForUved(file);
        QVERIFY2(answer.startsWith(QStringLiteral("Ошибка при подписании файла.")), qPrintable(answer));
        QCOMPARE(readFile(file), QByteArray("<uved/>"));
        QCOMPARE(m_disp->SetCryptoOnlySign("<x/>"), QByteArray());

        m_driver->failSign = false;
        QCOMPARE(m_disp->SetCryptoSignForUved(file), file);
        QCOMPARE(readFile(file), QByteArray("SIGNED:<uved/>"));
        QCOMPARE(m_disp->SetCryptoOnlySign("<x/>"), QByteArray("SIGNED:<x/>"));
        QCOMPARE(QDir(home() + QStringLiteral("/Temp")).entryList(QDir::Files), QStringList());
    }

    void verifyErrorMapsToNotSigned()
    {
        const auto results = m_disp->VerifyCryptoSign(home() + QStringLiteral("/a"), home() + QStringLiteral("/b"));
        QVERIFY(results);
        QCOMPARE(results->Count(), 1);
        QCOMPARE(results->Items(0)->Code, 330);
        QVERIFY(results->Items(0)->Failed);
        QVERIFY(!TDisp::isValidSignature(results.get()));
    }

    void countsAndConnection()
    {
        m_driver->outbox = 4;
        QCOMPARE(m_disp->getOutBoxMessagesCount(true), 4);
        m_driver->failOutbox = true;
        QCOMPARE(m_disp->getOutBoxMessagesCount(true), -1);

        QSignalSpy status(m_disp.get(), &TDisp::statusText);
        m_driver->failConnect = true;
        QVERIFY(!m_disp->Connect(2));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("[Disp.Connect] Ошибка при вызове InitConnection: no link"));

        // A poll tick that cannot connect stops the polling.
        m_disp->pollTimer().setInterval(1);
        m_disp->StartPolling();
        QTRY_VERIFY(!m_disp->isPolling());
    }

    // Messages the delivery client set aside for good are reported in the status bar.
    void deadLettersReachTheStatusBar()
    {
        QSignalSpy status(m_disp.get(), &TDisp::statusText);
        m_driver->GetOnChangeStatus()(ResOk, QString());
        QCOMPARE(status.count(), 0);
        m_driver->GetOnChangeStatus()(ResLightError, QStringLiteral("1 dead letter: rn-confirm"));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("1 dead letter: rn-confirm"));
        QCOMPARE(m_disp->deadLetterText(), QStringLiteral("1 dead letter: rn-confirm"));
        QVERIFY(dispatcherLines().contains(QStringLiteral("[Disp.OnChangeStatus] 1 dead letter: rn-confirm")));
    }

    void withoutDriver_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("none") << 0;
        QTest::newRow("version 2 is not built") << 2;
        QTest::newRow("unknown") << 7;
    }

    void withoutDriver()
    {
        QFETCH(int, version);
        m_plugins.reset();
        m_disp.reset();
        m_driver = nullptr;
        TDispOptions options;
        options.homeFolder = home();
        options.driverId = version;
        options.driverFactory = [](int id, const QString &) -> std::unique_ptr<TDispDriver> {
            return id == 3 ? std::make_unique<FakeDriver>() : nullptr;
        };
        m_disp = std::make_unique<TDisp>(options);
        QVERIFY(!m_disp->isLoaded());
        QVERIFY(!m_disp->Connect(2));
        QCOMPARE(m_disp->getOutBoxMessagesCount(true), 0);
        QCOMPARE(m_disp->GetDSName(), QString());
        QCOMPARE(m_disp->VerifyCryptoSign(QString(), QString()), nullptr);
        TDSMessage message;
        TSendResult result;
        m_disp->SendMessageDS(message, false, result);
        QVERIFY(result.Failed);
        QCOMPARE(result.Message, QStringLiteral("Не загружен драйвер системы доставки."));
        const QStringList lines = dispatcherLines();
        QVERIFY(lines.contains(QStringLiteral("DispManager: LoadDispDriver: DriverID=") + QString::number(version)));
        QVERIFY(lines.contains(QStringLiteral("[Disp.Create] Драйвер системы доставки не найден.")));
        QVERIFY(lines.contains(QStringLiteral("[Disp.Connect] Не загружен драйвер системы доставки")));
    }

    void versionFromTheSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("version");
        QTest::newRow("missing: 0 written, made 3") << QByteArray("[servis]\n") << 3;
        QTest::newRow("zero becomes 3") << QByteArray("[KORT]\nVersion=0\n") << 3;
        QTest::newRow("two stays") << QByteArray("[KORT]\nVersion=2\n") << 2;
    }

    void versionFromTheSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, version);
        writeFile(home() + QStringLiteral("/Repository/client.ini"), ini);
        TINI settings(home() + QStringLiteral("/Repository"), home());
        const TDispOptions options = TDispOptions::fromSettings(home(), settings);
        QCOMPARE(options.driverId, version);
        QCOMPARE(options.serviceIP, QStringLiteral("127.0.0.1"));
    }
};

ORVA_REGISTER_TEST(TestDispatcher)
#include "tst_dispatcher.moc"

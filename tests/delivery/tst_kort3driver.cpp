#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "delivery/intakejournal.h"
#include "delivery/kort3driver.h"
#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "inbox/disppluginmanager.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"

#include "testregistry.h"

#include <QSignalSpy>
#include <QTest>

using namespace orva;
using namespace orva::crypto;
using namespace orva::test;
using kortproto::Frame;
using kortproto::Op;

namespace {

const QString kOwnNumber = QStringLiteral("600400123456");
const QString kOwnName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");

// Refuses one request class, as the watch of unanswered requests does.
class RefusingGate : public TMessageGate
{
public:
    bool IsRequestAllowed(const QString &requestClass) override { return requestClass != QLatin1String("rn-oper-confirm-request"); }
    int SecondsBlocked(const QString &) const override { return 3599; }
    void ShowBlockedWindow(const QString &requestClass) override { shown << requestClass; }
    void RegisterSent(const QString &requestClass) override { sent << requestClass; }
    QStringList shown;
    QStringList sent;
};

// A plugin that stands for a program's own handling of a message type.
class ListPlugin : public TDispPlugin
{
public:
    ListPlugin(const TDSMessage &message, QString logFile, std::function<void(const TDSMessage &)> take)
        : TDispPlugin(message, std::move(logFile))
        , m_take(std::move(take))
    {
    }
    void Execute() override { m_take(Message); }

private:
    std::function<void(const TDSMessage &)> m_take;
};

} // namespace

// The version 3 driver and the dispatcher against a real orva-kortd.
class TestKort3Driver : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;

    QString home() const { return m_home->path(); }

    std::unique_ptr<TDispDriver_KORT3> driver(TMessageGate *gate = nullptr)
    {
        Kort3Settings settings;
        settings.homeFolder = home();
        settings.callTimeoutMs = 60000;
        settings.gate = gate;
        return std::make_unique<TDispDriver_KORT3>(settings);
    }

    TDispOptions options() const
    {
        TDispOptions options;
        options.homeFolder = home();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        return options;
    }

    static TDSMessage letter(const QByteArray &body)
    {
        TDSMessage message;
        message.MsgType = QStringLiteral("test");
        message.DocID = newGuidText();
        message.From = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.SetBody(body);
        return message;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        QCOMPARE(StartLogging(home()), QString());
        KortdProcess::configure(home(), QStringLiteral("RegistrationNumber"), kOwnNumber);
        KortdProcess::configure(home(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        m_daemon = std::make_unique<KortdProcess>(home());
    }

    void cleanup()
    {
        m_daemon.reset();
        StopLogging();
        m_home.reset();
    }

    void constructionNeedsNoDaemon()
    {
        auto idle = driver();
        try {
            idle->InitConnection(2);
            QFAIL("connected without a daemon");
        } catch (const TDeliveryError &error) {
            QCOMPARE(error.componentCode(), KortClient::kDaemonUnreachable);
        }
        Kort3Settings remote;
        remote.homeFolder = home();
        remote.serviceIP = QStringLiteral("10.0.0.5");
        QVERIFY_THROWS_EXCEPTION(TDeliveryError, TDispDriver_KORT3 { remote });
        // Through the manager a refused address leaves no driver, with the reason logged.
        TDispOptions opts = options();
        opts.serviceIP = QStringLiteral("192.168.1.1");
        TDisp disp(opts);
        QVERIFY(!disp.isLoaded());
        QVERIFY(readFile(home() + QStringLiteral("/Log/Dispetcher.log")).contains("192.168.1.1"));
    }

    void putAndGetKeepEveryByte()
    {
        QVERIFY(m_daemon->start());
        auto kort = driver();
        kort->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        QByteArray body("<a>\0\x01</a>", 9);
        body += QByteArray(100000, '\0');
        TDSMessage message = letter(body);
        const QString msgId = kort->PutMessage(message);
        QVERIFY(!msgId.isEmpty());
        QCOMPARE(message.Version, QStringLiteral("1"));
        QCOMPARE(message.DateTime.size(), 14);

        QTRY_COMPARE_WITH_TIMEOUT(kort->InBoxMessages(), 1, 20000);
        std::unique_ptr<TDSMessage> got = kort->GetMessage();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->Body(), body);
        QCOMPARE(readFile(got->BodyFileName), body);
        QFile::remove(got->BodyFileName);
        // The get stays open until rolled back: the message comes again.
        kort->RollBackOnGet();
        got = kort->GetMessage();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QFile::remove(got->BodyFileName);
        kort->CommitOnGet();
        QCOMPARE(kort->InBoxMessages(), 0);
        QCOMPARE(kort->GetMessage(), nullptr);
    }

    void blockedPutSendsNothing()
    {
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        QVERIFY(m_daemon->start());
        RefusingGate gate;
        auto kort = driver(&gate);
        TDSMessage request = letter("<document><operation id=\"confirm-request\"/></document>");
        request.MsgType = QStringLiteral("rn-oper");
        try {
            kort->PutMessage(request);
            QFAIL("a blocked request was put");
        } catch (const TPutBlocked &blocked) {
            QCOMPARE(blocked.requestClass(), QStringLiteral("rn-oper-confirm-request"));
            QVERIFY(blocked.message().contains(QLatin1String("59:59")));
        }
        QCOMPARE(gate.shown, QStringList { QStringLiteral("rn-oper-confirm-request") });
        QCOMPARE(kort->OutBoxMessages(false), 0);
        TDSMessage other = letter("<document/>");
        QVERIFY(!kort->PutMessage(other).isEmpty());
        QCOMPARE(gate.sent, QStringList { QStringLiteral("test") });
        QCOMPARE(kort->OutBoxMessages(false), 1);
    }

    // The signing envelope is byte for byte the expected text, and it verifies.
    void signedEnvelopeVerifies()
    {
        QVERIFY(m_daemon->start());
        FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30, 0)));
        ScopedClock scoped(clock);
        TDisp disp(options());
        QVERIFY(disp.isLoaded());
        QVERIFY(disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer")));
        const QString source = home() + QStringLiteral("/decl.ovz");
        writeFile(source, QStringLiteral("<document name=\"Декларация\"/>").toUtf8());
        const QString target = home() + QStringLiteral("/decl.sig");
        QVERIFY(disp.SetCryptoSign(source, target));
        const QString content = home() + QStringLiteral("/decl.out");
        const auto results = disp.VerifyCryptoSign(target, content);
        QVERIFY(TDisp::isValidSignature(results.get()));
        QCOMPARE(results->Items(0)->Signer, kOwnName);
        QCOMPARE(readFile(content),
                 QByteArray("<message datetime=\"20261201093000\" notify=\"both\" log=\"n\">\r\n"
                            "<from client=\"C=KZ;O=FISKO3;CN=600400123456\" application=\"is-orva-client\" session=\"s-tax-payer\"/>\r\n"
                            "<to client=\"C=KZ;O=FISKO3;CN=REPORT\" application=\"is-orva-server\" session=\"s-isorvaserver\"/>\r\n")
                     + QStringLiteral("<document name=\"Декларация\"/></message>").toUtf8());

        // An unsigned file is "not signed" (330) and nothing is written.
        const QString plain = home() + QStringLiteral("/plain.xml");
        writeFile(plain, "<a/>");
        const auto unsignedResults = disp.VerifyCryptoSign(plain, home() + QStringLiteral("/plain.out"));
        QVERIFY(!TDisp::isValidSignature(unsignedResults.get()));
        QCOMPARE(unsignedResults->Items(0)->Code, 330);
        QVERIFY(!QFile::exists(home() + QStringLiteral("/plain.out")));
    }

    // A message from a signer the workstation does not know waits while its certificate is
    // asked for, once, and goes through when the crypto server's answer has been installed.
    void unknownSignerIsDeferredUntilItsCertificateArrives()
    {
        // A deferred message waits out a retry delay, so the messages behind it come first.
        KortdProcess::configure(home(), QStringLiteral("RetryDelay"), QStringLiteral("300"));
        KortdProcess::configure(home(), QStringLiteral("DeadLetterAttempts"), QStringLiteral("20"));
        QVERIFY(m_daemon->start());
        const QString pki = homeCryptoFolder(home());
        TDisp disp(options());
        QVERIFY(disp.isLoaded());
        TDispPluginManager plugins(disp);
        disp.setPluginFactory(&plugins);
        QVERIFY(disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer")));

        KortClient raw(home());
        raw.setCallTimeoutMs(60000);
        QStringList requests;
        plugins.registerType(QStringLiteral("CRYPTO"), [&](const TDSMessage &message, const QString &logFile) {
            return std::make_unique<ListPlugin>(message, logFile, [&](const TDSMessage &request) {
                // The crypto server answers with the certificate asked for.
                requests << request.MsgID;
                const auto asked = parseCryptoRequest(request.Body());
                QVERIFY(asked);
                TDSMessage answer = letter(TestPki::signer(pki, TestPki::kCryptoServer)
                                               .sign(buildCryptoAnswer(CryptoRequestKind::Certificate, asked->id,
                                                                       TestPki::requestedCertificate(pki, *asked))));
                answer.MsgType = QStringLiteral("CRYPTO_COMPLETE");
                answer.MsgID = newGuidText();
                Frame deliver;
                kortproto::putMessage(deliver, answer);
                raw.call(Op::Deliver, deliver);
            });
        });
        QStringList handled;
        plugins.registerType(QStringLiteral("test"), [&](const TDSMessage &message, const QString &logFile) {
            return std::make_unique<ListPlugin>(message, logFile, [&](const TDSMessage &m) { handled << m.MsgID; });
        });
        QList<TReceiveOutcome> outcomes;
        connect(&disp, &TDisp::messageHandled, this, [&](const TReceiveOutcome &outcome) { outcomes << outcome; });

        TDSMessage incoming = letter(readFile(TestPki::samplePath(pki, QStringLiteral("unknown.p7s"))));
        incoming.Sign = true;
        incoming.MsgID = newGuidText();
        Frame deliver;
        kortproto::putMessage(deliver, incoming);
        raw.call(Op::Deliver, deliver);

        // The daemon announces the message; the dispatcher takes it from there.
        QTRY_VERIFY_WITH_TIMEOUT(handled.contains(incoming.MsgID), 30000);
        QCOMPARE(handled, QStringList { incoming.MsgID });
        QCOMPARE(requests.size(), 1);
        QVERIFY(outcomes.first().kind == TReceiveOutcome::Deferred);
        QCOMPARE(outcomes.first().msgId, incoming.MsgID);
        const QByteArray log = readFile(home() + QStringLiteral("/Log/Dispetcher.log"));
        QVERIFY(log.contains("Driver_KORT3: Crypto_SendRequest: Запрос успешно отправлен"));
        QVERIFY(log.contains("CRYPTO_COMPLETE: Идентификатор сообщения: "));
        QVERIFY(disp.intake().pending().isEmpty());
    }
};

ORVA_REGISTER_TEST(TestKort3Driver)
#include "tst_kort3driver.moc"

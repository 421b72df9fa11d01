// The version 2 driver against a real orva-kortd: envelopes in both directions, leases that
// roll back, signed messages that still verify after they are received, and the limits the
// older client keeps.

#include "delivery/crypto/testpki.h"
#include "delivery/disp.h"
#include "delivery/intakejournal.h"
#include "delivery/kort2driver.h"
#include "delivery/kort2envelope.h"
#include "delivery/kortclient.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kOwnNumber = QStringLiteral("600400123457");
const QString kOwnName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123457");

} // namespace

class TestKort2Driver : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;

    QString home() const { return m_home->path(); }

    std::unique_ptr<TDispDriver_KORT2> driver()
    {
        Kort2Settings settings;
        settings.homeFolder = home();
        settings.callTimeoutMs = 60000;
        return std::make_unique<TDispDriver_KORT2>(settings);
    }

    // A message to this workstation itself, which the loopback link brings back to its inbox.
    static TDSMessage letter(const QByteArray &document)
    {
        TDSMessage message;
        message.From
            = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = message.From;
        message.SetNotify(3);
        message.SetBody(document);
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

    // No connection events: the caller learns of a failed connection from the call itself.
    void withoutDaemon()
    {
        auto idle = driver();
        idle->SetOnConnection(
            [](int, const QString &) { QFAIL("version 2 has no connection events"); });
        QVERIFY(!idle->GetOnConnection());
        idle->SetOnChangeStatus([](int, const QString &) {});
        QVERIFY(idle->GetOnChangeStatus());
        try {
            idle->InitConnection(2);
            QFAIL("connected without a daemon");
        } catch (const TDeliveryError &error) {
            QCOMPARE(error.componentCode(), KortClient::kDaemonUnreachable);
        }
    }

    void putAndGetKeepEveryByte()
    {
        QVERIFY(m_daemon->start());
        auto kort = driver();
        kort->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        const QString docId = newGuidText();
        QByteArray body = "<document type=\"test\" version=\"2\" id=\"" + docId.toUtf8() + "\">";
        body += QByteArray("\0\x01</message>\r\n\0", 15);
        body += QByteArray(3 * 1024 * 1024, '\0');
        body += "</document>";
        TDSMessage message = letter(body);
        const QString msgId = kort->PutMessage(message);
        QVERIFY(!msgId.isEmpty());
        QCOMPARE(message.MsgID, msgId);
        QCOMPARE(message.DateTime.size(), 14); // filled by the client

        QTRY_COMPARE_WITH_TIMEOUT(kort->InBoxMessages(), 1, 20000);
        std::unique_ptr<TDSMessage> got = kort->GetMessage();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->MsgType, QStringLiteral("test"));
        QCOMPARE(got->Version, QStringLiteral("2"));
        QCOMPARE(got->DocID, docId);
        QCOMPARE(got->DateTime, message.DateTime);
        QCOMPARE(got->From, message.From);
        QCOMPARE(got->Notify(), quint8(3));
        QVERIFY(!got->Sign);
        QCOMPARE(got->Body(), body);
        // The received envelope is kept in Temp, whole.
        QVERIFY(got->BodyFileName.startsWith(home() + QStringLiteral("/Temp/")));
        const QByteArray envelope = readFile(got->BodyFileName);
        QVERIFY(envelope.startsWith("<message datetime=\"" + message.DateTime.toUtf8()
            + "\" crypto=\"none\" notify=\"both\""));
        QVERIFY(envelope.endsWith(body + "\r\n</message>\r\n"));
        QFile::remove(got->BodyFileName);

        // A rolled-back get comes again; a committed one is gone.
        kort->RollBackOnGet();
        got = kort->GetMessage();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QFile::remove(got->BodyFileName);
        kort->CommitOnGet();
        QCOMPARE(kort->InBoxMessages(), 0);
        QCOMPARE(kort->GetMessage(), nullptr);
    }

    // The outbox count is every program's: "only mine" is not passed on.
    void outboxCountsEveryProgram()
    {
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("none"));
        QVERIFY(m_daemon->start());
        auto kort = driver();
        kort->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        TDSMessage mine = letter("<document type=\"test\"/>");
        kort->PutMessage(mine);
        KortClient other(home());
        other.registerApplication(QStringLiteral("other"), QStringLiteral("s-other"));
        TDSMessage theirs = letter("<document type=\"test\"/>");
        theirs.From.Application = QStringLiteral("other");
        theirs.From.Session = QStringLiteral("s-other");
        other.put(theirs, newGuidText());
        QCOMPARE(other.outboxCount(true), 1);
        QCOMPARE(kort->OutBoxMessages(true), 2);
        QCOMPARE(kort->OutBoxMessages(false), 2);
    }

    // Signed by the client as the envelope asks; received, the body is still the signed bytes,
    // so it verifies now and whenever the stored copy is checked again.
    void signedMessageVerifiesAfterReceipt()
    {
        QVERIFY(m_daemon->start());
        auto kort = driver();
        const QByteArray document = QStringLiteral(
            "<document type=\"rn-confirm\" version=\"1\" id=\"{C}\">Ответ</document>")
                                        .toUtf8();
        TDSMessage message = letter(document);
        message.Sign = true;
        kort->PutMessage(message);
        QTRY_COMPARE_WITH_TIMEOUT(kort->InBoxMessages(), 1, 20000);
        std::unique_ptr<TDSMessage> got = kort->GetMessage();
        QVERIFY(got);
        QVERIFY(got->Sign);
        QCOMPARE(got->MsgType, QStringLiteral("rn-confirm"));
        QVERIFY(got->Body() != document);
        QVERIFY(readFile(got->BodyFileName).contains(document));

        const QString signedFile = home() + QStringLiteral("/answer.p7s");
        writeFile(signedFile, got->Body());
        QFile::remove(got->BodyFileName);
        kort->CommitOnGet();

        // The dispatcher made for version 2 checks it.
        TDispOptions options;
        options.homeFolder = home();
        options.driverId = 2;
        TDisp disp(options);
        QVERIFY(disp.isLoaded());
        const QString content = home() + QStringLiteral("/answer.xml");
        const auto results = disp.VerifyCryptoSign(signedFile, content);
        QVERIFY(TDisp::isValidSignature(results.get()));
        QCOMPARE(results->Items(0)->Signer, kOwnName);
        QCOMPARE(readFile(content), document);
        QVERIFY(readFile(home() + QStringLiteral("/Log/Dispetcher.log"))
                    .contains("Driver_KORT2: PutMessage"));
    }

    // An unsigned message received through version 2 is replayed after a crash with its
    // envelope, as it was first handled.
    void intakeRecordKeepsTheEnvelope()
    {
        TDSMessage message = letter("<document type=\"test\"/>");
        message.MsgID = newGuidText();
        const QByteArray envelope = kort2::writeEnvelope(message);
        const auto record = TIntakeJournal::decode(TIntakeJournal::encode(message, envelope));
        QVERIFY(record);
        QCOMPARE(record->content, envelope);
        QCOMPARE(record->message.Body(), message.Body());
        const auto plain = TIntakeJournal::decode(TIntakeJournal::encode(message, message.Body()));
        QVERIFY(plain);
        QCOMPARE(plain->content, message.Body());
    }

    void savedEnvelopeReads()
    {
        auto kort = driver();
        TDSMessage message = letter("<document type=\"krt-note\" version=\"1\"/>");
        message.DateTime = QStringLiteral("20261214100000");
        const QString file = home() + QStringLiteral("/saved.msg");
        writeFile(file, kort2::writeEnvelope(message));
        const auto read = kort->ReadMessage(file);
        QVERIFY(read);
        QCOMPARE(read->MsgType, QStringLiteral("krt-note"));
        QCOMPARE(read->DateTime, message.DateTime);
        QCOMPARE(read->DocID, QString());
        QCOMPARE(kort->ReadMessage(home() + QStringLiteral("/missing.msg")), nullptr);
    }
};

ORVA_REGISTER_TEST(TestKort2Driver)
#include "tst_kort2driver.moc"

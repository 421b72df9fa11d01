// What the broker link survives, on a node of this test's own: sends made while the broker is
// down leave once it is back, and a stream of sends and answers while the sending daemon, the
// receiving daemon, orva-authority or the broker itself is killed at random arrives exactly
// once: every message once at its receiver, every answer once at its sender. The receiver
// takes its messages through the version 2 driver, the sender through version 3.
//
// ORVA_KILL_SEED picks the seed (printed either way); ORVA_KILL_ROUNDS the number of messages
// of the stream and ORVA_KILL_BROKER the number of broker kills among them. The defaults keep
// the run short; a long campaign sets them high.

#include "brokertest.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testregistry.h"

#include "delivery/crypto/testpki.h"
#include "delivery/dispdriver.h"
#include "delivery/kort2driver.h"
#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "foundation/guid.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace orva;
using namespace orva::test;

namespace {

int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

struct Workstation
{
    std::unique_ptr<TempHome> home;
    std::unique_ptr<KortdProcess> daemon;
    std::unique_ptr<KortClient> client;
    std::unique_ptr<TDispDriver_KORT2> kort2; // the receiver's version 2 driver
    QString name;

    TAddress address() const
    {
        return { name, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    }
};

} // namespace

class TestBrokerCrash : public QObject
{
    Q_OBJECT

    OwnBrokerNode m_broker;
    QTemporaryDir m_pkiDir;
    Workstation m_sender;
    Workstation m_receiver;
    QString m_authority;
    std::unique_ptr<QProcess> m_simulator;

    bool startAuthority()
    {
        m_simulator = std::make_unique<QProcess>();
        m_simulator->setProcessChannelMode(QProcess::MergedChannels);
        m_simulator->start(QStringLiteral(ORVA_AUTHORITY),
                           { QStringLiteral("--broker"), m_broker.node().url(), QStringLiteral("--home"),
                             m_sender.home->path(), QStringLiteral("--pki"), m_pkiDir.filePath("pki"),
                             QStringLiteral("--state"), m_pkiDir.filePath("state"), QStringLiteral("--authority"),
                             m_authority });
        QByteArray output;
        const bool ready = QTest::qWaitFor(
            [&] {
                output += m_simulator->readAll();
                return output.contains("ready,") || m_simulator->state() == QProcess::NotRunning;
            },
            30000);
        if (!ready || !output.contains("ready,"))
            qWarning("orva-authority did not start: %s", output.constData());
        return output.contains("ready,");
    }

    void killAuthority()
    {
        ::kill(pid_t(m_simulator->processId()), SIGKILL);
        m_simulator->waitForFinished(10000);
    }

    bool startWorkstation(Workstation &ws)
    {
        const QString number = uniqueRegistrationNumber();
        ws.home = std::make_unique<TempHome>();
        if (!ws.home->isValid() || !installPki(m_pkiDir.filePath("pki"), ws.home->path()))
            return false;
        KortdProcess::configure(ws.home->path(), QStringLiteral("RegistrationNumber"), number);
        KortdProcess::configure(ws.home->path(), QStringLiteral("Uplink"), m_broker.node().url());
        KortdProcess::configure(ws.home->path(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        ws.name = QLatin1String(kParticipantPrefix) + number;
        ws.daemon = std::make_unique<KortdProcess>(ws.home->path());
        ws.client = std::make_unique<KortClient>(ws.home->path());
        ws.client->setCallTimeoutMs(30000);
        return restart(ws);
    }

    // Starts the daemon of `ws` and waits until its broker queues are there.
    bool restart(Workstation &ws)
    {
        if (!ws.daemon->start())
            return false;
        QSignalSpy connection(ws.client.get(), &KortClient::connectionEvent);
        try {
            ws.client->initConnection(0);
            ws.client->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        } catch (const TDeliveryError &error) {
            qWarning("%s", qPrintable(error.message()));
            return false;
        }
        return QTest::qWaitFor(
            [&] {
                for (const auto &event : connection)
                    if (event.at(0).toInt() == ceOpen)
                        return true;
                return false;
            },
            30000);
    }

    TDSMessage letter(const QByteArray &body) const
    {
        TDSMessage m;
        m.MsgType = QStringLiteral("rn-doc");
        m.Version = QStringLiteral("1");
        m.DocID = newGuidText();
        m.From = m_sender.address();
        m.To = m_receiver.address();
        m.SetBody(body);
        return m;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_broker.start());
        m_authority = QStringLiteral("C=KZ;O=FISKO3;CN=AUTH-") + uniqueRegistrationNumber();
        crypto::TestPkiOptions options;
        options.agencies = { m_authority };
        crypto::TestPki::create(m_pkiDir.filePath("pki"), options);
        QVERIFY(startWorkstation(m_receiver));
        QVERIFY(startWorkstation(m_sender));
        QVERIFY(startAuthority());
    }

    void cleanupTestCase()
    {
        if (m_simulator) {
            m_simulator->terminate();
            m_simulator->waitForFinished(20000);
        }
        for (Workstation *ws : { &m_sender, &m_receiver }) {
            ws->kort2.reset();
            ws->client.reset();
            if (ws->daemon)
                ws->daemon->stop();
        }
        QVERIFY(m_broker.stop());
    }

    void sendWhileTheBrokerIsDown()
    {
        QSignalSpy connection(m_sender.client.get(), &KortClient::connectionEvent);
        QVERIFY(m_broker.kill());
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty(), 30000);
        QVERIFY(connection.last().at(0).toInt() != ceOpen);
        connection.clear();

        TDSMessage message = letter("<declaration/>");
        const QString msgId = m_sender.client->put(message, newGuidText());
        QCOMPARE(m_sender.client->outboxCount(), 1);
        QVERIFY(m_broker.launch());
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty() && connection.last().at(0).toInt() == ceOpen, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver.client->inboxCount(), 1, 60000);
        QCOMPARE(m_sender.client->outboxCount(), 0);
        const auto got = m_receiver.client->get();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->Body(), QByteArray("<declaration/>"));
        m_receiver.client->commitGet(msgId);
    }

    void killedAtRandomNothingLostNothingTwice()
    {
        const quint32 seed = quint32(environmentNumber("ORVA_KILL_SEED", int(QRandomGenerator::global()->bounded(1u << 30))));
        const int rounds = environmentNumber("ORVA_KILL_ROUNDS", 12);
        int brokerKills = environmentNumber("ORVA_KILL_BROKER", 1);
        qInfo("kill test seed %u: %d messages, %d broker kill(s) (ORVA_KILL_SEED, ORVA_KILL_ROUNDS, "
              "ORVA_KILL_BROKER)",
              seed, rounds, brokerKills);
        QRandomGenerator random(seed);

        QHash<QString, QString> sent; // put key -> MsgID
        QSet<QString> committed;
        QStringList duplicates;
        QSet<QString> asked; // DocIDs sent to the authority
        QHash<QString, int> answers; // DocID -> answers received

        const auto ensureRunning = [&](Workstation &ws) {
            if (!ws.daemon->isRunning())
                QVERIFY(restart(ws));
        };
        // Takes whatever the receiver holds now. A message handed out again after its commit
        // went through is a duplicate; one whose commit did not is simply offered again.
        if (!m_receiver.kort2) {
            Kort2Settings settings;
            settings.homeFolder = m_receiver.home->path();
            settings.callTimeoutMs = 30000;
            m_receiver.kort2 = std::make_unique<TDispDriver_KORT2>(settings);
        }
        const auto drain = [&] {
            try {
                while (auto got = m_receiver.kort2->GetMessage()) {
                    QFile::remove(got->BodyFileName);
                    if (committed.contains(got->MsgID))
                        duplicates << got->MsgID;
                    m_receiver.kort2->CommitOnGet();
                    committed.insert(got->MsgID);
                }
            } catch (const TDeliveryError &) {
                // The daemon was killed under us; it comes back below.
            }
        };

        // The sender takes the authority's answers as they come.
        const auto drainAnswers = [&] {
            try {
                while (auto got = m_sender.client->get()) {
                    if (got->MsgType == QLatin1String("rn-confirm"))
                        ++answers[got->DocID];
                    m_sender.client->commitGet(got->MsgID);
                }
            } catch (const TDeliveryError &) {
            }
        };
        const auto putOnce = [&](const QString &key, TDSMessage message) {
            // A put whose answer was lost is looked up by its key, never sent blind twice.
            while (!sent.contains(key)) {
                ensureRunning(m_sender);
                try {
                    if (const auto known = m_sender.client->committedMsgId(key))
                        sent.insert(key, *known);
                    else
                        sent.insert(key, m_sender.client->put(message, key));
                } catch (const TDeliveryError &) {
                }
            }
        };

        QSet<QString> toReceiver;
        for (int i = 0; i < rounds; ++i) {
            const QString key = QStringLiteral("kill-%1-%2").arg(seed).arg(i);
            putOnce(key, letter(QStringLiteral("<n i=\"%1\"/>").arg(i).toUtf8()));
            toReceiver.insert(key);
            TDSMessage request = letter(QStringLiteral("<document type=\"rn-doc\" i=\"%1\"/>").arg(i).toUtf8());
            request.To = { m_authority, QStringLiteral("is-orva-server"), QStringLiteral("s-isorvaserver-doc"), {} };
            asked.insert(request.DocID);
            putOnce(key + QStringLiteral("-authority"), request);
            switch (random.bounded(7)) {
            case 0:
                m_sender.daemon->kill();
                break;
            case 1:
                m_receiver.daemon->kill();
                break;
            case 3:
                killAuthority();
                QVERIFY(startAuthority());
                break;
            case 2:
                if (brokerKills > 0 && random.bounded(rounds) < 3) {
                    --brokerKills;
                    QVERIFY(m_broker.kill());
                    // Some sends and receives while it is down, then it comes back.
                    QTest::qWait(int(random.bounded(500)));
                    QVERIFY(m_broker.launch());
                }
                break;
            default:
                QTest::qWait(int(random.bounded(50)));
                break;
            }
            ensureRunning(m_receiver);
            drain();
            drainAnswers();
        }
        ensureRunning(m_sender);
        ensureRunning(m_receiver);
        QSet<QString> expected;
        for (const QString &key : std::as_const(toReceiver))
            expected.insert(sent.value(key));
        QVERIFY(QTest::qWaitFor(
            [&] {
                drain();
                drainAnswers();
                return committed.size() >= expected.size() && answers.size() >= asked.size();
            },
            120000));
        // Anything doubled would be here by now: it travels right behind the first.
        QTest::qWait(300);
        drain();
        drainAnswers();
        QVERIFY2(duplicates.isEmpty(), qPrintable(duplicates.join(QLatin1Char(' '))));
        QCOMPARE(committed, expected);
        QCOMPARE(QSet<QString>(answers.keyBegin(), answers.keyEnd()), asked);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1 answers for %2").arg(it.value()).arg(it.key())));
        QCOMPARE(m_sender.client->outboxCount(), 0);
    }
};

ORVA_REGISTER_TEST(TestBrokerCrash)
#include "tst_brokercrash.moc"

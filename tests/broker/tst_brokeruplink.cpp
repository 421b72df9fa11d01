// orva-kortd's broker link: two daemons exchange messages through the shared node; a repeated
// publish arrives once; what carries no put key or cannot be read is dead-lettered.

#include "brokertest.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testregistry.h"

#include "delivery/brokerlink.h"
#include "delivery/dispdriver.h"
#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "foundation/guid.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

struct Workstation
{
    std::unique_ptr<TempHome> home;
    std::unique_ptr<KortdProcess> daemon;
    std::unique_ptr<KortClient> client;
    QString name;

    TAddress address() const
    {
        return { name, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    }
};

// Waits until `link` reports state 0.
bool waitUp(BrokerLink &link)
{
    link.start();
    return QTest::qWaitFor([&] { return link.isUp(); }, 30000);
}

} // namespace

class TestBrokerUplink : public QObject
{
    Q_OBJECT

    BrokerNode m_node;
    QTemporaryDir m_pkiDir;
    QString m_numbers[2];
    Workstation m_ws[2];

    bool startWorkstation(Workstation &ws, const QString &number)
    {
        ws.home = std::make_unique<TempHome>();
        if (!ws.home->isValid() || !installPki(m_pkiDir.filePath("pki"), ws.home->path()))
            return false;
        KortdProcess::configure(ws.home->path(), QStringLiteral("RegistrationNumber"), number);
        KortdProcess::configure(ws.home->path(), QStringLiteral("Uplink"), m_node.url());
        KortdProcess::configure(ws.home->path(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        ws.name = QLatin1String(kParticipantPrefix) + number;
        ws.daemon = std::make_unique<KortdProcess>(ws.home->path());
        if (!ws.daemon->start())
            return false;
        ws.client = std::make_unique<KortClient>(ws.home->path());
        ws.client->setCallTimeoutMs(60000);
        QSignalSpy connection(ws.client.get(), &KortClient::connectionEvent);
        ws.client->initConnection(0);
        ws.client->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        // Up means its queues are declared: what is sent to it from now on waits for it.
        return QTest::qWaitFor(
            [&] {
                for (const auto &event : connection)
                    if (event.at(0).toInt() == ceOpen)
                        return true;
                return false;
            },
            30000);
    }

    TDSMessage letter(int from, int to, const QByteArray &body)
    {
        TDSMessage m;
        m.MsgType = QStringLiteral("rn-doc");
        m.Version = QStringLiteral("1");
        m.DocID = newGuidText();
        m.From = m_ws[from].address();
        m.To = m_ws[to].address();
        m.SetBody(body);
        return m;
    }

    QString kortdLog(int index) const
    {
        QFile file(m_ws[index].home->filePath(QStringLiteral("Log/kortd.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_node = sharedBrokerNode(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_numbers[0] = uniqueRegistrationNumber();
        do
            m_numbers[1] = uniqueRegistrationNumber();
        while (m_numbers[1] == m_numbers[0]);
        makeSharedPki(m_pkiDir.filePath("pki"), { m_numbers[0], m_numbers[1] });
        QVERIFY(startWorkstation(m_ws[1], m_numbers[1]));
        QVERIFY(startWorkstation(m_ws[0], m_numbers[0]));
    }

    void cleanupTestCase()
    {
        for (Workstation &ws : m_ws) {
            ws.client.reset();
            if (ws.daemon)
                QVERIFY(ws.daemon->stop());
        }
    }

    void messageCrossesTheBroker()
    {
        const QByteArray body("<a>\0binary\xff</a>", 15);
        TDSMessage message = letter(0, 1, body);
        const QString msgId = m_ws[0].client->put(message, newGuidText());
        QTRY_COMPARE_WITH_TIMEOUT(m_ws[1].client->inboxCount(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_ws[0].client->outboxCount(), 0, 30000);
        const auto got = m_ws[1].client->get();
        QVERIFY(got);
        QCOMPARE(got->MsgID, msgId);
        QCOMPARE(got->Body(), body);
        QCOMPARE(got->From, m_ws[0].address());
        QCOMPARE(got->DocID, message.DocID);
        m_ws[1].client->commitGet(msgId);
        QCOMPARE(m_ws[1].client->inboxCount(), 0);
    }

    void repeatedPublishArrivesOnce()
    {
        // What a sender does when the broker's confirmation was lost: it publishes again.
        BrokerLink link(*BrokerAddress::parse(m_node.url()));
        QVERIFY(waitUp(link));
        TDSMessage message = letter(0, 1, "<again/>");
        message.MsgID = newGuidText();
        TDSMessage marker = letter(0, 1, "<marker/>");
        marker.MsgID = newGuidText();
        int confirmed = 0;
        for (const TDSMessage *m : { &message, &message, &marker })
            link.publish(participantQueue(m->To), { m->MsgID, m->MsgType, encodeBrokerBody(*m) },
                         [&](bool ok, const QString &error) {
                             QVERIFY2(ok, qPrintable(error));
                             ++confirmed;
                         });
        QTRY_COMPARE_WITH_TIMEOUT(confirmed, 3, 30000);
        // The marker went after both copies through the same queue.
        QTRY_COMPARE_WITH_TIMEOUT(m_ws[1].client->inboxCount(), 2, 30000);
        QStringList ids;
        while (auto got = m_ws[1].client->get()) {
            ids << got->MsgID;
            m_ws[1].client->commitGet(got->MsgID);
        }
        QCOMPARE(ids, QStringList({ message.MsgID, marker.MsgID }));
    }

    void unreadableMessagesAreDeadLettered_data()
    {
        QTest::addColumn<QString>("putKey");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        const QString key = newGuidText();
        QTest::newRow("no put key") << QString() << QByteArray("body without key ") + key.toUtf8()
                                    << QStringLiteral("carries no put key");
        QTest::newRow("garbage") << key << QByteArray("\x00\x01garbage ") + key.toUtf8()
                                 << QStringLiteral("is not a delivery message");
    }

    void unreadableMessagesAreDeadLettered()
    {
        QFETCH(QString, putKey);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        BrokerLink link(*BrokerAddress::parse(m_node.url()));
        QList<BrokerDelivery> dead;
        connect(&link, &BrokerLink::received, this, [&](const BrokerDelivery &delivery) {
            // The dead-letter queue is shared: take only this row's message.
            if (delivery.body == body)
                dead << delivery;
            link.ack(delivery);
        });
        link.consume(QLatin1String(kDeadQueue));
        QVERIFY(waitUp(link));
        bool confirmed = false;
        link.publish(participantQueue(m_ws[1].address()), { putKey, QStringLiteral("junk"), body },
                     [&](bool ok, const QString &) { confirmed = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(confirmed, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(dead.size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(kortdLog(1).contains(reason), 10000);
        QCOMPARE(m_ws[1].client->inboxCount(), 0);
    }
};

ORVA_REGISTER_TEST(TestBrokerUplink)
#include "tst_brokeruplink.moc"

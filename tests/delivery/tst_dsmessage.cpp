#include "delivery/dispdriver.h"
#include "delivery/dsmessage.h"

#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

namespace {

// Counts how many results are alive, to see that the list frees what it holds.
struct CountedResult : TVerifyCryptoResult
{
    static inline int alive = 0;
    CountedResult() { ++alive; }
    ~CountedResult() override { --alive; }
};

QString fixture(const char *name)
{
    return QStringLiteral(ORVA_TEST_FIXTURES "/") + QLatin1String(name);
}

} // namespace

class TestDsMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clamps_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");
        QTest::newRow("priority 0") << "Priority" << 0 << 5;
        QTest::newRow("priority 1") << "Priority" << 1 << 1;
        QTest::newRow("priority 9") << "Priority" << 9 << 9;
        QTest::newRow("priority 10") << "Priority" << 10 << 5;
        QTest::newRow("priority 255") << "Priority" << 255 << 5;
        QTest::newRow("priority -1") << "Priority" << -1 << 5;
        QTest::newRow("compress 0") << "CompressLevel" << 0 << 0;
        QTest::newRow("compress 10") << "CompressLevel" << 10 << 10;
        QTest::newRow("compress 11") << "CompressLevel" << 11 << 0;
        QTest::newRow("compress 255") << "CompressLevel" << 255 << 0;
        QTest::newRow("notify 3") << "Notify" << 3 << 3;
        QTest::newRow("notify 4") << "Notify" << 4 << 0;
        QTest::newRow("notify 200") << "Notify" << 200 << 0;
    }

    void clamps()
    {
        QFETCH(QString, field);
        QFETCH(int, written);
        QFETCH(int, read);
        TDSMessage message;
        // A value set before must not survive a clamped write.
        message.SetPriority(2);
        message.SetCompressLevel(7);
        message.SetNotify(1);
        if (field == QLatin1String("Priority")) {
            message.SetPriority(written);
            QCOMPARE(int(message.Priority()), read);
        } else if (field == QLatin1String("CompressLevel")) {
            message.SetCompressLevel(written);
            QCOMPARE(int(message.CompressLevel()), read);
        } else {
            message.SetNotify(written);
            QCOMPARE(int(message.Notify()), read);
        }
    }

    void newMessageHasDefaultPriority()
    {
        QCOMPARE(int(TDSMessage().Priority()), 5);
    }

    void bodyLengthFollowsBody()
    {
        TDSMessage message;
        message.SetBody(QByteArray("abc", 3));
        QCOMPARE(message.BodyLength(), 3u);
        message.SetBody(QByteArray());
        QCOMPARE(message.BodyLength(), 0u);
        QVERIFY(message.Body().isEmpty());

        const QByteArray binary("\0a\0\0b\0", 6);
        message.SetBody(binary);
        QCOMPARE(message.BodyLength(), 6u);
        QCOMPARE(message.Body(), binary);
    }

    void resultListOwnsItems()
    {
        CountedResult::alive = 0;
        {
            TVerifyCryptoResultList list;
            list.Add(std::make_unique<CountedResult>());
            auto second = std::make_unique<CountedResult>();
            second->Code = 327;
            second->Failed = true;
            list.Add(std::move(second));
            list.Add(nullptr);
            QCOMPARE(list.Count(), 2);
            QCOMPARE(list.Items(1)->Code, 327);
            QVERIFY(!list.Items(2));
            QVERIFY(!list.Items(-1));
            QCOMPARE(CountedResult::alive, 2);
        }
        QCOMPARE(CountedResult::alive, 0);
    }

    void errorCodeInHex_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero") << 0 << "00000000";
        QTest::newRow("small") << 330 << "0000014A";
        QTest::newRow("negative") << -1 << "FFFFFFFF";
        QTest::newRow("failure code") << int(0x8004D00E) << "8004D00E";
    }

    void errorCodeInHex()
    {
        QFETCH(int, code);
        QFETCH(QString, hex);
        const TDeliveryError error(QStringLiteral("text"), code);
        QCOMPARE(error.componentCode(), code);
        QCOMPARE(error.hexCode(), hex);
        QCOMPARE(error.message(), QStringLiteral("text"));
    }

    void readMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("datetime");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("docId");
        QTest::newRow("missing") << fixture("nosuchfile.xml") << false << "" << "" << "" << "";
        QTest::newRow("malformed") << fixture("malformed.xml") << false << "" << "" << "" << "";
        QTest::newRow("empty name") << QString() << false << "" << "" << "" << "";
        QTest::newRow("folder") << QStringLiteral(ORVA_TEST_FIXTURES) << false << "" << "" << ""
                                << "";
        QTest::newRow("notify") << fixture("notify.xml") << true << "notify" << "20250314101500"
                                << "" << "";
        QTest::newRow("message") << fixture("message.xml") << true << "rn-confirm"
                                 << "20250314101501" << "2"
                                 << "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
        QTest::newRow("message without attributes")
            << fixture("message_noattributes.xml") << true << "" << "" << "" << "";
        QTest::newRow("other root") << fixture("otherroot.xml") << true << "" << "" << "" << "";
    }

    void readMessage()
    {
        QFETCH(QString, file);
        QFETCH(bool, found);
        QFETCH(QString, type);
        QFETCH(QString, datetime);
        QFETCH(QString, version);
        QFETCH(QString, docId);
        const std::unique_ptr<TDSMessage> message = ReadMessageFile(file);
        QCOMPARE(bool(message), found);
        if (!found)
            return;
        QCOMPARE(message->MsgType, type);
        QCOMPARE(message->DateTime, datetime);
        QCOMPARE(message->Version, version);
        QCOMPARE(message->DocID, docId);
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(message->Body(), raw.readAll());
        QCOMPARE(message->BodyLength(), quint32(raw.size()));
    }
};

ORVA_REGISTER_TEST(TestDsMessage)
#include "tst_dsmessage.moc"

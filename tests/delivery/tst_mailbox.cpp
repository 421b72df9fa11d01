#include "delivery/mailbox.h"
#include "foundation/steadytime.h"

#include "testregistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

namespace {

TDSMessage message(const QString &type, const QByteArray &body = "<doc/>")
{
    TDSMessage m;
    m.MsgType = type;
    m.Version = QStringLiteral("1");
    m.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
               QStringLiteral("s-tax-payer"), {} };
    m.To = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
             QStringLiteral("s-tax-payer"), {} };
    m.SetBody(body);
    return m;
}

// Puts a message and loops it into the same mailbox's inbox, as the loopback link does.
QString arrive(Mailbox &box, const QString &type, const QByteArray &body = "<doc/>")
{
    TDSMessage m = message(type, body);
    const QString msgId = box.put({}, m).msgId;
    box.loopOutgoingToInbox(msgId);
    return msgId;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestMailbox : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Kort/mailbox.db")); }

private Q_SLOTS:
    void init()
    {
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile::remove(path() + QStringLiteral("-shm"));
    }

    void putIsKeptAndKeyedOnce()
    {
        QString first;
        {
            Mailbox box(path());
            TDSMessage m = message(QStringLiteral("rn-doc"));
            const Mailbox::PutResult put = box.put(QStringLiteral("key-1"), m);
            QVERIFY(!put.duplicate);
            QCOMPARE(m.MsgID, put.msgId);
            QCOMPARE(m.DateTime.size(), 14);
            first = put.msgId;

            TDSMessage again = message(QStringLiteral("rn-doc"));
            const Mailbox::PutResult second = box.put(QStringLiteral("key-1"), again);
            QVERIFY(second.duplicate);
            QCOMPARE(second.msgId, first);
            QCOMPARE(box.outboxCount(), 1);
            QCOMPARE(box.lookupKey(QStringLiteral("key-1")), std::optional<QString>(first));
            QCOMPARE(box.lookupKey(QStringLiteral("key-2")), std::nullopt);
        }
        // Reopened: the message and its key are still there, also after it left the outbox.
        Mailbox box(path());
        QCOMPARE(box.outboxCount(), 1);
        const auto out = box.firstOutgoing();
        QVERIFY(out);
        QCOMPARE(out->MsgID, first);
        box.removeOutgoing(first);
        QCOMPARE(box.outboxCount(), 0);
        QCOMPARE(box.lookupKey(QStringLiteral("key-1")), std::optional<QString>(first));
        TDSMessage late = message(QStringLiteral("rn-doc"));
        QCOMPARE(box.put(QStringLiteral("key-1"), late).msgId, first);
        QCOMPARE(box.outboxCount(), 0);
    }

    void bodiesKeepEveryByte()
    {
        Mailbox box(path());
        QByteArray binary(70000, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char(i * 7);
        arrive(box, QStringLiteral("bin"), binary);
        arrive(box, QStringLiteral("empty"), QByteArray());
        auto first = box.lease(1);
        QCOMPARE(first->Body(), binary);
        auto second = box.lease(1);
        QCOMPARE(second->BodyLength(), 0u);
        QCOMPARE(second->MsgType, QStringLiteral("empty"));
    }

    void leaseCommitRollback()
    {
        ManualTime time;
        ScopedManualTime scoped(time);
        MailboxSettings settings;
        settings.retryDelayMs = 1000;
        settings.retryDelayMaxMs = 4000;
        Mailbox box(path(), settings);
        const QString a = arrive(box, QStringLiteral("a"));
        const QString b = arrive(box, QStringLiteral("b"));

        auto first = box.lease(1);
        QCOMPARE(first->MsgID, a);
        // Leased to owner 1: nobody else gets it, nobody else ends it.
        auto second = box.lease(2);
        QCOMPARE(second->MsgID, b);
        QVERIFY(!box.lease(3));
        QVERIFY(!box.commit(2, a));
        QVERIFY(!box.rollback(2, a));
        QCOMPARE(box.inboxCount(), 2);

        QVERIFY(box.commit(2, b));
        QVERIFY(!box.commit(2, b));
        QCOMPARE(box.inboxCount(), 1);

        // After a rollback the message waits out its delay, then comes again.
        QVERIFY(box.rollback(1, a));
        QVERIFY(!box.lease(1));
        QCOMPARE(box.nextRetryInMs(), std::optional<qint64>(1000));
        time.advance(999);
        QVERIFY(!box.lease(1));
        time.advance(1);
        auto again = box.lease(1);
        QVERIFY(again);
        QCOMPARE(again->MsgID, a);
        // The second wait is twice as long.
        QVERIFY(box.rollback(1, a));
        QCOMPARE(box.nextRetryInMs(), std::optional<qint64>(2000));
    }

    void lostOwnerReturnsItsLeases()
    {
        MailboxSettings settings;
        settings.retryDelayMs = 0;
        Mailbox box(path(), settings);
        const QString a = arrive(box, QStringLiteral("a"));
        QCOMPARE(box.lease(7)->MsgID, a);
        QCOMPARE(box.visibleCount(), 0);
        box.releaseOwner(7);
        QCOMPARE(box.visibleCount(), 1);
        QCOMPARE(box.lease(8)->MsgID, a);
    }

    void restartReturnsLeases()
    {
        QString a;
        {
            Mailbox box(path());
            a = arrive(box, QStringLiteral("a"));
            QVERIFY(box.lease(1));
        }
        Mailbox box(path());
        QCOMPARE(box.visibleCount(), 1);
        QCOMPARE(box.lease(2)->MsgID, a);
    }

    void deadLetterAfterAttempts_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("rollback") << "rollback";
        QTest::newRow("lost connection") << "lost";
        QTest::newRow("restart") << "restart";
    }

    void deadLetterAfterAttempts()
    {
        QFETCH(QString, ending);
        MailboxSettings settings;
        settings.deadLetterAttempts = 3;
        settings.retryDelayMs = 0;
        auto box = std::make_unique<Mailbox>(path(), settings);
        const QString a = arrive(*box, QStringLiteral("bad"));
        const QString b = arrive(*box, QStringLiteral("good"));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            auto leased = box->lease(1);
            QVERIFY(leased);
            QCOMPARE(leased->MsgID, a);
            QVERIFY(box->takeNewDeadLetters().isEmpty());
            if (ending == QLatin1String("rollback")) {
                QVERIFY(box->rollback(1, a));
            } else if (ending == QLatin1String("lost")) {
                box->releaseOwner(1);
            } else {
                box = std::make_unique<Mailbox>(path(), settings);
            }
        }
        const QList<DeadLetter> fresh = box->takeNewDeadLetters();
        QCOMPARE(fresh.size(), 1);
        QCOMPARE(fresh.first().msgId, a);
        QCOMPARE(fresh.first().msgType, QStringLiteral("bad"));
        QCOMPARE(fresh.first().attempts, 3);
        QVERIFY(box->takeNewDeadLetters().isEmpty());
        // Set aside: the next message is not blocked, the dead one is listed, not counted.
        QCOMPARE(box->lease(1)->MsgID, b);
        QCOMPARE(box->deadLetters().size(), 1);
        QCOMPARE(box->inboxCount(), 1);
        // It stays dead after a restart.
        box = std::make_unique<Mailbox>(path(), settings);
        QCOMPARE(box->deadLetters().size(), 1);
        QVERIFY(box->takeNewDeadLetters().isEmpty());
    }

    void deliveryIsIdempotent()
    {
        Mailbox box(path());
        TDSMessage m = message(QStringLiteral("note"));
        m.MsgID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        QVERIFY(box.deliver(m));
        QVERIFY(!box.deliver(m));
        QCOMPARE(box.inboxCount(), 1);
        auto leased = box.lease(1);
        QVERIFY(box.commit(1, leased->MsgID));
        // Repeated by the link after the commit: still not a second message.
        QVERIFY(!box.deliver(m));
        QCOMPARE(box.inboxCount(), 0);
    }

    void countsOnlyMine()
    {
        Mailbox box(path());
        TDSMessage mine = message(QStringLiteral("a"));
        TDSMessage other = message(QStringLiteral("b"));
        other.From.Session = QStringLiteral("s-other");
        box.put({}, mine);
        box.put({}, other);
        MailboxFilter filter;
        filter.onlyMine = true;
        filter.client = mine.From.Client;
        filter.application = mine.From.Application;
        filter.session = mine.From.Session;
        QCOMPARE(box.outboxCount(), 2);
        QCOMPARE(box.outboxCount(filter), 1);
        box.loopOutgoingToInbox(mine.MsgID);
        QCOMPARE(box.inboxCount(filter), 1);
        filter.session = QStringLiteral("s-nobody");
        QCOMPARE(box.inboxCount(filter), 0);
    }

    void damagedFileIsKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is no mailbox at all\n").repeated(300);
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("database header, garbage pages") << header + QByteArray(8192, '\x5a');
    }

    void damagedFileIsKept()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QByteArray before = fileHash(path());
        try {
            Mailbox box(path());
            QFAIL("a damaged mailbox was opened");
        } catch (const MailboxError &error) {
            QVERIFY2(error.message().contains(path()), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QLatin1String("left as it is")), qPrintable(error.message()));
        }
        QCOMPARE(fileHash(path()), before);
    }

    void damagedPagesAreFound()
    {
        {
            Mailbox box(path());
            for (int i = 0; i < 50; ++i)
                arrive(box, QStringLiteral("x"), QByteArray(3000, char('a' + i % 26)));
        }
        // Overwrite the middle of the file: the pages of the inbox table.
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(size > 40000);
        file.seek(size / 2);
        file.write(QByteArray(8192, '\xff'));
        file.close();
        const QByteArray before = fileHash(path());
        QVERIFY_THROWS_EXCEPTION(MailboxError, Mailbox box(path()));
        QCOMPARE(fileHash(path()), before);
    }
};

ORVA_REGISTER_TEST(TestMailbox)
#include "tst_mailbox.moc"

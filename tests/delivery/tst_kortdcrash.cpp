// orva-kortd killed with SIGKILL at random moments of a stream of puts, gets, commits and
// rollbacks. After each restart every acknowledged put is there exactly once, every committed
// get is gone, and every open lease is visible again. The seed is printed;
// ORVA_KORTD_CRASH_SEED repeats a run's sequence of operations, ORVA_KORTD_CRASH_ROUNDS=200
// runs a longer campaign.

#include "delivery/kortclient.h"
#include "kortdprocess.h"
#include "temphome.h"

#include "testregistry.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>

using namespace orva;
using namespace orva::test;

namespace {

int rounds()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ORVA_KORTD_CRASH_ROUNDS", &ok);
    return ok && wanted > 0 ? wanted : 4;
}

quint32 seed()
{
    bool ok = false;
    const uint given = qEnvironmentVariable("ORVA_KORTD_CRASH_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::global()->generate();
}

// The body of the message put under `key`: derived from the key, so a mixed-up or damaged
// body shows.
QByteArray bodyFor(const QString &key, int size)
{
    QByteArray body;
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    while (body.size() < size)
        body.append(digest);
    body.truncate(size);
    if (size > 0)
        body[0] = '\0';
    return body;
}

} // namespace

class TestKortdCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedAtRandomPoints()
    {
        const quint32 s = seed();
        qInfo("seed %u (ORVA_KORTD_CRASH_SEED=%u repeats the operations)", s, s);
        QRandomGenerator random(s);

        TempHome home;
        QVERIFY(home.isValid());
        KortdProcess::configure(home.path(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        // Kills may hit the same lease often; nothing may become a dead letter here.
        KortdProcess::configure(home.path(), QStringLiteral("DeadLetterAttempts"), QStringLiteral("1000000"));
        KortdProcess daemon(home.path());

        // What must hold after a restart.
        QHash<QString, QString> present; // MsgID -> put key, not committed by a get
        QSet<QString> committed; // MsgIDs committed by a get
        QHash<QString, int> sizes; // put key -> body size
        // Uncertain at the kill: a put without its answer (key), a commit without its answer.
        QStringList uncertainPuts;
        QStringList uncertainCommits;
        int keyNumber = 0;

        for (int round = 1; round <= rounds(); ++round) {
            QVERIFY(daemon.start());
            {
                // Check the state left by the kill.
                KortClient client(home.path());
                for (const QString &key : std::exchange(uncertainPuts, {})) {
                    if (const auto msgId = client.committedMsgId(key))
                        present.insert(*msgId, key);
                }
                QTRY_COMPARE_WITH_TIMEOUT(client.outboxCount(), 0, 20000);
                QHash<QString, QString> found;
                while (auto message = client.get()) {
                    QVERIFY2(!found.contains(message->MsgID),
                             qPrintable(QStringLiteral("round %1: %2 handed out twice").arg(round).arg(message->MsgID)));
                    QVERIFY2(!committed.contains(message->MsgID),
                             qPrintable(QStringLiteral("round %1: committed %2 came back").arg(round).arg(message->MsgID)));
                    const QString key = message->DocID;
                    QCOMPARE(message->Body(), bodyFor(key, sizes.value(key)));
                    found.insert(message->MsgID, key);
                }
                for (const QString &msgId : std::exchange(uncertainCommits, {})) {
                    if (!found.contains(msgId)) {
                        present.remove(msgId);
                        committed.insert(msgId);
                    }
                }
                for (auto it = present.constBegin(); it != present.constEnd(); ++it)
                    QVERIFY2(found.contains(it.key()),
                             qPrintable(QStringLiteral("round %1: acknowledged %2 (%3) is missing")
                                            .arg(round).arg(it.key(), it.value())));
                QCOMPARE(found.size(), present.size());
                // Leaving returns every lease of this check.
            }

            KortClient client(home.path());
            client.setCallTimeoutMs(20000);
            QList<QString> leased;
            // The kill comes from another thread at a random moment of the stream.
            const int killAfterMs = int(random.bounded(5, 400));
            std::atomic<bool> killed { false };
            const qint64 pid = daemon.pid();
            std::thread killer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
                ::kill(pid_t(pid), SIGKILL);
                killed = true;
            });
            int operations = 0;
            try {
                while (true) {
                    const quint32 dice = random.bounded(100u);
                    ++operations;
                    if (dice < 40) {
                        const QString key = QStringLiteral("key-%1").arg(++keyNumber);
                        const int size = int(random.bounded(0, 3000));
                        sizes.insert(key, size);
                        TDSMessage message;
                        message.MsgType = QStringLiteral("crash");
                        message.DocID = key;
                        message.SetBody(bodyFor(key, size));
                        uncertainPuts.append(key);
                        const QString msgId = client.put(message, key);
                        uncertainPuts.removeAll(key);
                        present.insert(msgId, key);
                    } else if (dice < 70) {
                        if (auto message = client.get())
                            leased.append(message->MsgID);
                    } else if (dice < 90) {
                        if (leased.isEmpty())
                            continue;
                        const QString msgId = leased.takeAt(int(random.bounded(qsizetype(leased.size()))));
                        uncertainCommits.append(msgId);
                        client.commitGet(msgId);
                        uncertainCommits.removeAll(msgId);
                        present.remove(msgId);
                        committed.insert(msgId);
                    } else {
                        if (leased.isEmpty())
                            continue;
                        const QString msgId = leased.takeAt(int(random.bounded(qsizetype(leased.size()))));
                        client.rollbackGet(msgId);
                    }
                }
            } catch (const TDeliveryError &error) {
                // The daemon is gone; whatever was in flight is uncertain and resolved above.
                if (!killed) {
                    killer.join();
                    QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.message())));
                }
            }
            killer.join();
            daemon.kill();
            qInfo("round %d: killed after %d ms and %d operations; %lld messages kept, %lld committed",
                  round, killAfterMs, operations, qint64(present.size()), qint64(committed.size()));
        }
    }
};

ORVA_REGISTER_TEST(TestKortdCrash)
#include "tst_kortdcrash.moc"

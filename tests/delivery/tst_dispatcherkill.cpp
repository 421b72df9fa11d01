// `orva-cli receive` killed with SIGKILL at random moments while it takes messages from a real
// orva-kortd: between the get, the intake record, the commit, the routing and the mark. Run
// again until the inbox is empty, every message has been handled exactly once: marked
// processed once, set aside once when it cannot be handled, never left in the inbox or the
// intake journal. The seed is printed; ORVA_DISPATCHER_KILL_SEED repeats a run,
// ORVA_DISPATCHER_KILL_BATCHES=50 runs a longer campaign.

#include "delivery/intakejournal.h"
#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "foundation/guid.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"

#include "testregistry.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

int batches()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ORVA_DISPATCHER_KILL_BATCHES", &ok);
    return ok && wanted > 0 ? wanted : 1;
}

quint32 seed()
{
    bool ok = false;
    const uint given = qEnvironmentVariable("ORVA_DISPATCHER_KILL_SEED").toUInt(&ok);
    return ok ? given : QRandomGenerator::global()->generate();
}

} // namespace

class TestDispatcherKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyMessageExactlyOnce()
    {
        const QString cli = qEnvironmentVariable("ORVA_CLI");
        QVERIFY2(!cli.isEmpty(), "ORVA_CLI is not set (run through ctest)");
        TempHome home;
        QVERIFY(home.isValid());
        KortdProcess::configure(home.path(), QStringLiteral("Uplink"), QStringLiteral("none"));
        KortdProcess::configure(home.path(), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        KortdProcess::configure(home.path(), QStringLiteral("DeadLetterAttempts"), QStringLiteral("100000"));
        KortdProcess daemon(home.path());
        QVERIFY(daemon.start());
        KortClient raw(home.path());
        raw.setCallTimeoutMs(60000);

        const quint32 runSeed = seed();
        qInfo("seed %u", runSeed);
        QRandomGenerator random(runSeed);
        QStringList handled; // types with a plugin
        QStringList unknown; // set aside
        int kills = 0;
        for (int batch = 0; batch < batches(); ++batch) {
            for (int i = 0; i < 8; ++i) {
                TDSMessage message;
                message.MsgID = newGuidText();
                message.DocID = newGuidText();
                const bool known = i % 2 == 0;
                message.MsgType = known ? QStringLiteral("CRYPTO_COMPLETE") : QStringLiteral("test-unknown");
                message.SetBody(known ? QByteArray("<cryptoanswer/>") : QByteArray("<x>") + QByteArray::number(i) + "</x>");
                (known ? handled : unknown) << message.MsgID;
                kortproto::Frame deliver;
                kortproto::putMessage(deliver, message);
                raw.call(kortproto::Op::Deliver, deliver);
            }
            // Killed at random until one run gets through; later rounds run to their end.
            bool finished = false;
            for (int round = 0; round < 200 && !finished; ++round) {
                QProcess receive;
                receive.setProcessChannelMode(QProcess::MergedChannels);
                receive.start(cli, { QStringLiteral("--home"), home.path(), QStringLiteral("receive") });
                QVERIFY(receive.waitForStarted(10000));
                const int delay = round < 150 ? int(random.bounded(10, 250)) : 60000;
                if (receive.waitForFinished(delay)) {
                    QVERIFY2(receive.exitStatus() == QProcess::NormalExit && receive.exitCode() <= 1,
                             receive.readAll().constData());
                    finished = raw.inboxCount() == 0;
                } else {
                    receive.kill();
                    receive.waitForFinished(10000);
                    ++kills;
                }
            }
            QVERIFY(finished);
        }
        qInfo("%d runs killed", kills);

        TIntakeJournal journal(home.path() + QStringLiteral("/Intake"));
        QCOMPARE(journal.pending(), QStringList());
        QCOMPARE(raw.inboxCount(), 0);
        QCOMPARE(raw.status().deadLetters.size(), 0);
        const QList<QByteArray> processed = readFile(journal.folder() + QStringLiteral("/processed.txt")).split('\n');
        for (const QString &id : handled + unknown)
            QCOMPARE(processed.count(id.toUtf8().toPercentEncoding("{}-")), 1);
        QHash<QString, int> setAside;
        for (const QString &path : journal.setAsideRecords()) {
            const auto record = TIntakeJournal::read(path);
            QVERIFY(record);
            ++setAside[record->message.MsgID];
        }
        for (const QString &id : unknown)
            QCOMPARE(setAside.value(id), 1);
        QCOMPARE(setAside.size(), unknown.size());
        // A handled message reached its plugin at least once; a second time only when the kill
        // fell between the plugin's end and the mark, which the plugins' own checks absorb.
        const QByteArray log = readFile(home.path() + QStringLiteral("/Log/Dispetcher.log"));
        for (const QString &id : handled)
            QVERIFY(log.contains(("CRYPTO_COMPLETE: Идентификатор сообщения: " + id).toUtf8()));
    }
};

ORVA_REGISTER_TEST(TestDispatcherKill)
#include "tst_dispatcherkill.moc"

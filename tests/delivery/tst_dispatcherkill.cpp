// `orva-cli receive` killed with SIGKILL at random moments while it takes messages from a real
// orva-kortd: between the get, the intake record, the commit, the routing and the mark. Run
// again until the inbox is empty, every message has been handled exactly once: marked
// processed once, set aside once when it cannot be handled, never left in the inbox or the
// intake journal; a signed confirmation is filed once, its registry entry moved. The seed is printed; ORVA_DISPATCHER_KILL_SEED repeats a run,
// ORVA_DISPATCHER_KILL_BATCHES=50 runs a longer campaign.

#include "delivery/authorityanswers.h"
#include "delivery/crypto/testpki.h"
#include "delivery/intakejournal.h"
#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "foundation/guid.h"
#include "inbox/outdocmanager.h"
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

        // Sent documents that the confirmations answer, signed by the authority as it would.
        const crypto::CmsSigner authority
            = crypto::TestPki::signer(home.path() + QStringLiteral("/Crypto"), QStringLiteral("REPORT"));
        const QString registryFile = home.path() + QStringLiteral("/Repository/OutDocs.xml");
        QStringList confirms; // MsgIDs of the confirmations
        QStringList confirmed; // the documents they confirm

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
            {
                TOutDocManager registry(registryFile, home.path());
                registry.Refresh();
                for (int i = 0; i < 2; ++i) {
                    auto entry = std::make_unique<TDocument>();
                    entry->id = newGuidText();
                    entry->VKRTID = newGuidText();
                    entry->code = QStringLiteral("d300.00");
                    entry->ver = QStringLiteral("20");
                    entry->state = 6;
                    ConfirmData data;
                    data.linkType = QStringLiteral("rn-doc");
                    data.linkId = entry->id;
                    data.rvkid = QStringLiteral("R") + QString::number(i);
                    TDSMessage message;
                    message.MsgID = newGuidText();
                    message.MsgType = QStringLiteral("rn-confirm");
                    message.Version = QStringLiteral("2");
                    message.DocID = entry->id;
                    message.Sign = true;
                    message.SetBody(authority.sign(buildRnConfirm(data)));
                    confirms << message.MsgID;
                    confirmed << entry->id;
                    registry.Add(std::move(entry));
                    kortproto::Frame deliver;
                    kortproto::putMessage(deliver, message);
                    raw.call(kortproto::Op::Deliver, deliver);
                }
                QVERIFY(registry.SaveToFile());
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
        for (const QString &id : handled + unknown + confirms)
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
        // Every confirmation is filed once, under its MsgID beside the document, and moved its entry.
        TOutDocManager registry(registryFile, home.path());
        registry.Refresh();
        const QString folder = home.path() + QStringLiteral("/Repository/300.00_20");
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), confirms.size());
        for (qsizetype i = 0; i < confirms.size(); ++i) {
            const TDocument *entry = registry.FindById(confirmed.at(i));
            QVERIFY(entry);
            QCOMPARE(entry->state, 2);
            QCOMPARE(entry->PathOfMessage.psrnconfirm, folder + QLatin1Char('/') + confirms.at(i));
            QVERIFY(QFile::exists(entry->PathOfMessage.psrnconfirm));
        }
    }
};

ORVA_REGISTER_TEST(TestDispatcherKill)
#include "tst_dispatcherkill.moc"

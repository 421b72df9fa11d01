// orva-cli send and orva-cli receive end to end, through either delivery client version: a
// demo return goes through orva-kortd and the shared broker node to orva-authority, whose
// delivery notes (kort-note for version 3, krt-note for version 2) bring the registry entry from
// 0 to 11 and then 6, and whose answers of every kind are verified, filed and move the entry on.

#include "brokertest.h"
#include "kortdprocess.h"

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"
#include "platform/registryini.h"

#include <QProcess>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Test case with one home, one orva-kortd and one simulator, shared by both rows of
// sentReturnIsAnswered and by the out-of-reach test, which restarts orva-kortd twice and ends with
// it pointing at the shared node again.
class TestSendBroker : public QObject
{
    Q_OBJECT

    BrokerNode m_node;
    QTemporaryDir m_dir;
    QString m_number;
    QString m_authority;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_kortd;
    std::unique_ptr<QProcess> m_simulator;

    QString home() const { return m_home->path(); }
    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home() } + arguments, {}, QStringLiteral("ip123"));
    }
    // Reads OutDocs.xml afresh on every call and finds the entry by message id. It returns a copy,
    // so a caller keeps the state as it was when entry was called; it returns null when there is
    // no such entry.
    std::unique_ptr<TDocument> entry(const QString &msgId) const
    {
        TOutDocManager outDocs(home() + QStringLiteral("/Repository/OutDocs.xml"), home());
        outDocs.RefreshReadOnly();
        TDocument *found = outDocs.Find({}, msgId);
        // The copy is needed because outDocs, and with it found, is destroyed when entry returns.
        return found ? std::make_unique<TDocument>(*found) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_node = sharedBrokerNode(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The user's own number: the check before sending compares it with the signing key's.
        m_number = QStringLiteral("581011005124");
        m_authority = QStringLiteral("C=KZ;O=FISKO3;CN=AUTH-") + m_number;
        m_home = std::make_unique<TempHome>();
        QVERIFY(prepareWorkstation(m_node, home(), m_dir.filePath(QStringLiteral("pki")), m_number, m_authority));
        // The Delivery ServerName registry value gets the same name the simulator is started
        // under.
        RegistryIni(home()).writeValue(QStringLiteral("SOFTWARE\\ORVA\\Delivery"), QStringLiteral("ServerName"), m_authority);
        m_kortd = std::make_unique<KortdProcess>(home());
        QVERIFY(m_kortd->start());

        // Every answer the workstation files, around the confirmation of a return.
        const QString scenario = m_dir.filePath(QStringLiteral("answers.txt"));
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One rule: an rn-doc is confirmed and eight further answers are sent with it. The
        // confirmation plus these eight make the nine answers the test waits for, and the krt-note
        // among them is why version 2 counts three krt-notes.
        file.write("when type=rn-doc then confirm also=krt-note,rn-ovd-send,rn-doc-list,charge-result-notify:2,"
                   "charge-result-notify:3,comparison-reg-data,remote-reg-status,confirm-remote-reg-status\n");
        file.close();
        QString started;
        // On failure this returns null and leaves its message in started.
        m_simulator = startAuthority(m_node, home(), m_dir.filePath(QStringLiteral("pki")),
            m_dir.filePath(QStringLiteral("state")), m_authority, scenario, started);
        QVERIFY2(m_simulator, qPrintable(started));
    }

    void cleanupTestCase()
    {
        if (m_simulator)
            QVERIFY(stopAuthority(*m_simulator));
        if (m_kortd)
            QVERIFY(m_kortd->stop());
    }

    void sentReturnIsAnswered_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("notes"); // the delivery node's two, and krt-note among the answers
        // Version 3's delivery notes are kort-note, so only the node's two match; version 2's are
        // krt-note, and the scenario's krt-note answer adds a third.
        QTest::newRow("version 3") << "3" << "kort-note" << 2;
        QTest::newRow("version 2") << "2" << "krt-note" << 3;
    }

    void sentReturnIsAnswered()
    {
        QFETCH(QString, version);
        QFETCH(QString, note);
        QFETCH(int, notes);
        // The choice takes effect for the next command.
        const CliResult chosen = cli({ "delivery", "version", version });
        QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.err + chosen.out));
        const QString file = m_home->filePath(QStringLiteral("r-v%1.ovz").arg(version));
        // A fresh demo return is made per row; its file name carries the version so the two rows
        // do not share a file.
        const CliResult made = cli({ "new", "d300.00", "20", "--user", "ip", "-o", file, "page_300_00_01.kv=" + version,
            "page_300_02_01.vat@1:1=12000", "page_300_01_01.vat@1:1=5000" });
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const CliResult sent = cli({ "send", file, "--user", "ip", "--key", m_home->filePath(QStringLiteral("Client2.bin")) });
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err + sent.out));
        // The message id is everything from the third tab-separated field on, trimmed, and it must
        // start with '{'.
        const QString msgId = sent.out.section(QLatin1Char('\t'), 2).trimmed();
        QVERIFY2(msgId.startsWith(QLatin1Char('{')), qPrintable(sent.out));
        std::unique_ptr<TDocument> sentEntry = entry(msgId);
        QVERIFY(sentEntry);
        // Right after the send and before any receive, the registry entry is at state 0.
        QCOMPARE(sentEntry->state, 0);

        // Two notes of the delivery node, then nine answers around the confirmation.
        QString received;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         received += cli({ "receive" }).out;
                         // The count accumulates over polls: 2 delivery notes plus 9 answers give
                         // the 11 lines ending in a tab and "processed".
                         return received.count(QStringLiteral("\tprocessed")) >= 11;
                     },
                     60000),
            qPrintable(received));
        // No answer may have been set aside instead of processed.
        QVERIFY2(!received.contains(QLatin1String("set aside")), qPrintable(received));
        // The expected line is built from the note's name. For krt-note it is a tab, "krt-note", a
        // tab, "processed", a tab, "KRT_NOTE", a tab and the entry's id, and it must occur exactly
        // notes times.
        QCOMPARE(received.count(QLatin1Char('\t') + note + QStringLiteral("\tprocessed\t")
                     + note.toUpper().replace(QLatin1Char('-'), QLatin1Char('_')) + QLatin1Char('\t') + sentEntry->id),
            notes);
        // Each of these answer lines must end with the sent entry's id.
        for (const char *line : { "\trn-ovd-send\tprocessed\tRN_OVD_SEND\t", "\trn-confirm\tprocessed\tRN_CONFIRM\t",
                 "\tconfirm-remote-reg-status\tprocessed\tCONFIRM_REMOTE_REG_STATUS\t" })
            QVERIFY2(received.contains(QLatin1String(line) + sentEntry->id), line);
        // The confirmation's window is what the desktop would show after the receive.
        QVERIFY2(received.contains(QStringLiteral("action\tshow-confirmation\t") + sentEntry->id), qPrintable(received));

        const auto answered = entry(msgId);
        // Once answered, the entry is at state 2 with status G, a non-empty rvkid, and an order
        // reference of "ORD-" followed by that rvkid.
        QCOMPARE(answered->state, 2);
        QVERIFY(!answered->rvkid.isEmpty());
        QCOMPARE(answered->status, QStringLiteral("G"));
        QCOMPARE(answered->orderreference, QStringLiteral("ORD-") + answered->rvkid);
        const TPathOfMessage &paths = answered->PathOfMessage;
        // Every file path the answers recorded in the entry's PathOfMessage must exist on disk.
        for (const QString &path : { paths.vkrtmessagesent, paths.vkrtmessagedelivered, paths.ovdsent, paths.psrnconfirm,
                 paths.chdelivered, paths.chresult, paths.remoteregstatus, paths.confirmremoteregstatus })
            QVERIFY2(QFile::exists(path), qPrintable(path));
        const CliResult listed = cli({ "outdocs" });
        QVERIFY2(listed.out.contains(msgId), qPrintable(listed.out));
        // Only with version 2 does the dispatcher log carry Driver_KORT2 PutMessage.
        if (version == QLatin1String("2"))
            QVERIFY(readFile(home() + QStringLiteral("/Log/Dispetcher.log")).contains("Driver_KORT2: PutMessage"));
    }

    // The broker out of reach: the send is queued in orva-kortd's outbox and leaves once the
    // broker can be reached again.
    void sendWhileTheBrokerIsOutOfReach()
    {
        // The old orva-kortd is stopped before configure rewrites its Uplink and a new process is
        // started with that setting.
        QVERIFY(m_kortd->stop());
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("amqp://127.0.0.1:1"));
        m_kortd = std::make_unique<KortdProcess>(home());
        QVERIFY(m_kortd->start());
        const QString file = m_home->filePath(QStringLiteral("r2.ovz"));
        QCOMPARE(cli({ "new", "d300.00", "20", "--user", "ip", "-o", file, "page_300_00_01.kv=3",
                     "page_300_02_01.vat@1:1=12000", "page_300_01_01.vat@1:1=5000" }).exitCode, 0);
        // The send still succeeds while the broker is out of reach.
        const CliResult sent = cli({ "send", file, "--user", "ip" });
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err + sent.out));
        const QString msgId = sent.out.section(QLatin1Char('\t'), 2).trimmed();
        QCOMPARE(entry(msgId)->state, 0);
        // A receive while out of reach leaves the entry at state 0.
        cli({ "receive" });
        QCOMPARE(entry(msgId)->state, 0);

        QVERIFY(m_kortd->stop());
        // Uplink is set back to the shared node's URL, and a new orva-kortd is started with it.
        KortdProcess::configure(home(), QStringLiteral("Uplink"), m_node.url());
        m_kortd = std::make_unique<KortdProcess>(home());
        QVERIFY(m_kortd->start());
        // Receive is polled until the queued send has been answered and the entry reaches state 2,
        // for at most 60 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                cli({ "receive" });
                return entry(msgId)->state == 2;
            },
            60000));
    }
};

ORVA_REGISTER_TEST(TestSendBroker)
#include "tst_sendbroker.moc"

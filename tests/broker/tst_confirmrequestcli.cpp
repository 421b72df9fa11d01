// orva-cli confirm-request end to end: a request goes through orva-kortd and the shared broker
// node to orva-authority, whose answer-confirms is received, verified and filed in the store;
// the list then shows the request processed with the return it confirms. Refusals change
// nothing.

#include "brokertest.h"
#include "kortdprocess.h"

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include "platform/registryini.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Test case with one workstation home, one running orva-kortd and one authority simulator, all
// created in initTestCase and used by the single test; cleanupTestCase stops the two processes.
class TestConfirmRequestCli : public QObject
{
    Q_OBJECT

    BrokerNode m_node;
    // Holds the PKI material, the simulator's state directory and its scenario file for as long as
    // the test object lives.
    QTemporaryDir m_dir;
    // The taxpayer number is also the tail of the authority's name, and the listed confirmed
    // document's rnn must equal it.
    QString m_number;
    QString m_authority;
    // Held by pointer so they can be built in initTestCase, after the broker node is known, in the
    // order the setup needs.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_kortd;
    // Stays null if startAuthority fails, which is why cleanupTestCase tests it before stopping.
    std::unique_ptr<QProcess> m_simulator;

    // Dereferences m_home, so it is only usable once initTestCase has created the home.
    QString home() const { return m_home->path(); }
    // The test checks that this store file is absent after the two refused sends, to prove they
    // wrote nothing.
    QString storeFile() const { return home() + QStringLiteral("/ConfirmRequest/ConfirmRequestStore.xml"); }
    // Every command runs against this test's home by putting --home first; the third argument goes
    // unchanged to runOrvaCli on each call.
    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home() } + arguments, {}, QStringLiteral("ip123"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // sharedBrokerNode reports failure only through error, so a non-empty error stops the
        // setup here.
        m_node = sharedBrokerNode(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_number = QStringLiteral("581011005125");
        m_authority = QStringLiteral("C=KZ;O=FISKO3;CN=CONF-") + m_number;
        m_home = std::make_unique<TempHome>();
        QVERIFY(prepareWorkstation(m_node, home(), m_dir.filePath(QStringLiteral("pki")), m_number, m_authority));
        // The Delivery ServerName registry value is set to the same name the simulator is started
        // under below.
        RegistryIni(home()).writeValue(QStringLiteral("SOFTWARE\\ORVA\\Delivery"), QStringLiteral("ServerName"), m_authority);
        m_kortd = std::make_unique<KortdProcess>(home());
        // orva-kortd is started before the simulator and before any command that sends or
        // receives.
        QVERIFY(m_kortd->start());
        const QString scenario = m_dir.filePath(QStringLiteral("answers.txt"));
        // The scenario holds nothing but a comment line, which leaves the simulator to its
        // built-in answer.
        writeFile(scenario, "# the built-in answer to request-confirms\n");
        QString started;
        // On failure startAuthority returns null and leaves its message in started, which the
        // check below prints.
        m_simulator = startAuthority(m_node, home(), m_dir.filePath(QStringLiteral("pki")),
                                     m_dir.filePath(QStringLiteral("state")), m_authority, scenario, started);
        QVERIFY2(m_simulator, qPrintable(started));
    }

    void cleanupTestCase()
    {
        // Guarded because a failed QVERIFY in initTestCase can return before these pointers were
        // set.
        if (m_simulator)
            QVERIFY(stopAuthority(*m_simulator));
        if (m_kortd)
            QVERIFY(m_kortd->stop());
    }

    // The steps depend on their order: the refusals run while no store exists, then one send, a
    // refused second send, the receive loop, the list, and a final send that only passes once the
    // answer is filed.
    void requestIsAnswered()
    {
        // Wrong options and a missing mandatory field change nothing.
        const CliResult badPeriod = cli({ "confirm-request", "send", "--period", "Q7-2026", "--form", "d300.00.20" });
        // An unacceptable period value gives exit code 2, while a missing mandatory form gives 1
        // with the field's message on stderr.
        QCOMPARE(badPeriod.exitCode, 2);
        const CliResult noForm = cli({ "confirm-request", "send", "--period", "K1-2026" });
        QCOMPARE(noForm.exitCode, 1);
        QVERIFY2(noForm.err.contains(QStringLiteral("Поле \"Код налоговой отчетности\" не заполнено!")), qPrintable(noForm.err));
        QVERIFY(!QFile::exists(storeFile()));

        const CliResult sent = cli({ "confirm-request", "send", "--period", "K1-2026", "--form", "d300.00.20", "--way",
                                     "3", "--kind", "1" });
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err + sent.out));
        // The document id is the first tab-separated field of the send's output, and it must start
        // with '{'.
        const QString docId = sent.out.section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(docId.startsWith(QLatin1Char('{')), qPrintable(sent.out));
        // One request of the taxpayer at a time.
        const CliResult again = cli({ "confirm-request", "send", "--period", "Y2025", "--form", "d300.00.20" });
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("Дождитесь ответа на предыдущий запрос!")), qPrintable(again.err));

        QString received;
        // Each poll runs receive and appends its output to what came before, so a line printed by
        // an earlier poll still counts; the wait ends when the answer-confirms line marked
        // processed appears, or after 60 seconds.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         received += cli({ "receive" }).out;
                         return received.contains(QLatin1String("\tanswer-confirms\tprocessed"));
                     },
                     60000),
                 qPrintable(received));
        const CliResult listed = cli({ "confirm-request", "list", "--json" });
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        // The JSON list must hold exactly one request, under the id the send printed.
        const QJsonArray requests = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        QCOMPARE(requests.size(), 1);
        const QJsonObject request = requests.first().toObject();
        QCOMPARE(request.value("id").toString(), docId);
        // 18 is the state the list must show once the answer has been filed.
        QCOMPARE(request.value("state").toInt(), 18);
        const QJsonArray documents = request.value("documents").toArray();
        QCOMPARE(documents.size(), 1);
        // The confirmed return's code is the sent form without its leading 'd', and its rnn is the
        // user's number.
        QCOMPARE(documents.first().toObject().value("code").toString(), QStringLiteral("300.00.20"));
        QCOMPARE(documents.first().toObject().value("rnn").toString(), m_number);
        // The received answer is filed under ConfirmRequest/in with the request's id as its name.
        QVERIFY(QFile::exists(home() + QStringLiteral("/ConfirmRequest/in/") + docId));

        // Answered: the next request may go.
        const CliResult next = cli({ "confirm-request", "send", "--period", "Y2025", "--form", "d300.00.20" });
        // The same kind of send that was refused before the answer now succeeds.
        QVERIFY2(next.exitCode == 0, qPrintable(next.err + next.out));
    }
};

ORVA_REGISTER_TEST(TestConfirmRequestCli)
#include "tst_confirmrequestcli.moc"

// orva-cli send from the outside, against a real orva-kortd whose broker is out of reach, so
// that every message sent stays queued in its outbox: what a send needs before it goes, the line per file, the registry entry, and an attempt after
// one that ended between the entry's save and the put's answer.

#include "delivery/kortclient.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"
#include "kortdprocess.h"

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kUser = QStringLiteral("ip");
const QString kPassword = QStringLiteral("ip123");

} // namespace

class TestSendCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;

    QString home() const { return m_home->path(); }
    CliResult cli(const QStringList &arguments)
    {
        return runOrvaCli(QStringList { QStringLiteral("--home"), home() } + arguments, {}, kPassword);
    }
    // A demo VAT return of the user, with the taxpayer's data filled in.
    QString demoReturn(const QString &name)
    {
        const QString file = m_home->filePath(name);
        const CliResult made = cli({ "new", "d300.00", "20", "--user", kUser, "-o", file, "page_300_00_01.kv=2",
            "page_300_02_01.vat@1:1=12000", "page_300_01_01.vat@1:1=5000" });
        return made.exitCode == 0 ? file : QString();
    }
    std::unique_ptr<TOutDocManager> registry() const
    {
        auto outDocs = std::make_unique<TOutDocManager>(home() + QStringLiteral("/Repository/OutDocs.xml"), home());
        outDocs->Refresh();
        return outDocs;
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        // The signing key is the user's: the check before sending compares the numbers.
        KortdProcess::configure(home(), QStringLiteral("RegistrationNumber"), QStringLiteral("581011005124"));
        // Nothing listens there: what is sent waits in the outbox.
        KortdProcess::configure(home(), QStringLiteral("Uplink"), QStringLiteral("amqp://127.0.0.1:1"));
    }
    void cleanup() { m_home.reset(); }

    void whatASendNeeds()
    {
        const QString file = demoReturn(QStringLiteral("r.ovz"));
        QVERIFY(!file.isEmpty());
        const QString key = m_home->filePath(QStringLiteral("Client2.bin"));

        CliResult noKey = cli({ "send", file, "--user", kUser });
        QCOMPARE(noKey.exitCode, 2);
        QVERIFY2(noKey.err.contains(QLatin1String("--key")), qPrintable(noKey.err));
        CliResult missingKey = cli({ "send", file, "--user", kUser, "--key", m_home->filePath("none.bin") });
        QCOMPARE(missingKey.exitCode, 2);
        CliResult wrongPassword
            = runOrvaCli({ "--home", home(), "send", file, "--user", kUser, "--key", key }, {}, QStringLiteral("x"));
        QCOMPARE(wrongPassword.exitCode, 2);
        CliResult noDaemon = cli({ "send", file, "--user", kUser, "--key", key });
        QCOMPARE(noDaemon.exitCode, 2);
        QVERIFY2(noDaemon.err.contains(QLatin1String("scripts/delivery.sh start")), qPrintable(noDaemon.err));
        QVERIFY(!QFile::exists(home() + QStringLiteral("/Repository/Save")));

        KortdProcess daemon(home());
        QVERIFY(daemon.start());
        // The key given before is remembered: this run needs no --key.
        CliResult sent = cli({ "send", file, "--user", kUser });
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
        const QRegularExpression line(QStringLiteral("^(.*)\tsent\t(\\{[0-9A-F-]{36}\\})\n$"));
        const QRegularExpressionMatch match = line.match(sent.out);
        QVERIFY2(match.hasMatch(), qPrintable(sent.out));
        QCOMPARE(match.captured(1), file);
        const auto outDocs = registry();
        QCOMPARE(outDocs->Count(), 1);
        QCOMPARE(outDocs->Items(0)->VKRTID, match.captured(2));
        QCOMPARE(outDocs->Items(0)->state, 0);
        QVERIFY(readFile(home() + QStringLiteral("/profile.xml")).contains("<KeysPath>" + key.toUtf8() + "</KeysPath>"));

        // Again, with a second return and a broken file in the same run.
        const QString second = demoReturn(QStringLiteral("r2.ovz"));
        const QString broken = m_home->filePath(QStringLiteral("broken.ovz"));
        writeFile(broken, "<document");
        CliResult batch = cli({ "send", file, broken, second, "--user", kUser });
        QCOMPARE(batch.exitCode, 1);
        const QStringList lines = batch.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), file + QStringLiteral("\talready-registered\t"));
        QCOMPARE(lines.at(1), broken + QStringLiteral("\tunreadable\t"));
        QVERIFY2(lines.at(2).startsWith(second + QStringLiteral("\tsent\t{")), qPrintable(lines.at(2)));
        KortClient client(home());
        QCOMPARE(client.outboxCount(), 2);
    }

    // The entry was saved, then the run ended: before the put, or after the put but before its
    // answer was recorded. The next run reuses the entry, and one message is in the outbox.
    void attemptAfterAnInterruptedOne_data()
    {
        QTest::addColumn<bool>("putBefore");
        QTest::newRow("ended before the put") << false;
        QTest::newRow("ended after the put") << true;
    }
    void attemptAfterAnInterruptedOne()
    {
        QFETCH(bool, putBefore);
        const QString file = demoReturn(QStringLiteral("r.ovz"));
        QVERIFY(!file.isEmpty());
        const QString key = m_home->filePath(QStringLiteral("Client2.bin"));
        KortdProcess daemon(home());
        QVERIFY(daemon.start());
        QString firstMsgId;
        if (putBefore) {
            CliResult first = cli({ "send", file, "--user", kUser, "--key", key });
            QCOMPARE(first.exitCode, 0);
            firstMsgId = first.out.section(QLatin1Char('\t'), 2).trimmed();
        } else {
            // An entry as a run writes it before the put.
            XMLDocument document;
            document.LoadFromFile(file);
            const auto outDocs = registry();
            auto entry = std::make_unique<TDocument>();
            entry->id = document.Root()->GetAttribute(QStringLiteral("id"));
            QVERIFY(!entry->id.isEmpty());
            entry->code = QStringLiteral("d300.00");
            entry->ver = QStringLiteral("20");
            outDocs->Add(std::move(entry));
            QVERIFY(outDocs->SaveToFile());
        }
        {
            // What the interrupted run left: the entry in state 0 without its MsgID.
            const auto outDocs = registry();
            QCOMPARE(outDocs->Count(), 1);
            outDocs->Items(0)->VKRTID.clear();
            QVERIFY(outDocs->SaveToFile());
        }
        CliResult again = cli({ "send", file, "--user", kUser, "--key", key });
        QVERIFY2(again.exitCode == 0, qPrintable(again.err + again.out));
        const QString msgId = again.out.section(QLatin1Char('\t'), 2).trimmed();
        if (putBefore)
            QCOMPARE(msgId, firstMsgId);
        const auto outDocs = registry();
        QCOMPARE(outDocs->Count(), 1);
        QCOMPARE(outDocs->Items(0)->VKRTID, msgId);
        KortClient client(home());
        QCOMPARE(client.outboxCount(), 1);
    }
};

ORVA_REGISTER_TEST(TestSendCli)
#include "tst_sendcli.moc"

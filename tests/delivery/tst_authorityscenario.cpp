// orva-authority's scenario file and its reading of incoming bodies: rules in file order
// before the built-in ones, every malformed line refused with its line and column (and the
// simulator stopped with them), and notice requests known by their body's document@type.

#include "testregistry.h"

#include "delivery/authorityanswers.h"
#include "delivery/authorityscenario.h"
#include "delivery/authorityfollowups.h"
#include "inbox/refssyncrequest.h"
#include "repository/refssync.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace orva;

class TestAuthorityScenario : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without a rule of its own, a reference-book request is answered with its book's changes,
    // in the form the receiving plugin reads.
    void refsSyncQueryIsAnsweredWithTheBooksChanges_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("records");
        QTest::newRow("TaxOrg") << "TaxOrg" << 2;
        QTest::newRow("another book") << "Banks" << 0;
    }
    void refsSyncQueryIsAnsweredWithTheBooksChanges()
    {
        QFETCH(QString, book);
        QFETCH(int, records);
        const Scenario scenario = Scenario::defaults();
        const ScenarioRule *rule = scenario.match({ QStringLiteral("refs-sync-query"), {}, {}, {} });
        QVERIFY(rule);
        QCOMPARE(rule->action, ScenarioRule::Action::Answer);
        QCOMPARE(rule->answerType, QStringLiteral("refs-sync"));
        AnswerFacts facts;
        facts.content = syncRequestBody(QStringLiteral("{A0000000-0000-0000-0000-000000000001}"),
            { book, QStringLiteral("01.02.09"), {}, QStringLiteral("ISNA") }, QStringLiteral("BY_LAST"),
            QDate(2009, 2, 1), {});
        const SyncAnswer answer = parseSyncAnswer(buildGeneratedAnswer(rule->answerType, rule->version, facts));
        QCOMPARE(answer.directory, book);
        QCOMPARE(answer.syncType, QStringLiteral("BY_LAST"));
        QCOMPARE(answer.records.size(), records);
        if (records > 0) {
            QCOMPARE(answer.keyAttr, QStringLiteral("code"));
            QCOMPARE(answer.records.first().first(), qMakePair(QStringLiteral("code"), QStringLiteral("0302")));
        }
    }

    void rulesDecideInFileOrder()
    {
        QTemporaryDir dir;
        QFile body(dir.filePath(QStringLiteral("list.xml")));
        QVERIFY(body.open(QIODevice::WriteOnly));
        body.write("<document type=\"rn-doc-list\"/>");
        body.close();
        const Scenario scenario = Scenario::parse(
            "# comment line\n"
            "\n"
            "when type=rn-doc rnn=600400123456 then refuse version=3 code=12 text=\"Wrong \\\"period\\\"\" "
            "error.np_name=X\r\n"
            "when type=rn-doc then confirm version=1 delay=250 duplicate tamper link.pril_count=3 "
            "also=rn-ovd-send,charge-result-notify:2 # trailing\n"
            "when type=request-doc-status then answer type=rn-doc-list version=2 body=@list.xml sign-as=VAT\n"
            "when op=confirm-request then silent notes=none\n",
            QStringLiteral("s.txt"), dir.path());

        const ScenarioRule *refusal = scenario.match({ QStringLiteral("rn-doc"), {}, QStringLiteral("600400123456"), {} });
        QVERIFY(refusal);
        QCOMPARE(refusal->line, 3);
        QCOMPARE(refusal->action, ScenarioRule::Action::Refuse);
        QCOMPARE(refusal->text, QStringLiteral("Wrong \"period\""));
        QCOMPARE(refusal->errorAttributes.value(0), qMakePair(QStringLiteral("np_name"), QStringLiteral("X")));

        const ScenarioRule *confirm = scenario.match({ QStringLiteral("rn-doc"), {}, QStringLiteral("1"), {} });
        QCOMPARE(confirm->line, 4);
        QCOMPARE(confirm->delayMs, 250);
        QVERIFY(confirm->duplicate && confirm->tamper && !confirm->unsignedAnswer);
        QCOMPARE(confirm->version, QStringLiteral("1"));
        QCOMPARE(confirm->followUps, (QList<FollowUp> { { QStringLiteral("rn-ovd-send"), {} },
                                         { QStringLiteral("charge-result-notify"), QStringLiteral("2") } }));

        const ScenarioRule *answer = scenario.match({ QStringLiteral("request-doc-status"), {}, {}, {} });
        QCOMPARE(answer->body, QByteArray("<document type=\"rn-doc-list\"/>"));
        QCOMPARE(answer->signAs, QStringLiteral("VAT"));

        const Scenario generated = Scenario::parse("when type=q then answer type=comparison-reg-data\n", {}, {});
        QCOMPARE(generated.match({ QStringLiteral("q"), {}, {}, {} })->answerType, QStringLiteral("comparison-reg-data"));

        const ScenarioRule *silent = scenario.match({ QStringLiteral("rn-oper"), {}, {}, QStringLiteral("confirm-request") });
        QCOMPARE(silent->action, ScenarioRule::Action::Silent);
        QVERIFY(!silent->notes);

        // What the file does not decide, the built-in rules do.
        const ScenarioRule *crypto = scenario.match({ QStringLiteral("CRYPTO"), {}, {}, {} });
        QCOMPARE(crypto->line, 0);
        QCOMPARE(crypto->action, ScenarioRule::Action::Confirm);
        QCOMPARE(scenario.match({ QStringLiteral("other"), {}, {}, {} })->action, ScenarioRule::Action::Silent);
    }

    void malformedLinesNameTheirPlace_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("place");
        QTest::newRow("no when") << QByteArray("# ok\n  confirm\n") << QStringLiteral("s.txt:2:3:");
        QTest::newRow("no then") << QByteArray("when type=a confirm\n") << QStringLiteral("s.txt:1:13:");
        QTest::newRow("no action") << QByteArray("when type=a then\n") << QStringLiteral("s.txt:1:17:");
        QTest::newRow("unknown condition") << QByteArray("\nwhen colour=red then silent\n") << QStringLiteral("s.txt:2:6:");
        QTest::newRow("empty condition") << QByteArray("when type= then silent\n") << QStringLiteral("s.txt:1:11:");
        QTest::newRow("unknown action") << QByteArray("when type=a then explode\n") << QStringLiteral("s.txt:1:18:");
        QTest::newRow("unknown option") << QByteArray("when type=a then confirm loud\n") << QStringLiteral("s.txt:1:26:");
        QTest::newRow("bad delay") << QByteArray("when type=a then confirm delay=soon\n") << QStringLiteral("s.txt:1:32:");
        QTest::newRow("open quote") << QByteArray("when type=a then refuse text=\"never closed\n") << QStringLiteral("s.txt:1:30:");
        QTest::newRow("answer without body") << QByteArray("when type=a then answer type=b\n") << QStringLiteral("s.txt:1:18:");
        QTest::newRow("confirm version 3") << QByteArray("when type=a then confirm version=3\n") << QStringLiteral("s.txt:1:18:");
        QTest::newRow("missing body file") << QByteArray("when type=a then answer type=b body=@nothing.xml\n")
                                           << QStringLiteral("s.txt:1:37:");
        QTest::newRow("bad attribute name") << QByteArray("when type=a then confirm link.1x=2\n") << QStringLiteral("s.txt:1:26:");
        QTest::newRow("unknown follow-up") << QByteArray("when type=a then confirm also=rn-ovd-send,rn-party\n")
                                           << QStringLiteral("s.txt:1:31:");
        QTest::newRow("answer of another type without body")
            << QByteArray("when type=a then answer type=rn-confirm\n") << QStringLiteral("s.txt:1:18:");
        QTest::newRow("advice without file") << QByteArray("when type=a then advice\n") << QStringLiteral("s.txt:1:18:");
    }

    void malformedLinesNameTheirPlace()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, place);
        QTemporaryDir dir;
        try {
            Scenario::parse(text, QStringLiteral("s.txt"), dir.path());
            QFAIL("accepted");
        } catch (const ScenarioError &error) {
            QVERIFY2(error.message().startsWith(place), qPrintable(error.message()));
        }
    }

    void malformedScenarioStopsTheSimulator()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("bad.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("when type=rn-doc then confirm\nwhen type=x then frobnicate\n");
        file.close();
        QProcess simulator;
        simulator.start(QStringLiteral(ORVA_AUTHORITY),
                        { QStringLiteral("--broker"), QStringLiteral("amqp://127.0.0.1:1"), QStringLiteral("--home"),
                          dir.filePath(QStringLiteral("home")), QStringLiteral("--scenario"), file.fileName() });
        QVERIFY(simulator.waitForFinished(30000));
        QCOMPARE(simulator.exitCode(), 2);
        const QString err = QString::fromUtf8(simulator.readAllStandardError());
        QVERIFY2(err.contains(file.fileName() + QStringLiteral(":2:18: unknown action \"frobnicate\"")), qPrintable(err));
    }

    void incomingBodies_data()
    {
        QTest::addColumn<QString>("msgType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("readable");
        QTest::newRow("document") << "rn-doc" << QByteArray("<document type=\"x\" version=\"2\"/>") << "rn-doc" << ""
                                  << true;
        QTest::newRow("notice by its body") << "" << QByteArray("<document type=\"notice-request\"><troubleitem/></document>")
                                            << "notice-request" << "" << true;
        QTest::newRow("envelope") << "" << QByteArray("<message><from/><document type=\"rn-oper\"><operation id=\"confirm-request\"/></document></message>")
                                  << "rn-oper" << "confirm-request" << true;
        QTest::newRow("not XML") << "" << QByteArray("\x30\x82\x01") << "" << "" << false;
        QTest::newRow("other root") << "rn-doc" << QByteArray("<notify/>") << "rn-doc" << "" << false;
    }

    void incomingBodies()
    {
        QFETCH(QString, msgType);
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        QFETCH(QString, operation);
        QFETCH(bool, readable);
        TDSMessage message;
        message.MsgType = msgType;
        message.From.Client = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");
        const IncomingReading reading = readIncoming(message, body);
        QVERIFY2(reading.readable == readable, qPrintable(reading.facts.type + QLatin1Char(' ') + reading.problem));
        QCOMPARE(reading.problem.isEmpty(), readable);
        QCOMPARE(reading.facts.type, type);
        QCOMPARE(reading.facts.operation, operation);
        QCOMPARE(reading.facts.rnn, QStringLiteral("600400123456"));
    }

    void externalEntitiesStayOutside()
    {
        TDSMessage message;
        const IncomingReading reading = readIncoming(
            message, "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><document type=\"&e;\"/>");
        QVERIFY2(!reading.facts.type.contains(QLatin1String("root")), qPrintable(reading.facts.type));
    }
};

ORVA_REGISTER_TEST(TestAuthorityScenario)
#include "tst_authorityscenario.moc"

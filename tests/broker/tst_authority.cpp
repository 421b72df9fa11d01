// orva-authority as a real process on the shared broker node, answering a workstation's
// orva-kortd: delivery notes by Notify, signed confirmations and refusals, the scenario's
// refusal, tampered answer, duplicate and silence, notice requests routed by their body, note 3
// for an unknown recipient, and crypto requests.

#include "brokertest.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testregistry.h"

#include "delivery/authorityscenario.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"
#include "delivery/dispdriver.h"
#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/xml/xmldocument.h"
#include "platform/registryini.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

struct Arrival
{
    TDSMessage message;
    int signatureCode = -1; // of the first signature; -1 when not signed
    QString signer;
    QByteArray content;
};

} // namespace

class TestAuthority : public QObject
{
    Q_OBJECT

    BrokerNode m_node;
    QTemporaryDir m_dir;
    QString m_number;
    QString m_authority; // this test's own authority name
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_kortd;
    std::unique_ptr<QProcess> m_simulator;
    std::unique_ptr<KortClient> m_client;
    std::optional<crypto::TrustStore> m_store;
    QList<Arrival> m_arrived;

    QString pki() const { return m_dir.filePath(QStringLiteral("pki")); }

    TAddress own() const
    {
        return { QLatin1String(kParticipantPrefix) + m_number, QStringLiteral("is-orva-client"),
                 QStringLiteral("s-tax-payer"), {} };
    }

    // Sends a signed document to the authority's document session.
    QString send(const QString &docId, const QByteArray &content, int notify = 3, QString type = QStringLiteral("rn-doc"),
                 const QString &session = QStringLiteral("s-isorvaserver-doc"), bool tamper = false)
    {
        kortproto::Frame request;
        request.set("content", content);
        const kortproto::Frame signedFrame = m_client->call(kortproto::Op::Sign, request);
        QByteArray body = signedFrame.value("signed");
        if (tamper)
            body[body.indexOf(content) + 1] = 'X';
        TDSMessage message;
        message.MsgType = type;
        message.Version = QStringLiteral("1");
        message.DocID = docId;
        message.Sign = true;
        message.SetNotify(notify);
        message.From = own();
        message.To = { m_authority, QStringLiteral("is-orva-server"), session, {} };
        message.SetBody(body);
        return m_client->put(message, newGuidText());
    }

    // Takes what has arrived, verifying each signed body.
    void collect()
    {
        while (auto got = m_client->get()) {
            Arrival arrival;
            arrival.message = *got;
            arrival.content = got->Body();
            if (got->Sign) {
                const crypto::VerifyOutcome outcome = crypto::verifySigned(*m_store, got->Body());
                arrival.signatureCode = outcome.report.signs.value(0).code;
                arrival.signer = CommonNameOf(outcome.report.signs.value(0).signer);
                arrival.content = outcome.content;
            }
            m_client->commitGet(got->MsgID);
            m_arrived << arrival;
        }
    }

    QList<Arrival> arrivalsFor(const QString &docId) const
    {
        QList<Arrival> list;
        for (const Arrival &arrival : m_arrived)
            if (arrival.message.DocID == docId)
                list << arrival;
        return list;
    }

    bool waitFor(const QString &docId, int count)
    {
        return QTest::qWaitFor(
            [&] {
                collect();
                return arrivalsFor(docId).size() >= count;
            },
            30000);
    }

    static QString noteResult(const Arrival &arrival)
    {
        XMLDocument document;
        document.LoadFromBuffer(arrival.content);
        return document.Root()->ChildByName(QStringLiteral("result"))->GetValue();
    }

    static XMLNode *child(XMLDocument &document, const Arrival &arrival, const QString &name)
    {
        document.LoadFromBuffer(arrival.content);
        return document.Root()->ChildByName(name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_node = sharedBrokerNode(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_number = uniqueRegistrationNumber();
        m_authority = QStringLiteral("C=KZ;O=FISKO3;CN=AUTH-") + m_number;
        m_home = std::make_unique<TempHome>();
        QVERIFY(prepareWorkstation(m_node, m_home->path(), pki(), m_number, m_authority));
        m_store = crypto::TrustStore::open(pki());
        RegistryIni(m_home->path()).writeValue(QStringLiteral("SOFTWARE\\ORVA\\Delivery"), QStringLiteral("ServerName"), m_authority);
        m_kortd = std::make_unique<KortdProcess>(m_home->path());
        QVERIFY(m_kortd->start());
        m_client = std::make_unique<KortClient>(m_home->path());
        m_client->setCallTimeoutMs(60000);
        QSignalSpy connection(m_client.get(), &KortClient::connectionEvent);
        m_client->initConnection(0);
        m_client->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty() && connection.last().at(0).toInt() == ceOpen, 30000);

        QFile scenario(m_dir.filePath(QStringLiteral("scenario.txt")));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("# this test's answers, by document id\n"
                       "when docid={00000000-0000-0000-0000-0000000000A1} then refuse version=3 code=12 "
                       "text=\"Wrong period\" error.np_name=\"TOO \\\"Romashka\\\"\" error.check_type=2\n"
                       "when docid={00000000-0000-0000-0000-0000000000A2} then confirm tamper\n"
                       "when docid={00000000-0000-0000-0000-0000000000A3} then confirm duplicate\n"
                       "when docid={00000000-0000-0000-0000-0000000000A4} then silent\n"
                       "when docid={00000000-0000-0000-0000-0000000000A5} then confirm version=1 delay=200 "
                       "link.contractnumber=17\n"
                       "when docid={00000000-0000-0000-0000-0000000000A6} then confirm unsigned\n"
                       "when docid={00000000-0000-0000-0000-0000000000A7} then confirm sign-as=REPORT notes=none\n"
                       "when type=notice-request then answer type=notice-answer version=2 "
                       "body=\"<document type='notice-answer'/>\"\n"
                       "when type=query_troublelist_notify then advice file=media/advice.p7s\n");
        scenario.close();

        QString started;
        m_simulator = startAuthority(m_node, m_home->path(), pki(), m_dir.filePath(QStringLiteral("state")), m_authority,
            scenario.fileName(), started);
        QVERIFY2(m_simulator, qPrintable(started));
    }

    void cleanupTestCase()
    {
        m_client.reset();
        if (m_simulator)
            QVERIFY(stopAuthority(*m_simulator));
        if (m_kortd)
            QVERIFY(m_kortd->stop());
    }

    void answersByTheScenario_data()
    {
        QTest::addColumn<QString>("docId");
        QTest::addColumn<QStringList>("expected"); // after the two notes, in order
        QTest::addColumn<int>("answerSignature");
        QTest::newRow("confirmed") << QStringLiteral("{00000000-0000-0000-0000-0000000000B1}")
                                   << QStringList { "rn-confirm" } << 0;
        QTest::newRow("refused") << QStringLiteral("{00000000-0000-0000-0000-0000000000A1}")
                                 << QStringList { "rn-refuse" } << 0;
        QTest::newRow("tampered") << QStringLiteral("{00000000-0000-0000-0000-0000000000A2}")
                                  << QStringList { "rn-confirm" } << int(crypto::CodeContentAltered);
        QTest::newRow("duplicate") << QStringLiteral("{00000000-0000-0000-0000-0000000000A3}")
                                   << QStringList { "rn-confirm", "rn-confirm" } << 0;
        QTest::newRow("delayed version 1") << QStringLiteral("{00000000-0000-0000-0000-0000000000A5}")
                                           << QStringList { "rn-confirm" } << 0;
        QTest::newRow("unsigned") << QStringLiteral("{00000000-0000-0000-0000-0000000000A6}")
                                  << QStringList { "rn-confirm" } << -1;
    }

    void answersByTheScenario()
    {
        QFETCH(QString, docId);
        QFETCH(QStringList, expected);
        QFETCH(int, answerSignature);
        const QString msgId = send(docId, "<document type=\"rn-doc\" version=\"1\"><rnn>1</rnn></document>");
        QVERIFY(waitFor(docId, 2 + int(expected.size())));
        const QList<Arrival> got = arrivalsFor(docId);
        QCOMPARE(got.size(), 2 + expected.size());
        // Notes 1 and 2, signed by the delivery node, then the answers, from the authority.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(got[i].message.MsgType, QStringLiteral("kort-note"));
            QCOMPARE(got[i].signatureCode, 0);
            QCOMPARE(got[i].signer, crypto::TestPki::kDeliveryNode);
            QCOMPARE(noteResult(got[i]), QString::number(i + 1));
            XMLDocument note;
            QCOMPARE(child(note, got[i], QStringLiteral("refer_uuid"))->GetValue(), msgId);
        }
        QSet<QString> ids;
        for (int i = 0; i < expected.size(); ++i) {
            const Arrival &answer = got[2 + i];
            QCOMPARE(answer.message.MsgType, expected[i]);
            QCOMPARE(answer.signatureCode, answerSignature);
            QCOMPARE(answer.message.From.Client, m_authority);
            ids << answer.message.MsgID;
            if (answerSignature == 0)
                QCOMPARE(answer.signer, CommonNameOf(m_authority));
            if (answerSignature == 0 || answerSignature == -1) {
                XMLDocument document;
                XMLNode *link = child(document, answer, QStringLiteral("link"));
                QVERIFY(link);
                QCOMPARE(link->GetAttribute(QStringLiteral("id")), docId);
                QCOMPARE(link->GetAttribute(QStringLiteral("type")), QStringLiteral("rn-doc"));
            }
        }
        QCOMPARE(ids.size(), expected.size()); // a duplicate is a second message
        if (QTest::currentDataTag() == QLatin1String("refused")) {
            XMLDocument document;
            XMLNode *error = child(document, got[2], QStringLiteral("error"));
            QCOMPARE(got[2].message.Version, QStringLiteral("3"));
            QCOMPARE(error->GetAttribute(QStringLiteral("code")), QStringLiteral("12"));
            QCOMPARE(error->GetAttribute(QStringLiteral("text")), QStringLiteral("Wrong period"));
            QCOMPARE(error->GetAttribute(QStringLiteral("np_name")), QStringLiteral("TOO \"Romashka\""));
            QCOMPARE(error->GetAttribute(QStringLiteral("check_type")), QStringLiteral("2"));
        }
        if (QTest::currentDataTag() == QLatin1String("delayed version 1")) {
            XMLDocument document;
            XMLNode *link = child(document, got[2], QStringLiteral("link"));
            QCOMPARE(got[2].message.Version, QStringLiteral("1"));
            QCOMPARE(link->GetAttribute(QStringLiteral("contractnumber")), QStringLiteral("17"));
            QCOMPARE(link->GetAttribute(QStringLiteral("kort_version")), QStringLiteral("3"));
            QVERIFY(!link->GetAttribute(QStringLiteral("rvkid")).isEmpty());
        }
    }

    void notesOnlyWhenAsked_data()
    {
        QTest::addColumn<int>("notify");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("none") << 0 << QStringList {};
        QTest::newRow("sent") << 1 << QStringList { "1" };
        QTest::newRow("delivered") << 2 << QStringList { "2" };
    }

    void notesOnlyWhenAsked()
    {
        QFETCH(int, notify);
        QFETCH(QStringList, notes);
        const QString docId = newGuidText();
        send(docId, "<document type=\"rn-doc\" version=\"1\"/>", notify);
        QVERIFY(waitFor(docId, int(notes.size()) + 1));
        const QList<Arrival> got = arrivalsFor(docId);
        QStringList results;
        for (const Arrival &arrival : got)
            if (arrival.message.MsgType == QLatin1String("kort-note"))
                results << noteResult(arrival);
        QCOMPARE(results, notes);
        QCOMPARE(got.last().message.MsgType, QStringLiteral("rn-confirm"));
    }

    void silenceAndSignerChoice()
    {
        // The silent one goes first; the authority handles its queue in order, so once the
        // next message's answer is here, a silent answer would have been here too.
        const QString silent = QStringLiteral("{00000000-0000-0000-0000-0000000000A4}");
        const QString other = QStringLiteral("{00000000-0000-0000-0000-0000000000A7}");
        send(silent, "<document type=\"rn-doc\" version=\"1\"/>");
        send(other, "<document type=\"rn-doc\" version=\"1\"/>");
        QVERIFY(waitFor(other, 1));
        QVERIFY(waitFor(silent, 2));
        for (const Arrival &arrival : arrivalsFor(silent))
            QCOMPARE(arrival.message.MsgType, QStringLiteral("kort-note"));
        const QList<Arrival> answer = arrivalsFor(other);
        QCOMPARE(answer.size(), 1); // notes=none
        QCOMPARE(answer[0].signer, QStringLiteral("REPORT"));
    }

    void badSignatureIsRefused()
    {
        const QString docId = newGuidText();
        send(docId, "<document type=\"rn-doc\" version=\"1\"/>", 0, QStringLiteral("rn-doc"),
             QStringLiteral("s-isorvaserver-doc"), true);
        QVERIFY(waitFor(docId, 1));
        const Arrival refusal = arrivalsFor(docId).first();
        QCOMPARE(refusal.message.MsgType, QStringLiteral("rn-refuse"));
        XMLDocument document;
        QCOMPARE(child(document, refusal, QStringLiteral("error"))->GetAttribute(QStringLiteral("code")),
                 QString::number(crypto::CodeContentAltered));
    }

    // The outgoing window's requests: a confirmation request is confirmed with a link to the
    // document, a state request answered with the state of each document it names.
    void outgoingWindowRequestsAreAnswered()
    {
        const QString docId = newGuidText();
        send(docId,
            "<document type=\"rn-oper\" version=\"2\"><operation id=\"confirm-request\" doctype=\"RN-1\" "
            "docid=\"RN-1\"/></document>",
            0, QStringLiteral("rn-oper"), QStringLiteral("s-otherreq"));
        QVERIFY(waitFor(docId, 1));
        const Arrival confirmation = arrivalsFor(docId).first();
        QCOMPARE(confirmation.message.MsgType, QStringLiteral("rn-confirm"));
        QCOMPARE(confirmation.signatureCode, 0);
        XMLDocument confirmDocument;
        const XMLNode *link = child(confirmDocument, confirmation, QStringLiteral("link"));
        QVERIFY(link);
        QCOMPARE(link->GetAttribute(QStringLiteral("id")), docId);
        QCOMPARE(link->GetAttribute(QStringLiteral("type")), QStringLiteral("rn-oper"));

        const QStringList asked { newGuidText(), newGuidText() };
        const QString requestId = QStringLiteral("status-") + m_number;
        send(requestId,
            QStringLiteral("<document type=\"request-doc-status\" version=\"2\"><rnn>%1</rnn>"
                           "<ID VKRTID=\"{AAAAAAAA-0000-0000-0000-000000000001}\">%2</ID>"
                           "<ID VKRTID=\"{AAAAAAAA-0000-0000-0000-000000000002}\">%3</ID></document>")
                .arg(m_number, asked.at(0), asked.at(1))
                .toUtf8(),
            0, QStringLiteral("request-doc-status"), QStringLiteral("s-otherreq"));
        QVERIFY(waitFor(requestId, 1));
        const Arrival list = arrivalsFor(requestId).first();
        QCOMPARE(list.message.MsgType, QStringLiteral("rn-doc-list"));
        XMLDocument listDocument;
        listDocument.LoadFromBuffer(list.content);
        QStringList listed;
        for (const XMLNode *item : listDocument.Root()->Children())
            if (item->GetName() == QLatin1String("document"))
                listed << item->GetAttribute(QStringLiteral("id"));
        QCOMPARE(listed, asked);
    }

    void noticeRequestRoutedByItsBody()
    {
        const QString docId = newGuidText();
        send(docId, "<document type=\"notice-request\" version=\"1\"><troubleitem rnn=\"1\"/></document>", 0,
             QString(), QStringLiteral("s-kkrvu"));
        QVERIFY(waitFor(docId, 1));
        const Arrival answer = arrivalsFor(docId).first();
        QCOMPARE(answer.message.MsgType, QStringLiteral("notice-answer"));
        QCOMPARE(answer.message.Version, QStringLiteral("2"));
        QCOMPARE(answer.signatureCode, 0);
        QCOMPARE(answer.message.From.Session, QStringLiteral("s-kkrvu"));
    }

    // A request of advices gets no message: the advices asked for are written to the scenario's
    // file, signed by the authority, as they are handed out on media.
    void adviceRequestWritesTheSignedAdviceFile()
    {
        const QString file = m_dir.filePath(QStringLiteral("media/advice.p7s"));
        QFile::remove(file);
        const QString docId = newGuidText();
        send(docId,
             "<document type=\"query_troublelist_notify\" version=\"1\"><troubleitem rnn=\"" + m_number.toUtf8()
                 + "\" notify_num=\"600101022008000001\" notify_date=\"01.02.2008\"/></document>",
             0, QString(), QStringLiteral("s-kkrvu"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 30000);
        QFile signedFile(file);
        QVERIFY(signedFile.open(QIODevice::ReadOnly));
        const crypto::VerifyOutcome outcome = crypto::verifySigned(*m_store, signedFile.readAll());
        QCOMPARE(outcome.report.signs.value(0).code, 0);
        XMLDocument advices;
        advices.LoadFromBuffer(outcome.content);
        const XMLNode *advice = advices.Root()->ChildByName(QStringLiteral("advice"));
        QVERIFY(advice);
        QCOMPARE(advice->GetAttribute(QStringLiteral("rnn")), m_number);
        QCOMPARE(advice->ChildByName(QStringLiteral("uvedprnum"))->GetValue(), QStringLiteral("600101022008000001"));
        collect();
        QVERIFY(arrivalsFor(docId).isEmpty());
    }

    void unknownRecipientGetsNoteThree()
    {
        const QString docId = newGuidText();
        const QString msgId = send(docId, "<document type=\"rn-doc\" version=\"1\"/>", 3, QStringLiteral("rn-doc"),
                                   QStringLiteral("s-nobody-") + m_number);
        QVERIFY(waitFor(docId, 1));
        const Arrival note = arrivalsFor(docId).first();
        QCOMPARE(note.message.MsgType, QStringLiteral("kort-note"));
        QCOMPARE(note.signatureCode, 0);
        QCOMPARE(noteResult(note), QStringLiteral("3"));
        XMLDocument document;
        QCOMPARE(child(document, note, QStringLiteral("refer_uuid"))->GetValue(), msgId);
    }

    void cryptoRequestIsAnswered()
    {
        const crypto::CryptoRequest request
            = crypto::buildCryptoRequest(crypto::CryptoRequestKind::RevocationList, m_authority);
        const crypto::CryptoServerAddress server = crypto::cryptoServerAddress();
        TDSMessage message;
        message.MsgType = QStringLiteral("CRYPTO");
        message.DocID = request.id;
        message.From = own();
        message.To = { server.client, server.application, server.session, {} };
        message.SetBody(request.body);
        m_client->put(message, newGuidText());
        QVERIFY(waitFor(request.id, 1));
        const Arrival answer = arrivalsFor(request.id).first();
        QCOMPARE(answer.message.MsgType, QStringLiteral("CRYPTO_COMPLETE"));
        QCOMPARE(answer.signatureCode, 0);
        QCOMPARE(answer.signer, crypto::TestPki::kCryptoServer);
        QVERIFY(answer.content.contains("-----BEGIN X509 CRL-----"));
    }
};

ORVA_REGISTER_TEST(TestAuthority)
#include "tst_authority.moc"

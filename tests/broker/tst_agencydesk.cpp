// orva-authority's agency desk as a real process: the part sets a taxpayer saved for an
// authorised agency are answered as its scenario says, signed or refused, as agency parts on a
// disk or as delivery messages through the shared broker node to the taxpayer's orva-kortd.

#include "brokertest.h"
#include "kortdprocess.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/truststore.h"
#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/xml/xmldocument.h"
#include "media/partfiles.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace orva;
using namespace orva::test;

class TestAgencyDesk : public QObject
{
    Q_OBJECT

    BrokerNode m_node;
    QTemporaryDir m_dir;
    QString m_number;
    QString m_agency;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_kortd;
    std::unique_ptr<KortClient> m_client;
    std::optional<crypto::TrustStore> m_store;

    QString pki() const { return m_dir.filePath(QStringLiteral("pki")); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // The envelope the taxpayer's program saves for the agency, cut into agency parts on the
    // disk as `name`.
    void saveForAgency(const QString &name, const QString &id)
    {
        const QByteArray envelope = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message datetime=\"20261214080000\">\r\n"
                                    "<from client=\""
            + (QLatin1String(kParticipantPrefix) + m_number).toUtf8()
            + "\" application=\"is-orva-client\" session=\"s-tax-payer\"/>\r\n<to client=\"" + m_agency.toUtf8()
            + "\" application=\"is-authagency-client\" session=\"s-authagency\"/>\r\n<document type=\"d200.00\" id=\""
            + id.toUtf8() + "\" version=\"12\"><form_200_00/></document>\r\n</message>";
        const QString file = path(QStringLiteral("work/") + name);
        writeFile(file, envelope);
        TDevideFileManager(kAgencyPartSignature, path(QStringLiteral("Temp")))
            .Split(file, path(QStringLiteral("disk")), kMediaPartSize, DriveKind::Fixed);
    }

    // The content of a body signed by the agency; empty when it is signed by anyone else.
    QByteArray agencyContent(const QByteArray &body)
    {
        const crypto::VerifyOutcome outcome = crypto::verifySigned(*m_store, body);
        if (outcome.report.signs.size() != 1 || outcome.report.signs.first().code != 0
            || CommonNameOf(outcome.report.signs.first().signer) != CommonNameOf(m_agency))
            return {};
        return outcome.content;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_node = sharedBrokerNode(error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_number = uniqueRegistrationNumber();
        m_agency = QStringLiteral("C=KZ;O=FISKO3;CN=AGENCY-") + m_number;
        for (const char *folder : { "disk", "back", "work", "Temp" })
            QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
        m_home = std::make_unique<TempHome>();
        QVERIFY(prepareWorkstation(m_node, m_home->path(), pki(), m_number, m_agency));
        m_store = crypto::TrustStore::open(pki());
        m_kortd = std::make_unique<KortdProcess>(m_home->path());
        QVERIFY(m_kortd->start());
        m_client = std::make_unique<KortClient>(m_home->path());
        m_client->setCallTimeoutMs(60000);
        QSignalSpy connection(m_client.get(), &KortClient::connectionEvent);
        m_client->initConnection(0);
        m_client->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
        QTRY_VERIFY_WITH_TIMEOUT(!connection.isEmpty() && connection.last().at(0).toInt() == ceOpen, 30000);
    }

    void cleanupTestCase()
    {
        m_client.reset();
        if (m_kortd)
            QVERIFY(m_kortd->stop());
    }

    // One document signed and one refused as messages, one signed as parts (the built-in
    // rule), one left unanswered.
    void answersAsTheScenarioSays()
    {
        const QString signedId = newGuidText();
        const QString refusedId = newGuidText();
        const QString partsId = newGuidText();
        const QString silentId = newGuidText();
        saveForAgency(QStringLiteral("signed.ovz"), signedId);
        saveForAgency(QStringLiteral("refused.ovz"), refusedId);
        saveForAgency(QStringLiteral("parts.ovz"), partsId);
        saveForAgency(QStringLiteral("silent.ovz"), silentId);
        const QString scenario = path(QStringLiteral("scenario.txt"));
        writeFile(scenario,
            "when docid=" + signedId.toUtf8() + " then confirm deliver\n"
            "when docid=" + refusedId.toUtf8() + " then refuse text=\"Нет подписи руководителя\" deliver\n"
            "when docid=" + silentId.toUtf8() + " then silent\n");

        QProcess desk;
        desk.start(QStringLiteral(ORVA_AUTHORITY),
            { QStringLiteral("agency"), QStringLiteral("--home"), m_home->path(), QStringLiteral("--pki"), pki(),
                QStringLiteral("--agency-name"), m_agency, QStringLiteral("--from"), path(QStringLiteral("disk")),
                QStringLiteral("--to"), path(QStringLiteral("back")), QStringLiteral("--scenario"), scenario,
                QStringLiteral("--broker"), m_node.url() });
        QVERIFY(desk.waitForFinished(120000));
        const QString err = QString::fromUtf8(desk.readAllStandardError());
        QVERIFY2(desk.exitCode() == 0, qPrintable(err));
        const QStringList answered = QString::fromUtf8(desk.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(answered.size(), 3);

        // Only the document the built-in rule signs comes back on the disk.
        QCOMPARE(QDir(path(QStringLiteral("back"))).entryList(QDir::Files), QStringList { QStringLiteral("parts.ovz.part1") });
        TDevideFileManager back(kAgencyPartSignature, path(QStringLiteral("Temp")));
        const AssembleOutcome fromDisk = back.Assemble(path(QStringLiteral("back")));
        QCOMPARE(fromDisk.files.size(), 1);
        QVERIFY(agencyContent(readFile(fromDisk.files.first())).contains(partsId.toUtf8()));

        // The two messages reach the taxpayer, from the agency, signed by it.
        QMap<QString, TDSMessage> arrived;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (auto got = m_client->get()) {
                    arrived.insert(got->DocID, *got);
                    m_client->commitGet(got->MsgID);
                }
                return arrived.size() >= 2;
            },
            30000));
        QCOMPARE(arrived.size(), 2);
        for (const QString &id : { signedId, refusedId }) {
            const TDSMessage &message = arrived.value(id);
            QCOMPARE(message.MsgType, id == signedId ? QStringLiteral("uo-sign") : QStringLiteral("uo-refuse"));
            QCOMPARE(message.From.Client, m_agency);
            QCOMPARE(message.From.Application, QStringLiteral("is-authagency-client"));
            QVERIFY(message.Sign);
            XMLDocument envelope;
            envelope.LoadFromBuffer(agencyContent(message.Body()));
            const XMLNode *document = envelope.Root()->ChildByName(QStringLiteral("document"));
            QVERIFY(document);
            QCOMPARE(document->GetAttribute(QStringLiteral("type")), message.MsgType);
            QCOMPARE(document->GetAttribute(QStringLiteral("id")), id);
            if (id == signedId) {
                // The agency's signature over the taxpayer's document.
                const QByteArray signedDocument = QByteArray::fromBase64(document->GetValue().toLatin1());
                QVERIFY(agencyContent(signedDocument).startsWith("<document type=\"d200.00\" id=\"" + id.toUtf8()));
            } else {
                const XMLNode *protocol = document->ChildByName(QStringLiteral("uorefusedata"));
                QVERIFY(protocol);
                QCOMPARE(protocol->ChildByName(QStringLiteral("protocol"))->ChildByName(QStringLiteral("error"))
                             ->GetAttribute(QStringLiteral("text")),
                    QStringLiteral("Нет подписи руководителя"));
            }
        }
    }
};

ORVA_REGISTER_TEST(TestAgencyDesk)
#include "tst_agencydesk.moc"

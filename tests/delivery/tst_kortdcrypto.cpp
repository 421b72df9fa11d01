#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/verifyreport.h"
#include "delivery/kortclient.h"
#include "delivery/kortproto.h"
#include "kortdprocess.h"
#include "temphome.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using namespace orva::crypto;
using namespace orva::test;
using kortproto::Frame;
using kortproto::Op;

namespace {

const QString kOwnNumber = QStringLiteral("600400123456");

Frame request(Op op)
{
    return Frame(kortproto::Kind::Request, op);
}

} // namespace

// The crypto operations of orva-kortd, through its socket: signing with the workstation's key
// from the PKI its first start made, verification, and the certificate request cycle.
class TestKortdCrypto : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<KortdProcess> m_daemon;
    std::unique_ptr<KortClient> m_client;

    QString pki() const { return homeCryptoFolder(m_home->path()); }

    Frame verify(const QByteArray &signedBytes)
    {
        return m_client->call(Op::Verify, request(Op::Verify).set("signed", signedBytes));
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        KortdProcess::configure(m_home->path(), QStringLiteral("RegistrationNumber"), kOwnNumber);
        m_daemon = std::make_unique<KortdProcess>(m_home->path());
        QVERIFY(m_daemon->start());
        m_client = std::make_unique<KortClient>(m_home->path());
        m_client->setCallTimeoutMs(60000);
    }

    void cleanup()
    {
        m_client.reset();
        m_daemon.reset();
        m_home.reset();
    }

    // The first start made a PKI in the home with the workstation's key; what the daemon signs
    // verifies with the OpenSSL command line against the test root, byte for byte.
    void signedFileVerifiesIndependently()
    {
        QVERIFY(TestPki::exists(pki()));
        struct stat info = {};
        QCOMPARE(
            ::stat(QFile::encodeName(TestPki::keyPath(pki(), kOwnNumber)).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0077, mode_t(0));

        QByteArray content("<document>\0binary\r\n\0", 20);
        content += QByteArray(70000, '\0') + QStringLiteral("конец").toUtf8();
        const Frame signedReply
            = m_client->call(Op::Sign, request(Op::Sign).set("content", content));
        QCOMPARE(signedReply.text("signer"), QStringLiteral("C=KZ;O=FISKO3;CN=") + kOwnNumber);
        const QByteArray signedBytes = signedReply.value("signed");

        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        QVERIFY2(!openssl.isEmpty(), "the openssl program is missing (scripts/install-deps.sh)");
        writeFile(m_home->filePath("signed.p7s"), signedBytes);
        QProcess process;
        process.start(openssl,
            { "cms", "-verify", "-binary", "-inform", "DER", "-in", m_home->filePath("signed.p7s"),
                "-CAfile", pki() + "/root.pem", "-out", m_home->filePath("content.bin") });
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(readFile(m_home->filePath("content.bin")), content);

        const Frame verified = verify(signedBytes);
        QCOMPARE(verified.number("valid"), 1);
        QCOMPARE(verified.value("content"), content);
        const VerifyReport report = VerifyReport::parse(verified.value("report"));
        QCOMPARE(report.signs.size(), 1);
        QCOMPARE(report.signs.first().signer, signedReply.text("signer"));

        // A tampered file: not valid, and no content handed out.
        QByteArray tampered = signedBytes;
        const qsizetype at = tampered.indexOf("binary");
        tampered[at] = 'B';
        const Frame refused = verify(tampered);
        QCOMPARE(refused.number("valid"), 0);
        QVERIFY(!refused.has("content"));
        QCOMPARE(VerifyReport::parse(refused.value("report")).signs.first().code,
            int(CodeContentAltered));
    }

    void keyOthersCanReadIsRefused()
    {
        QVERIFY(m_daemon->stop());
        QVERIFY(QFile(TestPki::keyPath(pki(), kOwnNumber))
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        QVERIFY(m_daemon->start());
        try {
            m_client->call(Op::Sign, request(Op::Sign).set("content", QByteArray("x")));
            QFAIL("signed with a key others can read");
        } catch (const TDeliveryError &error) {
            QCOMPARE(error.code(), qint32(kortproto::ErrCrypto));
            QVERIFY2(error.message().contains(TestPki::keyPath(pki(), kOwnNumber)),
                qPrintable(error.message()));
        }
        // Verifying needs no key.
        QCOMPARE(verify(readFile(TestPki::samplePath(pki(), "good.p7s"))).number("valid"), 1);
    }

    void unknownSignerCycle()
    {
        const QByteArray unknown = readFile(TestPki::samplePath(pki(), "unknown.p7s"));
        const SignatureResult sign
            = VerifyReport::parse(verify(unknown).value("report")).signs.first();
        QCOMPARE(sign.code, int(CodeUnknownCertificate));

        // Exactly one request until the answer comes.
        const Frame first
            = m_client->call(Op::CertRequest, request(Op::CertRequest).set("signer", sign.signer));
        QVERIFY(!first.value("body").isEmpty());
        const Frame again
            = m_client->call(Op::CertRequest, request(Op::CertRequest).set("signer", sign.signer));
        QCOMPARE(again.number("blocked"), 1);
        QVERIFY(!again.has("body"));
        // Another kind for the same signer is its own request.
        QVERIFY(m_client->call(Op::CrlRequest, request(Op::CrlRequest).set("signer", sign.signer))
                    .has("body"));

        const auto received = parseCryptoRequest(first.value("body"));
        QVERIFY(received);
        QCOMPARE(received->id, first.text("id"));

        // An answer that does not chain to the root is refused, and the request stays open.
        QTemporaryDir other;
        TestPki::create(other.filePath("pki"), {});
        const Frame forged = m_client->call(Op::DoneResponse,
            request(Op::DoneResponse)
                .set("body",
                    buildCryptoAnswer(CryptoRequestKind::Certificate, received->id,
                        readFile(TestPki::issuedPath(other.filePath("pki"), TestPki::kUnknown)))));
        QCOMPARE(forged.number("installed"), 0);
        QCOMPARE(
            m_client->call(Op::CertRequest, request(Op::CertRequest).set("signer", sign.signer))
                .number("blocked"),
            1);
        QCOMPARE(verify(unknown).number("valid"), 0);

        // The genuine answer, signed by the crypto server as the authority sends it.
        const QByteArray answer
            = TestPki::signer(pki(), TestPki::kCryptoServer)
                  .sign(buildCryptoAnswer(CryptoRequestKind::Certificate, received->id,
                      TestPki::requestedCertificate(pki(), *received)));
        const Frame installed
            = m_client->call(Op::DoneResponse, request(Op::DoneResponse).set("body", answer));
        QVERIFY2(installed.number("installed") == 1, qPrintable(installed.text("message")));
        QCOMPARE(installed.text("id"), received->id);
        QCOMPARE(verify(unknown).number("valid"), 1);
        // Answered: a later need may ask again.
        QVERIFY(m_client->call(Op::CertRequest, request(Op::CertRequest).set("signer", sign.signer))
                    .has("body"));
    }

    void cryptoServerName()
    {
        const Frame name = m_client->call(Op::CryptoServerName);
        QCOMPARE(name.text("client"), cryptoServerAddress().client);
        QCOMPARE(name.text("application"), cryptoServerAddress().application);
        QCOMPARE(name.text("session"), cryptoServerAddress().session);
    }

    void initPkiCommand()
    {
        // An agency book named by the catalogue.
        const QString catalogue = m_home->filePath("Repository/docs.xml");
        QByteArray docs = readFile(catalogue);
        QVERIFY(docs.contains("authagency=\"1\""));
        writeFile(catalogue, docs.replace("authagency=\"1\"", "authagency=\"agencies\""));
        writeFile(m_home->filePath("Repository/spr/agencies.xml"),
            "<agencies><item code=\"1\" client=\"C=KZ;O=FISKO3;CN=AGENCY-V2\" "
            "client_kort3=\"C=KZ;O=FISKO3;CN=AGENCY-ONE\"/><item "
            "code=\"2\"><client>C=KZ;O=FISKO3;CN=AGENCY-TWO"
            "</client></item></agencies>");

        QTemporaryDir dir;
        const QString folder = dir.filePath("pki");
        const KortdProcess::Result made = KortdProcess::run(m_home->path(), { "init-pki", folder });
        QVERIFY2(made.exitCode == 0, qPrintable(made.out + made.err));
        QVERIFY(TestPki::exists(folder));
        // The demo taxpayers and the own number each have a certificate.
        for (const QString &number :
            { QStringLiteral("301900210015"), QStringLiteral("581011005124"), kOwnNumber })
            QVERIFY2(QFile::exists(TestPki::certificatePath(folder, number)), qPrintable(number));
        QVERIFY(QFile::exists(TestPki::certificatePath(folder, QStringLiteral("AGENCY-ONE"))));
        QVERIFY(QFile::exists(TestPki::certificatePath(folder, QStringLiteral("AGENCY-TWO"))));
        QVERIFY(!QFile::exists(TestPki::certificatePath(folder, QStringLiteral("AGENCY-V2"))));
        const KortdProcess::Result again
            = KortdProcess::run(m_home->path(), { "init-pki", folder });
        QCOMPARE(again.exitCode, 1);
        QVERIFY(!again.err.isEmpty());
    }
};

ORVA_REGISTER_TEST(TestKortdCrypto)
#include "tst_kortdcrypto.moc"

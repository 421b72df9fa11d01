/*
 * Tests signing with keys from the test PKI. The content must come back byte for byte through the
 * project's own verifier, and a file it signs must also pass the OpenSSL command line with only
 * the root as anchor. Signer names are checked in their report form, including a name with
 * quotation marks. The tests also cover key files on disk: a key that group or others can read, or
 * one that does not match its certificate, is refused with an error, and the generated PKI keeps
 * its keys folder closed and will not be created twice over the same path. One fixture, built
 * once, serves every test.
 */
#include "testpkifixture.h"

#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/truststore.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace orva;
using namespace orva::crypto;

// Signing: bytes end to end, files another CMS implementation accepts, keys kept private.
class TestSigning : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::PkiFixture> m_pki;

    // Deterministic bytes with no text structure: byte i is (i*7919)>>3 cut to eight bits, so byte
    // 0 is NUL and byte 1 is 989 mod 256, which is 221.
    static QByteArray binaryContent(qsizetype size)
    {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) >> 3);
        return bytes;
    }

private Q_SLOTS:
    void initTestCase() { m_pki = std::make_unique<test::PkiFixture>(); }

    void bytesSurviveSigning_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows target what a text-mode path would damage: empty content, NUL bytes, bare CR
        // and CR LF, and a 1 MiB binary body.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one NUL") << QByteArray(1, '\0');
        QTest::newRow("NUL at the end") << QByteArray("text\0", 5);
        QTest::newRow("CR LF and lone CR") << QByteArray("a\r\nb\rc\n");
        QTest::newRow("1 MB binary") << binaryContent(1024 * 1024);
    }

    void bytesSurviveSigning()
    {
        QFETCH(QByteArray, content);
        const CmsSigner signer = TestPki::signer(m_pki->path(), test::kTaxpayer);
        // The signer name is the issued certificate's subject in the report's C=;O=;CN= form.
        QCOMPARE(signer.signerName(), QStringLiteral("C=KZ;O=FISKO3;CN=301920210019"));
        const QByteArray signedBytes = signer.sign(content);
        const VerifyOutcome outcome = verifySigned(TrustStore::open(m_pki->path()), signedBytes);
        // On failure the whole report is printed as XML to show every code.
        QVERIFY2(outcome.report.isValid(), outcome.report.toXml().constData());
        QCOMPARE(outcome.content, content);
    }

    void agencyNameWithQuotes()
    {
        const CmsSigner signer
            = TestPki::signer(m_pki->path(), QStringLiteral("Агентство \"Сенім\""));
        const VerifyOutcome outcome
            = verifySigned(TrustStore::open(m_pki->path()), signer.sign("x"));
        QVERIFY(outcome.report.isValid());
        // The report quotes a CN that contains quotation marks and escapes each inner quote with a
        // backslash.
        QCOMPARE(outcome.report.signs.first().signer,
            QStringLiteral("C=KZ;O=FISKO3;CN=\"Агентство \\\"Сенім\\\"\""));
    }

    // An independent check: the OpenSSL command line accepts the file with the root alone and
    // gives back the very bytes that were signed.
    void opensslCommandLineAccepts()
    {
        // The test fails, rather than being skipped, when the openssl program is not on the PATH.
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        QVERIFY2(!openssl.isEmpty(), "the openssl program is missing (scripts/install-deps.sh)");
        QTemporaryDir dir;
        // Three NULs are appended so that the content ends in bytes a text-mode path would drop.
        const QByteArray content = binaryContent(100 * 1024) + QByteArray(3, '\0');
        test::writeFile(dir.filePath("signed.p7s"),
            TestPki::signer(m_pki->path(), test::kTaxpayer).sign(content));
        QProcess process;
        // -binary keeps the content bytes untranslated and -CAfile gives OpenSSL only the root, so
        // the chain must build from what the signed file itself carries.
        process.start(openssl,
            { "cms", "-verify", "-binary", "-inform", "DER", "-in", dir.filePath("signed.p7s"),
                "-CAfile", m_pki->path() + "/root.pem", "-out", dir.filePath("content.bin") });
        // Waits for up to 60 seconds; a timeout fails the test.
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QCOMPARE(test::readFile(dir.filePath("content.bin")), content);
    }

    void keyOthersCanReadIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepted");
        // Owner-only modes pass, and any read or write bit for group or others is refused.
        QTest::newRow("0600") << 0600 << true;
        QTest::newRow("0400") << 0400 << true;
        QTest::newRow("0640") << 0640 << false;
        QTest::newRow("0604") << 0604 << false;
        QTest::newRow("0660") << 0660 << false;
    }

    void keyOthersCanReadIsRefused()
    {
        QFETCH(int, mode);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString key = dir.filePath("own.key");
        // The key is copied so that changing its mode leaves the fixture's own key untouched.
        QVERIFY(QFile::copy(TestPki::keyPath(m_pki->path(), test::kTaxpayer), key));
        QCOMPARE(::chmod(QFile::encodeName(key).constData(), mode_t(mode)), 0);
        const QString certificate = TestPki::certificatePath(m_pki->path(), test::kTaxpayer);
        if (accepted) {
            // No exception means the key is accepted; if one is thrown, the test fails with it.
            CmsSigner::fromFiles(key, certificate);
        } else {
            try {
                CmsSigner::fromFiles(key, certificate);
                QFAIL("a key others can read was used");
            } catch (const CryptoError &error) {
                // The error must name the offending key path, so that the user can find the file.
                QVERIFY2(error.message().contains(key), qPrintable(error.message()));
            }
        }
    }

    void keyOfAnotherCertificateIsRefused()
    {
        // The taxpayer's key paired with another participant's certificate must throw rather than
        // produce signatures that fail later.
        QVERIFY_THROWS_EXCEPTION(CryptoError,
            CmsSigner::fromFiles(TestPki::keyPath(m_pki->path(), test::kTaxpayer),
                TestPki::certificatePath(m_pki->path(), QStringLiteral("REPORT"))));
    }

    void pkiKeepsItsKeysPrivate()
    {
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(m_pki->path() + "/keys").constData(), &info), 0);
        // Only the permission bits are compared, so file type bits in st_mode do not matter.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        int keys = 0;
        QDirIterator it(m_pki->path() + "/keys", QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            // Each key file must have no group or others bits at all.
            QCOMPARE(info.st_mode & 0077, mode_t(0));
            ++keys;
        }
        // Root, four authority names, delivery node, crypto server, taxpayer, agency, revoked,
        // expired, unknown.
        QCOMPARE(keys, 12);
        QVERIFY(QFile::exists(m_pki->path() + "/README.txt"));
        // A second run never overwrites a PKI.
        QVERIFY_THROWS_EXCEPTION(CryptoError, TestPki::create(m_pki->path(), {}));
    }
};

ORVA_REGISTER_TEST(TestSigning)
#include "tst_signing.moc"

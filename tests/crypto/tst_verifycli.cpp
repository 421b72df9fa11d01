/*
 * Runs the orva-cli verify command as a separate process against the sample files of a PKI created
 * in a temporary home. Exit code 0 means a valid file, 1 means a file that was checked but failed,
 * and 2 means verification could not run: a missing input, no trust store, or an output that
 * cannot be written. Stdout carries the report, checked for the expected result attribute. The -o
 * output file must exist and match the sample content only on exit 0, and any failure must also
 * write to stderr. A bare home shows the run failing without a store and working when --store
 * names one.
 */
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/testpki.h"

#include "clirun.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva;
using namespace orva::crypto;

// orva-cli verify on the sample files of a home's PKI: the report, the exit code, and the
// content written only for a valid file.
class TestVerifyCli : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempHome> m_home;
    QString m_pki;

private Q_SLOTS:
    void initTestCase()
    {
        m_home = std::make_unique<test::TempHome>();
        QVERIFY(m_home->isValid());
        // The PKI is created in the home's crypto folder, which is where the CLI looks for a store
        // when none is named.
        m_pki = homeCryptoFolder(m_home->path());
        TestPki::create(m_pki, {});
    }

    void exitCodes_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("inReport");
        QTest::newRow("good") << "good.p7s" << 0 << "result=\"0\"";
        QTest::newRow("tampered") << "tampered.p7s" << 1 << "result=\"334\"";
        QTest::newRow("unsigned") << "unsigned.bin" << 1 << "result=\"330\"";
        QTest::newRow("revoked") << "revoked.p7s" << 1 << "result=\"333\"";
        QTest::newRow("expired") << "expired.p7s" << 1 << "result=\"326\"";
        QTest::newRow("unknown signer") << "unknown.p7s" << 1 << "result=\"327\"";
        // The report holds one entry per signature; this row only checks that the 333 entry is
        // present.
        QTest::newRow("two signatures") << "two-signatures.p7s" << 1 << "result=\"333\"";
        // The empty expected text matches any output, so this row checks only the exit code and
        // the missing output file.
        QTest::newRow("missing file") << "no-such-file.p7s" << 2 << "";
    }

    void exitCodes()
    {
        QFETCH(QString, sample);
        QFETCH(int, exitCode);
        QFETCH(QString, inReport);
        const QString output = m_home->filePath("content.out");
        // Removed before each row, so the existence check below sees only what this run wrote.
        QFile::remove(output);
        const test::CliResult result = test::runOrvaCli({ "--home", m_home->path(), "verify",
            TestPki::samplePath(m_pki, sample), "-o", output });
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.out + result.err));
        QVERIFY2(result.out.contains(inReport), qPrintable(result.out));
        if (exitCode == 0) {
            // The written content is compared with the content.bin the samples were signed over.
            QCOMPARE(
                test::readFile(output), test::readFile(TestPki::samplePath(m_pki, "content.bin")));
        } else {
            QVERIFY(!QFile::exists(output));
            QVERIFY(!result.err.isEmpty());
        }
    }

    void withoutTrustStore()
    {
        // A second, empty home with no crypto folder, so the CLI has no store to open.
        test::TempHome bare;
        const QString output = bare.filePath("content.out");
        const test::CliResult result = test::runOrvaCli({ "--home", bare.path(), "verify",
            TestPki::samplePath(m_pki, "good.p7s"), "-o", output });
        QCOMPARE(result.exitCode, 2);
        // Either text is accepted in the error: the missing root.pem or the crypto folder.
        QVERIFY2(result.err.contains("root.pem") || result.err.contains("Crypto"),
            qPrintable(result.err));
        QVERIFY(!QFile::exists(output));

        // Another store named on the command line serves instead.
        const test::CliResult named = test::runOrvaCli({ "--home", bare.path(), "verify",
            TestPki::samplePath(m_pki, "good.p7s"), "--store", m_pki });
        QCOMPARE(named.exitCode, 0);
    }

    void unwritableOutput()
    {
        // The output's parent folders do not exist, so writing fails even though the file itself
        // verifies.
        const test::CliResult result = test::runOrvaCli({ "--home", m_home->path(), "verify",
            TestPki::samplePath(m_pki, "good.p7s"), "-o", m_home->filePath("missing/folder/out") });
        QCOMPARE(result.exitCode, 2);
    }
};

ORVA_REGISTER_TEST(TestVerifyCli)
#include "tst_verifycli.moc"

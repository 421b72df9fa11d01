/*
 * Table-driven verification of every sample the test PKI writes, optionally with the clock moved
 * forward by a number of days so that the revocation list is stale. Each row gives the expected
 * codes and signers; a signer ending in '*' is matched as a prefix. Beyond the codes, each entry
 * must have a failed flag and error text that match its code, and a time in a fixed form unless
 * the file was not signed at all. The whole report must survive toXml and parse unchanged, and
 * valid content must equal the sample content. Empty, text, truncated and header-only inputs must
 * each give one 330 or 331 entry, and a store folder without a root must throw.
 */
#include "testpkifixture.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/truststore.h"
#include "foundation/textnum.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace orva;
using namespace orva::crypto;

using CodeList = QList<int>;

// Every kind of signed file the workstation meets, and the report each one must give.
class TestVerifyTable : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::PkiFixture> m_pki;

private Q_SLOTS:
    void initTestCase() { m_pki = std::make_unique<test::PkiFixture>(); }

    void report_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<CodeList>("codes");
        QTest::addColumn<QStringList>("signers");

        const QString report = TestPki::participant(QStringLiteral("REPORT"));
        // Each row lists codes and signers in the order they would pair up; several-signature rows
        // are re-sorted below before comparing.
        QTest::newRow("good") << "good.p7s" << 0 << CodeList { 0 } << QStringList { report };
        QTest::newRow("tampered by one byte")
            << "tampered.p7s" << 0 << CodeList { 334 } << QStringList { report };
        // A file that is not signed reports an empty signer.
        QTest::newRow("unsigned") << "unsigned.bin" << 0 << CodeList { 330 } << QStringList { "" };
        QTest::newRow("revoked") << "revoked.p7s" << 0 << CodeList { 333 }
                                 << QStringList { TestPki::participant(TestPki::kRevoked) };
        QTest::newRow("expired") << "expired.p7s" << 0 << CodeList { 326 }
                                 << QStringList { TestPki::participant(TestPki::kExpired) };
        QTest::newRow("unknown signer")
            << "unknown.p7s" << 0 << CodeList { 327 } << QStringList { QStringLiteral("serial=*") };
        // With the clock 45 days ahead, the good sample fails with 375 only because its list is
        // stale.
        QTest::newRow("stale revocation list")
            << "good.p7s" << 45 << CodeList { 375 } << QStringList { report };
        QTest::newRow("two signatures, the first fails")
            << "two-signatures.p7s" << 0 << CodeList { 333, 0 }
            << QStringList { TestPki::participant(TestPki::kRevoked), report };
        // Revocation is still reported as 333 on a stale list, not masked by 375.
        QTest::newRow("revoked stays revoked on a stale list")
            << "revoked.p7s" << 45 << CodeList { 333 }
            << QStringList { TestPki::participant(TestPki::kRevoked) };
    }

    void report()
    {
        QFETCH(QString, sample);
        QFETCH(int, daysLater);
        QFETCH(CodeList, codes);
        QFETCH(QStringList, signers);

        // The store is opened under the shifted clock, so every date check in it uses that time.
        FixedClock clock(QDateTime::currentDateTime().addDays(daysLater));
        ScopedClock scoped(clock);
        const TrustStore store = TrustStore::open(m_pki->path());
        const VerifyOutcome outcome = verifySigned(store, test::readFile(m_pki->sample(sample)));

        // A signed file keeps its signer infos as a DER set, ordered by their encoding, which
        // differs with every signature made: compare several signatures in signer order.
        QList<SignatureResult> signs = outcome.report.signs;
        if (signs.size() > 1) {
            std::sort(signs.begin(), signs.end(),
                [](const SignatureResult &a, const SignatureResult &b) { return a.signer < b.signer; });
            QList<std::pair<QString, int>> expected;
            for (qsizetype i = 0; i < signers.size(); ++i)
                expected.append({ signers.at(i), codes.value(i) });
            // The pairs sort by signer text and then by code, which puts them in the same order as
            // the sorted results.
            std::sort(expected.begin(), expected.end());
            signers.clear();
            codes.clear();
            for (const auto &[signer, code] : expected) {
                signers << signer;
                codes << code;
            }
        }
        CodeList got;
        for (const SignatureResult &sign : signs)
            got << sign.code;
        QCOMPARE(got, codes);
        for (qsizetype i = 0; i < signers.size(); ++i) {
            const SignatureResult &sign = signs.at(i);
            // A trailing '*' is a prefix match; the unknown signer is only known by a serial the
            // PKI chose, so just "serial=" is fixed.
            if (signers.at(i).endsWith(QLatin1Char('*')))
                QVERIFY2(sign.signer.startsWith(signers.at(i).chopped(1)), qPrintable(sign.signer));
            else
                QCOMPARE(sign.signer, signers.at(i));
            // Failed exactly when the code is nonzero, and error text is present exactly on
            // failure.
            QCOMPARE(sign.failed(), sign.code != 0);
            QCOMPARE(sign.errorText.isEmpty(), sign.code == 0);
            // A 330 entry has no signature and so no time; every other entry carries the time in
            // "yyyy-MM-dd hh:mm:ss" form.
            if (sign.code != 330)
                QVERIFY2(QRegularExpression(
                             QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                             .match(sign.time)
                             .hasMatch(),
                    qPrintable(sign.time));
        }
        // The one validity rule, and the report survives its own XML form unchanged.
        QCOMPARE(outcome.report.isValid(), codes == CodeList { 0 });
        // Comparing whole SignatureResult lists requires the time, signer, code and error text to
        // round-trip, not just the codes.
        QCOMPARE(VerifyReport::parse(outcome.report.toXml()).signs, outcome.report.signs);
        if (outcome.report.isValid())
            QCOMPARE(outcome.content, test::readFile(m_pki->sample(QStringLiteral("content.bin"))));
    }

    void notSignedOrDamaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        // Input that does not start as a signed structure gives 330, including a lone 0x30 byte.
        QTest::newRow("empty") << QByteArray() << 330;
        QTest::newRow("text") << QByteArray("<document/>") << 330;
        QTest::newRow("a lone sequence byte") << QByteArray("\x30", 1) << 330;
        // The texts "truncate" and "header" are markers that the test replaces with slices of
        // good.p7s.
        QTest::newRow("truncated signed file") << QByteArray("truncate") << 331;
        QTest::newRow("signed file cut in its header") << QByteArray("header") << 331;
    }

    void notSignedOrDamaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        const QByteArray good = test::readFile(m_pki->sample(QStringLiteral("good.p7s")));
        // The good file without its last 40 bytes, or its first 24 bytes only, starts like a
        // signed file but breaks inside, giving 331.
        if (bytes == "truncate")
            bytes = good.left(good.size() - 40);
        else if (bytes == "header")
            bytes = good.left(24);
        const TrustStore store = TrustStore::open(m_pki->path());
        const VerifyOutcome outcome = verifySigned(store, bytes);
        QCOMPARE(outcome.report.signs.size(), 1);
        QCOMPARE(outcome.report.signs.first().code, code);
        QVERIFY(!outcome.report.isValid());
    }

    void storeWithoutAnchorIsRefused()
    {
        QTemporaryDir empty;
        // Both an existing empty folder and one that does not exist throw, rather than producing a
        // store that trusts nothing.
        QVERIFY_THROWS_EXCEPTION(CryptoError, TrustStore::open(empty.path()));
        QVERIFY_THROWS_EXCEPTION(CryptoError, TrustStore::open(empty.filePath("missing")));
    }
};

ORVA_REGISTER_TEST(TestVerifyTable)
#include "tst_verifytable.moc"

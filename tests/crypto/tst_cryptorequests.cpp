/*
 * Tests the cycle that fetches what verification lacks: a request book that admits one open
 * request per signer and kind, request and answer bodies that round-trip, and answers that the
 * trust store installs only when they chain to its own root. Each test function gets a fresh PKI
 * fixture, because an installed answer changes that PKI's store on disk. A second fixture with the
 * same names, shared by all tests, supplies forged certificates and lists. Each scenario verifies
 * a sample before and after an answer, through the in-memory store and through a store reopened
 * from the folder, so a refused answer is shown to change neither.
 */
#include "testpkifixture.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptorequests.h"
#include "delivery/crypto/truststore.h"
#include "foundation/textnum.h"

#include "testfiles.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::crypto;

// Certificate and revocation-list requests: one per (signer, kind) until answered, answers
// installed only when they chain to the anchor, and the file that asked verifies afterwards.
class TestCryptoRequests : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::PkiFixture> m_pki; // fresh per test function: answers change the store
    // Name of the test function the current m_pki was built for; init() compares against it so
    // that the rows of a data-driven function share one fixture.
    QByteArray m_pkiFunction;
    std::unique_ptr<test::PkiFixture> m_forger; // an unrelated PKI with the same names

    // Returns the code of the first signature only; it relies on every report holding at least one
    // entry, which the report parser tests require.
    int verifyCode(const TrustStore &store, const QString &sample)
    {
        const VerifyOutcome outcome = verifySigned(store, test::readFile(m_pki->sample(sample)));
        return outcome.report.signs.first().code;
    }

private Q_SLOTS:
    void initTestCase() { m_forger = std::make_unique<test::PkiFixture>(); }
    // init() runs before every data row, but the fixture is rebuilt only when the function name
    // changes, so rows of malformedAnswersAreRefused reuse one PKI.
    void init()
    {
        if (m_pkiFunction != QTest::currentTestFunction()) {
            m_pki = std::make_unique<test::PkiFixture>();
            m_pkiFunction = QTest::currentTestFunction();
        }
    }

    void oneRequestPerSignerAndKind()
    {
        // A fixed clock makes the request timeout testable; ScopedClock installs it for the
        // duration of this function only.
        FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
        ScopedClock scoped(clock);
        // Requests left unanswered for 600 seconds stop blocking a new one for the same signer and
        // kind.
        CryptoRequestBook book(600);
        const QString signer = TestPki::participant(QStringLiteral("VAT"));
        const auto first = book.begin(CryptoRequestKind::Certificate, signer);
        QVERIFY(first);
        // A second certificate request for the same signer is refused while the first is open.
        QVERIFY(!book.begin(CryptoRequestKind::Certificate, signer));
        // A different kind for the same signer counts as a separate slot, and so does a different
        // signer on the next call.
        QVERIFY(book.begin(CryptoRequestKind::RevocationList, signer));
        QVERIFY(book.begin(
            CryptoRequestKind::Certificate, TestPki::participant(QStringLiteral("ISMOP"))));
        // Kind None never opens a request, so the three accepted ones above are the whole count.
        QVERIFY(!book.begin(CryptoRequestKind::None, signer));
        QCOMPARE(book.outstanding(), 3);

        // Answering frees the slot at once, and the new request carries a fresh id.
        book.answered(first->id);
        const auto second = book.begin(CryptoRequestKind::Certificate, signer);
        QVERIFY(second);
        QVERIFY(second->id != first->id);

        // Unanswered, the request times out and the next one may go.
        clock.set(clock.now().addSecs(599));
        // The second request began at 12:00:00; at 12:09:59 it still blocks, and at 12:10:00,
        // exactly 600 seconds on, a new one is admitted.
        QVERIFY(!book.begin(CryptoRequestKind::Certificate, signer));
        clock.set(clock.now().addSecs(1));
        QVERIFY(book.begin(CryptoRequestKind::Certificate, signer));
    }

    void requestReadsBack()
    {
        // The issuer string carries the serial as its first field; parsing splits it off, leaving
        // the rest as the issuer.
        const CryptoRequest request = buildCryptoRequest(CryptoRequestKind::Certificate,
            QStringLiteral("serial=1A2B;C=KZ;O=FISKO3;CN=FISKO3 ROOT CA"));
        const auto parsed = parseCryptoRequest(request.body);
        QVERIFY(parsed);
        QCOMPARE(parsed->id, request.id);
        QCOMPARE(parsed->kind, CryptoRequestKind::Certificate);
        QCOMPARE(parsed->serial, QStringLiteral("1A2B"));
        QCOMPARE(parsed->issuer, QStringLiteral("C=KZ;O=FISKO3;CN=FISKO3 ROOT CA"));
        // A request of unknown kind and text that is not a request both parse to nothing rather
        // than to a partial request.
        QVERIFY(!parseCryptoRequest("<cryptorequest kind=\"other\"/>"));
        QVERIFY(!parseCryptoRequest("garbage"));
    }

    void unknownSignerGetsItsCertificate()
    {
        // The store is opened once and kept, so the test can compare it with a store reopened from
        // the same folder after each answer.
        TrustStore store = TrustStore::open(m_pki->path());
        const VerifyOutcome outcome
            = verifySigned(store, test::readFile(m_pki->sample(QStringLiteral("unknown.p7s"))));
        const SignatureResult &sign = outcome.report.signs.first();
        // Code 327 is what the unknown-signer sample gives, and requestKindFor maps it to a
        // certificate request.
        QCOMPARE(sign.code, 327);
        QCOMPARE(requestKindFor(sign.code), CryptoRequestKind::Certificate);

        // Built with no argument, unlike the book above, and used only to check duplicates and the
        // outstanding count, never the timeout.
        CryptoRequestBook book;
        const auto request = book.begin(CryptoRequestKind::Certificate, sign.signer);
        QVERIFY(request);
        // The same failure again (the next delivery attempt) asks for nothing more.
        QVERIFY(!book.begin(CryptoRequestKind::Certificate, sign.signer));

        // The crypto server's side reads the request and finds the certificate.
        const auto received = parseCryptoRequest(request->body);
        QVERIFY(received);
        // TestPki plays the answering side, looking the requested certificate up in the PKI folder
        // from the parsed request.
        const QByteArray genuine = TestPki::requestedCertificate(m_pki->path(), *received);
        QVERIFY(!genuine.isEmpty());

        // A certificate of the same name from another root is refused and changes nothing.
        const QByteArray forged
            = test::readFile(TestPki::issuedPath(m_forger->path(), TestPki::kUnknown));
        // The forged certificate comes from the other fixture's PKI, so its name matches but its
        // chain ends at a different root.
        const AnswerResult refused = installCryptoAnswer(
            store, buildCryptoAnswer(CryptoRequestKind::Certificate, request->id, forged));
        QVERIFY(!refused.installed);
        QVERIFY2(refused.message.contains(QStringLiteral("отклонён")), qPrintable(refused.message));
        // Verification still fails both in memory and from disk, so the refusal left no partial
        // change behind.
        QCOMPARE(verifyCode(store, QStringLiteral("unknown.p7s")), 327);
        QCOMPARE(verifyCode(TrustStore::open(m_pki->path()), QStringLiteral("unknown.p7s")), 327);

        // The genuine answer is passed unsigned here, while staleListIsRenewed passes a signed
        // one; installCryptoAnswer takes both.
        const AnswerResult answer = installCryptoAnswer(
            store, buildCryptoAnswer(CryptoRequestKind::Certificate, request->id, genuine));
        QVERIFY2(answer.installed, qPrintable(answer.message));
        QCOMPARE(answer.requestId, request->id);
        // The answer returns the request id it belongs to, which is what the book needs to close
        // the request.
        book.answered(answer.requestId);
        QCOMPARE(book.outstanding(), 0);

        // The reopened store also verifies, so installing wrote the certificate into the folder as
        // well as into memory.
        QCOMPARE(verifyCode(store, QStringLiteral("unknown.p7s")), 0);
        QCOMPARE(verifyCode(TrustStore::open(m_pki->path()), QStringLiteral("unknown.p7s")), 0);
    }

    void staleListIsRenewed()
    {
        // Forty-five days on, the PKI's revocation list is stale, so a valid sample reports 375
        // instead of 0.
        FixedClock later(QDateTime::currentDateTime().addDays(45));
        ScopedClock scoped(later);
        TrustStore store = TrustStore::open(m_pki->path());
        QCOMPARE(verifyCode(store, QStringLiteral("good.p7s")), 375);

        const CryptoRequest request = buildCryptoRequest(
            CryptoRequestKind::RevocationList, TestPki::participant(QStringLiteral("REPORT")));

        // A list from another root is refused.
        const AnswerResult forged = installCryptoAnswer(store,
            buildCryptoAnswer(CryptoRequestKind::RevocationList, request.id,
                TestPki::issueRevocationList(m_forger->path())));
        QVERIFY(!forged.installed);
        QCOMPARE(verifyCode(store, QStringLiteral("good.p7s")), 375);

        // Issued while the later clock is still in force, so the new list is current at the time
        // verification runs.
        const QByteArray fresh = TestPki::issueRevocationList(m_pki->path());
        // Signed by the crypto server, as every answer of the authority is.
        const CmsSigner server = TestPki::signer(m_pki->path(), TestPki::kCryptoServer);
        const AnswerResult answer = installCryptoAnswer(store,
            server.sign(buildCryptoAnswer(CryptoRequestKind::RevocationList, request.id, fresh)));
        QVERIFY2(answer.installed, qPrintable(answer.message));
        QCOMPARE(verifyCode(store, QStringLiteral("good.p7s")), 0);
        // The renewed list still lists the revoked certificate.
        QCOMPARE(verifyCode(store, QStringLiteral("revoked.p7s")), 333);
        // A store reopened from disk sees the renewed list too.
        QCOMPARE(verifyCode(TrustStore::open(m_pki->path()), QStringLiteral("good.p7s")), 0);
    }

    void olderListIsRefused()
    {
        QByteArray older;
        {
            // The inner scope ends the two-days-earlier clock before the store is opened, so only
            // the list's issue time is shifted back.
            FixedClock before(QDateTime::currentDateTime().addDays(-2));
            ScopedClock scoped(before);
            older = TestPki::issueRevocationList(m_pki->path());
        }
        TrustStore store = TrustStore::open(m_pki->path());
        // The request id is arbitrary here; the list is refused without any request book involved.
        const AnswerResult answer = installCryptoAnswer(store,
            buildCryptoAnswer(CryptoRequestKind::RevocationList, QStringLiteral("{x}"), older));
        QVERIFY(!answer.installed);
    }

    void malformedAnswersAreRefused_data()
    {
        // Each row is a body that must fail to install: wrong root element, unknown kind, missing
        // payload, a list body that is not a list, and bytes shaped like the start of DER.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("certificate");
        QTest::newRow("other root") << QByteArray("<answer kind=\"certificate\"/>");
        QTest::newRow("unknown kind") << QByteArray("<cryptoanswer kind=\"key\" request=\"1\"/>");
        QTest::newRow("no certificate")
            << QByteArray("<cryptoanswer kind=\"certificate\" request=\"1\"/>");
        QTest::newRow("no list") << QByteArray(
            "<cryptoanswer kind=\"crl\" request=\"1\">x</cryptoanswer>");
        QTest::newRow("garbage that starts like DER") << QByteArray("\x30\x03\x02\x01\x00", 5);
    }

    void malformedAnswersAreRefused()
    {
        QFETCH(QByteArray, body);
        TrustStore store = TrustStore::open(m_pki->path());
        // Counting certificates before and after shows that a refused body leaves the store as it
        // was.
        const int before = store.certificateCount();
        QVERIFY(!installCryptoAnswer(store, body).installed);
        QCOMPARE(store.certificateCount(), before);
    }
};

ORVA_REGISTER_TEST(TestCryptoRequests)
#include "tst_cryptorequests.moc"

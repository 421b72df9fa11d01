/*
 * Tests VerifyReport::parse against hand-written report XML, the round trip through toXml, and the
 * rule that maps a failure code to the kind of request to send. Input the parser cannot read
 * yields a single 332 entry, a well-formed report with no sign element yields a single 330, and
 * oversized input is treated as unreadable. A report is valid only if it has entries and every one
 * has code 0. The request rule sorts codes into certificate, revocation list or none.
 */
#include "delivery/crypto/verifyreport.h"

#include "testregistry.h"

#include <QTest>

using namespace orva::crypto;

using CodeList = QList<int>;

// The report parser every driver shares: whatever it is given, it never answers an empty list
// and never lets a damaged report pass as valid.
class TestVerifyReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<CodeList>("codes");
        QTest::addColumn<bool>("valid");

        // Attributes other than result are carried along but not compared; only the code list and
        // validity are.
        QTest::newRow("one valid") << QByteArray(
            "<verifyresult><sign time=\"2026-01-02 03:04:05\" signer=\"C=KZ;O=FISKO3;CN=REPORT\" "
            "result=\"0\" ErrStr=\"\"/></verifyresult>")
                                   << CodeList { 0 } << true;
        // Two rows with the failing code in either position show that validity looks at every
        // entry, not only the first or last.
        QTest::newRow("second fails")
            << QByteArray("<verifyresult><sign result=\"0\"/><sign result=\"327\"/></verifyresult>")
            << CodeList { 0, 327 } << false;
        QTest::newRow("first fails")
            << QByteArray("<verifyresult><sign result=\"333\"/><sign result=\"0\"/></verifyresult>")
            << CodeList { 333, 0 } << false;
        QTest::newRow("no sign is not signed")
            << QByteArray("<verifyresult/>") << CodeList { 330 } << false;
        // Unknown child elements are skipped without affecting the result.
        QTest::newRow("other children skipped")
            << QByteArray("<verifyresult><note/><sign result=\"0\"/></verifyresult>")
            << CodeList { 0 } << true;
        QTest::newRow("result missing")
            << QByteArray("<verifyresult><sign/></verifyresult>") << CodeList { 332 } << false;
        QTest::newRow("result not a number")
            << QByteArray("<verifyresult><sign result=\"ok\"/></verifyresult>") << CodeList { 332 }
            << false;
        // A negative number is kept as it is rather than replaced by 332, and it is not 0, so the
        // report is invalid.
        QTest::newRow("negative code")
            << QByteArray("<verifyresult><sign result=\"-330\"/></verifyresult>")
            << CodeList { -330 } << false;
        QTest::newRow("wrong root")
            << QByteArray("<result><sign result=\"0\"/></result>") << CodeList { 332 } << false;
        QTest::newRow("malformed")
            << QByteArray("<verifyresult><sign result=\"0\">") << CodeList { 332 } << false;
        QTest::newRow("empty") << QByteArray() << CodeList { 332 } << false;
        QTest::newRow("binary") << QByteArray("\x30\x82\x00\x00\xff", 5) << CodeList { 332 }
                                << false;
        // One byte over kMaxReportSize is enough to be refused, even though the content is only
        // spaces.
        QTest::newRow("too large")
            << QByteArray(VerifyReport::kMaxReportSize + 1, ' ') << CodeList { 332 } << false;
    }

    void parse()
    {
        QFETCH(QByteArray, xml);
        QFETCH(CodeList, codes);
        QFETCH(bool, valid);
        const VerifyReport report = VerifyReport::parse(xml);
        CodeList got;
        // The codes are collected in document order, so the rows also check that order is kept.
        for (const SignatureResult &sign : report.signs)
            got << sign.code;
        QCOMPARE(got, codes);
        QCOMPARE(report.isValid(), valid);
    }

    void writtenReportReadsBack()
    {
        VerifyReport report;
        SignatureResult odd;
        odd.time = QStringLiteral("2026-12-13 10:00:00");
        // The signer has XML-special characters and quotation marks, so toXml must escape them for
        // the text to parse back unchanged.
        odd.signer = QStringLiteral("C=KZ;O=\"A & B <C>\";CN=Ұлы \"Дала\"");
        odd.code = 334;
        odd.errorText = QStringLiteral("текст\nс переводом строки и \x01 управляющим знаком");
        report.signs << odd;
        const VerifyReport back = VerifyReport::parse(report.toXml());
        QCOMPARE(back.signs.size(), 1);
        QCOMPARE(back.signs.first().signer, odd.signer);
        QCOMPARE(back.signs.first().code, 334);
        // The newline survives the round trip but the control character U+0001 comes back as '?'.
        QCOMPARE(back.signs.first().errorText,
            QStringLiteral("текст\nс переводом строки и ? управляющим знаком"));

        // An empty report is never written as one.
        QCOMPARE(VerifyReport::parse(VerifyReport().toXml()).signs.first().code, 330);
        QVERIFY(!VerifyReport().isValid());
    }

    void requestRule_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("kind");
        // Each code in a loop becomes its own row, named by the code; the kind is stored as int
        // because the column is declared int.
        for (int code : { 322, 323, 327, 337, 355, 392 })
            QTest::addRow("%d", code) << code << int(CryptoRequestKind::Certificate);
        for (int code : { 329, 341, 344, 346, 348, 350, 375 })
            QTest::addRow("%d", code) << code << int(CryptoRequestKind::RevocationList);
        for (int code : { 0, 326, 330, 331, 332, 333, 334, 335 })
            QTest::addRow("%d", code) << code << int(CryptoRequestKind::None);
    }

    void requestRule()
    {
        QFETCH(int, code);
        QFETCH(int, kind);
        QCOMPARE(int(requestKindFor(code)), kind);
    }
};

ORVA_REGISTER_TEST(TestVerifyReport)
#include "tst_verifyreport.moc"

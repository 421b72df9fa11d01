#pragma once
// The verification report of a signed file: one result per signature, written as the XML text
// `verifyresult` with one `sign` per signature (time, signer, result, ErrStr), read back by
// every driver with the same parser, and judged by one validity rule.

#include <QByteArray>
#include <QList>
#include <QString>

namespace orva::crypto {

// Result codes of one signature. The request rule below and the drivers know some of them.
enum VerifyCode : int {
    CodeValid = 0,
    CodeExpiredCertificate = 326, // the signature holds, the signer's certificate has expired
    CodeUnknownCertificate = 327, // no certificate of the signer at hand: ask for it
    CodeNotSigned = 330, // no signature at all
    CodeDamaged = 331, // looks signed, but the structure cannot be read
    CodeReportUnreadable = 332, // the report itself is missing, malformed or incomplete
    CodeRevoked = 333, // the signer's certificate is on the revocation list
    CodeContentAltered = 334, // the signature does not match the content
    CodeBrokenChain = 335, // the certificate does not lead to the trust anchor
    CodeCrlStale = 375, // no current revocation list of the issuer: ask for a fresh one
};

// The fixed user-facing text of a code ("" for 0).
QString verifyCodeText(int code);

struct SignatureResult
{
    QString time; // signing time "yyyy-MM-dd hh:mm:ss" (UTC), empty when the file does not say
    QString signer; // certificate subject, "C=KZ;O=FISKO3;CN=..."
    int code = CodeNotSigned;
    QString errorText;

    bool failed() const { return code != CodeValid; }
    bool operator==(const SignatureResult &) const = default;
};

// What follows a failed result automatically.
enum class CryptoRequestKind { None, Certificate, RevocationList };
CryptoRequestKind requestKindFor(int code);

class VerifyReport
{
public:
    QList<SignatureResult> signs;

    // The one validity rule: at least one signature, and every one of them valid.
    bool isValid() const;

    // The XML text: declaration, `verifyresult`, one `sign` per result. An empty report is
    // written with one "not signed" result, so no report ever leaves without a `sign`.
    QByteArray toXml() const;

    // Reads a report. Never answers an empty list: a report without `sign` gives one "not
    // signed" result, one that cannot be read gives one CodeReportUnreadable result naming the
    // fault, and a `sign` whose result is not a whole number gives CodeReportUnreadable too.
    static VerifyReport parse(const QByteArray &xml);

    // Largest report text parse() reads.
    static constexpr qsizetype kMaxReportSize = 1024 * 1024;
};

} // namespace orva::crypto

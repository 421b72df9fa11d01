/*
 * Turns signature results into the `verifyresult` XML text and back, gives each result code its
 * fixed user-facing text, and sorts failed codes into the kind of request that should follow.
 * toXml writes each result as one `sign` element through appendAttribute, which escapes every
 * value. parse reads the same elements and falls back on unreadable() results, so a caller always
 * gets at least one result. isValid is the one rule that judges a report however it was obtained.
 */
#include "delivery/crypto/verifyreport.h"

#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlescape.h"
#include "foundation/xml/xmlparser.h"

namespace orva::crypto {

namespace {

// Writes ` name="value"` with the value escaped for an attribute. When escaping refuses the value,
// a copy with the offending characters replaced by '?' is escaped instead, so one stray character
// never loses the whole attribute: "A\x01B" is written as "A?B".
void appendAttribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    // A separate buffer, so a refused first attempt leaves nothing in `out`.
    QByteArray escaped;
    if (!appendEscapedXml(escaped, value, XmlEscape::Attribute)) {
        // A control character in an OpenSSL text or a name: the report must still be readable.
        QString clean = value;
        // Replaced: control characters below 0x20 other than tab, newline and carriage return,
        // every UTF-16 surrogate (paired or not) and U+FFFE/U+FFFF; everything else is kept.
        for (QChar &c : clean) {
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate()
                || c.unicode() >= 0xFFFE)
                c = QLatin1Char('?');
        }
        // The second pass starts from an empty buffer, not on top of the refused attempt.
        escaped.clear();
        appendEscapedXml(escaped, clean, XmlEscape::Attribute);
    }
    out += escaped;
    out += '"';
}

// A CodeReportUnreadable result whose text is the fixed code text, ": " and the reason; time and
// signer stay empty.
SignatureResult unreadable(const QString &why)
{
    SignatureResult result;
    result.code = CodeReportUnreadable;
    result.errorText = verifyCodeText(CodeReportUnreadable) + QStringLiteral(": ") + why;
    return result;
}

} // namespace

// Codes not listed fall through to the generic text with the number filled in, so 340 gives
// "Ошибка проверки подписи 340".
QString verifyCodeText(int code)
{
    switch (code) {
    case CodeValid:
        return {};
    case CodeExpiredCertificate:
        return QStringLiteral("Срок действия сертификата подписавшего истёк");
    case CodeUnknownCertificate:
        return QStringLiteral("Сертификат подписавшего не найден");
    case CodeNotSigned:
        return QStringLiteral("Файл не подписан");
    case CodeDamaged:
        return QStringLiteral("Подписанный файл повреждён");
    case CodeReportUnreadable:
        return QStringLiteral("Результат проверки подписи не прочитан");
    case CodeRevoked:
        return QStringLiteral("Сертификат подписавшего отозван");
    case CodeContentAltered:
        return QStringLiteral("Подпись не соответствует содержимому: файл изменён");
    case CodeBrokenChain:
        return QStringLiteral(
            "Сертификат подписавшего не заверен доверенным корневым сертификатом");
    case CodeCrlStale:
        return QStringLiteral("Список отозванных сертификатов устарел");
    }
    return QStringLiteral("Ошибка проверки подписи %1").arg(code);
}

// 327 and 375 are CodeUnknownCertificate and CodeCrlStale; the other listed numbers are driver
// codes handled the same way. Any other code, 0 included, asks for nothing.
CryptoRequestKind requestKindFor(int code)
{
    switch (code) {
    case 322:
    case 323:
    case 327:
    case 337:
    case 355:
    case 392:
        return CryptoRequestKind::Certificate;
    case 329:
    case 341:
    case 344:
    case 346:
    case 348:
    case 350:
    case 375:
        return CryptoRequestKind::RevocationList;
    default:
        return CryptoRequestKind::None;
    }
}

bool VerifyReport::isValid() const
{
    // An empty list is invalid, consistent with toXml and parse, which never produce one.
    if (signs.isEmpty())
        return false;
    for (const SignatureResult &sign : signs) {
        if (sign.failed())
            return false;
    }
    return true;
}

QByteArray VerifyReport::toXml() const
{
    // Works on a copy so the const report stays untouched; a default SignatureResult already has
    // code CodeNotSigned, so only its text is set.
    QList<SignatureResult> written = signs;
    if (written.isEmpty()) {
        SignatureResult none;
        none.errorText = verifyCodeText(CodeNotSigned);
        written.append(none);
    }
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<verifyresult>\n";
    for (const SignatureResult &sign : written) {
        out += "  <sign";
        appendAttribute(out, "time", sign.time);
        appendAttribute(out, "signer", sign.signer);
        appendAttribute(out, "result", QString::number(sign.code));
        appendAttribute(out, "ErrStr", sign.errorText);
        out += "/>\n";
    }
    out += "</verifyresult>\n";
    return out;
}

VerifyReport VerifyReport::parse(const QByteArray &xml)
{
    VerifyReport report;
    // Size is checked before parsing: a text of kMaxReportSize + 1 bytes gives one unreadable
    // result naming the limit.
    if (xml.size() > kMaxReportSize) {
        report.signs.append(unreadable(QStringLiteral("больше %1 байт").arg(kMaxReportSize)));
        return report;
    }
    std::unique_ptr<XMLNode> root;
    try {
        // A parse failure arrives as XMLError; its message becomes the reason.
        root = XMLParser::Parse(xml);
    } catch (const XMLError &error) {
        report.signs.append(unreadable(error.message()));
        return report;
    }
    if (!root || root->GetName() != QLatin1String("verifyresult")) {
        report.signs.append(unreadable(QStringLiteral("нет элемента verifyresult")));
        return report;
    }
    // Children with other names are skipped; a root with only such children ends in the "not
    // signed" result below.
    for (XMLNode *node : root->Children()) {
        if (node->GetName() != QLatin1String("sign"))
            continue;
        SignatureResult result;
        result.time = node->GetAttribute(QStringLiteral("time"));
        result.signer = node->GetAttribute(QStringLiteral("signer"));
        bool ok = false;
        // Trimmed first, so " 0 " reads as 0; "", "1.5" or "abc" leave ok false.
        result.code = node->GetAttribute(QStringLiteral("result")).trimmed().toInt(&ok);
        result.errorText = node->GetAttribute(QStringLiteral("ErrStr"));
        // Time and signer read from the element are kept; only code and text are replaced.
        if (!ok) {
            const SignatureResult bad
                = unreadable(QStringLiteral("result=\"%1\" не число")
                                 .arg(node->GetAttribute(QStringLiteral("result"))));
            result.code = bad.code;
            result.errorText = bad.errorText;
        }
        report.signs.append(result);
    }
    if (report.signs.isEmpty()) {
        SignatureResult none;
        none.errorText = verifyCodeText(CodeNotSigned);
        report.signs.append(none);
    }
    return report;
}

} // namespace orva::crypto

/*
 * Verifies a DER CMS SignedData file. verifySigned parses the file and streams the attached
 * content once through the digest chain OpenSSL builds, then hands each signer info to checkSigner
 * along with the file's certificates and that same chain. checkSigner finds the signer's
 * certificate and checks, stopping at the first failure: the signature and content digest, the
 * chain in the trust store, revocation and list freshness, then expiry. Each signer gives one
 * SignatureResult, in file order; a file that cannot be read as SignedData gives a single result
 * with no signer. OpenSSL's error queue is cleared around the steps so their failures do not leak
 * into later error texts.
 */
#include "delivery/crypto/cmsverifier.h"

#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/truststore_p.h"

#include <openssl/err.h>
#include <openssl/objects.h>

namespace orva::crypto {

namespace {

// Builds a failed result whose text is the code's standard text, followed by ": " and the detail
// when one is given; the time is left for the caller to fill in.
SignatureResult failure(int code, const QString &signer, const QString &detail = {})
{
    SignatureResult result;
    result.code = code;
    result.signer = signer;
    result.errorText = verifyCodeText(code);
    if (!detail.isEmpty())
        result.errorText += QStringLiteral(": ") + detail;
    return result;
}

// The DER encoding of the signedData content type (1.2.840.113549.1.7.2): a file that begins
// as a sequence and carries it near the start was meant to be signed.
bool looksSigned(const QByteArray &bytes)
{
    // Only the first 32 bytes are searched and the first byte must be 0x30, so a file that holds
    // the identifier only further on still counts as not signed.
    static const QByteArray oid = QByteArray::fromHex("06092a864886f70d010702");
    return !bytes.isEmpty() && bytes.at(0) == 0x30 && bytes.left(32).contains(oid);
}

// The signed signing-time attribute as UTC text in yyyy-MM-dd hh:mm:ss form; empty when the
// attribute is absent, is neither a UTC nor a generalized time, or cannot be converted.
QString signingTime(CMS_SignerInfo *signerInfo)
{
    const int at = CMS_signed_get_attr_by_NID(signerInfo, NID_pkcs9_signingTime, -1);
    if (at < 0)
        return {};
    X509_ATTRIBUTE *attribute = CMS_signed_get_attr(signerInfo, at);
    ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(attribute, 0);
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return {};
    const QDateTime time = asn1Time(reinterpret_cast<const ASN1_TIME *>(value->value.ptr));
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// How the file names a signer whose certificate is not at hand: the serial number and the
// issuer, which is what a certificate request needs.
QString signerIdentifier(CMS_SignerInfo *signerInfo)
{
    ASN1_OCTET_STRING *keyId = nullptr;
    X509_NAME *issuer = nullptr;
    ASN1_INTEGER *serial = nullptr;
    if (!CMS_SignerInfo_get0_signer_id(signerInfo, &keyId, &issuer, &serial))
        return {};
    // Issuer and serial are preferred over the key identifier; this "serial=<hex>;<issuer>" form
    // is what buildCryptoRequest splits into its serial and issuer.
    if (issuer && serial)
        return QStringLiteral("serial=%1;%2").arg(serialHex(serial), participantName(issuer));
    if (keyId) {
        // A signer named only by key identifier is given as those bytes in lowercase hex.
        return QStringLiteral("keyid=%1")
            .arg(QString::fromLatin1(
                QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(keyId)),
                    ASN1_STRING_length(keyId))
                    .toHex()));
    }
    // Empty when the signer identifier cannot be read at all.
    return {};
}

SignatureResult checkSigner(const TrustStore::Private &store, CMS_SignerInfo *signerInfo,
    STACK_OF(X509) * fileCertificates, BIO *contentChain)
{
    // The certificate is looked for in the file first, then among the store's certificates, then
    // among its anchors; the first match ends every later search.
    X509 *certificate = nullptr;
    for (int i = 0; i < sk_X509_num(fileCertificates) && !certificate; ++i) {
        if (CMS_SignerInfo_cert_cmp(signerInfo, sk_X509_value(fileCertificates, i)) == 0)
            certificate = sk_X509_value(fileCertificates, i);
    }
    for (size_t i = 0; i < store.certificates.size() && !certificate; ++i) {
        if (CMS_SignerInfo_cert_cmp(signerInfo, store.certificates[i].get()) == 0)
            certificate = store.certificates[i].get();
    }
    for (size_t i = 0; i < store.anchors.size() && !certificate; ++i) {
        if (CMS_SignerInfo_cert_cmp(signerInfo, store.anchors[i].get()) == 0)
            certificate = store.anchors[i].get();
    }
    const QString time = signingTime(signerInfo);
    // Without a certificate nothing can be verified, so the result names the signer by identifier,
    // which is the text a certificate request is built from.
    if (!certificate) {
        SignatureResult result = failure(CodeUnknownCertificate, signerIdentifier(signerInfo));
        result.time = time;
        return result;
    }
    const QString signer = participantName(X509_get_subject_name(certificate));
    auto withTime = [&](SignatureResult result) {
        result.time = time;
        return result;
    };

    // The found certificate must be set on the signer info before either verify call below, since
    // they take the public key from it.
    CMS_SignerInfo_set1_signer_cert(signerInfo, certificate);
    // A negative count means there are no signed attributes, and only the content check decides.
    // Otherwise the attribute signature must hold before the content digest is even compared.
    const bool attributesHold
        = CMS_signed_get_attr_count(signerInfo) < 0 || CMS_SignerInfo_verify(signerInfo) == 1;
    const bool contentHolds
        = attributesHold && CMS_SignerInfo_verify_content(signerInfo, contentChain) == 1;
    // Failed verify calls leave entries in the error queue; they are dropped so they do not turn
    // up in later error texts.
    ERR_clear_error();
    if (!contentHolds)
        return withTime(failure(CodeContentAltered, signer));

    // The file's own certificates are offered as intermediates for building the chain to an
    // anchor.
    std::vector<X509 *> helpers;
    for (int i = 0; i < sk_X509_num(fileCertificates); ++i)
        helpers.push_back(sk_X509_value(fileCertificates, i));
    const ChainCheck chain = store.checkChain(certificate, helpers);
    if (!chain.ok)
        return withTime(failure(CodeBrokenChain, signer, chain.problem));

    // An anchor that signs needs no list; every other certificate is checked against its
    // issuer's current list.
    bool isAnchor = false;
    for (const X509Ptr &anchor : store.anchors)
        isAnchor = isAnchor || X509_cmp(anchor.get(), certificate) == 0;
    // Revocation is tested before freshness, so a certificate listed even on a stale list reads as
    // revoked.
    if (!isAnchor) {
        X509_CRL *crl = store.crlFor(certificate);
        X509_REVOKED *entry = nullptr;
        if (crl && X509_CRL_get0_by_cert(crl, &entry, certificate) == 1)
            return withTime(failure(CodeRevoked, signer));
        const time_t now = clockNow();
        const ASN1_TIME *nextUpdate = crl ? X509_CRL_get0_nextUpdate(crl) : nullptr;
        // A missing list, a list without a next update, or a next update earlier than the clock's
        // now each read as stale.
        if (!crl || !nextUpdate || X509_cmp_time(nextUpdate, const_cast<time_t *>(&now)) < 0)
            return withTime(failure(CodeCrlStale, signer));
    }
    // Expiry is reported only after the signature, chain and list checks pass, so any of those
    // failures outranks it.
    if (chain.expired)
        return withTime(failure(CodeExpiredCertificate, signer));
    SignatureResult valid;
    valid.code = CodeValid;
    valid.signer = signer;
    valid.time = time;
    return valid;
}

} // namespace

VerifyOutcome verifySigned(const TrustStore &store, const QByteArray &signedBytes)
{
    VerifyOutcome outcome;
    ERR_clear_error();
    BioPtr in = readBio(signedBytes);
    CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
    ERR_clear_error();
    // A parsed CMS of another type, or bytes that do not look signed, give CodeNotSigned; only
    // bytes that look signed but fail to parse give CodeDamaged.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        outcome.report.signs.append(
            failure(cms || !looksSigned(signedBytes) ? CodeNotSigned : CodeDamaged, QString()));
        return outcome;
    }
    STACK_OF(CMS_SignerInfo) *signerInfos = CMS_get0_SignerInfos(cms.get());
    ASN1_OCTET_STRING **content = CMS_get0_content(cms.get());
    if (sk_CMS_SignerInfo_num(signerInfos) <= 0 || !content || !*content) {
        // No signer, or a detached signature without its content: nothing here is signed.
        outcome.report.signs.append(failure(CodeNotSigned, QString()));
        return outcome;
    }

    // One pass over the content feeds the digests of every signer.
    BioPtr chain(CMS_dataInit(cms.get(), nullptr));
    // CMS_dataInit gives no chain when the digests cannot be set up; the drained OpenSSL errors
    // then become the detail.
    if (!chain) {
        outcome.report.signs.append(failure(CodeDamaged, QString(), takeOpenSslErrors()));
        return outcome;
    }
    BioPtr sink = writeBio();
    char buffer[64 * 1024];
    int read;
    // Reading the chain to its end both collects the content and completes every signer's digest,
    // which the content check in checkSigner needs; so this must run before any signer is checked.
    while ((read = BIO_read(chain.get(), buffer, sizeof buffer)) > 0)
        BIO_write(sink.get(), buffer, read);
    outcome.content = bioBytes(sink.get());

    // CMS_get1_certs gives null when the file carries no certificates; an empty stack is used
    // instead so checkSigner can iterate without null checks.
    X509StackPtr fileCertificates(CMS_get1_certs(cms.get()));
    if (!fileCertificates)
        fileCertificates.reset(sk_X509_new_null());
    // One result per signer info, in file order; the count is above zero here, so the report
    // cannot be empty.
    for (int i = 0; i < sk_CMS_SignerInfo_num(signerInfos); ++i) {
        outcome.report.signs.append(checkSigner(*store.d_func(),
            sk_CMS_SignerInfo_value(signerInfos, i), fileCertificates.get(), chain.get()));
    }
    ERR_clear_error();
    return outcome;
}

} // namespace orva::crypto

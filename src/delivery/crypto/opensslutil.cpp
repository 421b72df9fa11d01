/*
 * Small helpers shared by the crypto component: memory BIOs, PEM and DER reading and writing,
 * ASN.1 time conversion, and certificate fingerprints and serials. The readers clear OpenSSL's
 * error queue after themselves, so the expected failure at the end of input does not surface in a
 * later takeOpenSslErrors.
 */
#include "delivery/crypto/opensslutil.h"

#include "foundation/textnum.h"

#include <openssl/err.h>
#include <openssl/pem.h>

namespace orva::crypto {

QString takeOpenSslErrors()
{
    QStringList texts;
    unsigned long code;
    // Drains the whole queue, oldest first, into one text joined by "; "; empty when the queue was
    // empty.
    while ((code = ERR_get_error()) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        texts << QString::fromLatin1(buffer);
    }
    return texts.join(QLatin1String("; "));
}

BioPtr readBio(const QByteArray &bytes)
{
    // BIO_new_mem_buf does not copy: the BIO reads `bytes` in place, so they must outlive it.
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

BioPtr writeBio()
{
    return BioPtr(BIO_new(BIO_s_mem()));
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the BIO's contents; an empty BIO gives an empty array.
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

std::vector<X509Ptr> readCertificatesPem(const QByteArray &pem)
{
    std::vector<X509Ptr> result;
    BioPtr bio = readBio(pem);
    // Reading stops at the first block that is not a certificate, so anything after it is left
    // unread.
    while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        result.emplace_back(certificate);
    ERR_clear_error(); // the end of the text reads as "no start line"
    return result;
}

std::vector<X509CrlPtr> readCrlsPem(const QByteArray &pem)
{
    std::vector<X509CrlPtr> result;
    BioPtr bio = readBio(pem);
    while (X509_CRL *crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr))
        result.emplace_back(crl);
    ERR_clear_error();
    return result;
}

X509Ptr readCertificate(const QByteArray &pemOrDer)
{
    BioPtr bio = readBio(pemOrDer);
    X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!certificate) {
        // The failed PEM attempt consumed input, so the DER attempt needs a fresh BIO over the
        // same bytes.
        bio = readBio(pemOrDer);
        certificate = d2i_X509_bio(bio.get(), nullptr);
    }
    ERR_clear_error();
    return X509Ptr(certificate);
}

QByteArray certificatePem(X509 *certificate)
{
    BioPtr bio = writeBio();
    PEM_write_bio_X509(bio.get(), certificate);
    return bioBytes(bio.get());
}

QByteArray crlPem(X509_CRL *crl)
{
    BioPtr bio = writeBio();
    PEM_write_bio_X509_CRL(bio.get(), crl);
    return bioBytes(bio.get());
}

QByteArray privateKeyPem(EVP_PKEY *key)
{
    BioPtr bio = writeBio();
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioBytes(bio.get());
}

PKeyPtr readPrivateKeyPem(const QByteArray &pem)
{
    BioPtr bio = readBio(pem);
    PKeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

QDateTime asn1Time(const ASN1_TIME *time)
{
    struct tm parts = {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    // The tm fields hold years since 1900 and months counted from zero, hence +1900 and +1; the
    // result is in UTC, and is invalid for null or unconvertible input.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
        QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

Asn1TimePtr asn1Time(const QDateTime &time)
{
    // The caller owns the new ASN1_TIME; the conversion goes through whole seconds since the
    // epoch.
    return Asn1TimePtr(ASN1_TIME_set(nullptr, time_t(time.toSecsSinceEpoch())));
}

time_t clockNow()
{
    // Now, taken from the same Clock that CryptoRequestBook uses, as seconds since the epoch.
    return time_t(Clock::current().now().toSecsSinceEpoch());
}

QString fingerprint(X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    // SHA-256 of the certificate's DER form as 64 lowercase hex characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<char *>(digest), int(length)).toHex());
}

QString serialHex(const ASN1_INTEGER *serial)
{
    BIGNUM *number = ASN1_INTEGER_to_BN(serial, nullptr);
    if (!number)
        return {};
    // BN_bn2hex writes uppercase hex; the text is empty when the serial cannot be converted.
    char *hex = BN_bn2hex(number);
    const QString text = QString::fromLatin1(hex);
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

} // namespace orva::crypto

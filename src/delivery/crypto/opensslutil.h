#pragma once
// Internal to the crypto library: owning pointers for OpenSSL objects, memory BIOs over byte
// arrays, PEM reading and writing, time conversions and the text of OpenSSL's error queue.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace orva::crypto {

template <typename T, void (*Free)(T *)> struct OpenSslDeleter
{
    void operator()(T *p) const { Free(p); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509, X509_free>>;
using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSslDeleter<X509_CRL, X509_CRL_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CmsPtr
    = std::unique_ptr<CMS_ContentInfo, OpenSslDeleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter<X509_STORE, X509_STORE_free>>;
using X509StoreCtxPtr
    = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, OpenSslDeleter<X509_NAME, X509_NAME_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME, ASN1_TIME_free>>;

struct X509StackDeleter
{
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackDeleter>;

// The texts of OpenSSL's error queue (which is cleared), joined by "; "; empty when none.
QString takeOpenSslErrors();

// A read-only memory BIO over `bytes`, which must outlive it.
BioPtr readBio(const QByteArray &bytes);
// A growing memory BIO, and what was written into it.
BioPtr writeBio();
QByteArray bioBytes(BIO *bio);

// Every certificate or revocation list in PEM text (other text between the blocks is skipped).
std::vector<X509Ptr> readCertificatesPem(const QByteArray &pem);
std::vector<X509CrlPtr> readCrlsPem(const QByteArray &pem);
X509Ptr readCertificate(const QByteArray &pemOrDer);
QByteArray certificatePem(X509 *certificate);
QByteArray crlPem(X509_CRL *crl);
QByteArray privateKeyPem(EVP_PKEY *key);
PKeyPtr readPrivateKeyPem(const QByteArray &pem);

// ASN.1 times as UTC date-times (invalid when the value cannot be read), and back.
QDateTime asn1Time(const ASN1_TIME *time);
Asn1TimePtr asn1Time(const QDateTime &time);

// "now" of the process clock in seconds since the epoch.
time_t clockNow();

// The SHA-256 fingerprint of a certificate in lower-case hexadecimal.
QString fingerprint(X509 *certificate);

// The serial number of a certificate in upper-case hexadecimal.
QString serialHex(const ASN1_INTEGER *serial);

} // namespace orva::crypto

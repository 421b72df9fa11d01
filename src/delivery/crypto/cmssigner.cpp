/*
 * Loads a private key with its matching certificate, from files or from PEM bytes, and signs
 * content as DER-encoded CMS SignedData with SHA-256. fromFiles can first require owner-only
 * access to the key file, then reads both files and hands them to fromPem, which checks that the
 * key matches the certificate. signByAll builds one partial structure, adds every signer, then
 * finalizes it over the content. Every failure surfaces as CryptoError.
 */
#include "delivery/crypto/cmssigner.h"

#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/opensslutil.h"

#include "foundation/cappedread.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace orva::crypto {

namespace {

// Both the key and certificate reads are capped at 1 MiB.
constexpr qint64 kMaxKeyFile = 1024 * 1024;

// CMS_PARTIAL lets signers be added after CMS_sign and before CMS_final. CMS_BINARY keeps the
// content bytes unconverted.
constexpr unsigned kSignFlags = CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;

// Throws if the file cannot be stat'ed, is not owned by the effective user, or grants any group or
// other permission bit.
void checkOwnerOnly(const QString &keyPath)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(keyPath).constData(), &info) != 0)
        throw CryptoError(QStringLiteral("Закрытый ключ \"%1\" не найден").arg(keyPath));
    if (info.st_uid != ::geteuid()) {
        throw CryptoError(
            QStringLiteral("Закрытый ключ \"%1\" принадлежит другому пользователю").arg(keyPath));
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw CryptoError(
            QStringLiteral("Закрытый ключ \"%1\" доступен другим пользователям (права "
                           "%2); разрешите доступ только владельцу (chmod 600)")
                .arg(keyPath)
                .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0')));
    }
}

} // namespace

struct CmsSigner::Private
{
    PKeyPtr key;
    X509Ptr certificate;
};

CmsSigner::CmsSigner()
    : d(std::make_unique<Private>())
{
}

CmsSigner::CmsSigner(CmsSigner &&) noexcept = default;
CmsSigner &CmsSigner::operator=(CmsSigner &&) noexcept = default;
CmsSigner::~CmsSigner() = default;

CmsSigner CmsSigner::fromFiles(
    const QString &keyPath, const QString &certificatePath, bool ownerOnly)
{
    // Permissions are checked before the key bytes are read.
    if (ownerOnly)
        checkOwnerOnly(keyPath);
    QByteArray keyPem;
    QByteArray certificate;
    try {
        keyPem = readFileWithCap(keyPath, kMaxKeyFile);
        certificate = readFileWithCap(certificatePath, kMaxKeyFile);
    } catch (const FileError &error) {
        throw CryptoError(error.message());
    }
    try {
        return fromPem(keyPem, certificate);
    } catch (const CryptoError &error) {
        // The message is kept and both paths are appended, so the caller sees which files failed.
        throw CryptoError(
            QStringLiteral("%1 (\"%2\", \"%3\")").arg(error.message(), keyPath, certificatePath));
    }
}

CmsSigner CmsSigner::fromPem(const QByteArray &keyPem, const QByteArray &certificatePem)
{
    CmsSigner signer;
    signer.d->key = readPrivateKeyPem(keyPem);
    if (!signer.d->key)
        throw CryptoError(QStringLiteral("Закрытый ключ не прочитан"));
    signer.d->certificate = readCertificate(certificatePem);
    if (!signer.d->certificate)
        throw CryptoError(QStringLiteral("Сертификат подписывающего не прочитан"));
    if (X509_check_private_key(signer.d->certificate.get(), signer.d->key.get()) != 1) {
        // Drains the OpenSSL error queue so these errors do not show up in a later message.
        takeOpenSslErrors();
        throw CryptoError(QStringLiteral("Закрытый ключ не соответствует сертификату"));
    }
    return signer;
}

QString CmsSigner::signerName() const
{
    return participantName(X509_get_subject_name(d->certificate.get()));
}

QByteArray CmsSigner::sign(const QByteArray &content, const SignOptions &options) const
{
    return signByAll(content, { this }, options);
}

QByteArray CmsSigner::signByAll(
    const QByteArray &content, const QList<const CmsSigner *> &signers, const SignOptions &options)
{
    if (signers.isEmpty())
        throw CryptoError(QStringLiteral("Не задан ни один подписывающий"));
    // Clears stale errors so takeOpenSslErrors reports only this call's failures.
    ERR_clear_error();
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kSignFlags));
    if (!cms)
        throw CryptoError(QStringLiteral("Подпись не создана: %1").arg(takeOpenSslErrors()));
    // Without embedCertificate, each signer's certificate is left out of the output.
    const unsigned signerFlags = kSignFlags | (options.embedCertificate ? 0 : CMS_NOCERTS);
    for (const CmsSigner *signer : signers) {
        if (!CMS_add1_signer(cms.get(), signer->d->certificate.get(), signer->d->key.get(),
                EVP_sha256(), signerFlags)) {
            throw CryptoError(QStringLiteral("Подпись не создана: %1").arg(takeOpenSslErrors()));
        }
    }
    BioPtr data = readBio(content);
    // Reads the content and computes every signer's signature at once.
    if (!CMS_final(cms.get(), data.get(), nullptr, kSignFlags))
        throw CryptoError(QStringLiteral("Подпись не создана: %1").arg(takeOpenSslErrors()));
    BioPtr out = writeBio();
    if (!i2d_CMS_bio(out.get(), cms.get()))
        throw CryptoError(QStringLiteral("Подпись не записана: %1").arg(takeOpenSslErrors()));
    return bioBytes(out.get());
}

} // namespace orva::crypto

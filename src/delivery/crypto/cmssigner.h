#pragma once
// Signs bytes as CMS SignedData (DER, content attached, binary: the bytes are signed exactly as
// given, NUL bytes and line ends included) with one participant's key and certificate.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace orva::crypto {

struct SignOptions
{
    // Carry the signer's certificate in the file, so that it verifies with the trust anchor
    // alone. Without it the verifier must know the certificate already.
    bool embedCertificate = true;
};

class CmsSigner
{
public:
    // Reads a PEM private key and its PEM certificate. With `ownerOnly` set, a key file that
    // another user owns or that the group or others may read or write is refused. Throws
    // CryptoError naming the file and the reason; the key must belong to the certificate.
    static CmsSigner fromFiles(
        const QString &keyPath, const QString &certificatePath, bool ownerOnly = true);
    static CmsSigner fromPem(const QByteArray &keyPem, const QByteArray &certificatePem);

    CmsSigner(CmsSigner &&) noexcept;
    CmsSigner &operator=(CmsSigner &&) noexcept;
    ~CmsSigner();

    // The certificate subject in participant form.
    QString signerName() const;

    // The signed file's bytes. Throws CryptoError when OpenSSL fails.
    QByteArray sign(const QByteArray &content, const SignOptions &options = {}) const;

    // One file signed by each of `signers`, in their order.
    static QByteArray signByAll(const QByteArray &content, const QList<const CmsSigner *> &signers,
        const SignOptions &options = {});

    struct Private;

private:
    CmsSigner();
    std::unique_ptr<Private> d;
};

} // namespace orva::crypto

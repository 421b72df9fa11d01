#pragma once
// The workstation's trust store: the trust anchor, the certificates of known participants and
// the current revocation lists, kept as PEM files in one folder:
//
//     root.pem        the trust anchor (one or more certificates)
//     certs/*.pem     known certificates (signers whose files carry no certificate)
//     crl/*.pem       revocation lists, one per issuer
//
// Certificates and lists are taken in only when they chain to the anchor.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace orva::crypto {

struct InstallResult
{
    bool installed = false;
    QString message; // what was installed, or why it was refused
    QStringList files; // the files written
};

class TrustStore
{
public:
    // Opens the store in `folder`. Throws CryptoError when the folder or its anchor is missing
    // or unreadable. Certificates and lists that do not chain to the anchor are skipped and
    // named in warnings().
    static TrustStore open(const QString &folder);

    TrustStore(TrustStore &&) noexcept;
    TrustStore &operator=(TrustStore &&) noexcept;
    ~TrustStore();

    QString folder() const;
    QStringList warnings() const;
    int certificateCount() const;
    int crlCount() const;

    // Installs every certificate of the PEM text (a chain: the others help to build it) that
    // chains to the anchor, into certs/. Nothing is installed when one of them does not chain
    // or the text holds none.
    InstallResult installCertificates(const QByteArray &pem);

    // Installs a revocation list signed by the anchor or a known issuer that chains to it,
    // replacing the issuer's list unless that one is newer.
    InstallResult installRevocationList(const QByteArray &pem);

    struct Private;
    Private *d_func() const { return d.get(); }

private:
    TrustStore();
    std::unique_ptr<Private> d;
};

} // namespace orva::crypto

#include "delivery/crypto/truststore.h"

#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/truststore_p.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/x509_vfy.h>

namespace orva::crypto {

namespace {

// Files of a store are small; a bound keeps a stray huge file from being read whole.
constexpr qint64 kMaxPemFile = 4 * 1024 * 1024;

// Lets an expired leaf through. When the certificate at depth 0 fails only for expiry, the error
// is overridden and ChainCheck.expired is set. Any other error, or expiry higher up the chain,
// still stops verification. The app data must point at a ChainCheck, which checkChain sets up.
int chainCallback(int ok, X509_STORE_CTX *context)
{
    if (ok)
        return ok;
    auto *check = static_cast<ChainCheck *>(X509_STORE_CTX_get_app_data(context));
    if (X509_STORE_CTX_get_error(context) == X509_V_ERR_CERT_HAS_EXPIRED
        && X509_STORE_CTX_get_error_depth(context) == 0) {
        check->expired = true;
        return 1;
    }
    return 0;
}

// Readable *.pem files sorted by name, so the load order is stable. A missing folder yields an
// empty list.
QStringList pemFiles(const QString &folder)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        { QStringLiteral("*.pem") }, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

// Saved atomically, then made 0644 so that public certificates and lists are readable by all. The
// result of the permission change is not checked.
void writePublicFile(const QString &path, const QByteArray &content)
{
    saveFileAtomically(path, content);
    QFile(path).setPermissions(
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace

// The file name is the OpenSSL hash of the issuer name as at least 8 hex digits. For example, hash
// 0x1a2b3c gives 001a2b3c.pem. Each issuer therefore has one file, and a newer list replaces the
// older one.
QString crlPath(const QString &folder, X509_CRL *crl)
{
    const unsigned long hash
        = X509_NAME_hash_ex(X509_CRL_get_issuer(crl), nullptr, nullptr, nullptr);
    return folder + QStringLiteral("/crl/")
        + QString::number(hash, 16).rightJustified(8, QLatin1Char('0')) + QStringLiteral(".pem");
}

ChainCheck TrustStore::Private::checkChain(
    X509 *certificate, const std::vector<X509 *> &extra) const
{
    ChainCheck check;
    // A new store is built for each check, so the result reflects the anchors and known
    // certificates as they are now.
    X509StorePtr store(X509_STORE_new());
    for (const X509Ptr &anchor : anchors)
        X509_STORE_add_cert(store.get(), anchor.get());
    // Freeing the stack releases each entry, so each helper is pushed only after its own reference
    // is taken. A helper whose up_ref fails is left out.
    X509StackPtr untrusted(sk_X509_new_null());
    for (X509 *helper : extra) {
        if (X509_up_ref(helper))
            sk_X509_push(untrusted.get(), helper);
    }
    for (const X509Ptr &known : certificates) {
        if (X509_up_ref(known.get()))
            sk_X509_push(untrusted.get(), known.get());
    }
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!X509_STORE_CTX_init(context.get(), store.get(), certificate, untrusted.get())) {
        check.problem = takeOpenSslErrors();
        return check;
    }
    // Validity is judged at clockNow, the process clock, rather than OpenSSL's own reading of the
    // time.
    X509_STORE_CTX_set_time(context.get(), 0, clockNow());
    // chainCallback writes into this local check, which lives until X509_verify_cert returns.
    X509_STORE_CTX_set_app_data(context.get(), &check);
    X509_STORE_CTX_set_verify_cb(context.get(), chainCallback);
    check.ok = X509_verify_cert(context.get()) == 1;
    // On failure, expired is reset, so it is only ever true for a chain that passed.
    if (!check.ok) {
        check.expired = false;
        check.problem = QString::fromLatin1(
            X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
    }
    // Errors left by verification are dropped so they do not appear in a later takeOpenSslErrors.
    ERR_clear_error();
    return check;
}

// Finds who signed a list. First it tries an anchor whose subject is the list's issuer and whose
// key verifies it. Then it tries a known certificate that does the same and itself chains to an
// anchor. Returns null when none does.
X509 *TrustStore::Private::crlIssuer(X509_CRL *crl) const
{
    const X509_NAME *issuerName = X509_CRL_get_issuer(crl);
    for (const X509Ptr &anchor : anchors) {
        if (X509_NAME_cmp(issuerName, X509_get_subject_name(anchor.get())) == 0
            && X509_CRL_verify(crl, X509_get0_pubkey(anchor.get())) == 1)
            return anchor.get();
    }
    for (const X509Ptr &known : certificates) {
        if (X509_NAME_cmp(issuerName, X509_get_subject_name(known.get())) == 0
            && X509_CRL_verify(crl, X509_get0_pubkey(known.get())) == 1
            && checkChain(known.get(), {}).ok)
            return known.get();
    }
    ERR_clear_error();
    return nullptr;
}

// Returns the newest list by lastUpdate whose issuer name equals the certificate's issuer, or
// null. Only names are compared here, because every stored list passed crlIssuer when it was
// added.
X509_CRL *TrustStore::Private::crlFor(X509 *certificate) const
{
    X509_CRL *best = nullptr;
    const X509_NAME *issuer = X509_get_issuer_name(certificate);
    for (const X509CrlPtr &crl : crls) {
        if (X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), issuer) != 0)
            continue;
        if (!best
            || ASN1_TIME_compare(
                   X509_CRL_get0_lastUpdate(crl.get()), X509_CRL_get0_lastUpdate(best))
                > 0)
            best = crl.get();
    }
    return best;
}

TrustStore::TrustStore()
    : d(std::make_unique<Private>())
{
}

TrustStore::TrustStore(TrustStore &&) noexcept = default;
TrustStore &TrustStore::operator=(TrustStore &&) noexcept = default;
TrustStore::~TrustStore() = default;

// A missing folder and a missing or empty root.pem are fatal. Problems in certs/ and crl/ only add
// warnings.
TrustStore TrustStore::open(const QString &folder)
{
    TrustStore store;
    Private &p = *store.d;
    p.folder = QDir(folder).absolutePath();
    const QString rootPath = p.folder + QStringLiteral("/root.pem");
    if (!QFileInfo(p.folder).isDir())
        throw CryptoError(QStringLiteral("Хранилище сертификатов \"%1\" не найдено").arg(folder));
    if (!QFileInfo::exists(rootPath)) {
        throw CryptoError(
            QStringLiteral("В хранилище сертификатов нет корневого сертификата \"%1\"")
                .arg(rootPath));
    }
    try {
        p.anchors = readCertificatesPem(readFileWithCap(rootPath, kMaxPemFile));
    } catch (const FileError &error) {
        throw CryptoError(error.message());
    }
    if (p.anchors.empty()) {
        throw CryptoError(
            QStringLiteral("Файл \"%1\" не содержит корневого сертификата").arg(rootPath));
    }
    for (const QString &path : pemFiles(p.folder + QStringLiteral("/certs"))) {
        try {
            std::vector<X509Ptr> found = readCertificatesPem(readFileWithCap(path, kMaxPemFile));
            if (found.empty())
                p.warnings << QStringLiteral("%1: нет сертификата").arg(path);
            for (X509Ptr &certificate : found)
                p.certificates.push_back(std::move(certificate));
        } catch (const FileError &error) {
            p.warnings << error.message();
        }
    }
    // Lists are read after all certificates are loaded, because crlIssuer may need a known
    // certificate as the signer.
    for (const QString &path : pemFiles(p.folder + QStringLiteral("/crl"))) {
        try {
            for (X509CrlPtr &crl : readCrlsPem(readFileWithCap(path, kMaxPemFile))) {
                if (p.crlIssuer(crl.get()))
                    p.crls.push_back(std::move(crl));
                else
                    p.warnings << QStringLiteral("%1: список не заверен доверенным сертификатом")
                                      .arg(path);
            }
        } catch (const FileError &error) {
            p.warnings << error.message();
        }
    }
    return store;
}

QString TrustStore::folder() const
{
    return d->folder;
}

QStringList TrustStore::warnings() const
{
    return d->warnings;
}

int TrustStore::certificateCount() const
{
    return int(d->certificates.size());
}

int TrustStore::crlCount() const
{
    return int(d->crls.size());
}

// All or nothing: each incoming certificate must chain to an anchor, with the other incoming ones
// as helpers, before any file is written.
InstallResult TrustStore::installCertificates(const QByteArray &pem)
{
    InstallResult result;
    std::vector<X509Ptr> incoming = readCertificatesPem(pem);
    if (incoming.empty()) {
        result.message = QStringLiteral("ответ не содержит сертификата");
        return result;
    }
    std::vector<X509 *> helpers;
    for (const X509Ptr &certificate : incoming)
        helpers.push_back(certificate.get());
    for (const X509Ptr &certificate : incoming) {
        const ChainCheck check = d->checkChain(certificate.get(), helpers);
        if (!check.ok) {
            result.message = QStringLiteral("сертификат %1 отклонён: %2")
                                 .arg(participantName(X509_get_subject_name(certificate.get())),
                                     check.problem);
            return result;
        }
    }
    const QString folder = d->folder + QStringLiteral("/certs");
    if (!QDir().mkpath(folder)) {
        result.message = QStringLiteral("не удалось создать папку \"%1\"").arg(folder);
        return result;
    }
    QStringList names;
    for (X509Ptr &certificate : incoming) {
        const QString print = fingerprint(certificate.get());
        // Named by the first 32 hex digits of the SHA-256 fingerprint, so the same certificate
        // always goes to the same file.
        const QString path = folder + QLatin1Char('/') + print.left(32) + QStringLiteral(".pem");
        writePublicFile(path, certificatePem(certificate.get()));
        result.files << path;
        names << participantName(X509_get_subject_name(certificate.get()));
        // The file is rewritten even for a known certificate. Only the list in memory skips
        // repeats, by fingerprint.
        bool known = false;
        for (const X509Ptr &existing : d->certificates)
            known = known || fingerprint(existing.get()) == print;
        if (!known)
            d->certificates.push_back(std::move(certificate));
    }
    result.installed = true;
    result.message
        = QStringLiteral("установлен сертификат %1").arg(names.join(QLatin1String(", ")));
    return result;
}

InstallResult TrustStore::installRevocationList(const QByteArray &pem)
{
    InstallResult result;
    std::vector<X509CrlPtr> incoming = readCrlsPem(pem);
    if (incoming.empty()) {
        result.message = QStringLiteral("ответ не содержит списка отозванных сертификатов");
        return result;
    }
    // Each list must be signed by a trusted issuer and must not be older than an installed list
    // from the same issuer. An equal lastUpdate is accepted. One rejected list stops the whole
    // call before anything is written.
    for (X509CrlPtr &crl : incoming) {
        const QString issuerName = participantName(X509_CRL_get_issuer(crl.get()));
        if (!d->crlIssuer(crl.get())) {
            result.message = QStringLiteral("список отозванных сертификатов %1 отклонён: он не "
                                            "заверен доверенным сертификатом")
                                 .arg(issuerName);
            return result;
        }
        for (const X509CrlPtr &existing : d->crls) {
            if (X509_NAME_cmp(X509_CRL_get_issuer(existing.get()), X509_CRL_get_issuer(crl.get()))
                    == 0
                && ASN1_TIME_compare(X509_CRL_get0_lastUpdate(existing.get()),
                       X509_CRL_get0_lastUpdate(crl.get()))
                    > 0) {
                result.message = QStringLiteral("список отозванных сертификатов %1 отклонён: "
                                                "установлен более новый")
                                     .arg(issuerName);
                return result;
            }
        }
    }
    const QString folder = d->folder + QStringLiteral("/crl");
    if (!QDir().mkpath(folder)) {
        result.message = QStringLiteral("не удалось создать папку \"%1\"").arg(folder);
        return result;
    }
    QStringList names;
    for (X509CrlPtr &crl : incoming) {
        const QString path = crlPath(d->folder, crl.get());
        writePublicFile(path, crlPem(crl.get()));
        result.files << path;
        names << participantName(X509_CRL_get_issuer(crl.get()));
        // The new list replaces every list in memory from the same issuer, matching the single
        // crl/ file per issuer that was just written.
        std::erase_if(d->crls, [&](const X509CrlPtr &existing) {
            return X509_NAME_cmp(
                       X509_CRL_get_issuer(existing.get()), X509_CRL_get_issuer(crl.get()))
                == 0;
        });
        d->crls.push_back(std::move(crl));
    }
    result.installed = true;
    result.message = QStringLiteral("установлен список отозванных сертификатов %1")
                         .arg(names.join(QLatin1String(", ")));
    return result;
}

} // namespace orva::crypto

/*
 * Builds the demonstration PKI on disk and answers for its test authority. create makes the
 * folders, then issues a self-signed P-256 root and, under it, an end-entity certificate for each
 * participant through issue. It writes keys with mode 0600 and certificates with 0644, then a CRL
 * revoking one participant, signed samples and a readme, and writes root.pem last so that its
 * presence marks a finished PKI. The path helpers map common names to file names through slug.
 * signer, issueRevocationList and requestedCertificate read back what create wrote: keys from
 * keys/, certificates from issued/, and the root and revocation lists from root.pem and crl/.
 */
#include "delivery/crypto/testpki.h"

#include "delivery/crypto/cryptoerror.h"
#include "delivery/crypto/distinguishedname.h"
#include "delivery/crypto/opensslutil.h"
#include "delivery/crypto/truststore_p.h"

#include "foundation/cappedread.h"
#include "foundation/textnum.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orva::crypto::TestPki {

namespace {

// Upper bound on any PEM file read back from the PKI folder (1 MiB), so a stray large file is not
// read whole.
constexpr qint64 kMaxPemFile = 1024 * 1024;
// File name of the root's private key. slug never returns this text for a common name, because an
// exact "root" is hashed into a "p-" name, so no participant's key can overwrite the root key.
const QString kRootKeyName = QStringLiteral("root");

// Names of 1 to 64 characters made of letters, digits, dot, underscore and hyphen, whose first
// character is a letter or digit, are kept as they stand. Any other name, for example one with a
// space, becomes "p-" plus the first 16 hex digits of the SHA-1 of its UTF-8 bytes. Case matters:
// "Root" is kept, and only "root" is hashed.
QString slug(const QString &commonName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    if (plain.match(commonName).hasMatch() && commonName != kRootKeyName)
        return commonName;
    return QStringLiteral("p-")
        + QString::fromLatin1(
            QCryptographicHash::hash(commonName.toUtf8(), QCryptographicHash::Sha1)
                .toHex()
                .left(16));
}

// The message holds the failed step and OpenSSL's queued errors. takeOpenSslErrors also clears the
// queue, so a later failure does not repeat stale entries.
[[noreturn]] void fail(const QString &what)
{
    throw CryptoError(QStringLiteral("Тестовая инфраструктура ключей не создана: %1: %2")
                          .arg(what, takeOpenSslErrors()));
}

// The PKI is written in one go and synced once at the end (syncFolder): a file-by-file atomic
// save would cost two syncs per file for nothing, since a PKI left half-made is removed.
void writeFile(const QString &path, const QByteArray &content, bool secret)
{
    // O_TRUNC overwrites an existing file. Secret files are opened with mode 0600 and all others
    // with 0644, both narrowed further by the process umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? 0600 : 0644);
    qsizetype written = 0;
    // write may store fewer bytes than asked, hence the loop. A zero or negative return ends it,
    // and the size check below turns the shortfall into an error.
    while (fd >= 0 && written < content.size()) {
        const ssize_t n
            = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // The descriptor is closed whenever open succeeded, even after a short write, before any
    // throw.
    const bool closed = fd >= 0 && ::close(fd) == 0;
    if (fd < 0 || written != content.size() || !closed) {
        throw CryptoError(
            QStringLiteral("Тестовая инфраструктура ключей не создана: файл \"%1\" не "
                           "записан: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// syncfs flushes the whole file system holding the folder, which covers every file written so far
// in one call. A folder that cannot be opened is skipped without an error.
void syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Each certificate gets its own new EC key on the P-256 curve. A null result means key generation
// failed.
PKeyPtr newKey()
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail(QStringLiteral("ключ"));
    return key;
}

// The issuer is put into the V3 context so that authorityKeyIdentifier can read the issuer's key
// identifier. `value` uses OpenSSL's configuration syntax, for example "critical,CA:FALSE". The
// extension is freed here after being added.
void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        fail(QStringLiteral("расширение сертификата"));
    X509_EXTENSION_free(extension);
}

// Writes 8 random bytes into the certificate's own serial number, in place, as a big-endian
// positive integer.
void setRandomSerial(X509 *certificate)
{
    unsigned char bytes[8];
    RAND_bytes(bytes, sizeof bytes);
    // Example: a first byte of 0xF5 becomes 0x75 after the mask and stays 0x75 after the OR. A
    // first byte of 0x05 becomes 0x15, so the leading byte is never zero and the serial always
    // uses all 8 bytes.
    bytes[0] &= 0x7F;
    bytes[0] |= 0x10; // positive, and never a short number
    BIGNUM *number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
}

// A certificate together with the private key that matches its public key. The root's Issued also
// signs every other certificate and the revocation list.
struct Issued
{
    X509Ptr certificate;
    PKeyPtr key;
};

// A certificate for `subject` valid from `from` to `to`, signed by `issuer` (self-signed when
// null: the root).
Issued issue(
    const QString &subject, const QDateTime &from, const QDateTime &to, const Issued *issuer)
{
    Issued result;
    result.key = newKey();
    result.certificate.reset(X509_new());
    X509 *certificate = result.certificate.get();
    X509_set_version(certificate, X509_VERSION_3);
    setRandomSerial(certificate);
    // The subject text is parsed as a participant name. A name that cannot be built fails the
    // whole PKI.
    X509NamePtr name(newX509Name(parseParticipantName(subject)));
    if (!name)
        fail(QStringLiteral("имя \"%1\"").arg(subject));
    X509_set_subject_name(certificate, name.get());
    // A root is its own issuer. Otherwise the issuer name is copied from the issuer's subject, so
    // chain building can link the two.
    X509_set_issuer_name(
        certificate, issuer ? X509_get_subject_name(issuer->certificate.get()) : name.get());
    const Asn1TimePtr notBefore = asn1Time(from);
    const Asn1TimePtr notAfter = asn1Time(to);
    X509_set1_notBefore(certificate, notBefore.get());
    X509_set1_notAfter(certificate, notAfter.get());
    X509_set_pubkey(certificate, result.key.get());
    X509 *signerCertificate = issuer ? issuer->certificate.get() : certificate;
    // For the root, signerCertificate is the certificate itself, so its key identifiers are
    // computed against its own key.
    addExtension(certificate, signerCertificate, NID_subject_key_identifier, "hash");
    // End-entity certificates are not CAs, may only sign (digitalSignature, nonRepudiation) and
    // point at the root's key identifier. The root instead gets CA:TRUE and may sign certificates
    // and revocation lists.
    if (issuer) {
        addExtension(certificate, signerCertificate, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate, signerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, signerCertificate, NID_key_usage,
            "critical,digitalSignature,nonRepudiation");
    } else {
        addExtension(certificate, signerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes after every field and extension is set, because the signature covers only what
    // is present when it is made.
    EVP_PKEY *signingKey = issuer ? issuer->key.get() : result.key.get();
    if (!X509_sign(certificate, signingKey, EVP_sha256()))
        fail(QStringLiteral("подпись сертификата \"%1\"").arg(subject));
    return result;
}

// Builds a v2 revocation list issued by the root, with one entry per serial, signs it with the
// root key and returns it as PEM.
QByteArray revocationList(const Issued &root, const std::vector<const ASN1_INTEGER *> &serials,
    const QDateTime &now, int validDays)
{
    using CrlPtr = X509CrlPtr;
    CrlPtr crl(X509_CRL_new());
    X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2);
    X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(root.certificate.get()));
    // lastUpdate is set one minute back so the list already holds on a clock that runs slightly
    // behind. nextUpdate is now plus validDays, for example 30 days.
    const Asn1TimePtr last = asn1Time(now.addSecs(-60));
    const Asn1TimePtr next = asn1Time(now.addDays(validDays));
    X509_CRL_set1_lastUpdate(crl.get(), last.get());
    X509_CRL_set1_nextUpdate(crl.get(), next.get());
    for (const ASN1_INTEGER *serial : serials) {
        X509_REVOKED *entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, const_cast<ASN1_INTEGER *>(serial));
        X509_REVOKED_set_revocationDate(entry, last.get());
        // add0 hands ownership of the entry to the list, so entries are not freed here. Every
        // entry's revocation date equals lastUpdate.
        X509_CRL_add0_revoked(crl.get(), entry);
    }
    // The entries are sorted before signing so the signed bytes carry the sorted order.
    X509_CRL_sort(crl.get());
    if (!X509_CRL_sign(crl.get(), root.key.get(), EVP_sha256()))
        fail(QStringLiteral("подпись списка отозванных сертификатов"));
    return crlPem(crl.get());
}

// Reads a key from keys/ under keyName and a certificate from the given file. File errors become
// CryptoError, and so does PEM that does not parse.
Issued loadIssued(const QString &folder, const QString &keyName, const QString &certificateFile)
{
    Issued result;
    try {
        result.key = readPrivateKeyPem(readFileWithCap(keyPath(folder, keyName), kMaxPemFile));
        result.certificate = readCertificate(readFileWithCap(certificateFile, kMaxPemFile));
    } catch (const FileError &error) {
        throw CryptoError(error.message());
    }
    if (!result.key || !result.certificate)
        throw CryptoError(QStringLiteral("Ключ или сертификат \"%1\" не прочитан").arg(keyName));
    return result;
}

// The explicit length keeps the bytes after the embedded NUL, which a plain C-string constructor
// would drop.
QByteArray sampleContent()
{
    // Bytes a text channel would damage: NUL, CR LF, a lone CR, every byte value, UTF-8.
    QByteArray content("ORVA demo content\0with a NUL byte\r\nand CR LF\r", 46);
    content += QStringLiteral("\nТестовый документ, Қазақстан\n").toUtf8();
    for (int i = 0; i < 256; ++i)
        content += char(i);
    return content;
}

// Writes one sample for each case the verifier must tell apart, signed by the matching
// participant.
void writeSamples(const QString &folder)
{
    const QString samples = folder + QStringLiteral("/samples");
    if (!QDir().mkpath(samples))
        fail(QStringLiteral("папка \"%1\"").arg(samples));
    const QByteArray content = sampleContent();
    const CmsSigner report = signer(folder, kAuthorityCommonNames.first());
    const CmsSigner revoked = signer(folder, kRevoked);
    const CmsSigner expired = signer(folder, kExpired);
    const CmsSigner unknown = signer(folder, kUnknown);

    const QByteArray good = report.sign(content);
    QByteArray tampered = good;
    // The content is embedded in the signature, where indexOf finds it. One bit in its middle is
    // flipped so the signature no longer matches.
    const qsizetype at = tampered.indexOf(content);
    tampered[at + content.size() / 2] = char(tampered[at + content.size() / 2] ^ 0x01);

    writeFile(samplePath(folder, QStringLiteral("content.bin")), content, false);
    writeFile(samplePath(folder, QStringLiteral("unsigned.bin")), content, false);
    writeFile(samplePath(folder, QStringLiteral("good.p7s")), good, false);
    writeFile(samplePath(folder, QStringLiteral("tampered.p7s")), tampered, false);
    writeFile(samplePath(folder, QStringLiteral("revoked.p7s")), revoked.sign(content), false);
    writeFile(samplePath(folder, QStringLiteral("expired.p7s")), expired.sign(content), false);
    // The unknown signer's certificate is left out of the signature, and it is also absent from
    // certs/, so a verifier has no way to find it.
    SignOptions bare;
    bare.embedCertificate = false;
    writeFile(
        samplePath(folder, QStringLiteral("unknown.p7s")), unknown.sign(content, bare), false);
    // The revoked signer signs first and the good one second.
    writeFile(samplePath(folder, QStringLiteral("two-signatures.p7s")),
        CmsSigner::signByAll(content, { &revoked, &report }), false);
}

const char *const kReadme
    = "Test PKI of ORVA, made by `orva-kortd init-pki`.\n"
      "FOR DEMONSTRATION ONLY: these keys protect nothing. Never use them for real reports.\n"
      "\n"
      "root.pem, crl/     trust anchor and its revocation list\n"
      "certs/             certificates the workstation knows\n"
      "issued/            every certificate the test authority issued\n"
      "keys/              private keys (owner-only)\n"
      "samples/           signed sample files for `orva-cli verify`\n";

} // namespace

QString participant(const QString &commonName)
{
    return kOrganisation + QStringLiteral(";CN=") + commonName;
}

// Only root.pem counts, because create writes it last.
bool exists(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/root.pem"));
}

QString keyPath(const QString &folder, const QString &commonName)
{
    return folder + QStringLiteral("/keys/") + slug(commonName) + QStringLiteral(".key");
}

QString certificatePath(const QString &folder, const QString &commonName)
{
    return folder + QStringLiteral("/certs/") + slug(commonName) + QStringLiteral(".pem");
}

QString issuedPath(const QString &folder, const QString &commonName)
{
    return folder + QStringLiteral("/issued/") + slug(commonName) + QStringLiteral(".pem");
}

QString samplePath(const QString &folder, const QString &fileName)
{
    return folder + QStringLiteral("/samples/") + fileName;
}

// The certificate comes from issued/ rather than certs/, so a signer exists even for TEST-UNKNOWN.
CmsSigner signer(const QString &folder, const QString &commonName)
{
    return CmsSigner::fromFiles(keyPath(folder, commonName), issuedPath(folder, commonName));
}

void create(const QString &folder, const TestPkiOptions &options)
{
    // Only an existing root.pem refuses the run. A folder that holds other files but no root is
    // used as it is.
    if (exists(folder))
        throw CryptoError(
            QStringLiteral("В папке \"%1\" уже есть инфраструктура ключей").arg(folder));
    // Remembered so that cleanup deletes the folder only when this call created it.
    const bool madeFolder = !QFileInfo::exists(folder);
    const QString keys = folder + QStringLiteral("/keys");
    try {
        for (const QString &sub :
            { QStringLiteral("certs"), QStringLiteral("issued"), QStringLiteral("crl") }) {
            if (!QDir().mkpath(folder + QLatin1Char('/') + sub))
                fail(QStringLiteral("папка \"%1/%2\"").arg(folder, sub));
        }
        // keys/ is limited to its owner (0700) right after it is made, before any key is written
        // into it.
        if (!QDir().mkpath(keys)
            || !QFile(keys).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            fail(QStringLiteral("папка \"%1\"").arg(keys));

        // All validity periods come from one reading of the clock. The root runs from a day ago to
        // 20 years ahead.
        const QDateTime now = Clock::current().now().toUTC();
        const Issued root
            = issue(participant(kRootCommonName), now.addDays(-1), now.addYears(20), nullptr);
        // The root key is stored under the reserved name "root", not under the slug of its common
        // name.
        writeFile(keyPath(folder, kRootKeyName), privateKeyPem(root.key.get()), true);

        // Issues one certificate under the root and writes its key and its issued/ copy. Known
        // certificates also go to certs/. Files are named after the name's CN, so for an agency
        // "C=KZ;O=...;CN=X" they are named after X.
        auto add
            = [&](const QString &name, const QDateTime &from, const QDateTime &to, bool known) {
                  const NameParts parts = parseParticipantName(name);
                  QString commonName;
                  // If a name has several CN parts, the last one wins.
                  for (const auto &[type, value] : parts) {
                      if (type.compare(QLatin1String("CN"), Qt::CaseInsensitive) == 0)
                          commonName = value;
                  }
                  Issued issued = issue(name, from, to, &root);
                  const QByteArray pem = certificatePem(issued.certificate.get());
                  writeFile(keyPath(folder, commonName), privateKeyPem(issued.key.get()), true);
                  writeFile(issuedPath(folder, commonName), pem, false);
                  if (known)
                      writeFile(certificatePath(folder, commonName), pem, false);
                  return issued;
              };
        const QDateTime from = now.addDays(-1);
        const QDateTime to = now.addYears(10);
        QStringList names;
        for (const QString &commonName : kAuthorityCommonNames)
            names << participant(commonName);
        names << participant(kDeliveryNode) << participant(kCryptoServer);
        for (const QString &number : options.taxpayers)
            names << participant(number);
        names << options.agencies;
        // A name listed twice would be issued twice and its files overwritten, so repeats are
        // dropped first.
        names.removeDuplicates();
        for (const QString &name : names)
            add(name, from, to, true);
        // Kept so that its serial can be placed in the revocation list.
        const Issued revoked = add(participant(kRevoked), from, to, true);
        // Valid from two years ago to one year ago, so it is expired at creation.
        add(participant(kExpired), now.addYears(-2), now.addYears(-1), true);
        // Not written to certs/, so only the authority's issued/ holds it.
        add(participant(kUnknown), from, to, false);

        // The revocation list as the trust store keeps it.
        X509CrlPtr crl = std::move(readCrlsPem(
            revocationList(root, { X509_get0_serialNumber(revoked.certificate.get()) }, now, 30))
                                       .front());
        // The list is parsed back from its PEM to get the issuer-hash file name that TrustStore
        // looks for in crl/.
        writeFile(crlPath(folder, crl.get()), crlPem(crl.get()), false);
        writeSamples(folder);
        writeFile(folder + QStringLiteral("/README.txt"), kReadme, false);
        // The first sync puts every other file on disk before the root.pem marker can appear.
        syncFolder(folder);
        // The anchor last: a PKI is there once its root is, so a run broken off before this
        // point leaves nothing that passes for one.
        writeFile(
            folder + QStringLiteral("/root.pem"), certificatePem(root.certificate.get()), false);
        syncFolder(folder);
    } catch (...) {
        // Nothing half-made stays behind to look like a PKI.
        QFile::remove(folder + QStringLiteral("/root.pem"));
        // A folder this call created is removed whole. In a folder that existed before, removing
        // root.pem is enough for exists to report no PKI.
        if (madeFolder)
            QDir(folder).removeRecursively();
        throw;
    }
}

QByteArray issueRevocationList(const QString &folder, int validDays)
{
    const Issued root = loadIssued(folder, kRootKeyName, folder + QStringLiteral("/root.pem"));
    std::vector<const ASN1_INTEGER *> serials;
    // The parsed lists stay alive here because the pointers in serials point into them until
    // revocationList has run.
    std::vector<X509CrlPtr> current;
    for (const QFileInfo &file : QDir(folder + QStringLiteral("/crl"))
                                     .entryInfoList({ QStringLiteral("*.pem") }, QDir::Files)) {
        for (X509CrlPtr &crl : readCrlsPem(readFileWithCap(file.absoluteFilePath(), kMaxPemFile)))
            current.push_back(std::move(crl));
    }
    for (const X509CrlPtr &crl : current) {
        STACK_OF(X509_REVOKED) *entries = X509_CRL_get_REVOKED(crl.get());
        for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i)
            serials.push_back(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(entries, i)));
    }
    return revocationList(root, serials, Clock::current().now().toUTC(), validDays);
}

// Returns the first readable certificate in issued/ that matches. With no serial in the request,
// its subject must equal request.signer. Otherwise its upper-case hex serial and its issuer name
// must both match. Unreadable files are skipped.
QByteArray requestedCertificate(const QString &folder, const CryptoRequest &request)
{
    const QFileInfoList files = QDir(folder + QStringLiteral("/issued"))
                                    .entryInfoList({ QStringLiteral("*.pem") }, QDir::Files);
    for (const QFileInfo &file : files) {
        const X509Ptr certificate
            = readCertificate(readFileWithCap(file.absoluteFilePath(), kMaxPemFile));
        if (!certificate)
            continue;
        const bool match = request.serial.isEmpty()
            ? participantName(X509_get_subject_name(certificate.get())) == request.signer
            : serialHex(X509_get0_serialNumber(certificate.get())) == request.serial
                && participantName(X509_get_issuer_name(certificate.get())) == request.issuer;
        if (match)
            return certificatePem(certificate.get());
    }
    return {};
}

} // namespace orva::crypto::TestPki

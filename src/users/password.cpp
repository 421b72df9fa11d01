/*
 * Hashes and checks passwords with PBKDF2-HMAC-SHA256 from libcrypto. The four functions it needs
 * are resolved through dlopen and dlsym on first use and then cached for the rest of the process.
 * hash draws a random salt, derives a 32-byte key and writes the iteration count, salt and key
 * after the prefix. verify handles two stored forms: the older reversible text, compared with
 * MimeEncode of the typed password, and the hashed form, which it parses, bounds, re-derives with
 * the stored salt and compares in constant time. Failing to load the library or one of its
 * functions throws std::runtime_error.
 */
#include "users/password.h"

#include "repository/codetables.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace orva::Password {

namespace {

// The four functions of OpenSSL's libcrypto that passwords need, loaded when a password is
// first hashed or checked: the command-line program then starts without loading the library
// for the many commands that never check one (it is the largest library it would load).
struct Crypto
{
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    decltype(&CRYPTO_memcmp) compare = nullptr;
};

// The pointer type comes from the OpenSSL declaration itself. A missing symbol throws here, so no
// null pointer is ever called later.
template <typename Function> void resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        throw std::runtime_error(std::string("libcrypto lacks ") + name);
}

const Crypto &crypto()
{
    // A function-local static is initialised once, even with several threads. If the lambda
    // throws, the static counts as uninitialised, so the next call tries to load again.
    static const Crypto loaded = [] {
        // Never closed: the functions are used for the rest of the process.
        void *library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(std::string("libcrypto not loaded: ") + ::dlerror());
        Crypto functions;
        resolve(library, "PKCS5_PBKDF2_HMAC", functions.pbkdf2);
        resolve(library, "EVP_sha256", functions.sha256);
        resolve(library, "RAND_bytes", functions.randomBytes);
        resolve(library, "CRYPTO_memcmp", functions.compare);
        return functions;
    }();
    return loaded;
}

// verify accepts only this sha256 form. Another "$pbkdf2-" text counts as hashed in isHashed, but
// verify still returns Wrong for it.
const QString kPrefix = QStringLiteral("$pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds for counts read from a profile: a forged huge count must not hang the login.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

// The key length is a parameter, so verify can re-derive exactly as many bytes as the stored key
// holds.
QByteArray derive(const QString &plain, const QByteArray &salt, int iterations, int length)
{
    const QByteArray secret = plain.toUtf8();
    QByteArray key(length, Qt::Uninitialized);
    const Crypto &c = crypto();
    // PKCS5_PBKDF2_HMAC returns 1 on success.
    if (c.pbkdf2(secret.constData(), int(secret.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
            c.sha256(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return key;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The size test comes first because CRYPTO_memcmp compares a fixed length. Only a length
    // mismatch returns early; equal lengths are compared in constant time.
    return a.size() == b.size() && crypto().compare(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QString hash(const QString &plain, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (crypto().randomBytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for the password salt");
    const QByteArray key = derive(plain, salt, iterations, kKeyBytes);
    // With the defaults the result is "$pbkdf2-sha256$200000$" followed by 24 Base64 characters of
    // salt, "$", and 44 Base64 characters of key.
    return kPrefix + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
        + QString::fromLatin1(key.toBase64());
}

bool isHashed(const QString &stored)
{
    return stored.startsWith(QLatin1String("$pbkdf2-"));
}

Verdict verify(const QString &stored, const QString &plain)
{
    if (!isHashed(stored)) {
        // Surrounding whitespace in the stored text is ignored. The comparison still goes through
        // sameBytes, so the legacy form is also compared without an early exit.
        const QByteArray expected = stored.trimmed().toLatin1();
        return sameBytes(expected, MimeEncode(plain).toLatin1()) ? Verdict::CorrectLegacy
                                                                 : Verdict::Wrong;
    }
    if (!stored.startsWith(kPrefix))
        return Verdict::Wrong;
    // A '$' inside the hash fields makes more than three parts, so the text is rejected.
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return Verdict::Wrong;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    // A count outside 1000 to 10,000,000 is refused before any derivation runs.
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return Verdict::Wrong;
    const auto salt = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(
        parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty salt, undecodable Base64, or a key outside 16 to 64 bytes never matches. A 32-byte
    // key written by hash passes this test.
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() < 16
        || key.decoded.size() > 64)
        return Verdict::Wrong;
    return sameBytes(derive(plain, salt.decoded, iterations, int(key.decoded.size())), key.decoded)
        ? Verdict::Correct
        : Verdict::Wrong;
}

} // namespace orva::Password

#pragma once
// Stored passwords: a salted PBKDF2-HMAC-SHA256 hash in a self-describing text form,
// "$pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in Base64), and the check of a
// typed password against it or against the reversible Base64 text of older profiles.

#include <QString>

namespace orva {

namespace Password {

inline constexpr int kDefaultIterations = 200000;

// A new hash of `plain` with a fresh 16-byte random salt.
QString hash(const QString &plain, int iterations = kDefaultIterations);

// True when `stored` is in the hashed form (whether or not it is well-formed).
bool isHashed(const QString &stored);

enum class Verdict {
    Wrong,
    Correct,
    // Correct against an older profile's reversible text; the caller replaces it by a hash.
    CorrectLegacy,
};

// Checks `plain` against `stored`. A hash is compared in constant time; a malformed hash
// never matches. Text without the hash prefix is the Base64 of the password's Windows-1251
// bytes (UTF-8 for text outside that code page), as older installations stored it.
Verdict verify(const QString &stored, const QString &plain);

} // namespace Password

} // namespace orva

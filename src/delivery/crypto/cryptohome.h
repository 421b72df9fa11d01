#pragma once
// Where the crypto component keeps its files in a home folder.

#include <QString>

namespace orva::crypto {

// The home's trust store and test PKI: <home>/Crypto.
QString homeCryptoFolder(const QString &homeFolder);

// Largest signed file read for verification.
inline constexpr qint64 kMaxSignedFile = 256LL * 1024 * 1024;

} // namespace orva::crypto

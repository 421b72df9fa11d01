/*
 * Derives the crypto folder by appending "/Crypto" to the home folder.
 */
#include "delivery/crypto/cryptohome.h"

namespace orva::crypto {

QString homeCryptoFolder(const QString &homeFolder)
{
    return homeFolder + QStringLiteral("/Crypto");
}

} // namespace orva::crypto

#pragma once
// Signing and checking through orva-kortd's crypto component, the same for both drivers.

#include "delivery/dsmessage.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace orva {

class KortClient;

struct KortVerified
{
    std::unique_ptr<TVerifyCryptoResultList> results; // one per signature, never empty
    QByteArray content; // only when valid
    bool valid = false;
};

// Checks every signature of `signedBytes`. Throws TDeliveryError when the daemon cannot.
KortVerified kortVerify(KortClient &client, const QByteArray &signedBytes);
// The bytes of `file` for signing or checking; TDeliveryError with `code` when unreadable.
QByteArray kortReadInput(const QString &file, qint32 code);
// Signs the input file's bytes into the output file, written whole or not at all (it may be
// the input file).
void kortSignFile(KortClient &client, const QString &inputFile, const QString &outputFile);

} // namespace orva

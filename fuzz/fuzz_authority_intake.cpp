// Fuzz target for orva-authority's reading of what arrives from the broker: the message record
// in its broker encoding, and the body it carries (a document, a signed envelope or a crypto
// request). Neither may crash or throw on any bytes; a record that decodes encodes back to
// one that reads the same.

#include "delivery/authorityanswers.h"
#include "delivery/brokerlink.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The first byte chooses what the bytes are read as.
    switch (data[0] % 3) {
    case 0: {
        TDSMessage message;
        if (decodeBrokerBody(bytes, message)) {
            TDSMessage again;
            check(decodeBrokerBody(encodeBrokerBody(message), again));
            check(again == message);
            readIncoming(message, message.Body());
        }
        break;
    }
    case 1: {
        TDSMessage message; // an empty type: routed by the body's document@type
        const IncomingReading reading = readIncoming(message, bytes);
        check(reading.readable || !reading.problem.isEmpty());
        break;
    }
    default: {
        TDSMessage message;
        message.MsgType = QStringLiteral("CRYPTO");
        message.From.Client = QString::fromUtf8(bytes.left(64));
        readIncoming(message, bytes);
        break;
    }
    }
    return 0;
}

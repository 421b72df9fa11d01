// Fuzz target for the version 2 envelope parser. Any bytes: no crash; the document fields come
// from the body and nothing else; what follows the closing tag (blanks, zero bytes) changes
// nothing; and an envelope that parses is written back and parsed again to the same message.

#include "delivery/kort2envelope.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;
using namespace orva::kort2;

namespace {

bool sameHeader(const TDSMessage &a, const TDSMessage &b)
{
    return a.DateTime == b.DateTime && a.Sign == b.Sign && a.Encrypt == b.Encrypt
        && a.Notify() == b.Notify() && a.Log == b.Log && a.From == b.From && a.To == b.To
        && a.MsgType == b.MsgType && a.Version == b.Version && a.DocID == b.DocID;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    documentHeaderOf(input);

    ParsedEnvelope parsed;
    if (!parseEnvelope(input, parsed))
        return 0;
    const DocumentHeader document = documentHeaderOf(parsed.body);
    if (parsed.message.MsgType != document.type || parsed.message.Version != document.version
        || parsed.message.DocID != document.id)
        std::abort();

    ParsedEnvelope padded;
    if (!parseEnvelope(input + QByteArray("\r\n\0\0 ", 5), padded)
        || !sameHeader(padded.message, parsed.message) || padded.body != parsed.body)
        std::abort();

    TDSMessage message = parsed.message;
    message.SetBody(parsed.body);
    ParsedEnvelope again;
    if (!parseEnvelope(writeEnvelope(message), again) || !sameHeader(again.message, parsed.message)
        || again.body != parsed.body)
        std::abort();
    return 0;
}

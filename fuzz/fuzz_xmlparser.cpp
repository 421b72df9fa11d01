// Fuzz target for the own XML model: any input either loads or raises XMLError; whatever
// loads is saved, and the saved bytes always load again and settle after one more round.

#include "foundation/xml/xmldocument.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

QByteArray roundTrip(const QByteArray &bytes, bool indent)
{
    XMLDocument document;
    document.LoadFromBuffer(bytes);
    return document.SaveToBuffer(indent, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool indent = size % 2 == 0;
    QByteArray first;
    try {
        first = roundTrip(input, indent);
    } catch (const XMLError &) {
        return 0;
    }
    // From here on an exception is a finding: a saved file must always load again.
    const QByteArray second = roundTrip(first, indent);
    const QByteArray third = roundTrip(second, indent);
    if (second != third)
        std::abort();
    return 0;
}

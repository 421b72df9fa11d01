// Fuzz target for the own XML model: any input either loads or raises XMLError, and what loads
// saves back the same or the save refuses. The writer writes every part of the tree (name,
// attributes, value, children), so "the same" is checked on the saved bytes: the file saved
// from the reloaded tree must equal the first file saved. Odd sizes also run the exact-text
// mode, reading and writing.

#include "foundation/xml/xmldocument.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool indent = size % 2 == 0;
    const XMLTextMode mode = size % 4 < 2 ? XMLTextMode::Trimmed : XMLTextMode::Exact;
    XMLDocument document;
    document.SetTextMode(mode);
    try {
        document.LoadFromBuffer(input);
    } catch (const XMLError &) {
        return 0; // not a document
    }
    QByteArray saved;
    try {
        saved = document.SaveToBuffer(indent, true);
    } catch (const XMLError &) {
        return 0; // the save refused what it could not write back unchanged
    }
    // From here on an exception is a finding: a saved file must always load again.
    XMLDocument again;
    again.SetTextMode(mode);
    again.LoadFromBuffer(saved);
    if (again.SaveToBuffer(indent, true) != saved)
        std::abort();
    return 0;
}

// Fuzz target for the reader of the outgoing registry (OutDocs.xml): every input either reads
// or fails with a parse error. What reads is written, read again and written again: the two
// writings must be the same bytes and hold the same entries, so nothing the writer produces is
// lost or changed by the reader (paths under the program folder included).

#include "foundation/xml/xmlerror.h"
#include "inbox/outdocsfile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString programFolder = QStringLiteral("/home/u/orva");
    OutDocsContent first;
    try {
        first = outdocsfile::parse(input, programFolder);
    } catch (const XMLError &) {
        return 0; // not a registry
    }

    // From here on an exception is a finding.
    const QByteArray written = outdocsfile::write(first.entries, programFolder);
    const OutDocsContent second = outdocsfile::parse(written, programFolder);
    if (second.entries.size() != first.entries.size() || !second.warnings.isEmpty())
        std::abort();
    const QByteArray again = outdocsfile::write(second.entries, programFolder);
    if (again != written)
        std::abort();
    // What the first reading settled (charge results without a date dropped, backslashes in
    // paths, decimal commas) stays as it is from then on.
    const OutDocsContent third = outdocsfile::parse(again, programFolder);
    for (size_t i = 0; i < second.entries.size(); ++i) {
        if (!(*third.entries[i] == *second.entries[i]))
            std::abort();
    }
    return 0;
}

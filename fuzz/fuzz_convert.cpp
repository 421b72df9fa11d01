// Fuzz target for the form-version conversion: an arbitrary document file is converted along
// the fixed scripts of a small test type. It must fail cleanly or write a file that loads.

#include "fuzzconversion.h"

#include "foundation/orvaerror.h"
#include "foundation/xml/xmldocument.h"
#include "legacy/convertfile.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzz::ConversionRepository repository;
    const QString input = repository.home.filePath(QStringLiteral("input.xml"));
    const QString output = repository.home.filePath(QStringLiteral("output.xml"));
    QFile::remove(output);
    saveFileAtomically(input, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        convertDocumentFile(*repository.store, input, output);
    } catch (const OrvaError &) {
        if (QFile::exists(output))
            std::abort(); // a failure wrote an output
        return 0;
    }
    XMLDocument written;
    written.SetTextMode(XMLTextMode::Exact);
    try {
        written.LoadFromFile(output);
    } catch (const XMLError &) {
        std::abort(); // the conversion wrote what does not read back
    }
    return 0;
}

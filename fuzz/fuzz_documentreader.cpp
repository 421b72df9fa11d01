// Fuzz target for the document reader on a small fixed repository: every input either reads
// as a document or fails with an error; a document that reads is written and read again, and
// the second writing must equal the first (nothing lost, nothing made up, the same id). Then a
// text taken from the input is given to every element, as a formula result would be: what each
// element stores of it (or keeps instead) is written, read back and equal.

#include "fuzzrepository.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace orva;

namespace {

using fuzz::Repository;

DocumentReadLimits limits()
{
    DocumentReadLimits result;
    result.maxSheets = 200;
    result.maxRows = 600;
    result.maxValueLength = 4096;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Repository repository;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<TDocumentData> document;
    try {
        document = ReadDocumentBytes(*repository.store, input, {}, size % 2 == 0, false, limits());
    } catch (const OrvaError &) {
        return 0;
    }
    if (!document)
        std::abort();
    const QByteArray first = TDocumentWriter(*document, false).toBytes();
    std::unique_ptr<TDocumentData> again
        = ReadDocumentBytes(*repository.store, first, {}, true, false, limits());
    if (again->GetId() != document->GetId())
        std::abort();
    if (TDocumentWriter(*again, false).toBytes() != first)
        std::abort();

    const QString given = QString::fromUtf8(input.left(48));
    for (Form *form : again->forms()) {
        for (BaseElement *element : form->allElements()) {
            if (!element->isWork() && !element->isInRowset())
                element->SetValue(1, -1, false, given);
        }
    }
    const QByteArray second = TDocumentWriter(*again, false).toBytes();
    std::unique_ptr<TDocumentData> third
        = ReadDocumentBytes(*repository.store, second, {}, true, false, limits());
    if (documentFileValues(*third) != documentFileValues(*again))
        std::abort();
    return 0;
}

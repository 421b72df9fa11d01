// Fuzz target for the document merge on the fuzz repository. The first byte chooses the
// document type, the forms taken and whether the list forms append; the rest is the file. A
// merge either completes, and the document then writes and reads back as it is, or fails and
// leaves the document's file byte for byte as it was and the document unmodified.

#include "fuzzrepository.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/mergedocreader.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/saxreader.h"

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
    result.maxSheets = 50;
    result.maxRows = 300;
    result.maxValueLength = 4096;
    return result;
}

void set(TDocumentData &document, const char *page, const char *tag, int sheet, int row,
    const char *value)
{
    if (BaseElement *element
        = document.FindElement(QString::fromLatin1(page), QString::fromLatin1(tag)))
        element->SetValue(sheet, row, QString::fromLatin1(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Repository repository;
    if (size < 1)
        return 0;
    const std::uint8_t choice = data[0];
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const char *const kTypes[] = { "f100.00", "rn-unreg-str", "d500.00", "f100.00" };
    TDocumentData document(
        *repository.store, QString::fromLatin1(kTypes[choice & 3]), QStringLiteral("1"));
    set(document, "page_s1", "name", 1, -1, "n");
    set(document, "page_s1", "sum", 1, -1, "10");
    set(document, "page_r1", "hdr", 1, -1, "h");
    set(document, "page_r1", "nm", 1, 1, "r1");
    set(document, "page_r2", "x", 1, 2, "x2");
    set(document, "page_m", "fio", 1, -1, "f");
    QList<TMergeForms> forms;
    static const char *const kForms[] = { "form_s", "form_r", "form_m", "form_z" };
    for (int i = 0; i < 4; ++i) {
        if (choice & (4 << i))
            forms.append({ QString::fromLatin1(kForms[i]), (choice & 0x40) != 0 });
    }
    const QByteArray before = TDocumentWriter(document, IdRenewal::OnChange).toBytes();
    document.clearModified();

    bool merged = false;
    {
        TSAXMSXmlReader sax;
        TSAXMergeDocReader reader(document, forms, limits());
        sax.putContentHandler(&reader);
        try {
            sax.parse(input);
            merged = reader.commit();
        } catch (const OrvaError &) {
        }
    }
    if (!merged) {
        if (TDocumentWriter(document, IdRenewal::OnChange).toBytes() != before || document.isModified())
            std::abort();
        return 0;
    }
    const QByteArray first = TDocumentWriter(document, IdRenewal::OnChange).toBytes();
    std::unique_ptr<TDocumentData> again;
    try {
        again = ReadDocumentBytes(*repository.store, first, {});
    } catch (const OrvaError &) {
        std::abort();
    }
    if (again->GetId() != document.GetId() || TDocumentWriter(*again, IdRenewal::OnChange).toBytes() != first)
        std::abort();
    return 0;
}

// Fuzz target for the document reader on a small fixed repository: every input either reads
// as a document or fails with an error; a document that reads is written and read again, and
// the second writing must equal the first (nothing lost, nothing made up, the same id). Then a
// text taken from the input is given to every element, as a formula result would be: what each
// element stores of it (or keeps instead) is written, read back and equal. The column sums the
// document keeps for its list forms must equal fresh sums of the values, after reading and
// after stores into the rows.

#include "fuzzrepository.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/documentwriter.h"
#include "document/form.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "foundation/orvaerror.h"

#include <QByteArray>

#include <algorithm>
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

// Every column sum of every list page, per sheet and over the form, against a fresh sum.
void checkColumnSums(const TDocumentData &document)
{
    for (const Form *form : document.forms()) {
        for (const Page *page : form->pages()) {
            const bool rows = page->cellCount() > 0;
            RecordTable *table = rows ? form->rowsetTable() : form->formTable();
            if (!table)
                continue;
            const QList<BaseElement *> &elements
                = rows ? page->cellElements() : page->formElements();
            const int groupRows = rows ? std::max(1, page->rowsCount()) : 1;
            for (const BaseElement *element : elements) {
                for (int sheet = 0; sheet <= form->sheetCount(); ++sheet) {
                    if (table->columnSum(element->column(), groupRows, sheet)
                        != table->freshColumnSum(element->column(), groupRows, sheet))
                        std::abort();
                }
            }
            if (!table->verifyColumnSums())
                std::abort();
        }
    }
}

// Stores texts of the input into the first rows of every list table, so the kept sums follow
// stores of every spelling the input holds.
void storeInputValues(TDocumentData &document, const QByteArray &input)
{
    const QList<QByteArray> texts = input.split('>');
    qsizetype next = 0;
    for (Form *form : document.forms()) {
        for (RecordTable *table : { form->rowsetTable(), form->formTable() }) {
            if (!table)
                continue;
            const QList<int> ids = table->ids();
            for (qsizetype i = 0; i < ids.size() && i < 8; ++i) {
                for (int column = 1; column <= table->columnCount(); ++column) {
                    const QByteArray &text = texts.at(next++ % texts.size());
                    table->setValue(ids.at(i), column, QString::fromUtf8(text.left(40)));
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Repository repository;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    std::unique_ptr<TDocumentData> document;
    try {
        document = ReadDocumentBytes(*repository.store, input, {}, { .testChecksum = size % 2 == 0, .limits = limits() });
    } catch (const OrvaError &) {
        return 0;
    }
    if (!document)
        std::abort();
    checkColumnSums(*document);
    const QByteArray first = TDocumentWriter(*document, IdRenewal::Never).toBytes();
    std::unique_ptr<TDocumentData> again
        = ReadDocumentBytes(*repository.store, first, {}, { .limits = limits() });
    if (again->GetId() != document->GetId())
        std::abort();
    if (TDocumentWriter(*again, IdRenewal::Never).toBytes() != first)
        std::abort();
    {
        // Raw texts go straight into the tables, past what the elements accept: a document
        // of its own, which is never written.
        std::unique_ptr<TDocumentData> scratch
            = ReadDocumentBytes(*repository.store, first, {}, { .limits = limits() });
        storeInputValues(*scratch, input);
        checkColumnSums(*scratch);
    }

    const QString given = QString::fromUtf8(input.left(48));
    for (Form *form : again->forms()) {
        for (BaseElement *element : form->allElements()) {
            if (!element->isWork() && !element->isInRowset())
                element->SetValue(1, -1, given);
        }
    }
    const QByteArray second = TDocumentWriter(*again, IdRenewal::Never).toBytes();
    std::unique_ptr<TDocumentData> third
        = ReadDocumentBytes(*repository.store, second, {}, { .limits = limits() });
    if (documentFileValues(*third) != documentFileValues(*again))
        std::abort();
    return 0;
}

/*
 * Answers, by document type, version, page index or page code, where a file departs from the
 * general grammar; the document walk consults these to shape the calls it makes.
 */
#include "document/documentfilecases.h"

#include "document/documentexceptions.h"

namespace orva::DocumentFileCases {

using DocumentExceptions::listed;

bool omitsSheets(const QString &docType, const QString &version)
{
    if (docType == QLatin1String("rn-unreg-str"))
        return true;
    return listed({ "rn-reg-order", "rn-unreg-order" }, docType) && version == QLatin1String("2");
}

bool unwrapsCells(const QString &docType, int pageIndex)
{
    // "rn-unreg-str" loses sheets in every version and unwraps only its first page; the two order
    // types lose sheets only in version "2" but unwrap their first two pages in any version.
    if (docType == QLatin1String("rn-unreg-str"))
        return pageIndex == 0;
    if (listed({ "rn-reg-order", "rn-unreg-order" }, docType))
        return pageIndex < 2;
    return false;
}

bool keepsEmptyRows(const QString &docType)
{
    return listed({ "d500.00", "d201.01", "d101.06" }, docType);
}

bool omitsWorkRows(const QString &pageCode)
{
    return pageCode == QLatin1String("page_500000200004_123");
}

} // namespace orva::DocumentFileCases

/*
 * Answers each exception to the general model rules by comparing its string arguments against
 * fixed names, so every special case is a literal in one place. Each function is pure and reads
 * nothing but its arguments, and `listed` is the shared lookup the name tables go through.
 */
#include "document/documentexceptions.h"

#include <QStringList>

namespace orva::DocumentExceptions {

// A linear scan with exact, case-sensitive comparison; an empty list gives false.
bool listed(std::initializer_list<const char *> list, const QString &value)
{
    for (const char *item : list) {
        if (value == QLatin1String(item))
            return true;
    }
    return false;
}

int fullSheetRows(const QString &formId)
{
    // Only this one form has a fixed sheet size; every other form gets 0, which callers take as
    // none.
    return formId == QLatin1String("form_500000100007") ? 29 : 0;
}

bool countsFilledRowsPerPage(const QString &formId)
{
    return formId == QLatin1String("form_500000100007");
}

int lineNumberSheetRows(const QString &docType)
{
    return listed({ "d500.00", "d520.00", "d550.00", "d560.00", "d921.00" }, docType) ? 29 : 0;
}

bool judgesLineEmptinessByPage(const QString &pageCode)
{
    return pageCode == QLatin1String("page_500000200004");
}

bool skipsAttributesOnRead(const QString &formId)
{
    return listed({ "form_342000100002", "form_362000100000" }, formId);
}

bool ticksVrdForVdu(const QString &formId)
{
    return listed({ "form_701010100008", "form_701020100005", "form_701030100002" }, formId);
}

bool isExtraIdentificationElement(const QString &docType, const QString &version, int part,
    const QString &pageCode, const QString &tag)
{
    // All five conditions must hold at once; the same page and tag in another part or version do
    // not count.
    return docType == QLatin1String("d201.04") && version == QLatin1String("4") && part == 3
        && pageCode == QLatin1String("page_201040100002") && tag == QLatin1String("np_year2");
}

bool forcesPropagation(const QString &pageCode, const QString &tag)
{
    // These four tags propagate on any page, while "date" propagates only on the one page below.
    if (listed({ "np_year", "rnn", "np_quarter", "np_month" }, tag))
        return true;
    return tag == QLatin1String("date") && pageCode == QLatin1String("page_322000100005");
}

bool comboReadsIndexes(const QString &pageCode)
{
    return pageCode.contains(QLatin1String("page_zav"));
}

bool comboIndexShifted(const QString &version)
{
    return version == QLatin1String("2");
}

bool zeroAmountIsAbsent(const QString &docType)
{
    return docType == QLatin1String("d300.00");
}

} // namespace orva::DocumentExceptions

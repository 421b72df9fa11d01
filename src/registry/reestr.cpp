/*
 * Builds the identification of a payment registry: a copy without amount lines, the kind-of-return
 * code worked out from the kind marks, and the period text from whichever period fields are set.
 * The two helpers format the years and dates that the period text uses.
 */
#include "registry/reestr.h"

namespace orva {

namespace {

// Pads to four digits with zeros, and negative years become 0: 24 gives "0024" and -5 gives
// "0000". Years above 9999 keep all their digits.
QString fourDigitYear(int year)
{
    return QStringLiteral("%1").arg(qMax(year, 0), 4, 10, QLatin1Char('0'));
}

QString compactDate(const QDate &date)
{
    return date.toString(QStringLiteral("ddMMyyyy"));
}

} // namespace

TReestr TReestr::copy(const TReestr &source)
{
    // The target starts with no amount lines, and none are copied over.
    TReestr target;
    // The period text is derived again from the source's period fields rather than taken from its
    // own periodText. A copy of a copy therefore still gets the period, because those fields are
    // copied too.
    target.periodText = source.PeriodString();
    target.carry = source.carry;
    target.taxOfficeCode = source.taxOfficeCode;
    target.structTaxOfficeCode = source.structTaxOfficeCode;
    target.secondTaxOfficeCode = source.secondTaxOfficeCode;
    target.documentAuthorityId = source.documentAuthorityId;
    target.rnn = source.rnn;
    target.name = source.name;
    target.fio = source.fio;
    target.formCode = source.formCode;
    target.version = source.version;
    target.vatSeries = source.vatSeries;
    target.vatNumber = source.vatNumber;
    target.documentName = source.documentName;
    target.currencyCode = source.currencyCode;
    target.primaryMark = source.primaryMark;
    target.regularMark = source.regularMark;
    target.liquidationMark = source.liquidationMark;
    target.additionalMark = source.additionalMark;
    target.longTermContractsMark = source.longTermContractsMark;
    target.byNoticeMark = source.byNoticeMark;
    target.obligationsChangeMark = source.obligationsChangeMark;
    target.changedRecalculationMark = source.changedRecalculationMark;
    target.additionalToChangedRecalculationMark = source.additionalToChangedRecalculationMark;
    target.documentId = source.documentId;
    target.quarter = source.quarter;
    target.month = source.month;
    target.year = source.year;
    target.fromDate = source.fromDate;
    target.toDate = source.toDate;
    target.singleDate = source.singleDate;
    target.paperSendDate = source.paperSendDate;
    target.mailDate = source.mailDate;
    target.authorityId = source.authorityId;
    target.noticeNumber = source.noticeNumber;
    target.noticeDate = source.noticeDate;
    target.agencyEmployee = source.agencyEmployee;
    target.agencyCode = source.agencyCode;
    target.agencyDate = source.agencyDate;
    target.liquidationDueDate = source.liquidationDueDate;
    // The residency decides the budget codes of the copy's lines as it did the source's.
    target.resid = source.resid;
    return target;
}

// Each check can overwrite the result of the ones before it, so order decides the outcome. With
// liquidation and additional both set the result is "3". Additional with by notice gives "6".
QString TReestr::KindCode() const
{
    QString code;
    if (!primaryMark.isEmpty())
        code = QStringLiteral("1");
    if (!regularMark.isEmpty())
        code = QStringLiteral("2");
    if (!liquidationMark.isEmpty())
        code = QStringLiteral("4");
    if (!additionalMark.isEmpty())
        code = QStringLiteral("3");
    if (!additionalMark.isEmpty() && formCode == QLatin1String("931.00")
        && version == QLatin1String("3"))
        code = QStringLiteral("11");
    if (!longTermContractsMark.isEmpty())
        code = QStringLiteral("5");
    if (!byNoticeMark.isEmpty())
        code = QStringLiteral("6");
    if (!changedRecalculationMark.isEmpty())
        code = QStringLiteral("7");
    if (!additionalToChangedRecalculationMark.isEmpty())
        code = QStringLiteral("9");
    // With regular and additional both set beside obligations change, the result is "13", because
    // additional is checked last.
    if (!obligationsChangeMark.isEmpty()) {
        code = QStringLiteral("10");
        if (!regularMark.isEmpty())
            code = QStringLiteral("12");
        if (!additionalMark.isEmpty())
            code = QStringLiteral("13");
    }
    return code;
}

// Quarter wins over month, which wins over year. A quarter set with year 0 still gives "K2-0000".
// Month 3 of year 2024 gives "M03-2024".
QString TReestr::PeriodString() const
{
    if (quarter > 0)
        return QStringLiteral("K%1-%2").arg(quarter).arg(fourDigitYear(year));
    if (month > 0)
        return QStringLiteral("M%1-%2")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(fourDigitYear(year));
    if (year > 0)
        return QStringLiteral("Y") + fourDigitYear(year);
    // Used only when no quarter, month or year is set, and only when both dates are valid.
    if (fromDate.isValid() && toDate.isValid())
        return QStringLiteral("P") + compactDate(fromDate) + QLatin1Char('-') + compactDate(toDate);
    if (singleDate.isValid())
        return QStringLiteral("P") + compactDate(singleDate);
    return {};
}

} // namespace orva

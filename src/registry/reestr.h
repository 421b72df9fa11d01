#pragma once
// The payment registry of a return: its identification (taxpayer, tax offices, period, kind of
// return, contract and notice data) and the amount lines it declares.

#include "registry/reestramount.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace orva {

// The marks of the kind of return, as their texts. A mark is set when its text is not empty.
namespace reestrmark {
inline const QString primary = QStringLiteral("первоначальная");
inline const QString regular = QStringLiteral("очередная");
inline const QString liquidation = QStringLiteral("ликвидационная");
inline const QString additional = QStringLiteral("дополнительная");
inline const QString longTermContracts = QStringLiteral("долгосрочные контракты");
inline const QString byNotice = QStringLiteral("по уведомлению");
inline const QString obligationsChange = QStringLiteral("при изменении налоговых обязательств");
inline const QString changedRecalculation = QStringLiteral("измененный перерасчет");
inline const QString additionalToChangedRecalculation
    = QStringLiteral("дополнительная к измененному перерасчету");
} // namespace reestrmark

class TReestr
{
public:
    TReestr() = default;

    // A new registry with the source's identification and marks and no amount lines; the
    // period text is the source's PeriodString. Tax office code 2, the notice send flag, the
    // contract and calculation-kind flags and the contract number and date are not taken.
    static TReestr copy(const TReestr &source);

    // The kind-of-return code: every rule that applies, in order, replaces the result; empty
    // when no mark is set.
    QString KindCode() const;
    // The period: "K" quarter "-" year, else "M" two-digit month "-" year, else "Y" year, else
    // "P" from-date "-" to-date, else "P" single date (dates as "ddmmyyyy", years with four
    // digits); empty when none is set.
    QString PeriodString() const;
    // The line's budget code text, and its number derived from it.
    static void SetKBK(TReestrAmount &line, const QString &code) { line.SetKBK(code); }

    QString periodText; // only in a copy: the source's period
    QString carry = QStringLiteral("0");
    QString taxOfficeCode; // role nc-code
    QString structTaxOfficeCode; // role nc-code-struct
    QString taxOfficeCode2; // role nc-code2
    QString secondTaxOfficeCode; // role nc-code1: the office of lines with office index 1
    QString documentAuthorityId; // the sent document's `rvkid`, for the case number
    QString noticeNumber;
    QString noticeDate;
    QString rnn;
    QString name;
    QString fio;
    QString formCode; // the type without its first letter, "101.02"
    QString version;
    QString vatSeries;
    QString vatNumber;
    QString documentName;
    QList<TReestrAmount> amounts;
    QString currencyCode;
    QString primaryMark;
    QString regularMark;
    QString liquidationMark;
    QString additionalMark;
    QString longTermContractsMark;
    QString byNoticeMark;
    bool noticeSend = false;
    QString obligationsChangeMark;
    QString changedRecalculationMark;
    QString additionalToChangedRecalculationMark;
    QString documentId;
    int quarter = 0;
    int month = 0;
    int year = 0;
    QDate fromDate;
    QDate toDate;
    QDate singleDate;
    QDateTime paperSendDate;
    QDateTime mailDate;
    QString authorityId; // role rvkid
    bool underContract = false;
    bool outsideContract = false;
    QString contractNumber;
    QString contractDate;
    bool recalculationKind = false;
    bool calculationKind = false;
    QString agencyEmployee;
    QString agencyCode;
    QString agencyDate;
    // The due date of every line of a liquidation return, worked out from the authority's
    // date; empty when none was. Never the agency employee's field.
    QString liquidationDueDate;
    // Role `resid` holding "1". The budget codes chosen for the lines read it as "not a
    // resident".
    bool resid = false;
};

} // namespace orva

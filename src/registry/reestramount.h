#pragma once
// One amount line of a payment registry: what is to be paid (or reduced) under which budget
// code, to which tax office and by when.

#include "document/reestrinfo.h"

#include <QList>
#include <QString>

namespace orva {

// The kind of an amount: 0 unset, 1 to pay, 2 to reduce. Not the office index.
using AmountKind = quint8;

class TReestrAmount
{
public:
    TReestrAmount() = default;
    // A line as the registry makes it from an element: the budget code's number follows from
    // `kbkText`, the office index starts at the first office, the variations are empty.
    // `amount` is a number text; anything else is kept as "0".
    TReestrAmount(const QString &payDate, const QString &kno, bool changed, const QString &amount,
        const QString &kbkText, const QString &elementCode, const QString &amountType);

    // A line from the amount template of an element with role "sum" or "sum1": everything the
    // element declares, its value as the amount and its default as whether the line counts.
    static TReestrAmount fromTemplate(const ReestrAmountTemplate &source);

    // The budget classification code as text and as a number. The number is always the text's
    // value when the text is a whole number that fits, else 0: the two never disagree.
    const QString &KBKText() const { return m_kbkText; }
    int KBK() const { return m_kbk; }
    void SetKBK(const QString &code);
    // The number a budget code text stands for: 0 unless it is a whole number that fits.
    static int kbkNumber(const QString &code);

    // The exact decimal text of the amount ("1234.5", "-10"); never empty.
    const QString &amount() const { return m_amount; }
    // Sets the amount from a number text: "." or "," as the decimal point, exponent notation
    // allowed. Answers false, and keeps "0", for a text that is not a number.
    bool setAmount(const QString &text);

    QList<TPayVariation> variations;
    QString ownerRnn; // element attribute `ownerrnn`
    QString elementCode; // the element's tag
    QString payDate; // the due date, "dd.mm.yyyy"
    QString taxCommitteeCode; // element attribute `kno` as declared (`codtaxcommitti`)
    QString amountType; // element attribute `sumtype`: the number of instalments
    QString kbkType;
    QString endDate;
    AmountKind amountKind = 0;
    bool changed = false; // the amount counts
    bool negated = false; // registered with the opposite sign
    OfficeIndex officeIndex = OfficeIndex::First;
    // The tax office the line is paid to; the send replaces the element's `kno` with the
    // registry's code of the line's office index.
    QString KNO;

    bool operator==(const TReestrAmount &other) const = default;

private:
    int m_kbk = 0;
    QString m_kbkText;
    QString m_amount = QStringLiteral("0");
};

} // namespace orva

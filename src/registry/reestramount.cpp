/*
 * Builds one registry amount line. The constructor and fromTemplate fill the public fields, then
 * send the budget code and the amount through SetKBK and setAmount, so the numeric code and the
 * decimal amount text are always worked out in those two places. kbkNumber reads the code one
 * digit at a time, and setAmount keeps the fixed-notation text or falls back to "0".
 */
#include "registry/reestramount.h"

#include "document/decimaltext.h"

#include <limits>

namespace orva {

TReestrAmount::TReestrAmount(const QString &payDate, const QString &kno, bool changed,
    const QString &amount, const QString &kbkText, const QString &elementCode,
    const QString &amountType)
    : elementCode(elementCode)
    , payDate(payDate)
    , taxCommitteeCode(kno)
    , amountType(amountType)
    , changed(changed)
    , KNO(kno)
{
    // Both values go through the setters so the numeric code and the decimal text are derived
    // here. setAmount's answer is ignored, so an amount that is not a number becomes "0".
    SetKBK(kbkText);
    setAmount(amount);
}

TReestrAmount TReestrAmount::fromTemplate(const ReestrAmountTemplate &source)
{
    TReestrAmount line(source.paydate, source.kno, source.defaultSumm, source.value, source.kbk,
        source.tag, source.sumtype);
    // These fields exist only on the template, so they are copied after construction.
    line.variations = source.variations;
    line.ownerRnn = source.ownerrnn;
    line.kbkType = source.kbktype;
    line.endDate = source.enddate;
    // Any non-empty `isnegative`, "0" included, negates: forms rely on the attribute's
    // presence, not on its value.
    line.negated = source.isnegative;
    line.officeIndex = source.officeIndex;
    return line;
}

int TReestrAmount::kbkNumber(const QString &code)
{
    const QString text = code.trimmed();
    // Skips one leading minus. A lone "-" or an empty text then ends at the size check and gives
    // 0.
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i == text.size())
        return 0;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Any other character, including an inner space, "+" or a decimal point, makes the whole
        // code 0: "10a" and "1.5" both give 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so an over-long text stops at the first digit that overflows.
        // A negative text whose magnitude is above int's maximum also gives 0.
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return int(text.startsWith(QLatin1Char('-')) ? -value : value);
}

void TReestrAmount::SetKBK(const QString &code)
{
    m_kbkText = code;
    m_kbk = kbkNumber(code);
}

bool TReestrAmount::setAmount(const QString &text)
{
    if (const std::optional<QString> exact = decimal::fixedNotation(text.trimmed())) {
        m_amount = *exact;
        return true;
    }
    m_amount = QStringLiteral("0");
    return false;
}

} // namespace orva

#pragma once
// A decimal amount with a number of integer digits and decimals ("15.2"), rounded to its
// precision when stored.

#include "document/baseelement.h"

namespace orva {

class CurrencyElement : public BaseElement
{
public:
    CurrencyElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);

    int columnWidth() const override { return m_width; }
    QString Validate(const QString &text) const override;
    StoredValue storedForm(const QString &text) const override;
    // Not a number, or more decimals than the precision. An integer part too long is left to
    // the check's finding of its own.
    QString holdError(const QString &text) const override;
    // Digits the integer part may have: B - D - 1 of a "B.D" length (room for the point),
    // B without decimals.
    int integerDigits() const;

    const QString &lengthText() const { return m_lengthText; }
    int precision() const { return m_precision; }
    // 0: none.
    long double max() const { return m_max; }
    const QString &maxText() const { return m_maxText; }
    static constexpr long double kMin = -999999999999.0L;
    const QString &printAlignment() const { return m_alignment; }
    bool noformated() const { return m_noformated; }
    bool addsOnMerge() const override;

    // `text` as stored: rounded to the precision, trailing zeros dropped; a text that is not
    // a number stays as it is.
    QString formatted(const QString &text) const;
    // Whether `text` read from a file (not merged) is already the amount LoadNormalize would
    // store, when the element carries no registry role.
    static bool loadsAsStored(const QString &text);

protected:
    QString normalizeLoaded(const QString &text, const QString &previous, bool add) override;

private:
    QString m_lengthText;
    int m_width = 0;
    int m_precision = 0;
    long double m_max = 0;
    QString m_maxText;
    QString m_alignment;
    bool m_noformated = false;
};

} // namespace orva

#pragma once
// A field of digits (up to 32), with length, range and fixed-length rules.

#include "document/baseelement.h"

namespace orva {

class NumericElement : public BaseElement
{
public:
    NumericElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);

    int columnWidth() const override { return m_length; }
    QString Validate(const QString &text) const override;
    StoredValue storedForm(const QString &text) const override;
    QString holdError(const QString &text) const override;

    int length() const { return m_length; }
    // Bounds as written; empty when none.
    const QString &max() const { return m_max; }
    const QString &min() const { return m_min; }
    bool checkLength() const { return m_checkLength; }
    bool isLengthFixed() const { return m_lengthFixed; }
    bool notAddition() const { return m_notAddition; }
    bool isRnnCC() const { return m_rnnCC; }
    // Whether `text` read from a file is already what LoadNormalize would store.
    bool loadsAsStored(const QString &text) const;

protected:
    QString normalizeLoaded(const QString &text, const QString &previous, bool add) override;

private:
    int m_length = 0;
    QString m_max;
    QString m_min;
    bool m_checkLength = false;
    bool m_lengthFixed = false;
    bool m_notAddition = false;
    bool m_rnnCC = false;
};

} // namespace orva

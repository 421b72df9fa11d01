#pragma once
// Ticks: the check box, the application check box (which includes an appendix) and the radio
// button, exclusive within its group on the page. Values "0" and "1".

#include "document/baseelement.h"

namespace orva {

class TickElement : public BaseElement
{
public:
    int columnWidth() const override { return 1; }
    QString Validate(const QString &text) const override;
    // "0", "1" or nothing.
    StoredValue storedForm(const QString &text) const override;

protected:
    TickElement(
        Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type);
    QString normalizeLoaded(const QString &text, const QString &previous, bool add) override;
    // "vd_u" ticks its partner; the contract pair excludes each other.
    void beforeStore(int sheet, int row, const QString &text) override;
};

class CheckElement : public TickElement
{
public:
    CheckElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
};

class ApplicationCheckElement : public TickElement
{
public:
    ApplicationCheckElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    // `value` of the `check` child.
    const QString &checkValue() const { return m_checkValue; }

private:
    QString m_checkValue;
};

class RadioElement : public TickElement
{
public:
    RadioElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    int group() const { return m_group; }
    const QString &setvalue() const { return m_setvalue; }
    const QString &getvalue() const { return m_getvalue; }
    int ptype() const { return m_ptype; }

protected:
    void beforeStore(int sheet, int row, const QString &text) override;

private:
    int m_group = 0;
    QString m_setvalue;
    QString m_getvalue;
    int m_ptype = 0;
};

} // namespace orva

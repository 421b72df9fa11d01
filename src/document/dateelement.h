#pragma once
// A date "dd.mm.yyyy".

#include "document/baseelement.h"

#include <QDate>

namespace orva {

// A value the date rules accept: day and month of one or two digits and a year of four (or
// two, read by the fifty-year window); an invalid date otherwise.
QDate parseElementDate(const QString &text);

class DateElement : public BaseElement
{
public:
    DateElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);

    int columnWidth() const override { return 10; }
    QString Validate(const QString &text) const override;
    StoredValue storedForm(const QString &text) const override;

    const QString &printLongFormat() const { return m_printLongFormat; }
    const QString &printMonth() const { return m_printMonth; }
    const QString &setvalue() const { return m_setvalue; }
    const QString &getvalue() const { return m_getvalue; }
    int ptype() const { return m_ptype; }
    // Whether `text` read from a file is already the date LoadNormalize would store.
    static bool loadsAsStored(const QString &text);

protected:
    QString normalizeLoaded(const QString &text, const QString &previous, bool add) override;

private:
    QString m_printLongFormat;
    QString m_printMonth;
    QString m_setvalue;
    QString m_getvalue;
    int m_ptype = 0;
};

} // namespace orva

/*
 * Looks attributes up by qualified name with a linear scan, and appends attributes while reusing
 * the stored strings.
 */
#include "foundation/xml/saxhandler.h"

namespace orva {

int TSAXAttributes::getIndexFromQName(QStringView qName) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (m_attributes[i].qName == qName)
            return int(i);
    }
    return -1;
}

QString TSAXAttributes::getValueFromQName(QStringView qName) const
{
    return getValue(getIndexFromQName(qName));
}

void TSAXAttributes::addAttribute(const QString &namespaceUri, const QString &localName,
    const QString &qName, const QString &value)
{
    // resetTo raises the count by one and returns the next slot; assigning all four fields
    // overwrites whatever an earlier tag left there.
    Attribute &attribute = resetTo(m_count + 1, m_count);
    attribute = { namespaceUri, localName, qName, value };
}

void TSAXAttributes::addAttribute(const QString &qName, const QString &value)
{
    addAttribute(QString(), qName, qName, value);
}

} // namespace orva

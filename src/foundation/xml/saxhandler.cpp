#include "foundation/xml/saxhandler.h"

namespace orva {

QString TSAXAttributes::getQName(int index) const
{
    return index >= 0 && index < m_attributes.size() ? m_attributes.at(index).qName : QString();
}

QString TSAXAttributes::getLocalName(int index) const
{
    return index >= 0 && index < m_attributes.size() ? m_attributes.at(index).localName : QString();
}

QString TSAXAttributes::getURI(int index) const
{
    return index >= 0 && index < m_attributes.size() ? m_attributes.at(index).namespaceUri
                                                     : QString();
}

QString TSAXAttributes::getValue(int index) const
{
    return index >= 0 && index < m_attributes.size() ? m_attributes.at(index).value : QString();
}

int TSAXAttributes::getIndexFromQName(const QString &qName) const
{
    for (int i = 0; i < m_attributes.size(); ++i) {
        if (m_attributes.at(i).qName == qName)
            return i;
    }
    return -1;
}

QString TSAXAttributes::getValueFromQName(const QString &qName) const
{
    return getValue(getIndexFromQName(qName));
}

void TSAXAttributes::addAttribute(const QString &namespaceUri, const QString &localName,
    const QString &qName, const QString &value)
{
    m_attributes.append({ namespaceUri, localName, qName, value });
}

void TSAXAttributes::addAttribute(const QString &qName, const QString &value)
{
    m_attributes.append({ QString(), qName, qName, value });
}

} // namespace orva

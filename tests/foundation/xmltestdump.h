#pragma once
// Compact text form of an XMLNode tree that tests compare against:
// name[attr=value;...]{value}(child,child...)

#include "foundation/xml/xmlnode.h"

#include <QStringList>

namespace orva::test {

inline QString dumpXml(const XMLNode *node)
{
    if (!node)
        return QStringLiteral("<none>");
    QString out = node->GetName();
    if (node->AttributeCount() > 0) {
        QStringList attributes;
        for (const XMLAttribute &attribute : node->Attributes())
            attributes << attribute.name + u'=' + attribute.value;
        out += u'[' + attributes.join(u';') + u']';
    }
    if (node->HasChildren()) {
        QStringList children;
        for (const XMLNode *child : node->Children())
            children << dumpXml(child);
        out += u'(' + children.join(u',') + u')';
    } else if (!node->GetValue().isEmpty()) {
        out += u'{' + node->GetValue() + u'}';
    }
    return out;
}

} // namespace orva::test

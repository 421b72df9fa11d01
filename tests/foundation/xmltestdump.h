#pragma once
// Helpers of the XML tests: the fixtures and a compact text form of an XMLNode tree,
// name[attr=value;...]{value}(child,child...), that tests compare against.

#include "foundation/xml/xmlnode.h"

#include <QFile>
#include <QStringList>

namespace orva::test {

// The bytes of a file in fixtures/xml/.
inline QByteArray readXmlFixture(const QString &name)
{
    QFile file(QStringLiteral(ORVA_TEST_FIXTURES "/xml/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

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

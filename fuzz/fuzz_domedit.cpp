// Fuzz target for the editable DOM: an input that loads is edited (attributes set and removed,
// texts replaced from the input's own bytes, children moved, removed and added), serialised
// with and without the declaration, and what was written must load again as the same tree.

#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

QString dump(const TMSXMLDOMNode &node)
{
    QString out = node.nodeName() + u'[';
    for (const auto &[name, value] : node.attributes())
        out += name + u'=' + value + u';';
    out += u']';
    const QList<TMSXMLDOMNode> children = node.childElements();
    if (children.isEmpty())
        return out + u'{' + node.text() + u'}';
    for (const TMSXMLDOMNode &child : children)
        out += u'(' + dump(child) + u')';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TMSXMLDOMDocument2 doc;
    try {
        doc.loadXML(input);
    } catch (const XMLError &) {
        return 0; // not a document
    }
    // Values from the raw bytes, control characters and broken UTF-8 included.
    const QString junk = QString::fromUtf8(input.left(64));
    const QString latin = QString::fromLatin1(input.right(16));
    const TMSXMLDOMNode root = doc.documentElement();
    QList<TMSXMLDOMNode> elements = root.selectNodes(QStringLiteral("//*"));
    int step = 0;
    for (const TMSXMLDOMNode &element : elements) {
        switch (step++ % 5) {
        case 0:
            element.setAttribute(QStringLiteral("f"), junk);
            break;
        case 1:
            if (element.childElementCount() == 0)
                element.setText(latin);
            break;
        case 2:
            if (!element.attributes().isEmpty())
                element.removeAttribute(element.attributes().first().first);
            break;
        case 3:
            if (element != root && element.parentNode())
                root.insertChild(0, element); // moved to the front of the root
            break;
        case 4:
            if (element != root && element.parentNode())
                element.parentNode().removeChild(element);
            break;
        }
        if (step > 200)
            break;
    }
    doc.createElement(QStringLiteral("added")).setText(junk);
    root.appendChildElement(QStringLiteral("tail")).setAttribute(QStringLiteral("v"), latin);

    const QString tree = dump(root);
    for (const bool declaration : { true, false }) {
        const QByteArray written = doc.xml(declaration, size % 2 == 0);
        // From here on an exception is a finding: what the DOM writes must load again.
        TMSXMLDOMDocument2 again;
        again.loadXML(written);
        if (dump(again.documentElement()) != tree)
            std::abort();
    }
    return 0;
}

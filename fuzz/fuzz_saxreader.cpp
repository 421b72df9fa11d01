// Fuzz target for the libxml2 wrappers: the SAX reader feeds the SAX writer; what the
// reader accepted, the writer must write in a form the reader and the DOM accept again.

#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    TMSXMLDOMDocument2 dom;
    try {
        dom.loadXML(input);
        const TMSXMLDOMNode root = dom.documentElement();
        for (const TMSXMLDOMNode &child : root.childElements())
            (void)child.attributes();
        (void)dom.selectNodes(QStringLiteral("//*[@id]"));
    } catch (const XMLError &) {
    }

    TSAXMSXmlWriter writer;
    writer.setIndent(size % 2 == 0);
    TSAXMSXmlReader reader;
    reader.putContentHandler(&writer); // the writer is itself a content handler
    try {
        reader.parse(input);
    } catch (const XMLError &) {
        return 0;
    }
    // The copy of a well-formed document must be well-formed too.
    TSAXMSXmlReader again;
    again.parse(writer.output());
    TMSXMLDOMDocument2 copy;
    copy.loadXML(writer.output());
    return 0;
}

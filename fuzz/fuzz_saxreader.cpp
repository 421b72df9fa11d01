// Fuzz target for the libxml2 wrappers: the SAX reader feeds the SAX writer; what the
// reader accepted, the writer must write in a form the reader and the DOM accept again.

#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

// Passes every event on to the writer.
class Copier : public TSAXContentHandler
{
public:
    explicit Copier(TSAXMSXmlWriter &writer)
        : m_writer(writer)
    {
    }
    void startDocument() override { m_writer.startDocument(); }
    void endDocument() override { m_writer.endDocument(); }
    void startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        m_writer.startPrefixMapping(prefix, uri);
    }
    void startElement(const QString &uri, const QString &local, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        m_writer.startElement(uri, local, qName, attributes);
    }
    void endElement(const QString &uri, const QString &local, const QString &qName) override
    {
        m_writer.endElement(uri, local, qName);
    }
    void characters(const QString &text) override { m_writer.characters(text); }
    void processingInstruction(const QString &target, const QString &data) override
    {
        m_writer.processingInstruction(target, data);
    }

private:
    TSAXMSXmlWriter &m_writer;
};

} // namespace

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
    Copier copier(writer);
    TSAXMSXmlReader reader;
    reader.putContentHandler(&copier);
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

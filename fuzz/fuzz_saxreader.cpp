// Fuzz target for the libxml2 wrappers: what the SAX reader reads, the SAX writer writes back
// the same or refuses. The reader's events on the input and on the writer's copy must agree
// (with indentation, apart from the blank text it adds); the DOM must read the copy too.

#include "foundation/xml/domdocument.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

// Every event as one line; with `next`, each is handed on (to the writer).
class Recorder : public TSAXContentHandler
{
public:
    explicit Recorder(TSAXContentHandler *next = nullptr)
        : m_next(next)
    {
    }
    QStringList events;

    void startDocument() override
    {
        if (m_next)
            m_next->startDocument();
    }
    void endDocument() override
    {
        if (m_next)
            m_next->endDocument();
    }
    void startPrefixMapping(const QString &prefix, const QString &uri) override
    {
        events << QStringLiteral("ns ") + prefix + u'=' + uri;
        if (m_next)
            m_next->startPrefixMapping(prefix, uri);
    }
    void startElement(const QString &uri, const QString &local, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        QString line = u'<' + qName + u' ' + uri + u' ' + local;
        for (int i = 0; i < attributes.getLength(); ++i)
            line += u' ' + attributes.getQName(i) + u'{' + attributes.getURI(i) + u'}' + u'='
                + attributes.getValue(i);
        events << line;
        if (m_next)
            m_next->startElement(uri, local, qName, attributes);
    }
    void endElement(const QString &uri, const QString &local, const QString &qName) override
    {
        events << QStringLiteral("</") + qName;
        if (m_next)
            m_next->endElement(uri, local, qName);
    }
    void characters(const QString &text) override
    {
        events << QStringLiteral("text ") + text;
        if (m_next)
            m_next->characters(text);
    }
    void processingInstruction(const QString &target, const QString &data) override
    {
        events << QStringLiteral("pi ") + target + u' ' + data;
        if (m_next)
            m_next->processingInstruction(target, data);
    }
    void skippedEntity(const QString &name) override
    {
        events << QStringLiteral("entity ") + name;
        if (m_next)
            m_next->skippedEntity(name);
    }

private:
    TSAXContentHandler *m_next;
};

QStringList withoutBlankText(const QStringList &events)
{
    QStringList kept;
    for (const QString &event : events) {
        if (!(event.startsWith(u"text ") && event.mid(5).trimmed().isEmpty()))
            kept << event;
    }
    return kept;
}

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

    const bool indent = size % 2 == 0;
    TSAXMSXmlWriter writer;
    writer.setIndent(indent);
    Recorder original(&writer);
    TSAXMSXmlReader reader;
    reader.putContentHandler(&original);
    try {
        reader.parse(input);
    } catch (const TSAXParseError &) {
        return 0; // not a document
    } catch (const XMLError &) {
        return 0; // the writer refused what it could not write back unchanged
    }

    // From here on an exception is a finding: the copy must read, and read the same.
    Recorder copy;
    TSAXMSXmlReader again;
    again.putContentHandler(&copy);
    again.parse(writer.output());
    const bool same = indent ? withoutBlankText(copy.events) == withoutBlankText(original.events)
                             : copy.events == original.events;
    if (!same)
        std::abort();
    TMSXMLDOMDocument2 copyDom;
    copyDom.loadXML(writer.output());
    return 0;
}

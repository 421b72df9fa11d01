#pragma once
// The SAX contract of the XML toolkit: the attribute list of a start tag, the reading position,
// the content-handler base every SAX-driven reader derives from, and the first parse error.

#include <QString>
#include <QStringView>

#include <span>
#include <vector>

namespace orva {

// The first error of a SAX parse: message, libxml2 error code, 1-based line and column.
struct TErrorInfo
{
    QString message;
    int code = 0;
    int line = 0;
    int column = 0;
};

// Attributes of one start tag, in document order. Readers receive them; writers build them.
// The reader fills one list again for every start tag, reusing its storage, so a handler that
// wants to keep the list copies it.
class TSAXAttributes
{
public:
    struct Attribute
    {
        QString namespaceUri;
        QString localName;
        QString qName;
        QString value;
    };

    int getLength() const { return int(m_count); }
    // Qualified name (prefix:local) / value of the attribute at `index`; empty when out of range.
    const QString &getQName(int index) const { return at(index).qName; }
    const QString &getLocalName(int index) const { return at(index).localName; }
    const QString &getURI(int index) const { return at(index).namespaceUri; }
    const QString &getValue(int index) const { return at(index).value; }
    // Index of the attribute with that qualified name, or -1.
    int getIndexFromQName(QStringView qName) const;
    // Value of the attribute with that qualified name; empty when there is none.
    QString getValueFromQName(QStringView qName) const;
    bool contains(QStringView qName) const { return getIndexFromQName(qName) >= 0; }

    void addAttribute(const QString &namespaceUri, const QString &localName, const QString &qName,
        const QString &value);
    // The usual case without namespaces.
    void addAttribute(const QString &qName, const QString &value);
    void clear() { m_count = 0; }
    std::span<const Attribute> attributes() const { return { m_attributes.data(), m_count }; }

    // For the reader: makes room for `count` attributes, keeping the strings of earlier ones
    // so that their buffers can be filled again without allocating.
    Attribute &resetTo(size_t count, size_t index)
    {
        if (m_attributes.size() < count)
            m_attributes.resize(count);
        m_count = count;
        return m_attributes[index];
    }

private:
    const Attribute &at(int index) const
    {
        static const Attribute none;
        return index >= 0 && size_t(index) < m_count ? m_attributes[size_t(index)] : none;
    }

    std::vector<Attribute> m_attributes;
    size_t m_count = 0;
};

// Where the reader is while a callback runs (the position just after the event).
class TSAXLocator
{
public:
    virtual ~TSAXLocator() = default;
    virtual int getLineNumber() const = 0;
    virtual int getColumnNumber() const = 0;
    virtual QString getSystemId() const = 0;
};

// Base of every SAX-driven reader (and of the SAX writer): each callback does nothing;
// descendants override what they need. A callback may throw: the parse stops and the reader
// rethrows the exception to its caller. Names are qualified names ("prefix:local").
// `characters` receives each run of text between two other events whole (text and CDATA
// sections merged), never in pieces.
class TSAXContentHandler
{
public:
    virtual ~TSAXContentHandler() = default;

    // True for a handler that reads only the text of elements without child elements: a run
    // of text after an end tag, which always stands beside a child element, is then not
    // delivered (in an indented file, most runs of text are such). Asked once per parse.
    virtual bool readsLeafTextOnly() const { return false; }
    // The locator stays valid until endDocument.
    virtual void putDocumentLocator(const TSAXLocator *locator) { (void)locator; }
    virtual void startDocument() { }
    virtual void endDocument() { }
    virtual void startPrefixMapping(const QString &prefix, const QString &uri)
    {
        (void)prefix, (void)uri;
    }
    virtual void endPrefixMapping(const QString &prefix) { (void)prefix; }
    virtual void startElement(const QString &namespaceUri, const QString &localName,
        const QString &qName, const TSAXAttributes &attributes)
    {
        (void)namespaceUri, (void)localName, (void)qName, (void)attributes;
    }
    virtual void endElement(
        const QString &namespaceUri, const QString &localName, const QString &qName)
    {
        (void)namespaceUri, (void)localName, (void)qName;
    }
    virtual void characters(const QString &text) { (void)text; }
    virtual void ignorableWhitespace(const QString &text) { (void)text; }
    virtual void processingInstruction(const QString &target, const QString &data)
    {
        (void)target, (void)data;
    }
    virtual void skippedEntity(const QString &name) { (void)name; }
};

} // namespace orva

#pragma once
// The SAX contract of the XML toolkit: the attribute list of a start tag, the reading position,
// the content-handler base every SAX-driven reader derives from, and the first parse error.

#include <QList>
#include <QString>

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

    int getLength() const { return int(m_attributes.size()); }
    // Qualified name (prefix:local) / value of the attribute at `index`; empty when out of range.
    QString getQName(int index) const;
    QString getLocalName(int index) const;
    QString getURI(int index) const;
    QString getValue(int index) const;
    // Index of the attribute with that qualified name, or -1.
    int getIndexFromQName(const QString &qName) const;
    // Value of the attribute with that qualified name; empty when there is none.
    QString getValueFromQName(const QString &qName) const;
    bool contains(const QString &qName) const { return getIndexFromQName(qName) >= 0; }

    void addAttribute(const QString &namespaceUri, const QString &localName, const QString &qName,
        const QString &value);
    // The usual case without namespaces.
    void addAttribute(const QString &qName, const QString &value);
    void clear() { m_attributes.clear(); }
    const QList<Attribute> &attributes() const { return m_attributes; }

private:
    QList<Attribute> m_attributes;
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

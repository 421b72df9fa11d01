#pragma once
// XML writer driven as a SAX content handler: UTF-8, optionally indented, delivered to a
// device or saved atomically to a file when the document ends. What it cannot write so that
// every XML reader reads it back unchanged (a name that is not an XML name, a character XML
// cannot carry) raises XMLError naming the element; nothing is then delivered.

#include "foundation/xml/saxhandler.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

namespace orva {

class TSAXMSXmlWriter : public TSAXContentHandler
{
public:
    TSAXMSXmlWriter() = default;

    // Only UTF-8 is written ("utf-8" in any letter case); any other name raises XMLError.
    void setEncoding(const QString &encoding);
    QString encoding() const { return QStringLiteral("utf-8"); }
    // Each element on its own line (CR LF), one tab per level. Elements holding text stay on
    // one line; an element whose content mixes text and elements is written without added
    // white space, so its text stays exactly as given.
    void setIndent(bool indent) { m_indent = indent; }
    void setOmitXMLDeclaration(bool omit) { m_omitDeclaration = omit; }
    // Where endDocument delivers the bytes: a device (used, not owned) or a file saved
    // atomically. Without either, the bytes stay in output().
    void setOutput(QIODevice *device);
    void setOutputFile(const QString &path);
    // Everything written since startDocument.
    const QByteArray &output() const { return m_out; }

    void startDocument() override;
    // Declared as xmlns attributes on the next start tag.
    void startPrefixMapping(const QString &prefix, const QString &uri) override;
    void endDocument() override;
    void startElement(const QString &namespaceUri, const QString &localName, const QString &qName,
        const TSAXAttributes &attributes) override;
    void endElement(
        const QString &namespaceUri, const QString &localName, const QString &qName) override;
    void characters(const QString &text) override;
    void ignorableWhitespace(const QString &text) override;
    void processingInstruction(const QString &target, const QString &data) override;
    // A reference to an entity the reader did not know cannot be written so that it reads
    // back: refused.
    void skippedEntity(const QString &name) override;

    // Short forms for writers of this system.
    void startElement(const QString &qName, const TSAXAttributes &attributes = {})
    {
        startElement({}, qName, qName, attributes);
    }
    void endElement(const QString &qName) { endElement({}, qName, qName); }
    // <qName>text</qName>, or <qName/> when the text is empty.
    void textElement(
        const QString &qName, const QString &text, const TSAXAttributes &attributes = {});

private:
    struct Open
    {
        QString name;
        bool hasElements = false;
        bool hasText = false;
    };
    void closeStartTag();
    void newLine(size_t depth);
    void writeAttribute(const QString &element, const QString &name, const QString &value);

    bool m_indent = false;
    bool m_omitDeclaration = false;
    QIODevice *m_device = nullptr;
    QString m_path;
    QByteArray m_out;
    std::vector<Open> m_open;
    // How many open elements hold text: indentation would become part of their content.
    size_t m_openWithText = 0;
    TSAXAttributes m_pendingNamespaces;
    bool m_startTagOpen = false;
};

} // namespace orva

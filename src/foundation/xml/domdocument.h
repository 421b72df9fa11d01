#pragma once
// DOM over libxml2 for reading XML whose structure callers walk or query with XPath: the
// document element, element children, attributes, single-node and XPath selection. Loading is
// hardened as in the SAX reader.

#include "foundation/xml/saxhandler.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

struct _xmlNode;
struct _xmlDoc;

namespace orva {

// A node of a TMSXMLDOMDocument2 (element, attribute or text); valid while its document lives.
// A null node answers empty texts and null nodes.
class TMSXMLDOMNode
{
public:
    TMSXMLDOMNode() = default;
    explicit TMSXMLDOMNode(_xmlNode *node)
        : m_node(node)
    {
    }

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const TMSXMLDOMNode &other) const = default;

    bool isElement() const;
    // Qualified name of an element or attribute.
    QString nodeName() const;
    // The text of the node and its descendants.
    QString text() const;
    // 1-based line of the node in its file (elements).
    int lineNumber() const;

    // Attributes of an element, in order, by qualified name.
    QString getAttribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    QList<QPair<QString, QString>> attributes() const;

    // Element children only: white-space text, comments and instructions are skipped.
    QList<TMSXMLDOMNode> childElements() const;
    int childElementCount() const;
    TMSXMLDOMNode firstChildElement(const QString &name = {}) const;
    TMSXMLDOMNode nextSiblingElement(const QString &name = {}) const;
    TMSXMLDOMNode parentNode() const;

    // XPath relative to this node. An invalid expression raises XMLError.
    TMSXMLDOMNode selectSingleNode(const QString &xpath) const;
    QList<TMSXMLDOMNode> selectNodes(const QString &xpath) const;

    _xmlNode *handle() const { return m_node; }

private:
    _xmlNode *m_node = nullptr;
};

class TMSXMLDOMDocument2
{
public:
    TMSXMLDOMDocument2();
    ~TMSXMLDOMDocument2();
    TMSXMLDOMDocument2(const TMSXMLDOMDocument2 &) = delete;
    TMSXMLDOMDocument2 &operator=(const TMSXMLDOMDocument2 &) = delete;

    // Replace the loaded document. A file that is not well-formed raises TSAXParseError naming
    // the file, line and column (and the document is then empty); getErrorInfo() keeps the first
    // error.
    void load(const QString &fileName);
    void loadXML(const QByteArray &bytes, const QString &sourceName = {});
    const TErrorInfo *getErrorInfo() const { return m_error.get(); }

    bool isLoaded() const { return m_doc != nullptr; }
    TMSXMLDOMNode documentElement() const;
    // XPath relative to the document node ("/a/b", "//row[@code='1']").
    TMSXMLDOMNode selectSingleNode(const QString &xpath) const;
    QList<TMSXMLDOMNode> selectNodes(const QString &xpath) const;

private:
    void clear();

    _xmlDoc *m_doc = nullptr;
    std::unique_ptr<TErrorInfo> m_error;
};

} // namespace orva

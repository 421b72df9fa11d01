#pragma once
// DOM over libxml2 for XML whose structure callers walk, query with XPath or build and edit:
// the document element, element children, attributes, single-node and XPath selection; new
// documents, elements, attributes and text, saved through the atomic save. Loading is hardened
// as in the SAX reader.

#include "foundation/xml/saxhandler.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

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

    // Editing, for elements of a document that can be changed. Element and attribute names
    // must be XML names without ":" (else XMLError "Не корректное имя узла!" / "... атрибута!").
    // A character XML cannot carry in a value is replaced by U+FFFD, and the replacement logged.

    // Replaces the value of an attribute of that name in its place, or appends a new one.
    void setAttribute(const QString &name, const QString &value) const;
    // False when there was no such attribute.
    bool removeAttribute(const QString &name) const;
    // The element's whole content becomes this text; an element with child elements refuses
    // (XMLError), so that no handle to a child is ever left dangling.
    void setText(const QString &value) const;

    // Appends / inserts `child`, an element of the same document; a child that stands elsewhere
    // in the tree is moved. Inserting a node into itself or its own subtree fails. Answers it.
    TMSXMLDOMNode appendChild(const TMSXMLDOMNode &child) const;
    // Before `reference`, a child of this node (a null reference appends).
    TMSXMLDOMNode insertBefore(const TMSXMLDOMNode &child, const TMSXMLDOMNode &reference) const;
    // At `position` among the element children (past the end appends).
    TMSXMLDOMNode insertChild(int position, const TMSXMLDOMNode &child) const;
    // A new element of that name appended to this one.
    TMSXMLDOMNode appendChildElement(const QString &name) const;
    // Takes `child` out of this node. It stays valid, owned by the document, and may be
    // inserted again; nothing happens when it is not a child of this node (answers false).
    bool removeChild(const TMSXMLDOMNode &child) const;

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

    // Replaces the document by an empty one whose document element is named `rootName`.
    void createNew(const QString &rootName);
    // A new element of this document without a parent, to be inserted with appendChild.
    TMSXMLDOMNode createElement(const QString &name);

    // The document in UTF-8, with or without the XML declaration, indented or as it stands.
    // Fails (XMLError) when nothing is loaded.
    QByteArray xml(bool declaration = true, bool indent = false) const;
    // Writes xml() through the atomic save: the old file stays on any failure (FileError).
    void save(const QString &path, bool declaration = true, bool indent = false) const;
    TMSXMLDOMNode documentElement() const;
    // XPath relative to the document node ("/a/b", "//row[@code='1']").
    TMSXMLDOMNode selectSingleNode(const QString &xpath) const;
    QList<TMSXMLDOMNode> selectNodes(const QString &xpath) const;

    // A node taken out of the tree stays the document's until it is freed with it.
    void keepDetachedNode(_xmlNode *node);

private:
    void clear();
    void adopt(_xmlDoc *doc);

    _xmlDoc *m_doc = nullptr;
    std::unique_ptr<TErrorInfo> m_error;
    std::vector<_xmlNode *> m_detached;
};

} // namespace orva

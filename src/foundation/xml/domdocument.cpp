/*
 * Wraps a libxml2 tree in two types: TMSXMLDOMNode, a handle to one node that reads names,
 * attributes, text and children and edits the tree in place, and TMSXMLDOMDocument2, which owns
 * the xmlDoc, loads it from a file or bytes, creates new trees and writes them out. Each document
 * stores itself in the xmlDoc's _private field, so a node finds its document through owner().
 * Nodes that are taken out of the tree or created unattached are recorded by the document and
 * freed only in clear(), so handles to them stay usable until the document is cleared, reloaded or
 * destroyed. Loading screens the bytes with StartTagGuard first and then parses with entity
 * declarations, external subsets and network access turned off.
 */
#include "foundation/xml/domdocument.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/libxml2support.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/starttagguard.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlnode.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <limits>

namespace orva {

namespace {

QString text(const xmlChar *value)
{
    // libxml2 gives null for an absent value; that becomes a null QString rather than a crash.
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

QString qualifiedName(const xmlNode *node)
{
    // Builds "prefix:name" when the node's namespace has a prefix, else the local name alone, the
    // same form that name lookups are compared against.
    if (node->ns && node->ns->prefix)
        return text(node->ns->prefix) + u':' + text(node->name);
    return text(node->name);
}

// qualifiedName(node) == name, without building the name: page descriptions are read by
// asking for attributes and children by name, thousands of times per document.
bool hasQualifiedName(const xmlNode *node, QStringView name)
{
    // Walks the prefix, then ':', then the local name, one character at a time against `name`. For
    // prefix "a", name "b" and a query "a:b", `at` reaches 1, then 2 after the colon, then 3,
    // which equals the size, so it matches.
    const char *prefix = node->ns && node->ns->prefix
        ? reinterpret_cast<const char *>(node->ns->prefix)
        : nullptr;
    qsizetype at = 0;
    bool ascii = true;
    // Compares one ASCII part at `at`; a byte beyond ASCII leaves the answer to the full form.
    auto matches = [&](const char *part) {
        for (; *part; ++part, ++at) {
            const auto c = static_cast<unsigned char>(*part);
            // A UTF-8 byte of 0x80 or more cannot be compared with one UTF-16 unit, so the answer
            // falls back to building the whole name.
            if (c >= 0x80) {
                ascii = false;
                return false;
            }
            if (at >= name.size() || name[at].unicode() != c)
                return false;
        }
        return true;
    };
    bool equal = true;
    if (prefix) {
        equal = matches(prefix);
        if (equal && ascii)
            equal = at < name.size() && name[at++] == u':';
    }
    // The local name is compared only when the prefix part matched, and the match must use up all
    // of `name`, so "ab" never matches a query "a".
    equal = equal && matches(reinterpret_cast<const char *>(node->name)) && at == name.size();
    // Any non-ASCII byte seen decides by the full string comparison, whatever `equal` holds.
    if (!ascii)
        return qualifiedName(node) == name;
    return equal;
}

xmlNode *nextElement(xmlNode *node, const QString &name)
{
    for (; node; node = node->next) {
        // An empty name accepts any element. Text, comments and other node types are always
        // skipped.
        if (node->type == XML_ELEMENT_NODE && (name.isEmpty() || hasQualifiedName(node, name)))
            return node;
    }
    return nullptr;
}

void collectFirstError(void *userData, xmlErrorPtr error)
{
    // The parser context's _private holds the address of the document's m_error (set in loadXML).
    auto *context = static_cast<xmlParserCtxtPtr>(userData);
    auto *slot = static_cast<std::unique_ptr<TErrorInfo> *>(context->_private);
    // Only the first error of level error or higher is kept; warnings and later errors are
    // ignored, so the report names the earliest fault.
    if (error && error->level >= XML_ERR_ERROR && slot && !*slot)
        *slot = std::make_unique<TErrorInfo>(libxml2::errorInfo(error));
}

// XPath errors are silenced here; a failed expression is reported by evaluate() as an XMLError
// instead.
void ignoreXPathError(void *, xmlErrorPtr) { }

const xmlChar *xc(const QByteArray &bytes)
{
    return reinterpret_cast<const xmlChar *>(bytes.constData());
}

QByteArray checkedName(const QString &name, const char *what)
{
    // Names are checked before any tree is touched, so a bad name throws with `what` as the
    // message and changes nothing.
    if (!XMLNode::IsValidName(name))
        throw XMLError(QString::fromUtf8(what));
    return name.toUtf8();
}

// UTF-8 of a value with every character XML cannot carry (control characters other than TAB,
// LF and CR, unpaired surrogates, U+FFFE, U+FFFF) replaced by U+FFFD: a file holding one would
// not load in any conforming reader. The replacement is logged with the place.
QByteArray checkedValue(const QString &value, const QString &place)
{
    // `clean` stays empty until the first bad character; then it gets the good prefix, and from
    // there every unit is appended. Example: "a", U+0001, "b" gives "a", U+FFFD, "b" with replaced
    // = 1. Text without a bad character is encoded directly.
    QString clean;
    int replaced = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t unit = value.at(i).unicode();
        char32_t c = unit;
        int units = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < value.size()
            && QChar::isLowSurrogate(value.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(unit, value.at(i + 1).unicode());
            units = 2;
        }
        if (!xmlchars::isXmlChar(c)) {
            if (replaced == 0)
                clean = value.left(i);
            clean += QChar(0xFFFD);
            ++replaced;
        } else if (replaced > 0) {
            clean += value.mid(i, units);
        }
        // Skips the low half of a surrogate pair that was taken as one code point.
        i += units - 1;
    }
    if (replaced == 0)
        return value.toUtf8();
    AddLogMessage(QStringLiteral("[XML] %1: %2 недопустимых в XML символов заменено на U+FFFD")
                      .arg(place)
                      .arg(replaced),
        {}, LogError);
    return clean.toUtf8();
}

TMSXMLDOMDocument2 *owner(const xmlNode *node)
{
    // Null when the node has no document or its document was not adopted by a TMSXMLDOMDocument2.
    return node && node->doc ? static_cast<TMSXMLDOMDocument2 *>(node->doc->_private) : nullptr;
}

void requireElement(const xmlNode *node)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        throw XMLError(QStringLiteral("Изменить можно только элемент документа"));
}

// `child` may go under `parent`: an element of the same document that does not hold `parent`.
void requireInsertable(const xmlNode *parent, const xmlNode *child)
{
    requireElement(parent);
    requireElement(child);
    if (child->doc != parent->doc || !owner(child))
        throw XMLError(QStringLiteral("Узел \"%1\" принадлежит другому документу")
                           .arg(qualifiedName(child)));
    // Walks up from `parent`: if `child` is one of its ancestors, or `parent` itself, the
    // insertion would form a cycle.
    for (const xmlNode *n = parent; n; n = n->parent) {
        if (n == child)
            throw XMLError(QStringLiteral("Узел \"%1\" нельзя вставить в него самого")
                               .arg(qualifiedName(child)));
    }
}

// Takes a node out of wherever it stands, keeping it in its document.
void detach(xmlNode *node)
{
    // A node without a parent is already out of the tree and, as every such node is, already
    // recorded, so nothing is done.
    if (node->parent) {
        xmlUnlinkNode(node);
        // The unlinked subtree is handed to the document, which frees it in clear() unless it has
        // been put back by then.
        owner(node)->keepDetachedNode(node);
    }
}

QList<TMSXMLDOMNode> evaluate(xmlDoc *doc, xmlNode *context, const QString &xpath, bool first)
{
    QList<TMSXMLDOMNode> result;
    // No document gives an empty list, not an error.
    if (!doc)
        return result;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpathContext(
        xmlXPathNewContext(doc), &xmlXPathFreeContext);
    if (!xpathContext)
        throw std::bad_alloc();
    // Relative paths are evaluated from `context`.
    xpathContext->node = context;
    xpathContext->error = &ignoreXPathError;
    const QByteArray expression = xpath.toUtf8();
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> value(
        xmlXPathEvalExpression(
            reinterpret_cast<const xmlChar *>(expression.constData()), xpathContext.get()),
        &xmlXPathFreeObject);
    if (!value)
        throw XMLError(QStringLiteral("Неверное выражение XPath \"%1\"").arg(xpath));
    // Expressions whose result is a number, string or boolean yield an empty list.
    if (value->type != XPATH_NODESET || !value->nodesetval)
        return result;
    for (int i = 0; i < value->nodesetval->nodeNr; ++i) {
        result.append(TMSXMLDOMNode(value->nodesetval->nodeTab[i]));
        // With `first`, only the first node in document order is returned.
        if (first)
            break;
    }
    return result;
}

} // namespace

bool TMSXMLDOMNode::isElement() const
{
    return m_node && m_node->type == XML_ELEMENT_NODE;
}

QString TMSXMLDOMNode::nodeName() const
{
    return m_node ? qualifiedName(m_node) : QString();
}

QString TMSXMLDOMNode::text() const
{
    if (!m_node)
        return {};
    // The content of an element is the concatenation of all its descendant text; for an attribute
    // node it is the attribute value.
    xmlChar *content = xmlNodeGetContent(m_node);
    const QString result = orva::text(content);
    xmlFree(content);
    return result;
}

int TMSXMLDOMNode::lineNumber() const
{
    return m_node ? int(xmlGetLineNo(m_node)) : 0;
}

QString TMSXMLDOMNode::getAttribute(const QString &name) const
{
    if (!isElement())
        return {};
    for (xmlAttr *attribute = m_node->properties; attribute; attribute = attribute->next) {
        // An attribute is compared as a node because xmlAttr begins with the same type, name and
        // ns fields.
        if (hasQualifiedName(reinterpret_cast<xmlNode *>(attribute), name))
            return TMSXMLDOMNode(reinterpret_cast<xmlNode *>(attribute)).text();
    }
    return {};
}

bool TMSXMLDOMNode::hasAttribute(const QString &name) const
{
    if (!isElement())
        return false;
    for (xmlAttr *attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (hasQualifiedName(reinterpret_cast<xmlNode *>(attribute), name))
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> TMSXMLDOMNode::attributes() const
{
    QList<QPair<QString, QString>> result;
    if (!isElement())
        return result;
    for (xmlAttr *attribute = m_node->properties; attribute; attribute = attribute->next) {
        auto *node = reinterpret_cast<xmlNode *>(attribute);
        // Pairs come in the order the attributes stand on the element, each with its qualified
        // name.
        result.append({ qualifiedName(node), TMSXMLDOMNode(node).text() });
    }
    return result;
}

QList<TMSXMLDOMNode> TMSXMLDOMNode::childElements() const
{
    QList<TMSXMLDOMNode> result;
    if (!m_node)
        return result;
    for (xmlNode *child = nextElement(m_node->children, {}); child;
         child = nextElement(child->next, {}))
        result.append(TMSXMLDOMNode(child));
    return result;
}

int TMSXMLDOMNode::childElementCount() const
{
    return m_node ? int(xmlChildElementCount(m_node)) : 0;
}

TMSXMLDOMNode TMSXMLDOMNode::firstChildElement(const QString &name) const
{
    return TMSXMLDOMNode(m_node ? nextElement(m_node->children, name) : nullptr);
}

TMSXMLDOMNode TMSXMLDOMNode::nextSiblingElement(const QString &name) const
{
    return TMSXMLDOMNode(m_node ? nextElement(m_node->next, name) : nullptr);
}

TMSXMLDOMNode TMSXMLDOMNode::parentNode() const
{
    // The root's parent is the document node, which is not exposed: the root answers a null
    // handle.
    if (!m_node || !m_node->parent || m_node->parent->type == XML_DOCUMENT_NODE)
        return {};
    return TMSXMLDOMNode(m_node->parent);
}

TMSXMLDOMNode TMSXMLDOMNode::selectSingleNode(const QString &xpath) const
{
    const QList<TMSXMLDOMNode> nodes
        = m_node ? evaluate(m_node->doc, m_node, xpath, true) : QList<TMSXMLDOMNode>();
    return nodes.isEmpty() ? TMSXMLDOMNode() : nodes.first();
}

QList<TMSXMLDOMNode> TMSXMLDOMNode::selectNodes(const QString &xpath) const
{
    return m_node ? evaluate(m_node->doc, m_node, xpath, false) : QList<TMSXMLDOMNode>();
}

void TMSXMLDOMNode::setAttribute(const QString &name, const QString &value) const
{
    requireElement(m_node);
    const QByteArray key = checkedName(name, "Не корректное имя атрибута!");
    // The place names the attribute and element so that the log line can be found again.
    const QByteArray text
        = checkedValue(value, QStringLiteral("атрибут %1 элемента %2").arg(name, nodeName()));
    // xmlSetProp takes the value as text (no references are parsed) and keeps the attribute's
    // place when it exists.
    if (!xmlSetProp(m_node, xc(key), xc(text)))
        throw std::bad_alloc();
}

bool TMSXMLDOMNode::removeAttribute(const QString &name) const
{
    requireElement(m_node);
    for (xmlAttr *attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (hasQualifiedName(reinterpret_cast<xmlNode *>(attribute), name)) {
            // Only the first attribute with this name is removed; the xmlAttr is freed.
            xmlRemoveProp(attribute);
            return true;
        }
    }
    return false;
}

void TMSXMLDOMNode::setText(const QString &value) const
{
    requireElement(m_node);
    // Mixed content cannot be replaced by a single text; an element with child elements is refused
    // before anything changes.
    if (xmlFirstElementChild(m_node))
        throw XMLError(QStringLiteral(
            "Нельзя присвоить значение узлу, содержащему дочерние элементы! (%1)")
                           .arg(nodeName()));
    const QByteArray text = checkedValue(value, QStringLiteral("элемент %1").arg(nodeName()));
    // Only text, comments and instructions are freed here: no handle can point at them.
    xmlNode *child = m_node->children;
    while (child) {
        xmlNode *next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
    // An empty value leaves the element with no children.
    if (!text.isEmpty()) {
        // A text node, not xmlNodeSetContent, which would read "&...;" in the value as
        // references.
        xmlNode *textNode = xmlNewDocTextLen(m_node->doc, xc(text), int(text.size()));
        if (!textNode)
            throw std::bad_alloc();
        xmlAddChild(m_node, textNode);
    }
}

TMSXMLDOMNode TMSXMLDOMNode::appendChild(const TMSXMLDOMNode &child) const
{
    return insertBefore(child, {});
}

TMSXMLDOMNode TMSXMLDOMNode::insertBefore(
    const TMSXMLDOMNode &child, const TMSXMLDOMNode &reference) const
{
    requireInsertable(m_node, child.m_node);
    // A reference must be a direct child of this node; a null reference means append at the end.
    if (reference && reference.m_node->parent != m_node)
        throw XMLError(QStringLiteral("Узел \"%1\" не является дочерним узлом \"%2\"")
                           .arg(reference.nodeName(), nodeName()));
    // Inserting a node before itself changes nothing.
    if (reference == child)
        return child;
    detach(child.m_node);
    // Element nodes are never merged with neighbours, so the node stays the one the caller holds.
    if (reference)
        xmlAddPrevSibling(reference.m_node, child.m_node);
    else
        xmlAddChild(m_node, child.m_node);
    // A moved element may use a namespace declared where it stood before: declare it again
    // where needed, or the file written would not load.
    xmlReconciliateNs(m_node->doc, child.m_node);
    return child;
}

TMSXMLDOMNode TMSXMLDOMNode::insertChild(int position, const TMSXMLDOMNode &child) const
{
    requireElement(m_node);
    // Positions count element children only. With elements A, B, C, position 1 finds B and the
    // child goes before it; a position past the last element leaves the reference null and
    // appends.
    xmlNode *reference = nextElement(m_node->children, {});
    for (int i = 0; reference && i < position; ++i)
        reference = nextElement(reference->next, {});
    // The child already stands at that position, so the tree is left as it is.
    if (reference == child.m_node && reference) // already there
        return child;
    return insertBefore(child, TMSXMLDOMNode(reference));
}

TMSXMLDOMNode TMSXMLDOMNode::appendChildElement(const QString &name) const
{
    requireElement(m_node);
    const QByteArray key = checkedName(name, "Не корректное имя узла!");
    // Created directly under this element, so it is never recorded as detached.
    xmlNode *node = xmlNewDocNode(m_node->doc, nullptr, xc(key), nullptr);
    if (!node)
        throw std::bad_alloc();
    xmlAddChild(m_node, node);
    return TMSXMLDOMNode(node);
}

bool TMSXMLDOMNode::removeChild(const TMSXMLDOMNode &child) const
{
    // Answers false, changing nothing, when the node is not a direct child. A removed child keeps
    // living in the document until clear().
    if (!m_node || !child || child.m_node->parent != m_node || !owner(m_node))
        return false;
    detach(child.m_node);
    return true;
}

TMSXMLDOMDocument2::TMSXMLDOMDocument2()
{
    // Sets up libxml2 before any document is parsed or built.
    libxml2::initialize();
}

TMSXMLDOMDocument2::~TMSXMLDOMDocument2()
{
    clear();
}

void TMSXMLDOMDocument2::clear()
{
    // Nodes taken out of the tree first: their names may live in the document's dictionary.
    std::sort(m_detached.begin(), m_detached.end());
    m_detached.erase(std::unique(m_detached.begin(), m_detached.end()), m_detached.end());
    for (xmlNode *node : m_detached) {
        // A recorded node that has a parent again was put back into the tree and is freed with the
        // document, or with the detached subtree it now lies in.
        if (!node->parent) // the top of a subtree out of the tree; the rest went back in
            xmlFreeNode(node);
    }
    m_detached.clear();
    if (m_doc)
        xmlFreeDoc(m_doc);
    m_doc = nullptr;
}

void TMSXMLDOMDocument2::adopt(xmlDoc *doc)
{
    m_doc = doc;
    // Lets owner() reach this object from any node of the tree.
    m_doc->_private = this;
}

void TMSXMLDOMDocument2::keepDetachedNode(xmlNode *node)
{
    m_detached.push_back(node);
}

void TMSXMLDOMDocument2::createNew(const QString &rootName)
{
    // The name is checked before clear(), so an invalid root name leaves the current document
    // intact.
    const QByteArray name = checkedName(rootName, "Не корректное имя узла!");
    clear();
    m_error.reset();
    xmlDoc *doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    if (!doc)
        throw std::bad_alloc();
    adopt(doc);
    xmlNode *root = xmlNewDocNode(doc, nullptr, xc(name), nullptr);
    if (!root)
        throw std::bad_alloc();
    xmlDocSetRootElement(doc, root);
}

TMSXMLDOMNode TMSXMLDOMDocument2::createElement(const QString &name)
{
    const QByteArray key = checkedName(name, "Не корректное имя узла!");
    if (!m_doc)
        throw XMLError(QStringLiteral("Документ не загружен"));
    xmlNode *node = xmlNewDocNode(m_doc, nullptr, xc(key), nullptr);
    if (!node)
        throw std::bad_alloc();
    // The new element starts outside the tree and belongs to the document until it is inserted or
    // the document is cleared.
    keepDetachedNode(node);
    return TMSXMLDOMNode(node);
}

QByteArray TMSXMLDOMDocument2::xml(bool declaration, bool indent) const
{
    if (!m_doc)
        throw XMLError(QStringLiteral("Для документа не установлен элемент!"));
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    if (!buffer)
        throw std::bad_alloc();
    int options = 0;
    // Without the declaration the output starts at the root element; with `indent` libxml2 adds
    // line breaks and indentation.
    if (!declaration)
        options |= XML_SAVE_NO_DECL;
    if (indent)
        options |= XML_SAVE_FORMAT;
    xmlSaveCtxt *context = xmlSaveToBuffer(buffer.get(), "UTF-8", options);
    if (!context)
        throw std::bad_alloc();
    const long written = xmlSaveDoc(context, m_doc);
    xmlSaveClose(context);
    // The save context is closed before the result is checked, so it is released on both paths.
    if (written < 0)
        throw XMLError(QStringLiteral("Не удалось записать XML-документ"));
    return QByteArray(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
        qsizetype(xmlBufferLength(buffer.get())));
}

void TMSXMLDOMDocument2::save(const QString &path, bool declaration, bool indent) const
{
    saveFileAtomically(path, xml(declaration, indent));
}

void TMSXMLDOMDocument2::load(const QString &fileName)
{
    QByteArray bytes;
    // Read errors are turned into the same parse error type as malformed XML, with the document
    // emptied and m_error holding the message.
    try {
        // libxml2 takes no more than an int's worth of bytes.
        bytes = readFileWithCap(fileName, std::numeric_limits<int>::max());
    } catch (const FileError &error) {
        clear();
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = error.message();
        throw TSAXParseError(*m_error, fileName);
    }
    loadXML(bytes, fileName);
}

void TMSXMLDOMDocument2::loadXML(const QByteArray &bytes, const QString &sourceName)
{
    // The previous tree and error go first, so after any failure below the document is empty and
    // m_error describes that failure.
    clear();
    m_error.reset();
    // libxml2 takes the size as an int: a larger buffer would be cut to its low bits and a
    // part of it parsed as if it were the whole.
    if (bytes.size() > std::numeric_limits<int>::max()) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = QStringLiteral("документ слишком велик (%1 байт)").arg(bytes.size());
        throw TSAXParseError(*m_error, sourceName);
    }
    // StartTagGuard scans the raw bytes before libxml2 sees them; a refusal reports its message,
    // line and column as the parse error.
    StartTagGuard guard;
    if (const auto refused = guard.feedBytes(bytes.constData(), bytes.size())) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = refused->message;
        m_error->line = int(refused->line);
        m_error->column = int(refused->column);
        throw TSAXParseError(*m_error, sourceName);
    }
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(
        xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!context)
        throw std::bad_alloc();
    // Entity declarations are dropped, so no entity is ever expanded (an undeclared reference
    // is an error); external subsets are never loaded and nothing is fetched from the network.
    context->sax->entityDecl = nullptr;
    context->sax->externalSubset = nullptr;
    context->sax->resolveEntity = nullptr;
    // Errors go to collectFirstError, which fills m_error through the context's _private.
    context->sax->serror = &collectFirstError;
    context->_private = &m_error;
    const QByteArray url = sourceName.toUtf8();
    // The source name is passed as the document URL when given, so libxml2's messages and base URI
    // refer to it.
    xmlDoc *doc = xmlCtxtReadMemory(context.get(), bytes.constData(), int(bytes.size()),
        url.isEmpty() ? nullptr : url.constData(), nullptr, XML_PARSE_NONET);
    // A document is rejected when it was not built, was not well formed, or any error was
    // recorded, even if libxml2 recovered.
    if (!doc || !context->wellFormed || m_error) {
        if (doc)
            xmlFreeDoc(doc);
        if (!m_error) {
            m_error = std::make_unique<TErrorInfo>();
            m_error->message = QStringLiteral("документ построен неверно");
        }
        throw TSAXParseError(*m_error, sourceName);
    }
    // Only a fully accepted tree becomes the document.
    adopt(doc);
}

TMSXMLDOMNode TMSXMLDOMDocument2::documentElement() const
{
    return TMSXMLDOMNode(m_doc ? xmlDocGetRootElement(m_doc) : nullptr);
}

TMSXMLDOMNode TMSXMLDOMDocument2::selectSingleNode(const QString &xpath) const
{
    const QList<TMSXMLDOMNode> nodes
        = evaluate(m_doc, reinterpret_cast<xmlNode *>(m_doc), xpath, true);
    return nodes.isEmpty() ? TMSXMLDOMNode() : nodes.first();
}

QList<TMSXMLDOMNode> TMSXMLDOMDocument2::selectNodes(const QString &xpath) const
{
    return evaluate(m_doc, reinterpret_cast<xmlNode *>(m_doc), xpath, false);
}

} // namespace orva

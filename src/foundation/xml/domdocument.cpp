#include "foundation/xml/domdocument.h"

#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/libxml2support.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/starttagguard.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <limits>

namespace orva {

namespace {

QString text(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

QString qualifiedName(const xmlNode *node)
{
    if (node->ns && node->ns->prefix)
        return text(node->ns->prefix) + u':' + text(node->name);
    return text(node->name);
}

xmlNode *nextElement(xmlNode *node, const QString &name)
{
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && (name.isEmpty() || qualifiedName(node) == name))
            return node;
    }
    return nullptr;
}

void collectFirstError(void *userData, xmlErrorPtr error)
{
    auto *context = static_cast<xmlParserCtxtPtr>(userData);
    auto *slot = static_cast<std::unique_ptr<TErrorInfo> *>(context->_private);
    if (error && error->level >= XML_ERR_ERROR && slot && !*slot)
        *slot = std::make_unique<TErrorInfo>(libxml2::errorInfo(error));
}

void ignoreXPathError(void *, xmlErrorPtr) { }

QList<TMSXMLDOMNode> evaluate(xmlDoc *doc, xmlNode *context, const QString &xpath, bool first)
{
    QList<TMSXMLDOMNode> result;
    if (!doc)
        return result;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> xpathContext(
        xmlXPathNewContext(doc), &xmlXPathFreeContext);
    if (!xpathContext)
        throw std::bad_alloc();
    xpathContext->node = context;
    xpathContext->error = &ignoreXPathError;
    const QByteArray expression = xpath.toUtf8();
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> value(
        xmlXPathEvalExpression(
            reinterpret_cast<const xmlChar *>(expression.constData()), xpathContext.get()),
        &xmlXPathFreeObject);
    if (!value)
        throw XMLError(QStringLiteral("Неверное выражение XPath \"%1\"").arg(xpath));
    if (value->type != XPATH_NODESET || !value->nodesetval)
        return result;
    for (int i = 0; i < value->nodesetval->nodeNr; ++i) {
        result.append(TMSXMLDOMNode(value->nodesetval->nodeTab[i]));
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
        if (qualifiedName(reinterpret_cast<xmlNode *>(attribute)) == name)
            return TMSXMLDOMNode(reinterpret_cast<xmlNode *>(attribute)).text();
    }
    return {};
}

bool TMSXMLDOMNode::hasAttribute(const QString &name) const
{
    if (!isElement())
        return false;
    for (xmlAttr *attribute = m_node->properties; attribute; attribute = attribute->next) {
        if (qualifiedName(reinterpret_cast<xmlNode *>(attribute)) == name)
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

TMSXMLDOMDocument2::TMSXMLDOMDocument2()
{
    libxml2::initialize();
}

TMSXMLDOMDocument2::~TMSXMLDOMDocument2()
{
    clear();
}

void TMSXMLDOMDocument2::clear()
{
    if (m_doc)
        xmlFreeDoc(m_doc);
    m_doc = nullptr;
}

void TMSXMLDOMDocument2::load(const QString &fileName)
{
    QByteArray bytes;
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
    clear();
    m_error.reset();
    // libxml2 takes the size as an int: a larger buffer would be cut to its low bits and a
    // part of it parsed as if it were the whole.
    if (bytes.size() > std::numeric_limits<int>::max()) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = QStringLiteral("документ слишком велик (%1 байт)").arg(bytes.size());
        throw TSAXParseError(*m_error, sourceName);
    }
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
    context->sax->serror = &collectFirstError;
    context->_private = &m_error;
    const QByteArray url = sourceName.toUtf8();
    xmlDoc *doc = xmlCtxtReadMemory(context.get(), bytes.constData(), int(bytes.size()),
        url.isEmpty() ? nullptr : url.constData(), nullptr, XML_PARSE_NONET);
    if (!doc || !context->wellFormed || m_error) {
        if (doc)
            xmlFreeDoc(doc);
        if (!m_error) {
            m_error = std::make_unique<TErrorInfo>();
            m_error->message = QStringLiteral("документ построен неверно");
        }
        throw TSAXParseError(*m_error, sourceName);
    }
    m_doc = doc;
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

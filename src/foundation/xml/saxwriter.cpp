#include "foundation/xml/saxwriter.h"

#include "foundation/xml/xmlescape.h"

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlnode.h"

#include <QIODevice>

namespace orva {

namespace {

// A qualified name: an XML name, or two joined by one ":".
bool isQualifiedName(const QString &name)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return XMLNode::IsValidName(name);
    return XMLNode::IsValidName(QStringView(name).left(colon))
        && XMLNode::IsValidName(QStringView(name).mid(colon + 1));
}

} // namespace

void TSAXMSXmlWriter::setEncoding(const QString &encoding)
{
    const QString name = encoding.toLower();
    if (name != u"utf-8" && name != u"utf8")
        throw XMLError(
            QStringLiteral("Кодировка \"%1\" не поддерживается при записи XML").arg(encoding));
}

void TSAXMSXmlWriter::setOutput(QIODevice *device)
{
    m_device = device;
    m_path.clear();
}

void TSAXMSXmlWriter::setOutputFile(const QString &path)
{
    m_path = path;
    m_device = nullptr;
}

void TSAXMSXmlWriter::startDocument()
{
    m_out.clear();
    m_open.clear();
    m_startTagOpen = false;
    m_replaced = 0;
    m_pendingNamespaces.clear();
    if (!m_omitDeclaration)
        m_out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
}

void TSAXMSXmlWriter::startPrefixMapping(const QString &prefix, const QString &uri)
{
    if (!prefix.isEmpty() && !XMLNode::IsValidName(prefix))
        throw XMLError(QStringLiteral("Не корректное имя атрибута!")
            + QStringLiteral(" \"xmlns:%1\"").arg(prefix));
    m_pendingNamespaces.addAttribute(
        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, uri);
}

void TSAXMSXmlWriter::endDocument()
{
    closeStartTag();
    if (!m_open.isEmpty())
        throw XMLError(QStringLiteral("XML-документ завершён при незакрытом элементе \"%1\"")
                           .arg(m_open.last().name));
    if (m_indent && !m_out.isEmpty())
        m_out += "\r\n";
    if (m_replaced > 0)
        AddLogMessage(QStringLiteral("XML: при записи %1 недопустимых символов заменено на U+FFFD")
                          .arg(m_replaced),
            {}, LogError);
    if (m_device) {
        if (m_device->write(m_out) != m_out.size())
            throw XMLError(
                QStringLiteral("Не удалось записать XML: %1").arg(m_device->errorString()));
    } else if (!m_path.isEmpty()) {
        saveFileAtomically(m_path, m_out);
    }
}

void TSAXMSXmlWriter::closeStartTag()
{
    if (m_startTagOpen) {
        m_out += '>';
        m_startTagOpen = false;
    }
}

void TSAXMSXmlWriter::newLine(qsizetype depth)
{
    if (!m_indent || m_out.isEmpty())
        return;
    // Added white space would become part of mixed content.
    for (const Open &open : std::as_const(m_open)) {
        if (open.hasText)
            return;
    }
    m_out += "\r\n";
    m_out.append(depth, '\t');
}

void TSAXMSXmlWriter::escape(const QString &text, bool attribute)
{
    m_replaced += appendEscapedXml(m_out, text, attribute);
}

void TSAXMSXmlWriter::startElement(const QString &, const QString &localName, const QString &qName,
    const TSAXAttributes &attributes)
{
    const QString name = qName.isEmpty() ? localName : qName;
    if (!isQualifiedName(name))
        throw XMLError(
            QStringLiteral("Не корректное имя узла!") + QStringLiteral(" \"%1\"").arg(name));
    for (const TSAXAttributes::Attribute &attribute : attributes.attributes()) {
        if (!isQualifiedName(attribute.qName))
            throw XMLError(QStringLiteral("Не корректное имя атрибута!")
                + QStringLiteral(" \"%1\"").arg(attribute.qName));
    }
    closeStartTag();
    if (!m_open.isEmpty())
        m_open.last().hasElements = true;
    newLine(m_open.size());
    m_out += '<';
    m_out += name.toUtf8();
    const QList<TSAXAttributes::Attribute> all
        = m_pendingNamespaces.attributes() + attributes.attributes();
    m_pendingNamespaces.clear();
    for (const TSAXAttributes::Attribute &attribute : all) {
        m_out += ' ';
        m_out += attribute.qName.toUtf8();
        m_out += "=\"";
        escape(attribute.value, true);
        m_out += '"';
    }
    m_startTagOpen = true;
    m_open.append({ name });
}

void TSAXMSXmlWriter::endElement(const QString &, const QString &localName, const QString &qName)
{
    const QString name = qName.isEmpty() ? localName : qName;
    if (m_open.isEmpty() || m_open.last().name != name)
        throw XMLError(QStringLiteral("Закрывается элемент \"%1\", а открыт \"%2\"")
                           .arg(name, m_open.isEmpty() ? QString() : m_open.last().name));
    const Open open = m_open.takeLast();
    if (m_startTagOpen) {
        m_out += "/>";
        m_startTagOpen = false;
        return;
    }
    if (open.hasElements && !open.hasText)
        newLine(m_open.size());
    m_out += "</";
    m_out += name.toUtf8();
    m_out += '>';
}

void TSAXMSXmlWriter::characters(const QString &text)
{
    if (text.isEmpty())
        return;
    closeStartTag();
    if (!m_open.isEmpty())
        m_open.last().hasText = true;
    escape(text, false);
}

void TSAXMSXmlWriter::ignorableWhitespace(const QString &text)
{
    characters(text);
}

void TSAXMSXmlWriter::processingInstruction(const QString &target, const QString &data)
{
    if (!XMLNode::IsValidName(target) || target.compare(u"xml", Qt::CaseInsensitive) == 0
        || data.contains(u"?>"))
        throw XMLError(QStringLiteral("Не корректная инструкция обработки \"%1\"").arg(target));
    closeStartTag();
    newLine(m_open.size());
    m_out += "<?" + target.toUtf8();
    if (!data.isEmpty())
        m_out += ' ' + data.toUtf8();
    m_out += "?>";
}

void TSAXMSXmlWriter::textElement(
    const QString &qName, const QString &text, const TSAXAttributes &attributes)
{
    startElement(qName, attributes);
    characters(text);
    endElement(qName);
}

} // namespace orva

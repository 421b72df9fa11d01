/*
 * Builds the whole document as UTF-8 in a memory buffer as SAX events arrive, and hands it to the
 * device or an atomic file save only in endDocument, so an event that raises XMLError leaves the
 * destination untouched. A stack of open elements checks that end tags match and records whether
 * each element holds child elements or text, which decides where line breaks may go. A start tag
 * is left without its ">" until the next event shows whether it gets content or becomes "<x/>".
 * Namespaces from startPrefixMapping wait and are written on the next start tag. startDocument
 * resets all of this, so one writer can produce several documents.
 */
#include "foundation/xml/saxwriter.h"

#include "foundation/xml/xmlescape.h"

#include "foundation/atomicsave.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlnode.h"

#include <QIODevice>

namespace orva {

namespace {

// A qualified name: an XML name, or two joined by one ":".
bool isQualifiedName(const QString &name)
{
    // Only the first colon splits the name, e.g. "ns:item" checks "ns" and "item" separately.
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return XMLNode::IsValidName(name);
    return XMLNode::IsValidName(QStringView(name).left(colon))
        && XMLNode::IsValidName(QStringView(name).mid(colon + 1));
}

} // namespace

void TSAXMSXmlWriter::setEncoding(const QString &encoding)
{
    // Nothing is stored: the output is UTF-8 whatever passes here, e.g. "UTF8" after lowering.
    const QString name = encoding.toLower();
    if (name != u"utf-8" && name != u"utf8")
        throw XMLError(
            QStringLiteral("Кодировка \"%1\" не поддерживается при записи XML").arg(encoding));
}

void TSAXMSXmlWriter::setOutput(QIODevice *device)
{
    // The two destinations exclude each other; the last call made decides.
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
    m_openWithText = 0;
    m_startTagOpen = false;
    m_pendingNamespaces.clear();
    // With the declaration omitted, m_out stays empty, so newLine puts no line break before the
    // root element.
    if (!m_omitDeclaration)
        m_out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
}

void TSAXMSXmlWriter::startPrefixMapping(const QString &prefix, const QString &uri)
{
    if (!prefix.isEmpty() && !XMLNode::IsValidName(prefix))
        throw XMLError(QStringLiteral("Не корректное имя атрибута!")
            + QStringLiteral(" \"xmlns:%1\"").arg(prefix));
    // An empty prefix declares the default namespace as a plain "xmlns" attribute.
    m_pendingNamespaces.addAttribute(
        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, uri);
}

void TSAXMSXmlWriter::endDocument()
{
    closeStartTag();
    if (!m_open.empty())
        throw XMLError(QStringLiteral("XML-документ завершён при незакрытом элементе \"%1\"")
                           .arg(m_open.back().name));
    // The final line break is added only when something was written.
    if (m_indent && !m_out.isEmpty())
        m_out += "\r\n";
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

void TSAXMSXmlWriter::newLine(size_t depth)
{
    // Inside any element that holds text, added white space would become its content, so no break
    // is written at any depth below it.
    if (!m_indent || m_out.isEmpty() || m_openWithText > 0)
        return;
    m_out += "\r\n";
    m_out.append(qsizetype(depth), '\t');
}

void TSAXMSXmlWriter::writeAttribute(
    const QString &element, const QString &name, const QString &value)
{
    m_out += ' ';
    appendUtf8(m_out, name);
    m_out += "=\"";
    if (!appendEscapedXml(m_out, value, XmlEscape::Attribute))
        throw XMLError(
            QStringLiteral("Недопустимый в XML символ %1 в атрибуте \"%2\" элемента \"%3\"")
                .arg(firstCharacterXmlCannotCarry(value), name, element));
    m_out += '"';
}

void TSAXMSXmlWriter::startElement(const QString &, const QString &localName, const QString &qName,
    const TSAXAttributes &attributes)
{
    // The namespace URI is not used; qName wins over localName.
    const QString &name = qName.isEmpty() ? localName : qName;
    if (!isQualifiedName(name))
        throw XMLError(
            QStringLiteral("Не корректное имя узла!") + QStringLiteral(" \"%1\"").arg(name));
    for (const TSAXAttributes::Attribute &attribute : attributes.attributes()) {
        if (!isQualifiedName(attribute.qName))
            throw XMLError(QStringLiteral("Не корректное имя атрибута!")
                + QStringLiteral(" \"%1\"").arg(attribute.qName));
    }
    // Names are all checked before anything is appended for this element.
    closeStartTag();
    // The parent now has a child element, so its end tag goes on its own line.
    if (!m_open.empty())
        m_open.back().hasElements = true;
    newLine(m_open.size());
    m_out += '<';
    appendUtf8(m_out, name);
    // Pending xmlns declarations precede the element's own attributes and belong to this tag only.
    for (const TSAXAttributes::Attribute &attribute : m_pendingNamespaces.attributes())
        writeAttribute(name, attribute.qName, attribute.value);
    m_pendingNamespaces.clear();
    for (const TSAXAttributes::Attribute &attribute : attributes.attributes())
        writeAttribute(name, attribute.qName, attribute.value);
    m_startTagOpen = true;
    m_open.push_back({ name });
}

void TSAXMSXmlWriter::endElement(const QString &, const QString &localName, const QString &qName)
{
    const QString &name = qName.isEmpty() ? localName : qName;
    if (m_open.empty() || m_open.back().name != name)
        throw XMLError(QStringLiteral("Закрывается элемент \"%1\", а открыт \"%2\"")
                           .arg(name, m_open.empty() ? QString() : m_open.back().name));
    // When this element held text, the count drops so indentation resumes once no open element
    // holds text.
    const Open open = std::move(m_open.back());
    m_open.pop_back();
    if (open.hasText)
        --m_openWithText;
    // Nothing was written since the start tag: startElement("a") then endElement("a") gives
    // "<a/>".
    if (m_startTagOpen) {
        m_out += "/>";
        m_startTagOpen = false;
        return;
    }
    // E.g. "<a>" with a child "<b/>" and no text: "</a>" goes on a new line at a's depth; had "a"
    // held text, it would follow at once.
    if (open.hasElements && !open.hasText)
        newLine(m_open.size());
    m_out += "</";
    appendUtf8(m_out, name);
    m_out += '>';
}

void TSAXMSXmlWriter::characters(const QString &text)
{
    // Empty text leaves the start tag open, so textElement with empty text writes "<qName/>".
    if (text.isEmpty())
        return;
    closeStartTag();
    // Each element adds to m_openWithText once, however many text events it gets.
    if (!m_open.empty() && !m_open.back().hasText) {
        m_open.back().hasText = true;
        ++m_openWithText;
    }
    if (!appendEscapedXml(m_out, text, XmlEscape::Text))
        throw XMLError(QStringLiteral("Недопустимый в XML символ %1 в тексте элемента \"%2\"")
                           .arg(firstCharacterXmlCannotCarry(text),
                               m_open.empty() ? QString() : m_open.back().name));
}

void TSAXMSXmlWriter::ignorableWhitespace(const QString &text)
{
    // Written as text, so it also stops indentation inside its element.
    characters(text);
}

void TSAXMSXmlWriter::processingInstruction(const QString &target, const QString &data)
{
    // A target of "xml" in any letter case is refused, and "?>" in the data would end the
    // instruction early.
    if (!XMLNode::IsValidName(target) || target.compare(u"xml", Qt::CaseInsensitive) == 0
        || data.contains(u"?>") || !firstCharacterXmlCannotCarry(data).isEmpty())
        throw XMLError(QStringLiteral("Не корректная инструкция обработки \"%1\"").arg(target));
    closeStartTag();
    newLine(m_open.size());
    m_out += "<?";
    appendUtf8(m_out, target);
    if (!data.isEmpty()) {
        m_out += ' ';
        appendUtf8(m_out, data);
    }
    m_out += "?>";
}

void TSAXMSXmlWriter::skippedEntity(const QString &name)
{
    throw XMLError(QStringLiteral("Ссылку на необъявленную сущность \"&%1;\" нельзя записать в XML")
                       .arg(name));
}

void TSAXMSXmlWriter::textElement(
    const QString &qName, const QString &text, const TSAXAttributes &attributes)
{
    startElement(qName, attributes);
    characters(text);
    endElement(qName);
}

} // namespace orva

/*
 * Builds an XmlElement tree from XML bytes or a file with a recursive pass over QXmlStreamReader.
 * readXmlBytes skips the prolog until the first start element and hands it to readElement.
 * readElement fills in name, line and attributes, then recurses into each child until it reaches
 * its own end element. Every failure, whether in reading or parsing, leaves through fail as an
 * XmlReadError that names the reader's current line and column.
 */
#include "repository/xmlread.h"

#include <QFile>
#include <QXmlStreamReader>

namespace orva::repository_detail {

namespace {

// The root is read at depth 0, so 65 nested levels pass and the 66th is refused, which keeps the
// recursion bounded.
constexpr int kMaxDepth = 64;

[[noreturn]] void fail(const QString &path, const QXmlStreamReader &reader, const QString &reason)
{
    throw XmlReadError(
        QStringLiteral("Файл \"%1\" не является корректным XML (строка %2, позиция %3): %4")
            .arg(path)
            .arg(reader.lineNumber())
            .arg(reader.columnNumber())
            .arg(reason));
}

void readElement(QXmlStreamReader &reader, XmlElement &element, int depth, const QString &path)
{
    if (depth > kMaxDepth)
        fail(path, reader, QStringLiteral("слишком глубокая вложенность элементов"));
    element.name = reader.name().toString();
    element.line = reader.lineNumber();
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes)
        element.attributes.append(
            { attribute.qualifiedName().toString(), attribute.value().toString() });

    // Character data of this element is joined across its children and trimmed only at both ends:
    // "a <b/> c" gives "a  c", with the inner spaces kept.
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            element.children.emplace_back();
            readElement(reader, element.children.back(), depth + 1, path);
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            element.text = text.trimmed();
            return;
        // Document type declarations and entity references stop the read instead of being skipped,
        // so no declared entity ever reaches the tree.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            fail(path, reader,
                QStringLiteral("объявления типа документа и сущности не допускаются"));
        default:
            break; // comments, processing instructions
        }
    }
    // Input ran out, or the reader failed, before this element's end tag; the reader's own error
    // text is passed on.
    fail(path, reader, reader.errorString());
}

} // namespace

bool XmlElement::hasAttribute(const QString &attributeName) const
{
    for (const auto &attribute : attributes) {
        if (attribute.first == attributeName)
            return true;
    }
    return false;
}

// Returns the first match by qualified name. An empty result cannot tell an absent attribute from
// an empty one; hasAttribute tells them apart.
QString XmlElement::attribute(const QString &attributeName) const
{
    for (const auto &attribute : attributes) {
        if (attribute.first == attributeName)
            return attribute.second;
    }
    return {};
}

XmlElement readXmlBytes(const QByteArray &bytes, const QString &path)
{
    QXmlStreamReader reader(bytes);
    // With namespace processing off, prefixed names such as "xsi:type" stay exactly as written in
    // qualifiedName.
    reader.setNamespaceProcessing(false);
    XmlElement root;
    bool haveRoot = false;
    // The loop continues after the root, so a reader error in the remaining input is still caught
    // before returning.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            readElement(reader, root, 0, path);
            haveRoot = true;
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            fail(path, reader,
                QStringLiteral("объявления типа документа и сущности не допускаются"));
        default:
            break;
        }
    }
    if (reader.hasError())
        fail(path, reader, reader.errorString());
    // haveRoot stays false only when the input ends without any start element and without a reader
    // error.
    if (!haveRoot)
        fail(path, reader, QStringLiteral("нет корневого элемента"));
    return root;
}

XmlElement readXmlFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlReadError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    return readXmlBytes(file.readAll(), path);
}

} // namespace orva::repository_detail

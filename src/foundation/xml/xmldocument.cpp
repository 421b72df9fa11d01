#include "foundation/xml/xmldocument.h"

#include "foundation/atomicsave.h"

#include <QFile>

namespace orva {

XMLDocument::XMLDocument() = default;
XMLDocument::~XMLDocument() = default;

void XMLDocument::LoadFromFile(const QString &path)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XMLError(
            QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw XMLError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    try {
        LoadFromBuffer(bytes);
    } catch (const XMLError &error) {
        throw error.inFile(path);
    }
}

void XMLDocument::LoadFromStream(QIODevice &stream)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    if (!stream.isSequential())
        stream.seek(0);
    LoadFromBuffer(stream.readAll());
}

void XMLDocument::LoadFromBuffer(const QByteArray &bytes)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    m_root = XMLParser::Parse(bytes);
}

QByteArray XMLDocument::SaveToBuffer(bool indent, bool declaration) const
{
    if (!m_root)
        throw XMLError(QStringLiteral("Для документа не установлен элемент!"));
    QByteArray out;
    if (declaration) {
        out += kDeclaration;
        out += "\r\n";
    }
    m_root->WriteTo(out, 0, indent);
    return out;
}

void XMLDocument::SaveToFile(const QString &path, bool indent, bool declaration) const
{
    saveFileAtomically(path, SaveToBuffer(indent, declaration));
}

void XMLDocument::SaveToStream(QIODevice &stream, bool indent, bool declaration) const
{
    const QByteArray out = SaveToBuffer(indent, declaration);
    if (stream.write(out) != out.size())
        throw XMLError(QStringLiteral("Не удалось записать XML: %1").arg(stream.errorString()));
}

XMLNode *XMLDocument::SetRoot(std::unique_ptr<XMLNode> node)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документу уже присвоен корневой элемент!"));
    if (node && node->Parent()) {
        (void)node.release(); // owned by its parent's tree
        throw XMLError(QStringLiteral(
            "Данный узел уже имеет родителя. Используйте \"MoveToNewParent\" или \"Clone\"."));
    }
    m_root = std::move(node);
    return m_root.get();
}

std::unique_ptr<XMLNode> XMLDocument::TakeRoot()
{
    return std::move(m_root);
}

} // namespace orva

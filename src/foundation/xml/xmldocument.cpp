/*
 * Loads the document's single root from a file, a stream or a byte buffer, and writes it back as
 * UTF-8 to a buffer, a stream or a file. File and stream loads read through readAtMost and refuse
 * anything over maxSize. They then pass the bytes to loadOwned, which decodes them and drops them
 * before parsing. Every load throws while a root is set, so loading again needs TakeRoot first,
 * and every save builds its whole output with SaveToBuffer before writing.
 */
#include "foundation/xml/xmldocument.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"

#include <QFile>

namespace orva {

XMLDocument::XMLDocument() = default;
XMLDocument::~XMLDocument() = default;

namespace {

QString tooLarge(const QString &what, qint64 maxSize)
{
    return QStringLiteral("%1 слишком велик: допускается не более %2 байт").arg(what).arg(maxSize);
}

// What the device holds up to its end, but never much more than maxSize bytes: a device whose
// size is not known in advance (a pipe, a file of /proc) is read in pieces.
QByteArray readAtMost(QIODevice &device, qint64 maxSize)
{
    // A seekable device whose reported size is positive and within the cap is read at once; a
    // reported size of 0 falls through to the loop.
    if (!device.isSequential() && device.size() > 0 && device.size() <= maxSize)
        return device.readAll();
    QByteArray bytes;
    constexpr qint64 kPiece = 64 * 1024;
    // The loop stops only once a piece pushes the total past maxSize, so the result can exceed it
    // by up to 64 KiB: with maxSize 100, a first read of 65536 bytes ends the loop and the caller
    // refuses those bytes.
    while (bytes.size() <= maxSize) {
        const QByteArray piece = device.read(kPiece);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    return bytes;
}

} // namespace

void XMLDocument::LoadFromFile(const QString &path, qint64 maxSize)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    QFile file;
    try {
        openRegularFile(file, path);
    } catch (const FileError &error) {
        throw XMLError(error.message());
    }
    const QString what = QStringLiteral("Файл \"%1\"").arg(path);
    // A file already known to be too large is refused before reading; the check on the bytes
    // actually read still catches one that grew after its size was taken.
    if (file.size() > maxSize)
        throw XMLError(tooLarge(what, maxSize) + QStringLiteral(" (в файле %1)").arg(file.size()));
    QByteArray bytes = readAtMost(file, maxSize);
    // A read stopped by an error is not parsed as a shorter document.
    if (file.error() != QFileDevice::NoError)
        throw XMLError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    if (bytes.size() > maxSize)
        throw XMLError(tooLarge(what, maxSize));
    try {
        loadOwned(std::move(bytes));
    } catch (const XMLError &error) {
        throw error.inFile(path);
    }
}

// The bytes are let go of once decoded, so that they and the tree are never held together.
void XMLDocument::loadOwned(QByteArray &&bytes)
{
    QString text = XMLParser::DecodeDocument(bytes);
    bytes = QByteArray();
    XMLParser parser(std::move(text), m_textMode);
    m_root = parser.ParseDocument();
}

void XMLDocument::LoadFromStream(QIODevice &stream, qint64 maxSize)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    // Only a seekable stream is rewound and size-checked up front; a sequential one is read from
    // where it stands.
    if (!stream.isSequential()) {
        stream.seek(0);
        if (stream.size() > maxSize)
            throw XMLError(tooLarge(QStringLiteral("XML-документ"), maxSize)
                + QStringLiteral(" (в нём %1)").arg(stream.size()));
    }
    QByteArray bytes = readAtMost(stream, maxSize);
    if (bytes.size() > maxSize)
        throw XMLError(tooLarge(QStringLiteral("XML-документ"), maxSize));
    loadOwned(std::move(bytes));
}

void XMLDocument::LoadFromBuffer(const QByteArray &bytes)
{
    if (m_root)
        throw XMLError(QStringLiteral("Документ уже загружен!"));
    m_root = XMLParser::Parse(bytes, m_textMode);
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
    // writeNode starts every element with CR LF, so an empty line follows the declaration before
    // the root's tag.
    m_root->WriteTo(out, 0, indent, m_textMode);
    return out;
}

void XMLDocument::SaveToFile(const QString &path, bool indent, bool declaration) const
{
    // The output is complete before saveFileAtomically runs, so a refused name or character throws
    // without touching the file.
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
    // Deleting such a node here would free it while its parent still points to it, hence the
    // release before throwing.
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
    // Moving out leaves m_root null, so the load methods and SetRoot accept the document again.
    return std::move(m_root);
}

} // namespace orva

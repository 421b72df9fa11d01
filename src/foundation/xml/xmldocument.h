#pragma once
// The own XML model for small files (catalogues, reference books, profiles, message bodies):
// a document owning one root XMLNode, loaded from and saved to UTF-8 files.

#include "foundation/xml/convertutf8.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmlnode.h"
#include "foundation/xml/xmlparser.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace orva {

class XMLDocument
{
public:
    // The declaration written before the root when saving with `declaration` set.
    static constexpr const char *kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

    XMLDocument();
    ~XMLDocument();
    XMLDocument(const XMLDocument &) = delete;
    XMLDocument &operator=(const XMLDocument &) = delete;

    // The largest file LoadFromFile and LoadFromStream read unless the caller allows more:
    // ample for repository catalogues, reference books and profiles, and a bound on the memory
    // a stray file can take (the loaded tree needs several times the file's size).
    static constexpr qint64 kDefaultMaxSize = 64 * 1024 * 1024;

    // Reads the whole file and parses it as LoadFromBuffer. An error names the file; a file
    // larger than `maxSize` bytes is refused before it is read.
    void LoadFromFile(const QString &path, qint64 maxSize = kDefaultMaxSize);
    // Reads the stream from its start to its end and parses it as LoadFromBuffer; more than
    // `maxSize` bytes are refused.
    void LoadFromStream(QIODevice &stream, qint64 maxSize = kDefaultMaxSize);
    // Fails with "Документ уже загружен!" when the document has a root; otherwise parses the
    // bytes and makes the element read the root.
    void LoadFromBuffer(const QByteArray &bytes);

    // Writes the file as a whole or not at all (atomic replacement).
    void SaveToFile(const QString &path, bool indent = true, bool declaration = true) const;
    void SaveToStream(QIODevice &stream, bool indent = true, bool declaration = true) const;
    // The bytes SaveToFile writes: the declaration and CR LF when `declaration` is set, then
    // the root at depth 0. Fails with "Для документа не установлен элемент!" without a root.
    QByteArray SaveToBuffer(bool indent = true, bool declaration = true) const;

    // How element text is read and written (Trimmed unless set); set before loading.
    XMLTextMode TextMode() const { return m_textMode; }
    void SetTextMode(XMLTextMode mode) { m_textMode = mode; }

    XMLNode *Root() const { return m_root.get(); }
    // Fails with "Документу уже присвоен корневой элемент!" when there is a root.
    XMLNode *SetRoot(std::unique_ptr<XMLNode> node);
    // Hands the root to the caller; the document is then empty and may be loaded again.
    std::unique_ptr<XMLNode> TakeRoot();

private:
    void loadOwned(QByteArray &&bytes);

    std::unique_ptr<XMLNode> m_root;
    XMLTextMode m_textMode = XMLTextMode::Trimmed;
};

} // namespace orva

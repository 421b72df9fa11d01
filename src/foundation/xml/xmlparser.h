#pragma once
// The own model's reader: builds an XMLNode tree from the bytes of a small XML file.

#include "foundation/xml/xmlnode.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace orva {

// How the own model reads and writes element text.
enum class XMLTextMode {
    // White space around a value is formatting: the reader drops it, the writer puts what a
    // value begins or ends with as references (files of catalogues, books, profiles).
    Trimmed,
    // A value is kept exactly as it stands: blanks, line breaks, decoded references, CDATA.
    // Only the white space between a value and the first child element is formatting.
    Exact,
};

class XMLParser
{
public:
    // Deeper nesting fails with XMLError ("... превышена глубина вложенности 512") instead of
    // exhausting the stack.
    static constexpr int kMaxDepth = 512;
    // Longest entity name between "&" and ";" ("#x10FFFF" is 8 characters).
    static constexpr int kMaxEntityName = 10;

    // Parses a whole file's bytes and answers its root element. The encoding is taken from a
    // byte order mark, else from the XML declaration, else UTF-8. Failures raise XMLError with
    // " строка=" and " позиция=" (1-based, columns counted in characters).
    static std::unique_ptr<XMLNode> Parse(
        const QByteArray &bytes, XMLTextMode mode = XMLTextMode::Trimmed);

    // The text of a file's bytes, decoded as its byte order mark or declaration says.
    static QString DecodeDocument(const QByteArray &bytes);

    explicit XMLParser(QString text, XMLTextMode mode = XMLTextMode::Trimmed);
    ~XMLParser();
    XMLParser(const XMLParser &) = delete;
    XMLParser &operator=(const XMLParser &) = delete;
    // Parses the text given to the constructor, once: the values of the tree share the
    // text's storage, which the parse marks up as it goes.
    std::unique_ptr<XMLNode> ParseDocument();

    // Line and column of the current reading position.
    qint64 Line() const;
    qint64 Column() const;

private:
    class Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace orva

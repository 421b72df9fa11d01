#pragma once
// SAX reader over libxml2 for large XML files (documents, the outgoing registry): drives a
// TSAXContentHandler and keeps the first error. Hardened: no network, no DTD loading, no
// entity declarations or expansion, libxml2's default size and depth limits.

#include "foundation/xml/saxhandler.h"
#include "foundation/xml/xmlerror.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace orva {

// A SAX parse failed. The message is the parser's text + " строка=… позиция=…" and
// " файл=…" when a file was read; errorInfo() holds the first error as recorded.
class TSAXParseError : public XMLError
{
public:
    TSAXParseError(const TErrorInfo &info, const QString &fileName);
    const TErrorInfo &errorInfo() const { return m_info; }

private:
    TErrorInfo m_info;
};

class TSAXMSXmlReader
{
public:
    TSAXMSXmlReader();
    ~TSAXMSXmlReader();
    TSAXMSXmlReader(const TSAXMSXmlReader &) = delete;
    TSAXMSXmlReader &operator=(const TSAXMSXmlReader &) = delete;

    // The handler is used, not owned; null parses for well-formedness only.
    void putContentHandler(TSAXContentHandler *handler) { m_handler = handler; }
    TSAXContentHandler *getContentHandler() const { return m_handler; }

    // Parses the file in chunks. Raises TSAXParseError naming the file, line and column when the
    // file is not well-formed (or cannot be read), and rethrows whatever a callback threw.
    void parseURL(const QString &fileName);
    // Parses bytes in memory; `sourceName` (optional) names them in errors.
    void parse(const QByteArray &bytes, const QString &sourceName = {});
    // Parses what the device delivers up to its end.
    void parse(QIODevice &device, const QString &sourceName = {});

    // The first error or fatal error of the last parse, null when there was none.
    const TErrorInfo *getErrorInfo() const { return m_error.get(); }
    // Where the last parse stopped, 1-based.
    int lastLine() const { return m_lastLine; }
    int lastColumn() const { return m_lastColumn; }

private:
    struct Run;
    void run(QIODevice &device, const QString &sourceName);

    TSAXContentHandler *m_handler = nullptr;
    std::unique_ptr<TErrorInfo> m_error;
    int m_lastLine = 0;
    int m_lastColumn = 0;
};

} // namespace orva

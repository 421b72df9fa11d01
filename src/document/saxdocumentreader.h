#pragma once
// Reads a document file through the SAX reader: builds the document of the file's type and
// version from the repository and fills in its values, checks the structure against the
// repository, and tests the checksum. A file that fails to read yields no document.

#include "foundation/orvaerror.h"
#include "foundation/xml/saxhandler.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;
class TStore;

enum class SAXReadErrorCode {
    FormMismatch = 99001,
    PageMismatch = 99002,
    ElementMismatch = 99003, // also a file beyond the reading limits
    NotADocument = 99004, // also a file too large to be one
};

// A document file that could not be read. The code is the reader's own (99001-99004) or that
// of the model error behind it (TDocError 99005, repository errors); the message says what is
// wrong, in which element, at which line and column, and in which file when one was read.
class TSAXReadError : public OrvaError
{
public:
    TSAXReadError(int code, const QString &message, ErrorPlace place = {})
        : OrvaError(message, code, std::move(place))
    {
    }

    // The same failure, now naming the file (or input) it was read from.
    TSAXReadError inFile(const QString &path) const
    {
        return TSAXReadError(code(), message() + QStringLiteral(" файл=") + path,
            { path, place().line, place().column });
    }
};

// Bounds for damaged or hostile files; real returns stay far below them.
struct DocumentReadLimits
{
    qint64 maxFileBytes = qint64(256) * 1024 * 1024;
    int maxSheets = 100000; // per form
    int maxRows = 2000000; // row id within a multi-row form
    int maxValueLength = 1024 * 1024; // characters of one value
    int maxDepth = 64; // element nesting, wrappers included
};

// How a document is read.
struct DocumentReadOptions
{
    // A file whose checksum differs from its content gets a new id (the opener of the user's
    // files); without it the file's id and checksum are kept as read (sent and received
    // documents).
    bool testChecksum = true;
    // The document is built read-only (opened for viewing).
    bool readOnly = false;
    DocumentReadLimits limits;
};

class TSAXDocumentReader : public TSAXContentHandler
{
public:
    TSAXDocumentReader(const TStore &store, const DocumentReadOptions &options);
    ~TSAXDocumentReader() override;

    // The document of the last successful parse, handed over once; null after a failure.
    std::unique_ptr<TDocumentData> takeDocument();
    // After a parse that tests the checksum: the checksum computed over the values read, and
    // whether the file's own checksum was equal to it (0 and false when it was not tested).
    std::uint32_t computedChecksum() const { return m_checksum; }
    bool checksumMatched() const { return m_checksumMatched; }

    // A value element has no children (one would fail the read): text beside child elements
    // is never part of a value.
    bool readsLeafTextOnly() const override { return true; }
    void putDocumentLocator(const TSAXLocator *locator) override { m_locator = locator; }
    void startDocument() override;
    void endDocument() override;
    void startElement(const QString &namespaceUri, const QString &localName, const QString &qName,
        const TSAXAttributes &attributes) override;
    void endElement(
        const QString &namespaceUri, const QString &localName, const QString &qName) override;
    void characters(const QString &text) override;
    void ignorableWhitespace(const QString &text) override { characters(text); }

private:
    struct State;
    void start(const QString &name, const TSAXAttributes &attributes);
    void end(const QString &name);
    void readRoot(const TSAXAttributes &attributes);
    void readEnvelope(const TSAXAttributes &attributes);
    void startForm(const QString &name);
    void endForm();
    void startSheet();
    void startPage(const QString &name);
    void endPage();
    void startRow();
    void startValue(const QString &name);
    void endValue();
    void finishRows(Form &form);
    // The reader's error as the user sees it: the message, the element, line and column.
    [[noreturn]] void fail(const OrvaError &error, const QString &elementName) const;

    const TStore &m_store;
    const DocumentReadOptions m_options;
    const TSAXLocator *m_locator = nullptr;
    std::unique_ptr<State> m_state;
    std::unique_ptr<TDocumentData> m_result;
    std::uint32_t m_checksum = 0;
    bool m_checksumMatched = false;
};

// The stored form of the text of a value read from a file (LoadNormalize with `previous` and
// `add`): a blank text stays empty unless the element adds merged values, so that written again
// it gives the same file; sheet numbers get the padding the model writes.
QString storedFileValue(
    BaseElement &element, const QString &text, const QString &previous = {}, bool add = false);

// Reads a document file whole. The file is never written to; on failure there is no document
// and the error (TSAXReadError, or TSAXParseError for a file that is not well-formed) names
// the file.
std::unique_ptr<TDocumentData> ReadDocumentFile(
    const TStore &store, const QString &path, const DocumentReadOptions &options = {});
// The same for a document held in memory; `sourceName` names it in errors.
std::unique_ptr<TDocumentData> ReadDocumentBytes(const TStore &store, const QByteArray &bytes,
    const QString &sourceName, const DocumentReadOptions &options = {});

} // namespace orva

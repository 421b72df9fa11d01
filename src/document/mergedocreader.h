#pragma once
// Takes chosen forms of another document file of the same type and version into an open
// document: replacing a form's content or appending the file's sheets and rows to it, adding up
// the amounts of simple forms. All or nothing: a merge that fails for any reason leaves the
// document exactly as it was.

#include "document/saxdocumentreader.h"
#include "foundation/xml/saxhandler.h"

#include <QList>
#include <QString>

#include <memory>

namespace orva {

class TDocumentData;

// One form the user chose to take from the file.
struct TMergeForms
{
    TMergeForms() = default;
    TMergeForms(const QString &formId, bool append)
        : formId(formId)
        , append(append)
    {
    }
    QString formId;
    // List forms: the file's sheets and rows follow the existing ones instead of replacing
    // them. Ignored for simple forms.
    bool append = false;

    bool operator==(const TMergeForms &) const = default;
};

class TSAXMergeDocReader : public TSAXContentHandler
{
public:
    // The document must outlive the reader. Its chosen forms are recorded now; until
    // endDocument succeeds, rollback() (or destroying the reader) puts them back.
    TSAXMergeDocReader(TDocumentData &target, const QList<TMergeForms> &forms,
        const DocumentReadLimits &limits = {});
    ~TSAXMergeDocReader() override;
    TSAXMergeDocReader(const TSAXMergeDocReader &) = delete;
    TSAXMergeDocReader &operator=(const TSAXMergeDocReader &) = delete;

    // Puts the document back as it was before the merge; nothing after a completed merge.
    void rollback();
    // Whether the whole file was read and the merge kept.
    bool completed() const { return m_done; }
    // After a completed merge: whether a chosen form was found in the file and taken.
    bool changedDocument() const { return m_changed; }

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
    struct Snapshot;
    struct State;
    void start(const QString &name, const TSAXAttributes &attributes);
    void end();
    void readRoot(const TSAXAttributes &attributes);
    void startForm(const QString &name);
    void endForm();
    void startSheet();
    void beginFileSheet();
    void startPage(const QString &name);
    void startRow();
    void startValue(const QString &name);
    void endValue();
    void flushRows();
    void finishMultiRow();
    void finishMultiSheet();
    // Appends a sheet record with the defaults and its number; answers its id.
    int newSheetRecord();
    void deleteSheetRecord(int sheet);
    void renumberSheets();
    [[noreturn]] void fail(
        const OrvaError &error, const QString &elementName, const char *handler) const;

    TDocumentData &m_target;
    QList<TMergeForms> m_forms;
    DocumentReadLimits m_limits;
    const TSAXLocator *m_locator = nullptr;
    std::unique_ptr<Snapshot> m_snapshot;
    std::unique_ptr<State> m_state;
    bool m_done = false;
    bool m_changed = false;
};

// Merges the chosen forms of the document file at `path` into `document`. On any failure
// (TSAXReadError naming the file, line and value; TSAXParseError for a file that is not
// well-formed) the document is left as it was and the error is thrown.
void MergeDocumentFile(
    TDocumentData &document, const QString &path, const QList<TMergeForms> &forms);

} // namespace orva

#pragma once
// A document held as the document window holds one: with its formula engine attached and its
// work fields recalculated, so orva-cli and the desktop client compute alike.

#include "formula/recalctriggers.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>

namespace orva {

class DocumentFormulaEngine;
class TDocumentData;
class TStore;

class EngineDocument
{
public:
    // A new document of `type` and `version` of the home's repository.
    static std::unique_ptr<EngineDocument> create(
        const QString &homeFolder, const QString &type, const QString &version, QTextStream &err);
    // A document file opened for editing (its checksum tested). A failed work-field
    // recalculation is reported on `err` and opening goes on, as in the window; a broken
    // formula or an unreadable file throws.
    static std::unique_ptr<EngineDocument> open(
        const QString &homeFolder, const QString &file, QTextStream &err);

    // Attaches a fresh engine to `document` (a broken formula throws, and the document is
    // dropped with it).
    explicit EngineDocument(std::unique_ptr<TDocumentData> document);
    ~EngineDocument();
    EngineDocument(const EngineDocument &) = delete;
    EngineDocument &operator=(const EngineDocument &) = delete;

    TDocumentData &document() { return *m_document; }
    // The recalculation of a document file opened for editing, run while the document counts
    // as loading; a failure is logged and returned, opening goes on.
    RecalcOutcome recalculateOpened();
    DocumentFormulaEngine &engine() { return *m_engine; }

    // Hands the document over without its engine, for a window that attaches its own; this
    // object is empty afterwards.
    std::unique_ptr<TDocumentData> takeDocument();

private:
    explicit EngineDocument(const QString &homeFolder);
    void attachEngine();

    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
    std::unique_ptr<DocumentFormulaEngine> m_engine;
};

// Sets every element whose default is a "@passport" key to `passportValue`(key), on the first
// sheet, and recalculates what depends on it. Cells of row lists are left as they are: their
// rows are the user's. Keys without a value leave the element empty.
void fillPassportDefaults(
    TDocumentData &document, const std::function<QString(const QString &key)> &passportValue);

} // namespace orva

#pragma once
// A document held as the document window holds one: with its formula engine attached and its
// work fields recalculated, so every command of orva-cli computes as the program does.

#include <QString>
#include <QTextStream>

#include <memory>

namespace orva {
class DocumentFormulaEngine;
class TDocumentData;
class TStore;
} // namespace orva

namespace orva::cli {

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

    ~EngineDocument();
    EngineDocument(const EngineDocument &) = delete;
    EngineDocument &operator=(const EngineDocument &) = delete;

    TDocumentData &document() { return *m_document; }

private:
    explicit EngineDocument(const QString &homeFolder);
    void attachEngine();

    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDocumentData> m_document;
    std::unique_ptr<DocumentFormulaEngine> m_engine;
};

} // namespace orva::cli

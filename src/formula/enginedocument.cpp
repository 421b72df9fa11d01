/*
 * Owns a document, the formula engine attached to it and, when it made the document, the store the
 * document is built on. create and open build the store, then the document, then attach an engine
 * and run the recalc trigger for a new or opened document. A failed recalculation is written to
 * err as a warning and does not fail the call. takeDocument and the destructor detach the engine
 * from the document before the engine goes away.
 */
#include "formula/enginedocument.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/form.h"
#include "document/page.h"
#include "formula/documentformulaengine.h"
#include "formula/recalctriggers.h"
#include "repository/store.h"

namespace orva {

namespace {

void warnIfFailed(const RecalcOutcome &outcome, QTextStream &err)
{
    if (!outcome.error.isEmpty())
        err << QStringLiteral("Предупреждение: служебные поля не пересчитаны: ") << outcome.error
            << Qt::endl;
}

} // namespace

EngineDocument::EngineDocument(const QString &homeFolder)
    : m_store(std::make_unique<TStore>(homeFolder))
{
}

EngineDocument::EngineDocument(std::unique_ptr<TDocumentData> document)
    : m_document(std::move(document))
{
    // The document is taken over as it is; no recalc trigger runs here.
    attachEngine();
}

std::unique_ptr<TDocumentData> EngineDocument::takeDocument()
{
    // The engine is detached before it is destroyed, and the document is handed back with no
    // engine set.
    if (m_document)
        m_document->setFormulaEngine(nullptr);
    m_engine.reset();
    return std::move(m_document);
}

EngineDocument::~EngineDocument()
{
    if (m_document)
        m_document->setFormulaEngine(nullptr);
}

void EngineDocument::attachEngine()
{
    // A new engine replaces any earlier one, and the earlier one is freed here.
    m_engine = std::make_unique<DocumentFormulaEngine>(*m_document);
    try {
        m_document->setFormulaEngine(m_engine.get());
    } catch (...) {
        // A broken formula: the document must not keep a pointer to the engine.
        m_document->setFormulaEngine(nullptr);
        throw;
    }
}

std::unique_ptr<EngineDocument> EngineDocument::create(
    const QString &homeFolder, const QString &type, const QString &version, QTextStream &err)
{
    std::unique_ptr<EngineDocument> result(new EngineDocument(homeFolder));
    // The store must exist before the document, which is built on it.
    result->m_document = std::make_unique<TDocumentData>(*result->m_store, type, version);
    result->attachEngine();
    warnIfFailed(runRecalcTrigger(*result->m_document, RecalcTrigger::NewDocument), err);
    return result;
}

std::unique_ptr<EngineDocument> EngineDocument::open(
    const QString &homeFolder, const QString &file, QTextStream &err)
{
    std::unique_ptr<EngineDocument> result(new EngineDocument(homeFolder));
    result->m_document = OpenDocumentFile(*result->m_store, file);
    result->attachEngine();
    warnIfFailed(result->recalculateOpened(), err);
    return result;
}

RecalcOutcome EngineDocument::recalculateOpened()
{
    // As read: line numbers stay as the file has them while the work fields are computed.
    m_document->setLoading(true);
    const RecalcOutcome outcome = runRecalcTrigger(*m_document, RecalcTrigger::OpenedForEditing);
    m_document->setLoading(false);
    return outcome;
}

void fillPassportDefaults(
    TDocumentData &document, const std::function<QString(const QString &key)> &passportValue)
{
    for (Form *form : document.forms()) {
        for (Page *page : form->pages()) {
            // Elements in a rowset are skipped, and an empty passport value leaves the element
            // unchanged. Each value is written at sheet 1, row -1.
            for (const auto &[key, element] : page->passportDefaults()) {
                if (element->isInRowset())
                    continue;
                const QString value = passportValue(key);
                if (!value.isEmpty())
                    element->SetValue(1, -1, value);
            }
        }
    }
    // Changes are flushed once, after all forms have been filled.
    document.FlushChanges();
}

} // namespace orva

#pragma once
// The formula engine of one document: runs the repository's calculation, check and on-exit
// formulas through the document's formula environment, for one element and its direct
// dependents. Set it on the document it was made for and keep it alive while the document
// uses it.

#include "document/formulaengine.h"
#include "formula/environment.h"

#include <QSet>

namespace orva {

class Form;

class DocumentFormulaEngine : public FormulaEngine
{
public:
    explicit DocumentFormulaEngine(TDocumentData &document);

    EnterpretatorEnviroment &environment() { return m_environment; }

    // The user's automatic recalculation option: off, a change recalculates only dependents
    // marked calcAlways (and all of them when the change forces it).
    bool autoRecalc() const override { return m_autoRecalc; }
    void setAutoRecalc(bool on) override { m_autoRecalc = on; }
    bool calculatesWholeForm(BaseElement &element) override;

    // Nested calculations deeper than this, or this many rounds of put-off dependents, are a
    // cycle that does not settle.
    static constexpr int kMaxDepth = 200;

    // The sheet a calculation of `element` at `sheet` gives its formula: its own for cells,
    // table elements, getvaluesheet 0 and page sums; the fixed getvaluesheet when positive;
    // otherwise sheet 1 (a form-level element of a list form reads sheet 1 by default).
    int formulaSheet(BaseElement &element, int sheet);

    QList<BaseElement *> referencedElements(const BaseElement &owner) override;
    void calculate(BaseElement &element, int sheet, int row, bool all) override;
    void recalcDependents(
        BaseElement &changed, int sheet, int row, bool forced) override;
    void recalcPendingChange(BaseElement &changed, int sheet, int row) override;
    QString check(BaseElement &element, const QString &value, int sheet, int row) override;
    QString runOnExit(BaseElement &element, const QString &value, int sheet, int row) override;
    FormulaEvaluation evaluation(BaseElement &element, int sheet, int row) override;

    // While a batch is open, dependents of changed values are put off and recalculated once
    // each when the outermost batch ends, round after round until nothing changes.
    void beginBatch() override;
    void endBatch() override;
    void cancelBatch() override;
    bool inBatch() const { return m_batch > 0; }

    // A calculation as the whole-document check judges it.
    struct Calculation
    {
        bool calculated = false; // the element has a formula that runs
        std::optional<QString> value; // what the calculation would store
        QString error; // why the formula failed; empty when it ran
    };
    Calculation calculation(BaseElement &element, const QString &current, int sheet, int row,
        std::optional<int> givenSheet = std::nullopt);

    // The value a calculation of `element` at (sheet, row) stores when its value there is
    // `current`: the formula's result, or for an empty result what the element keeps. Nothing
    // when the element is not calculated or its formula failed. The whole-document check
    // compares with this, so it judges exactly what the calculation would store.
    // `givenSheet` overrides the sheet the formula reads.
    std::optional<QString> calculatedValue(BaseElement &element, const QString &current, int sheet,
        int row, std::optional<int> givenSheet = std::nullopt);

private:
    // One calculation that is under way or put off.
    struct Place
    {
        BaseElement *element = nullptr;
        int sheet = 0;
        int row = 0;
        bool all = false;
    };
    class ChainGuard;
    friend class ChainGuard;

    // A dependent's calculation: at once, or put off while a batch is open.
    void calculateDependent(BaseElement &dependent, int sheet, int row, bool all);
    // Every element of `form` (documents whose list changes reach whole forms).
    void recalcWholeForm(Form &form);
    void runDeferred();
    [[noreturn]] void throwCycle(const QList<Place> &places) const;
    // Runs the calculation formula; nothing when it failed (the failure is logged).
    std::optional<QString> evaluate(BaseElement &element, const QString &value, int sheet, int row);
    void calculateAll(BaseElement &element, int sheet, int row);
    void calculateOne(BaseElement &element, int sheet, int row);

    TDocumentData &m_document;
    EnterpretatorEnviroment m_environment;
    bool m_autoRecalc = true;
    QList<Place> m_chain; // calculations under way, outermost first
    int m_batch = 0;
    QList<Place> m_deferred;
    QList<Form *> m_deferredForms;
    struct DeferKey
    {
        const BaseElement *element;
        int sheet;
        int row;
        bool all;
        bool operator==(const DeferKey &) const = default;
        friend size_t qHash(const DeferKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.element, key.sheet, key.row, key.all);
        }
    };
    DeferKey deferKey(const Place &place);
    QSet<DeferKey> m_deferredKeys;
};

} // namespace orva

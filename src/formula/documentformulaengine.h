#pragma once
// The formula engine of one document: runs the repository's calculation, check and on-exit
// formulas through the document's formula environment, for one element and its direct
// dependents. Set it on the document it was made for and keep it alive while the document
// uses it.

#include "document/formulaengine.h"
#include "formula/environment.h"

namespace orva {

class DocumentFormulaEngine : public FormulaEngine
{
public:
    explicit DocumentFormulaEngine(TDocumentData &document);

    EnterpretatorEnviroment &environment() { return m_environment; }

    // The user's automatic recalculation option: off, a change recalculates only dependents
    // marked calcAlways (and all of them when the change forces it).
    bool autoRecalc() const { return m_autoRecalc; }
    void setAutoRecalc(bool on) { m_autoRecalc = on; }

    // Nested calculations deeper than this are a cycle that does not settle.
    static constexpr int kMaxDepth = 200;

    // The sheet a calculation of `element` at `sheet` gives its formula: its own for cells,
    // table elements, getvaluesheet 0 and page sums; the fixed getvaluesheet when positive;
    // otherwise sheet 1 (a form-level element of a list form reads sheet 1 by default).
    static int formulaSheet(const BaseElement &element, int sheet);

    QList<BaseElement *> referencedElements(const BaseElement &owner) override;
    void calculate(BaseElement &element, int sheet, int row, bool recalc, bool all) override;
    void recalcDependents(
        BaseElement &changed, int sheet, int row, bool forced, bool recalc) override;
    void recalcPendingChange(BaseElement &changed, int sheet, int row) override;
    QString check(BaseElement &element, const QString &value, int sheet, int row) override;
    QString runOnExit(BaseElement &element, const QString &value, int sheet, int row) override;

private:
    // Runs the calculation formula; nothing when it failed (the failure is logged).
    std::optional<QString> evaluate(BaseElement &element, const QString &value, int sheet, int row);
    void calculateAll(BaseElement &element, int sheet, int row, bool recalc);
    void calculateOne(BaseElement &element, int sheet, int row, bool recalc);

    TDocumentData &m_document;
    EnterpretatorEnviroment m_environment;
    bool m_autoRecalc = true;
    int m_depth = 0;
};

} // namespace orva

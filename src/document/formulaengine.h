#pragma once
// The formula engine as the document model sees it. The model calls these entry points when a
// value changes, when changes are flushed, when a field is left and when it is checked; the
// formula subsystem implements them. Without an engine the model runs no formulas.

#include <QList>
#include <QString>

#include <optional>

namespace orva {

class BaseElement;

// What the calculation formula of an element gives at one place, nothing stored.
struct FormulaEvaluation
{
    bool calculated = false; // the element has a formula that runs
    std::optional<QString> value; // what a calculation would store
    QString error; // why the formula failed; empty when it ran
};

class FormulaEngine
{
public:
    virtual ~FormulaEngine() = default;

    // The elements the calculation formula of `owner` reads (for the dependents lists).
    virtual QList<BaseElement *> referencedElements(const BaseElement &owner) = 0;
    // Runs the calculation formula of `element` for one place, or for every sheet or row.
    virtual void calculate(BaseElement &element, int sheet, int row, bool all) = 0;
    // After `changed` got a new value at (sheet, row): its same-form dependents.
    virtual void recalcDependents(
        BaseElement &changed, int sheet, int row, bool forced)
        = 0;
    // A flushed pending change: the other-form dependents of `changed`.
    virtual void recalcPendingChange(BaseElement &changed, int sheet, int row) = 0;
    // The check formula for `value`; a non-empty answer is the message of a failed check.
    virtual QString check(BaseElement &element, const QString &value, int sheet, int row) = 0;
    // The on-exit formula for the value the user typed; a non-empty answer stops the input.
    virtual QString runOnExit(BaseElement &element, const QString &value, int sheet, int row) = 0;
    // The calculation formula of `element` at (sheet, row), answered without storing anything:
    // the document's values and its modified flag stay as they are. Runs nothing by default.
    virtual FormulaEvaluation evaluation(BaseElement &, int, int) { return {}; }
    // Whether the calculation formula of `element` gives one value for its whole form (a sum
    // over every sheet), so that a walk over the sheets calculates it once.
    virtual bool calculatesWholeForm(BaseElement &) { return false; }

    // Whether a change recalculates its dependents at once; an engine that never does ignores
    // the switch.
    virtual bool autoRecalc() const { return false; }
    virtual void setAutoRecalc(bool) { }

    // Bracket a run of many changes (flushing, bulk recalculation): the engine may then
    // recalculate each dependent once at the end instead of after every change. endBatch
    // runs what was put off and may throw; cancelBatch drops it (on an error).
    virtual void beginBatch() { }
    virtual void endBatch() { }
    virtual void cancelBatch() { }
};

// Runs nothing: dependents are none, calculations leave values as they are, checks pass.
class NullFormulaEngine : public FormulaEngine
{
public:
    QList<BaseElement *> referencedElements(const BaseElement &) override { return {}; }
    void calculate(BaseElement &, int, int, bool) override { }
    void recalcDependents(BaseElement &, int, int, bool) override { }
    void recalcPendingChange(BaseElement &, int, int) override { }
    QString check(BaseElement &, const QString &, int, int) override { return {}; }
    QString runOnExit(BaseElement &, const QString &, int, int) override { return {}; }

    static NullFormulaEngine &instance();
};

} // namespace orva

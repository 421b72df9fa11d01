/*
 * Runs elements' calculation formulas through the environment, stores their results, and passes
 * changes on to dependent elements. Outside a batch, a dependent is calculated at once. Inside a
 * batch (beginBatch and endBatch, nested by a counter), dependents are queued once per DeferKey
 * and whole forms are listed; the outermost endBatch then runs the queue in rounds until it is
 * empty. ChainGuard keeps the calculations under way in m_chain. A chain at kMaxDepth, or more
 * than kMaxDepth rounds, is treated as a cycle: it is logged and thrown as TDocError.
 */
#include "formula/documentformulaengine.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "formula/formulaexceptions.h"
#include "formula/recalcdocument.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"

#include <algorithm>

namespace orva {

namespace {

// Tags whose empty result is stored as empty instead of falling back to the element's value.
bool keepsEmptyResult(const QString &tag)
{
    // Tags are compared exactly, with letter case.
    return tag == QLatin1String("rnn") || tag == QLatin1String("np_month")
        || tag == QLatin1String("np_year") || tag == QLatin1String("np_quarter");
}

} // namespace

DocumentFormulaEngine::DocumentFormulaEngine(TDocumentData &document)
    : m_document(document)
    , m_environment(document)
{
}

// A calculation under way, taken off the chain however it ends. Too deep a chain is a cycle
// whose values never settle: reported with the places that repeat, before the stack runs out.
class DocumentFormulaEngine::ChainGuard
{
public:
    ChainGuard(DocumentFormulaEngine &engine, BaseElement &element, int sheet, int row)
        : m_engine(engine)
    {
        // Places in the chain always have all false; the cycle search compares only element, sheet
        // and row.
        const Place place { &element, sheet, row, false };
        // The depth is tested before the place is appended, so the chain never grows past
        // kMaxDepth.
        if (engine.m_chain.size() >= kMaxDepth) {
            // The cycle: from the latest earlier calculation of the same element and place.
            QList<Place> cycle;
            // Walks back from the newest entry, prepending each one, and stops at the nearest
            // earlier entry for the same element, sheet and row; with no such entry, the whole
            // chain is taken.
            for (qsizetype i = engine.m_chain.size() - 1; i >= 0; --i) {
                const Place &p = engine.m_chain.at(i);
                cycle.prepend(p);
                if (p.element == &element && p.sheet == sheet && p.row == row)
                    break;
            }
            // Only the last 12 entries are kept, plus the new place, so a message names at most 13
            // places.
            if (cycle.size() > 12)
                cycle = cycle.mid(cycle.size() - 12);
            cycle.append(place);
            // throwCycle always throws. The place is never appended, and the destructor does not
            // run for a constructor that threw, so m_chain stays balanced.
            engine.throwCycle(cycle);
        }
        engine.m_chain.append(place);
    }
    // Pops the entry its constructor appended, on a normal return or an exception alike.
    ~ChainGuard() { m_engine.m_chain.removeLast(); }
    ChainGuard(const ChainGuard &) = delete;
    ChainGuard &operator=(const ChainGuard &) = delete;

private:
    DocumentFormulaEngine &m_engine;
};

void DocumentFormulaEngine::throwCycle(const QList<Place> &places) const
{
    QStringList names;
    for (const Place &place : places) {
        QString name = place.element->place();
        // For example, sheet 2 with row -1 gives " (лист 2)", sheet 1 with row 3 gives " (лист 1,
        // строка 3)", and sheet 0 with row 0 adds nothing.
        if (place.sheet > 0 || place.row > 0) {
            name += QStringLiteral(" (лист ") + QString::number(place.sheet);
            if (place.row > 0)
                name += QStringLiteral(", строка ") + QString::number(place.row);
            name += QLatin1Char(')');
        }
        // Consecutive places that give the same text are named once.
        if (names.isEmpty() || names.constLast() != name)
            names.append(name);
    }
    const QString message
        = GetStringOr(449, QStringLiteral("Обнаружен циклический пересчет формул."))
        + QLatin1Char(' ') + names.join(QStringLiteral(" -> "));
    AddLogMessage(QStringLiteral("[DocumentFormulaEngine.Calculate] ") + message, {}, LogError);
    throw TDocError(DocErrorCode::CircularRecalculation, message);
}

DocumentFormulaEngine::DeferKey DocumentFormulaEngine::deferKey(const Place &place)
{
    BaseElement &element = *place.element;
    // Calculations that give the same result whatever place asked for them are run once.
    if (calculatesWholeForm(element))
        return { &element, 1, -1, false };
    // All-rows calculations of an element not stored in the element share one key, sheet 0 and row
    // 0, unless they are for a single rowset row. Any number of such requests therefore runs once
    // per round.
    if (place.all && element.storageKind() != StorageKind::InElement
        && !(element.isInRowset() && place.row != -1))
        return { &element, 0, 0, true };
    // A form-level element ignores the row, so requests for different rows on one sheet collapse.
    if (!element.isInRowset())
        return { &element, place.sheet, -1, place.all };
    return { &element, place.sheet, place.row, place.all };
}

void DocumentFormulaEngine::beginBatch()
{
    ++m_batch;
}

void DocumentFormulaEngine::cancelBatch()
{
    // Only the cancel that brings the counter to zero drops the queue; a nested cancel just
    // decrements, and a cancel at zero does nothing.
    if (m_batch > 0 && --m_batch == 0) {
        m_deferredForms.clear();
        m_deferred.clear();
        m_deferredKeys.clear();
    }
}

void DocumentFormulaEngine::endBatch()
{
    // An endBatch with no open batch is ignored.
    if (m_batch == 0)
        return;
    if (m_batch == 1) {
        // Still inside the batch while the put-off work runs, so that what it changes is put
        // off in turn and run in the next round.
        try {
            runDeferred();
        } catch (...) {
            // Brings the counter to zero and drops what is left in the queue; the decrement below
            // is skipped because of the rethrow.
            cancelBatch();
            throw;
        }
    }
    --m_batch;
}

void DocumentFormulaEngine::runDeferred()
{
    int rounds = 0;
    QList<Place> recent; // what the last rounds ran: the cycle, when they never end
    while (!m_deferred.isEmpty() || !m_deferredForms.isEmpty()) {
        // The list is swapped out first, so forms listed while recalculating wait for the next
        // round.
        for (Form *form : std::exchange(m_deferredForms, {}))
            TReCalcDocument(m_document).RecalcForm(*form, false);
        const QList<Place> round = std::exchange(m_deferred, {});
        // Keys are cleared before the round runs, so places this round queues again are accepted
        // for the next one.
        m_deferredKeys.clear();
        // The test runs after this round's forms were recalculated but before its places run. The
        // cycle is built from the distinct places in recent, at most 12 of them.
        if (++rounds > kMaxDepth) {
            QList<Place> cycle;
            for (const Place &place : std::as_const(recent)) {
                const bool known = std::any_of(cycle.cbegin(), cycle.cend(), [&](const Place &p) {
                    return p.element == place.element && p.sheet == place.sheet
                        && p.row == place.row;
                });
                if (!known)
                    cycle.append(place);
            }
            throwCycle(cycle.mid(0, 12));
        }
        // recent keeps the first four places of each round, and the last 24 places overall.
        recent += round.mid(0, 4);
        if (recent.size() > 24)
            recent = recent.mid(recent.size() - 24);
        for (const Place &place : round)
            place.element->Calculate(place.sheet, place.row, place.all);
    }
}

void DocumentFormulaEngine::recalcWholeForm(Form &form)
{
    // Outside a batch the form is recalculated now; inside one it is listed once and recalculated
    // by runDeferred.
    if (m_batch == 0) {
        TReCalcDocument(m_document).RecalcForm(form, false);
        return;
    }
    if (!m_deferredForms.contains(&form))
        m_deferredForms.append(&form);
}

void DocumentFormulaEngine::calculateDependent(
    BaseElement &dependent, int sheet, int row, bool all)
{
    if (m_batch == 0) {
        dependent.Calculate(sheet, row, all);
        return;
    }
    const Place place { &dependent, sheet, row, all };
    const DeferKey key = deferKey(place);
    if (m_deferredKeys.contains(key))
        return;
    m_deferredKeys.insert(key);
    m_deferred.append(place);
}

bool DocumentFormulaEngine::calculatesWholeForm(BaseElement &element)
{
    return m_environment.traits(element).formSum;
}

int DocumentFormulaEngine::formulaSheet(BaseElement &element, int sheet)
{
    const int fixed = element.options().getvaluesheet;
    // getvaluesheet 0 uses the given sheet, and a positive value is a fixed sheet (3 always gives
    // 3). A negative value gives the given sheet for table, rowset and multi-row page-sum
    // elements, and sheet 1 otherwise.
    if (fixed == 0)
        return sheet;
    if (fixed > 0)
        return fixed;
    if (element.isTableElement() || element.isInRowset())
        return sheet;
    if (element.form().kind() == FormKind::MultiRow && m_environment.traits(element).pageSum)
        return sheet;
    return 1;
}

QList<BaseElement *> DocumentFormulaEngine::referencedElements(const BaseElement &owner)
{
    return m_environment.GetReferences(const_cast<BaseElement &>(owner));
}

std::optional<QString> DocumentFormulaEngine::evaluate(
    BaseElement &element, const QString &value, int sheet, int row)
{
    const FormulaResult result
        = m_environment.Execute(value, element.options().calcProc, QuotedIds::AsText, row, sheet, element);
    // A failed run gives nullopt, so callers leave the stored value as it is.
    if (!result.ok)
        return std::nullopt;
    return result.value;
}

void DocumentFormulaEngine::calculate(
    BaseElement &element, int sheet, int row, bool all)
{
    const QString &formula = element.options().calcProc;
    // With no automatic calculation or a blank formula, nothing is pushed on the chain.
    if (!element.options().autoCalc || formula.trimmed().isEmpty())
        return;
    // Pushed before any evaluation, so formulas that reach back into this element are caught as a
    // cycle.
    ChainGuard guard(*this, element, sheet, row);
    if (calculatesWholeForm(element)) {
        // A sum over the whole form: one value, kept on sheet 1.
        if (const auto result = evaluate(element, element.GetValue(1, -1), 1, -1))
            element.SetValue(1, -1, *result);
        return;
    }
    if (!all) {
        calculateOne(element, sheet, row);
        return;
    }
    // Every row or sheet changes: what depends on them (a column total) follows once.
    beginBatch();
    try {
        calculateAll(element, sheet, row);
    } catch (...) {
        cancelBatch();
        throw;
    }
    endBatch();
}

void DocumentFormulaEngine::calculateAll(BaseElement &element, int sheet, int row)
{
    const int fixed = element.options().getvaluesheet;
    // Stored in the element: one value per sheet at row -1, though the formula is given the row.
    if (element.storageKind() == StorageKind::InElement) {
        if (const auto result = evaluate(element, element.GetValue(sheet, -1), sheet, row))
            element.SetValue(sheet, -1, *result);
        return;
    }
    if (element.isInRowset() && row != -1) {
        if (const auto result = evaluate(element, element.GetValue(sheet, row), sheet, row))
            element.SetValue(sheet, row, *result);
        return;
    }
    Form &form = element.form();
    if (element.isInRowset()) {
        // The row count per page is at least 1, so the division cannot be by zero. With 10 rows,
        // id 23 gives (23 - 1) / 10 + 1 = sheet 3.
        const int rows = qMax(1, element.page().rowsCount());
        // Over a snapshot of the row ids: calculations may add records.
        const QList<int> ids = form.rowsetTable() ? form.rowsetTable()->ids() : QList<int>();
        for (const int id : ids) {
            const int rowSheet = (id - 1) / rows + 1;
            // A fixed sheet is what the formula sees, but the value is still stored on the row's
            // own sheet.
            const int given = fixed > 0 ? fixed : rowSheet;
            if (const auto result = evaluate(element, element.GetValue(rowSheet, id), given, id))
                element.SetValue(rowSheet, id, *result);
        }
        return;
    }
    // For a form-level element, each id of the form table is a sheet.
    const QList<int> ids = form.formTable() ? form.formTable()->ids() : QList<int>();
    for (const int id : ids) {
        const int given = fixed > 0 ? fixed : id;
        if (const auto result = evaluate(element, element.GetValue(id, -1), given, -1))
            element.SetValue(id, -1, *result);
    }
}

std::optional<QString> DocumentFormulaEngine::calculatedValue(
    BaseElement &element, const QString &current, int sheet, int row, std::optional<int> givenSheet)
{
    return calculation(element, current, sheet, row, givenSheet).value;
}

FormulaEvaluation DocumentFormulaEngine::evaluation(BaseElement &element, int sheet, int row)
{
    const Calculation outcome = calculation(element, element.GetValue(sheet, row), sheet, row);
    return { outcome.calculated, outcome.value, outcome.error };
}

DocumentFormulaEngine::Calculation DocumentFormulaEngine::calculation(
    BaseElement &element, const QString &current, int sheet, int row, std::optional<int> givenSheet)
{
    Calculation outcome;
    const QString &formula = element.options().calcProc;
    if (!element.options().autoCalc || formula.trimmed().isEmpty())
        return outcome;
    // calculated is true from here on, even when the formula fails; error is set only on failure,
    // and value stays empty then.
    outcome.calculated = true;
    const FormulaTraits traits = m_environment.traits(element);
    const bool wholeForm = traits.formSum;
    const FormulaResult result
        = m_environment.Execute(current, formula, QuotedIds::AsText, wholeForm ? -1 : row,
            wholeForm ? 1 : (givenSheet ? *givenSheet : formulaSheet(element, sheet)), element);
    if (!result.ok) {
        // A formula that failed leaves the value as it is.
        outcome.error = result.error;
        return outcome;
    }
    // A non-empty result, or any result of a whole-form sum, is taken as it is.
    if (wholeForm || !result.value.isEmpty()) {
        outcome.value = result.value;
        return outcome;
    }
    // Only a real empty result falls back.
    const bool ownSheet = element.isTableElement()
        || (element.form().kind() == FormKind::MultiRow && !element.isInRowset() && traits.pageSum);
    // An element on its own sheet that reads a lookup keeps its current value, the tags in
    // keepsEmptyResult store empty, and any other element takes GetRawValue.
    if (ownSheet && traits.readsLookup)
        outcome.value = current;
    else if (keepsEmptyResult(element.tag()))
        outcome.value = QString();
    else
        outcome.value = element.GetRawValue();
    return outcome;
}

void DocumentFormulaEngine::calculateOne(BaseElement &element, int sheet, int row)
{
    if (const auto value = calculatedValue(element, element.GetValue(sheet, row), sheet, row))
        element.SetValue(sheet, row, *value);
}

void DocumentFormulaEngine::recalcDependents(
    BaseElement &changed, int sheet, int row, bool forced)
{
    // forced runs the dependents even with automatic recalculation off; calcAlways dependents run
    // either way.
    const bool on = m_autoRecalc || forced;
    const Form &form = changed.form();
    bool copied = false;
    // A copy: calculations may rebuild nothing here, but a dependent's SetValue must not
    // disturb the walk.
    const QList<BaseElement *> dependents = changed.sameFormDependents();
    for (BaseElement *dependent : dependents) {
        if (!dependent->options().calcAlways && !on)
            continue;
        if (dependent != &changed) {
            // A form-level change in a multi-row form reaches every row of a rowset dependent.
            const bool all = form.kind() == FormKind::MultiRow && !changed.isInRowset()
                && dependent->isInRowset();
            calculateDependent(*dependent, sheet, row, all);
            continue;
        }
        // The element reads its own value.
        if (form.kind() == FormKind::Simple)
            calculateDependent(changed, -1, -1, false);
        else if (form.kind() == FormKind::MultiSheet || !changed.isLineNumber())
            calculateDependent(changed, sheet, row, false);
        const DocumentKind kind = m_document.documentKind();
        // The value is copied to the other sheets only when it changed on sheet 1 or -1 of a list
        // form, only for elements outside the rowset, never for line numbers of additional or
        // notice documents, and at most once per call.
        const bool skipCopy = sheet > 1 || !form.isList() || changed.isInRowset()
            || (changed.isLineNumber()
                && (kind == DocumentKind::Additional || kind == DocumentKind::ByNotice));
        if (copied || skipCopy || !form.formTable())
            continue;
        copied = true;
        // Every sheet gets the value, stored through SetValue so that their dependents and
        // views follow.
        const QString value = changed.GetValue(qMax(1, sheet), -1);
        for (const int id : form.formTable()->ids()) {
            if (id != qMax(1, sheet))
                changed.SetValue(id, -1, value);
        }
    }
}

void DocumentFormulaEngine::recalcPendingChange(BaseElement &changed, int sheet, int row)
{
    const bool fromList = changed.form().isList();
    // When the exception applies, every dependent's whole form is recalculated (listed once while
    // in a batch) instead of the single places.
    const bool wholeForm = fromList
        && FormulaExceptions::recalcsWholeFormOnListChange(m_document.type(), m_document.version());
    const QList<BaseElement *> dependents = changed.otherFormDependents();
    for (BaseElement *dependent : dependents) {
        if (wholeForm) {
            recalcWholeForm(dependent->form());
            continue;
        }
        // A change in a form that is not a list reaches a list dependent on all its rows, with row
        // -1 sent as 1. A change in a list recalculates every dependent from sheet 1, row 1, with
        // all set.
        if (!fromList && dependent->form().isList())
            calculateDependent(*dependent, sheet, row == -1 ? 1 : row, true);
        else if (!fromList)
            calculateDependent(*dependent, sheet, row, false);
        else
            calculateDependent(*dependent, 1, 1, true);
    }
}

QString DocumentFormulaEngine::check(BaseElement &element, const QString &value, int sheet, int row)
{
    const ElementOptions &options = element.options();
    // Work elements and the later sheets of a whole-form sum are never checked, and give an empty
    // message.
    if (element.isWork())
        return {};
    if (sheet > 1 && calculatesWholeForm(element))
        return {};
    QString prefix;
    // A required value counts as missing when it is empty, or when it is "0" in a currency
    // element.
    if (options.isNull
        && (value.isEmpty()
            || (element.elementType() == ElementType::Currency && value == QLatin1String("0"))))
        prefix = GetStringOr(1635, QStringLiteral("Не заполнено обязательное поле"));
    const QString special = EnterpretatorEnviroment::CheckSpecial(value, options.checkProc);
    QString message = prefix + special;
    // On a page of rows, a rowset cell's message is prefixed with "Строка" and its row number.
    if (!message.isEmpty() && element.isInRowset() && element.page().isStroka()) {
        message = GetStringOr(1074, QStringLiteral("Строка ")) + QString::number(row)
            + QLatin1Char(' ') + message;
    }
    return message;
}

QString DocumentFormulaEngine::runOnExit(
    BaseElement &element, const QString &value, int sheet, int row)
{
    const QString &formula = element.options().onexitProc;
    if (formula.trimmed().isEmpty())
        return {};
    // A broken on-exit formula must not keep the user from entering a value; it is logged.
    return m_environment.Execute(value, formula, QuotedIds::AsInterfaceTexts, row, sheet, element).value;
}

} // namespace orva

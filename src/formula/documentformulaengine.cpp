#include "formula/documentformulaengine.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

// Tags whose empty result is stored as empty instead of falling back to the element's value.
bool keepsEmptyResult(const QString &tag)
{
    return tag == QLatin1String("rnn") || tag == QLatin1String("np_month")
        || tag == QLatin1String("np_year") || tag == QLatin1String("np_quarter");
}

// Nesting of calculations, undone however a calculation ends.
class DepthGuard
{
public:
    DepthGuard(int &depth, BaseElement &element, int sheet, int row)
        : m_depth(depth)
        , m_element(element)
    {
        if (m_depth >= DocumentFormulaEngine::kMaxDepth) {
            const QString message
                = GetStringOr(449, QStringLiteral("Циклическая ссылка в формулах документа"));
            AddLogMessage(QStringLiteral("[DocumentFormulaEngine.Calculate] ") + message
                    + QStringLiteral(": ") + element.place() + QStringLiteral(" (лист ")
                    + QString::number(sheet) + QStringLiteral(", строка ") + QString::number(row)
                    + QLatin1Char(')'),
                {}, LogError);
            throw TDocError(DocErrorCode::CircularRecalculation, message);
        }
        ++m_depth;
        m_element.setRecursionMark(sheet * 1000 + row);
    }
    ~DepthGuard()
    {
        --m_depth;
        m_element.setRecursionMark(-20);
    }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    int &m_depth;
    BaseElement &m_element;
};

} // namespace

DocumentFormulaEngine::DocumentFormulaEngine(TDocumentData &document)
    : m_document(document)
    , m_environment(document)
{
}

int DocumentFormulaEngine::formulaSheet(const BaseElement &element, int sheet)
{
    const int fixed = element.options().getvaluesheet;
    if (fixed == 0)
        return sheet;
    if (fixed > 0)
        return fixed;
    if (element.isTableElement() || element.isInRowset())
        return sheet;
    if (element.form().kind() == FormKind::MultiRow
        && element.options().calcProc.contains(QLatin1String("csumpage")))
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
        = m_environment.Execute(value, element.options().calcProc, false, row, sheet, element);
    if (!result.ok)
        return std::nullopt;
    return result.value;
}

void DocumentFormulaEngine::calculate(
    BaseElement &element, int sheet, int row, bool recalc, bool all)
{
    const QString &formula = element.options().calcProc;
    if (!element.options().autoCalc || formula.trimmed().isEmpty())
        return;
    DepthGuard guard(m_depth, element, sheet, row);
    if (formula.contains(QLatin1String("@formula.csum."))) {
        // A sum over the whole form: one value, kept on sheet 1.
        if (const auto result = evaluate(element, element.GetValue(1, -1), 1, -1))
            element.SetValue(1, -1, recalc, *result);
        return;
    }
    if (all)
        calculateAll(element, sheet, row, recalc);
    else
        calculateOne(element, sheet, row, recalc);
}

void DocumentFormulaEngine::calculateAll(BaseElement &element, int sheet, int row, bool recalc)
{
    const int fixed = element.options().getvaluesheet;
    if (element.storageKind() == StorageKind::InElement) {
        if (const auto result = evaluate(element, element.GetValue(sheet, -1), sheet, row))
            element.SetValue(sheet, -1, recalc, *result);
        return;
    }
    if (element.isInRowset() && row != -1) {
        if (const auto result = evaluate(element, element.GetValue(sheet, row), sheet, row))
            element.SetValue(sheet, row, recalc, *result);
        return;
    }
    Form &form = element.form();
    if (element.isInRowset()) {
        const int rows = qMax(1, element.page().rowsCount());
        // Over a snapshot of the row ids: calculations may add records.
        const QList<int> ids = form.rowsetTable() ? form.rowsetTable()->ids() : QList<int>();
        for (const int id : ids) {
            const int rowSheet = (id - 1) / rows + 1;
            const int given = fixed > 0 ? fixed : rowSheet;
            if (const auto result = evaluate(element, element.GetValue(rowSheet, id), given, id))
                element.SetValue(rowSheet, id, recalc, *result);
        }
        return;
    }
    const QList<int> ids = form.formTable() ? form.formTable()->ids() : QList<int>();
    for (const int id : ids) {
        const int given = fixed > 0 ? fixed : id;
        if (const auto result = evaluate(element, element.GetValue(id, -1), given, -1))
            element.SetValue(id, -1, recalc, *result);
    }
}

void DocumentFormulaEngine::calculateOne(BaseElement &element, int sheet, int row, bool recalc)
{
    const QString current = element.GetValue(sheet, row);
    const int given = formulaSheet(element, sheet);
    const std::optional<QString> result = evaluate(element, current, given, row);
    // A formula that failed leaves the value as it is; only a real empty result falls back.
    if (!result)
        return;
    if (!result->isEmpty()) {
        element.SetValue(sheet, row, recalc, *result);
        return;
    }
    const QString &formula = element.options().calcProc;
    const bool ownSheet = element.isTableElement()
        || (element.form().kind() == FormKind::MultiRow && !element.isInRowset()
            && formula.contains(QLatin1String("csumpage")));
    if (ownSheet && formula.contains(QLatin1String("@spr")))
        return;
    if (keepsEmptyResult(element.tag()))
        element.SetValue(sheet, row, recalc, QString());
    else
        element.SetValue(sheet, row, recalc, element.GetRawValue());
}

void DocumentFormulaEngine::recalcDependents(
    BaseElement &changed, int sheet, int row, bool forced, bool recalc)
{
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
            const bool all = form.kind() == FormKind::MultiRow && !changed.isInRowset()
                && dependent->isInRowset();
            dependent->Calculate(sheet, row, recalc, all);
            continue;
        }
        // The element reads its own value.
        if (form.kind() == FormKind::Simple)
            changed.Calculate(-1, -1, true, false);
        else if (form.kind() == FormKind::MultiSheet || !changed.isLineNumber())
            changed.Calculate(sheet, row, true, false);
        const DocumentKind kind = m_document.documentKind();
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
                changed.SetValue(id, -1, recalc, value);
        }
    }
}

void DocumentFormulaEngine::recalcPendingChange(BaseElement &changed, int sheet, int row)
{
    const bool fromList = changed.form().isList();
    const QList<BaseElement *> dependents = changed.otherFormDependents();
    for (BaseElement *dependent : dependents) {
        if (!fromList && dependent->form().isList())
            dependent->Calculate(sheet, row == -1 ? 1 : row, true, true);
        else if (!fromList)
            dependent->Calculate(sheet, row, true, false);
        else
            dependent->Calculate(1, 1, true, true);
    }
}

QString DocumentFormulaEngine::check(BaseElement &element, const QString &value, int sheet, int row)
{
    const ElementOptions &options = element.options();
    if (element.isWork())
        return {};
    if (sheet > 1 && options.calcProc.contains(QLatin1String("@formula.csum.")))
        return {};
    QString prefix;
    if (options.isNull
        && (value.isEmpty()
            || (element.elementType() == ElementType::Currency && value == QLatin1String("0"))))
        prefix = GetStringOr(1635, QStringLiteral("Не заполнено обязательное поле"));
    const QString special = EnterpretatorEnviroment::CheckSpecial(value, options.checkProc);
    QString message = prefix + special;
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
    return m_environment.Execute(value, formula, true, row, sheet, element).value;
}

} // namespace orva

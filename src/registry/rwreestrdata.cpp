/*
 * Turns a filled document into a registry of payment lines. FillRegistry walks every form, page
 * and element that carries registry info. It applies identification roles at once and holds amount
 * elements back until everything else is applied, because amounts depend on the quarter, the
 * period, residency and the liquidation mark. Each amount then passes through applyAmount:
 * baseLine decides whether it counts, dueDateContext and payDateExpression feed computeDueDate,
 * chooseKbk picks the budget code, the per-form rules can drop the line, liquidation can move its
 * dates, and appendInstalments adds one line per instalment. postRules finally adjusts the office
 * code, some due dates and the contract flag, and problems are logged and kept in m_problems.
 */
#include "registry/rwreestrdata.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/formulaengine.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "registry/reestrrules.h"
#include "repository/codetables.h"
#include "repository/referencebook.h"

#include <span>

namespace orva {

namespace {

const QString kLogName = QStringLiteral("reestr.log");

// Trimming lets a value such as " 1" set a mark or flag as well.
bool isOne(const QString &value)
{
    return value.trimmed() == QLatin1String("1");
}

// Identification roles whose value goes to a text field of the registry.
enum class Take {
    Value, // the value as it is
    NotEmpty, // the value, when it is not empty
    Mark, // the mark's text, when the value is "1"
};
// The pointer to member lets one table write any QString field of the registry; mark is read only
// for Take::Mark.
struct TextRole
{
    const char *role;
    QString TReestr::*field;
    Take take;
    const QString *mark;
};
// Both rnn_struct and rnn write TReestr::rnn, so whichever element is applied later wins, except
// that rnn_struct never writes an empty value.
const TextRole kTextRoles[] = {
    { "nc-code", &TReestr::taxOfficeCode, Take::Value, nullptr },
    { "nc-code-struct", &TReestr::structTaxOfficeCode, Take::Value, nullptr },
    { "nc-code1", &TReestr::secondTaxOfficeCode, Take::Value, nullptr },
    { "nc-code2", &TReestr::taxOfficeCode2, Take::Value, nullptr },
    { "carry", &TReestr::carry, Take::Value, nullptr },
    { "vidperv", &TReestr::primaryMark, Take::Mark, &reestrmark::primary },
    { "vidoch", &TReestr::regularMark, Take::Mark, &reestrmark::regular },
    { "viddop", &TReestr::additionalMark, Take::Mark, &reestrmark::additional },
    { "vidlikv", &TReestr::liquidationMark, Take::Mark, &reestrmark::liquidation },
    { "viddk", &TReestr::longTermContractsMark, Take::Mark, &reestrmark::longTermContracts },
    { "viduved", &TReestr::byNoticeMark, Take::Mark, &reestrmark::byNotice },
    { "vidrecalc", &TReestr::changedRecalculationMark, Take::Mark,
        &reestrmark::changedRecalculation },
    { "vidrecalcdop", &TReestr::additionalToChangedRecalculationMark, Take::Mark,
        &reestrmark::additionalToChangedRecalculation },
    { "vidno", &TReestr::obligationsChangeMark, Take::Mark, &reestrmark::obligationsChange },
    { "nomer_kontrakta", &TReestr::contractNumber, Take::NotEmpty, nullptr },
    { "data_kontrakta", &TReestr::contractDate, Take::NotEmpty, nullptr },
    { "authagency_empl", &TReestr::agencyEmployee, Take::NotEmpty, nullptr },
    { "authagency_code", &TReestr::agencyCode, Take::NotEmpty, nullptr },
    { "authagency_date", &TReestr::agencyDate, Take::NotEmpty, nullptr },
    { "rnn_struct", &TReestr::rnn, Take::NotEmpty, nullptr },
    { "regndsseries", &TReestr::vatSeries, Take::Value, nullptr },
    { "regndsnumber", &TReestr::vatNumber, Take::Value, nullptr },
    { "number_uved", &TReestr::noticeNumber, Take::Value, nullptr },
    { "date_uved", &TReestr::noticeDate, Take::Value, nullptr },
    { "rnn", &TReestr::rnn, Take::Value, nullptr },
    { "name", &TReestr::name, Take::Value, nullptr },
    { "fio", &TReestr::fio, Take::Value, nullptr },
    { "rvkid", &TReestr::authorityId, Take::Value, nullptr },
    { "code", &TReestr::currencyCode, Take::Value, nullptr },
};

// Roles that set a flag when their value is "1".
struct FlagRole
{
    const char *role;
    bool TReestr::*flag;
};
// These flags are only ever set to true here; a value other than "1" leaves an earlier true in
// place.
const FlagRole kFlagRoles[] = {
    { "resid", &TReestr::resid },
    { "po_kontraktu", &TReestr::underContract },
    { "vne_kontrakta", &TReestr::outsideContract },
    { "type_recalc", &TReestr::recalculationKind },
    { "type_calc", &TReestr::calculationKind },
};

// Roles whose non-empty value is a whole number (0 when it is not one).
struct NumberRole
{
    const char *role;
    int TReestr::*field;
};
// An empty value leaves the field as it was, while a non-empty value that is not a whole number
// stores 0.
const NumberRole kNumberRoles[] = {
    { "kv", &TReestr::quarter },
    { "month", &TReestr::month },
};

int wholeOrZero(const QString &text)
{
    // For example " 12 " gives 12, while "12a" or "" gives 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString negated(const QString &amount)
{
    // Flips the sign on the text itself: "-5" becomes "5" and "5" becomes "-5". Any zero text,
    // such as "0.00", comes back unchanged, so no "-0" is produced.
    if (amount.startsWith(QLatin1Char('-')))
        return amount.mid(1);
    if (TextToFloatSafe(amount) == 0)
        return amount;
    return QLatin1Char('-') + amount;
}

// The authority's date in the identifier, characters 5 to 12 as "ddmmyyyy".
QDate authorityDate(const QString &rvkid)
{
    // A short identifier, or digits that are not a real date, give an invalid QDate;
    // applyLiquidation checks for that before using it.
    return QDate::fromString(rvkid.mid(4, 8), QStringLiteral("ddMMyyyy"));
}

// The number in `text` from 0-based `from` up to the next "." (or the end).
std::optional<int> numberFrom(const QString &text, qsizetype from)
{
    // For example numberFrom("datervkid10.2", 9) reads "10" and stops at the dot; with no dot the
    // piece runs to the end. An empty or non-numeric piece gives nothing.
    const qsizetype dot = text.indexOf(QLatin1Char('.'), from);
    bool ok = false;
    const int value = text.mid(from, dot < 0 ? -1 : dot - from).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The whole number after the first ".", when there is one.
std::optional<int> monthsAfterDot(const QString &text)
{
    // For example "datervkid10.2" gives 2, while "datervkid10" gives nothing.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    return numberFrom(text, dot + 1);
}

} // namespace

TRWReestrData::TRWReestrData(TDocumentData &document)
    : TRWReestrData(document, Options())
{
}

TRWReestrData::TRWReestrData(TDocumentData &document, Options options)
    : m_document(document)
    , m_options(options)
    , m_calendar(NalCalendar::ofSprFolder(document.referenceBooks().sprFolder()))
{
}

TRWReestrData::~TRWReestrData() = default;

void TRWReestrData::report(const BaseElement &element, const QString &expression,
    const QString &text, bool fellBackToToday)
{
    // Each problem is written to the log file and also kept in m_problems; fellBackToToday marks
    // the problems where a due date became today's date.
    ReestrProblem problem { element.place(), expression, text, fellBackToToday };
    QString line = QStringLiteral("Реестр %1 %2: %3").arg(m_document.type(), problem.element, text);
    if (!expression.isEmpty())
        line += QStringLiteral(" (срок \"%1\")").arg(expression);
    AddLogMessage(line, kLogName, LogError);
    m_problems.append(problem);
}

void TRWReestrData::FillRegistry(TReestr &registry)
{
    registry.version = m_document.version();
    registry.documentId = m_document.GetId();
    // Drops the type's first letter and keeps the next six characters, which is the form code the
    // rule tables look up.
    registry.formCode = m_document.type().mid(1, 6);
    registry.documentName = m_document.name();

    // Every element value in document order; identification first, so that the period and
    // the taxpayer are known whatever place a form gives its amounts.
    struct Application
    {
        BaseElement *element;
        QString value;
        int row;
        int sheet;
    };
    QList<Application> amounts;
    const auto visit = [&](BaseElement &element, int sheet, int row, int givenSheet) {
        const QString value = element.GetValue(sheet, row);
        // The value is read now from the element's own sheet and row, while the sheet passed on
        // for applying may be the element's fixed one.
        if (element.reestr()->isAmount())
            amounts.append({ &element, value, row, givenSheet });
        else
            ApplyElement(registry, element, value, row, givenSheet);
    };
    // A fixed sheet of 0 is as good as none.
    const auto sheetOf = [](const BaseElement &element, int counter) {
        const int fixed = element.options().getvaluesheet;
        // A negative fixed sheet is ignored in the same way as 0.
        return fixed > 0 ? fixed : counter;
    };
    for (Form *form : m_document.forms()) {
        const RecordTable *formTable = form->formTable();
        const RecordTable *rowsetTable = form->rowsetTable();
        for (Page *page : form->pages()) {
            // A form that is not a list is read once, at sheet 1 with no row.
            if (!form->isList()) {
                for (BaseElement *element : page->formElements()) {
                    if (element->reestr())
                        visit(*element, 1, -1, sheetOf(*element, 1));
                }
                continue;
            }
            // In a list form, each record id of the form table is a sheet: the value is read by
            // record id, while the 1-based position serves as the applied sheet. For example, ids
            // 4 and 7 are read from 4 and 7 and applied as sheets 1 and 2.
            if (formTable) {
                const QList<int> ids = formTable->ids();
                for (int counter = 1; counter <= ids.size(); ++counter) {
                    for (BaseElement *element : page->formElements()) {
                        if (element->reestr())
                            visit(*element, ids.at(counter - 1), -1, sheetOf(*element, counter));
                    }
                }
            }
            // Each rowset id of a multi-row page is a row, and its sheet follows from the page's
            // row count: with 10 rows, id 23 is on sheet (22 / 10) + 1 = 3. Taking at least 1 row
            // avoids a division by zero.
            if (rowsetTable && form->kind() == FormKind::MultiRow && page->cellCount() > 0) {
                const int rows = qMax(1, page->rowsCount());
                for (const int id : rowsetTable->ids()) {
                    const int sheet = (id - 1) / rows + 1;
                    for (BaseElement *element : page->cellElements()) {
                        if (element->reestr())
                            visit(*element, sheet, id, sheetOf(*element, sheet));
                    }
                }
            }
        }
    }
    // Amounts are applied in document order, after all identification, so the quarter, marks and
    // residency they consult are final.
    for (const Application &amount : amounts)
        ApplyElement(registry, *amount.element, amount.value, amount.row, amount.sheet);
    // postRules runs last because it rewrites lines and fields that every amount must have set
    // first.
    postRules(registry);
}

void TRWReestrData::ApplyElement(
    TReestr &registry, BaseElement &element, const QString &value, int row, int sheet)
{
    const TReestrInfo *info = element.reestr();
    // An element without registry info adds nothing.
    if (!info)
        return;
    const QString &role = info->role();
    // The first matching row in the text table ends the call, so a role found there is never tried
    // against the flag, number or date roles.
    for (const TextRole &rule : kTextRoles) {
        if (role != QLatin1String(rule.role))
            continue;
        switch (rule.take) {
        case Take::Value:
            registry.*rule.field = value;
            break;
        case Take::NotEmpty:
            if (!value.isEmpty())
                registry.*rule.field = value;
            break;
        case Take::Mark:
            if (isOne(value)) {
                registry.*rule.field = *rule.mark;
                // The notice is marked for sending only when the viduved mark is "1" and the
                // element's info asks for sending.
                if (role == QLatin1String("viduved") && info->send())
                    registry.noticeSend = true;
            }
            break;
        }
        return;
    }
    for (const FlagRole &rule : kFlagRoles) {
        if (role == QLatin1String(rule.role)) {
            if (isOne(value))
                registry.*rule.flag = true;
            return;
        }
    }
    for (const NumberRole &rule : kNumberRoles) {
        if (role == QLatin1String(rule.role)) {
            if (!value.isEmpty())
                registry.*rule.field = wholeOrZero(value);
            return;
        }
    }
    // A value that does not parse as a date leaves both date fields untouched.
    if (role == QLatin1String("paper_senddate") || role == QLatin1String("maildate")) {
        const QDate date = parseDate(value);
        if (date.isValid())
            (role == QLatin1String("maildate") ? registry.mailDate : registry.paperSendDate)
                = date.startOfDay();
    } else if (role == QLatin1String("date")) {
        const QDate date = parseDate(value);
        // A date value sets singleDate; any other value is read as a whole number into year, which
        // becomes 0 when it is not one.
        if (date.isValid())
            registry.singleDate = date;
        else
            registry.year = wholeOrZero(value);
    } else if (role == QLatin1String("from_date") || role == QLatin1String("to_date")) {
        const QDate date = parseDate(value);
        if (date.isValid())
            (role == QLatin1String("from_date") ? registry.fromDate : registry.toDate) = date;
    } else if (info->isAmount()) {
        if (ReestrRules::needsQuarter(registry.formCode, registry.version)
            && registry.quarter == 0)
            return;
        applyAmount(registry, element, value, row, sheet);
    }
}

std::optional<QString> TRWReestrData::resolve(
    const QString &reference, const BaseElement &owner, int sheet, int row) const
{
    // "@" page "." tag; the page "page" is the owner's; "row" skips one more part.
    QString text = reference.trimmed();
    if (!text.startsWith(QLatin1Char('@')))
        return std::nullopt;
    text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    QString page = text.left(dot);
    QString tag = text.mid(dot + 1);
    if (page == QLatin1String("page"))
        page = owner.page().code();
    if (text.contains(QLatin1String("row"))) {
        const qsizetype next = tag.indexOf(QLatin1Char('.'));
        if (next >= 0)
            tag = tag.mid(next + 1);
    }
    const BaseElement *element = m_document.FindElement(page, tag);
    if (!element)
        return std::nullopt;
    // An element in a rowset needs a row; without one the result is an empty string, not nothing.
    // Other elements are always read with row -1.
    if (element->isInRowset())
        return row > 0 ? element->GetValue(sheet, row) : QString();
    return element->GetValue(sheet, -1);
}

QString TRWReestrData::resolved(const QString &text, const BaseElement &owner, int sheet, int row,
    const QString &fallback) const
{
    // Plain text comes back as it is. A reference that cannot be resolved or resolves to an empty
    // value gives the fallback, so resolved("@p.x", ..., "1") gives "1" when p.x is empty.
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    const std::optional<QString> value = resolve(text, owner, sheet, row);
    return value && !value->isEmpty() ? *value : fallback;
}

KbkLookup TRWReestrData::findKbk(const TReestr &registry, bool resident) const
{
    return m_document.referenceBooks().FindbyKBKRnn(
        resident, registry.rnn, registry.formCode, registry.version);
}

QString TRWReestrData::chooseKbk(const TReestr &registry, const BaseElement &element,
    const QString &kbkText, int sheet, int row) const
{
    using ReestrRules::KbkChoice;
    // An element without a declared budget code gets none, whatever the form's rule.
    if (kbkText.isEmpty())
        return {};
    // The fallback is used for any lookup result other than Found.
    const auto listedOr = [&](bool resident, const QString &otherwise) {
        const KbkLookup found = findKbk(registry, resident);
        return found.result == KbkLookup::Found ? found.kbk : otherwise;
    };
    // The flag means "not a resident".
    const auto byResidency = [&]() -> QString {
        if (registry.resid)
            return QStringLiteral("101102");
        const KbkLookup found = findKbk(registry, true);
        if (found.result == KbkLookup::Found)
            return found.kbk;
        return found.result == KbkLookup::NoEntryForForm ? QStringLiteral("101105")
                                                         : QStringLiteral("101101");
    };
    switch (ReestrRules::kbkChoice(registry.formCode, registry.version, element.tag())) {
    case KbkChoice::Declared:
        // For the declared code, a reference that cannot be resolved gives an empty code, with no
        // fallback.
        if (kbkText.contains(QLatin1Char('@'))) {
            const std::optional<QString> value = resolve(kbkText, element, sheet, row);
            return value.value_or(QString());
        }
        return kbkText;
    case KbkChoice::ByResidency:
        return byResidency();
    case KbkChoice::NonResidentListed:
        return registry.resid ? listedOr(false, QStringLiteral("101108")) : byResidency();
    case KbkChoice::ListedElseByFlag:
        return listedOr(
            true, registry.resid ? QStringLiteral("101102") : QStringLiteral("101101"));
    case KbkChoice::ListedElseNonResident:
        return listedOr(true, QStringLiteral("101102"));
    case KbkChoice::NonResidentListOnly:
        return listedOr(false, QStringLiteral("101108"));
    }
    // Reached only for a value outside the listed choices.
    return kbkText;
}

bool TRWReestrData::baseLine(
    TReestrAmount &line, BaseElement &element, const QString &value, int row, int sheet)
{
    // Dereferenced without a check; it is called only from applyAmount for amount elements.
    const ReestrAmountTemplate &amountTemplate = *element.reestr()->amount();
    line.setAmount(value);
    // The line counts when the template says so by default, or when the element holds an
    // amount (for cells, the row's mark).
    bool counts = amountTemplate.defaultSumm || TextToFloatSafe(value) != 0;
    // For a cell, the row's mark is rowFlags at row - 1, and a missing entry reads as false.
    if (row > 0)
        counts = counts || element.rowFlags().value(row - 1, false);
    else if (!element.form().isList())
        counts = counts || amountTemplate.present;

    // A formula amount overrides the earlier decision. An evaluation error drops the line, clears
    // its amount and reports the problem. Success makes the line count even at zero, keeps the
    // element's value when the formula gives none, and writes the result back only when the option
    // allows it and the document is writable.
    if (element.options().rtsum) {
        const FormulaEvaluation result = m_document.engine().evaluation(element, sheet, row);
        if (!result.error.isEmpty()) {
            counts = false;
            line.setAmount(QString());
            report(element, {}, QStringLiteral("формула суммы не вычислена: ") + result.error);
        } else {
            counts = true;
            const QString amount = result.value.value_or(value);
            line.setAmount(amount);
            if (result.value && m_options.storeRecalculated && !m_document.isReadOnly())
                element.SetValue(sheet, row, amount);
        }
    }
    // A work element counts only when it holds a value of its own at this sheet and row, and that
    // value replaces any formula result.
    if (element.isWork()) {
        counts = false;
        const QString own = element.GetValue(sheet, row);
        if (!own.isEmpty()) {
            line.setAmount(own);
            counts = true;
        }
    }
    return counts;
}

std::optional<int> TRWReestrData::instalmentCount(
    const QString &sumtype, const BaseElement &element, int sheet, int row) const
{
    QString count;
    // A sumtype of the form "month(begin;end)" counts the months between two dates, each either
    // literal or a reference falling back to "1"; mid(6) skips "month(". Any other sumtype is a
    // number or a reference, with "1" when that is empty.
    if (sumtype.startsWith(QLatin1String("month"))) {
        const QString inner = sumtype.mid(6);
        const qsizetype semicolon = inner.indexOf(QLatin1Char(';'));
        const QString first = semicolon < 0 ? inner : inner.left(semicolon);
        QString last = semicolon < 0 ? QString() : inner.mid(semicolon + 1);
        last = last.left(last.indexOf(QLatin1Char(')')));
        count = QString::number(duedate::monthCount(
            parseDate(resolved(first.trimmed(), element, sheet, row, QStringLiteral("1"))),
            parseDate(resolved(last.trimmed(), element, sheet, row, QStringLiteral("1")))));
    } else {
        count = resolved(sumtype, element, sheet, row, QStringLiteral("1"));
    }
    if (!IsNumber(count))
        return std::nullopt;
    // Clamps, then rounds half away from zero: 2.5 gives 3, and -2.5 gives -3.
    const long double rounded = qBound<long double>(-1e9L, TextToFloatSafe(count), 1e9L);
    const int whole = int(rounded < 0 ? rounded - 0.5L : rounded + 0.5L);
    // Counts from 13 to 99 become 12. Counts of 100 or more pass unchanged, and appendInstalments
    // then makes a single line of them.
    return whole > 12 && whole < 100 ? 12 : whole;
}

void TRWReestrData::readEndMonth(DueDateContext &context, const BaseElement &element, int sheet, int row)
{
    const TReestrInfo &info = *element.reestr();
    QString end = info.amount()->enddate;
    if (end.isEmpty())
        return;
    // An empty resolved end leaves no end month. A valid date sets the end month after it, the end
    // date and, when it parses, the begin date. Any other resolved text is read as a month below.
    if (end.startsWith(QLatin1Char('@'))) {
        const QString endValue = resolved(end, element, sheet, row, QString());
        if (endValue.isEmpty())
            return;
        if (const QDate date = parseDate(endValue); date.isValid()) {
            context.endMonth = date.month() + 1;
            context.endDate = date;
            const QDate begin = parseDate(
                resolved(info.recordText(QStringLiteral("begindate")), element, sheet, row, QString()));
            if (begin.isValid())
                context.beginDate = begin;
            return;
        }
        end = endValue;
    }
    // A numeric end is lowered by one, so "5" gives 4 and an end month of 5. A value whose month
    // falls outside 1 to 12, "1" among them, takes 13 and is reported.
    const int month = IsNumber(end) ? wholeOrZero(end) - 1 : MonthNumber(end);
    if (month >= 1 && month <= 12) {
        context.endMonth = month + 1;
    } else {
        context.endMonth = 13;
        report(element, {}, QStringLiteral("неизвестный месяц окончания \"%1\": взят декабрь").arg(end));
    }
}

QString TRWReestrData::payDateExpression(const TReestr &registry, const ReestrAmountTemplate &amountTemplate) const
{
    const QString period = registry.PeriodString();
    const ReestrRules::VariationCondition condition
        = ReestrRules::variationCondition(registry.formCode, registry.version);
    const auto conditionValue = [&]() {
        const BaseElement *other = m_document.FindElement(condition.page, condition.tag);
        return other ? other->GetValue(1, -1).trimmed() : QString();
    };
    // The later matching variation wins, since the loop keeps going. Under WhenFlagSet, a flag
    // that is not "1" resets the expression to the base pay date, even if an earlier variation
    // matched.
    QString expression = amountTemplate.paydate;
    for (const TPayVariation &variation : amountTemplate.variations) {
        if (variation.period != period || variation.date.isEmpty())
            continue;
        if (condition.rule == ReestrRules::VariationRule::WhenFlagSet)
            expression = isOne(conditionValue()) ? variation.date : amountTemplate.paydate;
        else
            expression = variation.date;
    }
    // In that period a condition value of "4" or "04" replaces the first three characters with
    // "25.", so "10.02" becomes "25.02". Any other value falls back to the base pay date unless
    // the template's budget code is 101201. The condition element is read at sheet 1 with no row.
    if (condition.rule == ReestrRules::VariationRule::FourthQuarter2006
        && period == QLatin1String("K4-2006")) {
        const QString s9 = conditionValue();
        if (s9 == QLatin1String("04") || s9 == QLatin1String("4"))
            expression = QStringLiteral("25.") + expression.mid(3);
        else if (amountTemplate.kbk != QLatin1String("101201"))
            expression = amountTemplate.paydate;
    }
    return expression;
}

bool TRWReestrData::gateAdmits(const TReestr &registry, const BaseElement &element) const
{
    const ReestrRules::ElementGate gate
        = ReestrRules::elementGate(registry.formCode, registry.version, element.tag());
    // Without a gate every element is admitted. Otherwise the trimmed value must equal one of the
    // "|" pieces, so "1|2|" admits 1, 2, or an empty or missing element.
    if (gate.page.isEmpty())
        return true;
    const BaseElement *other = m_document.FindElement(gate.page, gate.tag);
    const QString gateValue = other ? other->GetValue(1, -1).trimmed() : QString();
    return gate.values.split(QLatin1Char('|')).contains(gateValue);
}

DueDateContext TRWReestrData::dueDateContext(const TReestr &registry, const BaseElement &element, int sheet, int row)
{
    DueDateContext context;
    context.formCode = registry.formCode;
    context.version = registry.version;
    context.quarter = registry.quarter;
    context.month = registry.month;
    context.year = registry.year;
    context.notchangeM = element.reestr()->notchangeM();
    // The resolver keeps references to this object and the element, so the context must not
    // outlive either.
    context.resolve = [this, &element, sheet, row](const QString &reference) {
        return resolve(reference, element, sheet, row);
    };
    // The sumtype sets instalments only when it gives a number.
    if (const std::optional<int> count = instalmentCount(element.reestr()->amount()->sumtype, element, sheet, row))
        context.instalments = count;
    readEndMonth(context, element, sheet, row);
    return context;
}

void TRWReestrData::applyAmount(
    TReestr &registry, BaseElement &element, const QString &value, int row, int sheet)
{
    const TReestrInfo &info = *element.reestr();
    const ReestrAmountTemplate &amountTemplate = *info.amount();
    const QString &formCode = registry.formCode;
    const QString &version = registry.version;
    const auto ref = [&](const QString &text, const QString &fallback) {
        return resolved(text, element, sheet, row, fallback);
    };

    TReestrAmount line = TReestrAmount::fromTemplate(amountTemplate);
    bool counts = baseLine(line, element, value, row, sheet);

    // The owner RNN is taken only from a reference; a literal template value gives an empty owner.
    const QString ownerRnn = amountTemplate.ownerrnn.startsWith(QLatin1Char('@'))
        ? ref(amountTemplate.ownerrnn, QString())
        : QString();
    // The office may be a reference anywhere in the text; one that cannot be resolved gives an
    // empty office.
    const QString office = amountTemplate.kno.contains(QLatin1Char('@'))
        ? ref(amountTemplate.kno, QString())
        : amountTemplate.kno;

    DueDateContext context = dueDateContext(registry, element, sheet, row);

    const QString expression = payDateExpression(registry, amountTemplate);
    DueDate due = computeDueDate(expression, context, m_calendar);
    // An instalment count from the due date expression overrides the one from the sumtype.
    if (due.instalmentCount)
        context.instalments = *due.instalmentCount;
    counts = counts && due.counts;

    const QString kbk = chooseKbk(registry, element, amountTemplate.kbk, sheet, row);

    QString amountType = amountTemplate.sumtype;
    if (ReestrRules::dropsZeroAmount(formCode, version) && TextToFloatSafe(line.amount()) == 0)
        counts = false;
    // Under this rule the amount type also decides the instalment count. A numeric type gives that
    // count; any other type clears it, which leaves one line.
    if (ReestrRules::amountTypeFromForm(formCode)) {
        if (amountType.trimmed().isEmpty())
            amountType = element.form().id();
        context.instalments = IsNumber(amountType)
            ? std::optional<int>(wholeOrZero(amountType))
            : std::nullopt;
    }

    // The sign is flipped after the formula and work overrides, so it applies to the final amount.
    const QString amount = line.negated ? negated(line.amount()) : line.amount();

    const AmountKind kind = amountKindOf(element, sheet, row);
    counts = countsByElement(registry, element, value, amount, row, sheet, counts);

    bool add = gateAdmits(registry, element);

    // Liquidation runs before the addsumm check and can move dates, fill kbkType or drop the line.
    if (!registry.liquidationMark.isEmpty())
        applyLiquidation(registry, element, line, due, counts);

    const QString addSumm = info.recordText(QStringLiteral("addsumm"));
    // addsumm replaces the gate only for a line that counts; a reference that resolves empty is
    // not "1", so the line is then left out.
    if (!addSumm.isEmpty() && counts)
        add = isOne(ref(addSumm, QString()));

    if (!counts || !add)
        return;
    // A date that fell back to today is reported only for lines that are actually added.
    if (due.fellBackToToday) {
        QString text = QStringLiteral("срок уплаты не вычислен, взята сегодняшняя дата");
        if (!due.problems.isEmpty())
            text += QStringLiteral(": ") + due.problems.join(QStringLiteral("; "));
        report(element, expression, text, true);
    }
    TReestrAmount added({}, office, true, amount, kbk, element.tag(), amountType);
    added.ownerRnn = ownerRnn;
    added.kbkType = line.kbkType;
    added.negated = line.negated;
    added.amountKind = kind;
    added.officeIndex = amountTemplate.officeIndex;
    appendInstalments(registry, added, due, context.instalments);
}

AmountKind TRWReestrData::amountKindOf(const BaseElement &element, int sheet, int row) const
{
    const QString kindText = element.reestr()->amountKindText();
    const int kindValue = wholeOrZero(IsNumber(kindText) ? kindText : resolved(kindText, element, sheet, row, {}));
    // A kind that is not a number, or lies outside 1 to 255, becomes 0.
    return kindValue > 0 && kindValue <= 255 ? AmountKind(kindValue) : AmountKind(0);
}

bool TRWReestrData::countsByElement(const TReestr &registry, const BaseElement &element, const QString &value,
    const QString &amount, int row, int sheet, bool counts) const
{
    const QString addNil = element.reestr()->recordText(QStringLiteral("isaddnil"));
    // For a zero amount, an isaddnil record decides either way and overrides the earlier decision.
    if (TextToFloatSafe(amount) == 0 && !addNil.isEmpty())
        counts = isOne(resolved(addNil, element, sheet, row, {}));
    // An empty currency element is dropped unless a work value or a formula supplied its amount.
    if (element.elementType() == ElementType::Currency && value.isEmpty() && !element.isWork()
        && !element.options().rtsum)
        counts = false;
    // This check comes last, so cell lines under the rule count even after the earlier checks
    // dropped them.
    if (row > 0 && row <= element.rowFlags().size()
        && ReestrRules::cellLinesAlwaysCount(registry.formCode, registry.version))
        counts = true;
    return counts;
}

void TRWReestrData::appendInstalments(
    TReestr &registry, const TReestrAmount &line, const DueDate &due, std::optional<int> instalments)
{
    // Without a count, or when its magnitude is 100 or more, one line is added. Otherwise the
    // count is clamped to 1..kMaxInstalments, so zero or negative counts also give one line.
    int lines = 1;
    if (instalments && qAbs(*instalments) < 100)
        lines = qBound(1, *instalments, DueDate::kMaxInstalments);
    for (int k = 0; k < lines; ++k) {
        TReestrAmount added = line;
        // The first line uses due.date, and line k uses instalment k, or due.date when there is
        // none. A count of 3 gives due.date, instalments[1] and instalments[2].
        added.payDate = formatDate(k == 0 ? due.date : due.instalments.value(k, due.date));
        registry.amounts.append(added);
    }
}

void TRWReestrData::applyLiquidation(TReestr &registry, const BaseElement &element,
    TReestrAmount &line, DueDate &due, bool &counts)
{
    using ReestrRules::LiquidationRule;
    const ReestrAmountTemplate &amountTemplate = *element.reestr()->amount();
    const QString period = registry.PeriodString();
    QString expression = element.reestr()->recordText(QStringLiteral("liquidationdate"));
    // The template's liquidationdate record is replaced by the likvdate of the variation for the
    // current period; the last match wins.
    for (const TPayVariation &variation : amountTemplate.variations) {
        if (variation.period == period && !variation.likvdate.isEmpty())
            expression = variation.likvdate;
    }
    QString rvkid = m_document.fileAttributes().rvkid;
    if (rvkid.isEmpty())
        rvkid = registry.authorityId;
    const QDate authority = authorityDate(rvkid);
    // Without a valid authority date, the line, its dates and counts stay as computed.
    if (!authority.isValid())
        return;
    const auto tenWorkingDays = [&](const QDate &from) {
        return from.addDays(10 + m_calendar.WorkingDaysShift(10, from));
    };
    // "datervkid" + n working days [+ "." + months]
    const auto fromAuthorityDate = [&](const QString &text) {
        QDate start = authority;
        if (const auto months = monthsAfterDot(text))
            start = QDate(authority.year(), authority.month(), 1).addMonths(*months);
        const int days = numberFrom(text, 9).value_or(10);
        return start.addDays(days + m_calendar.WorkingDaysShift(days, start));
    };
    // An invalid date changes nothing. A valid one puts every instalment on that date and clears
    // the fallback to today.
    const auto everyInstalment = [&](const QDate &date) {
        if (!date.isValid())
            return;
        due.date = date;
        due.fellBackToToday = false;
        due.instalments.fill(date);
    };

    const QString &formCode = registry.formCode;
    const QString &version = registry.version;
    // The registry gets its own liquidation date, and the expression reverts to the ordinary pay
    // date, so the generic step below does not apply "datervkid" to the lines too.
    if (ReestrRules::liquidationDateForRegistry(formCode, version, m_document.periodCode())
        && expression.contains(QLatin1String("datervkid"))) {
        registry.liquidationDueDate = formatDate(fromAuthorityDate(expression));
        expression = amountTemplate.paydate;
    }

    const LiquidationRule rule = ReestrRules::liquidationRule(formCode, version);
    switch (rule) {
    case LiquidationRule::None:
        return;
    case LiquidationRule::RvkidUnlessLater:
        // Every element takes the authority date, except that nn_h_w takes it only when it is
        // earlier than the computed due date.
        if (element.tag() != QLatin1String("nn_h_w") || authority < due.date)
            everyInstalment(authority);
        return;
    case LiquidationRule::TenWorkingDaysToKbkType:
        // The shifted date is stored as text in kbkType, while the due dates stay as they are.
        line.kbkType = formatDate(tenWorkingDays(authority));
        return;
    case LiquidationRule::HalfYear:
    case LiquidationRule::ByMonthOfQuarter:
        // An element the rule does not concern keeps its dates; an element it rejects for this
        // month stops counting.
        if (const auto takes
            = ReestrRules::liquidationElementTakesDate(rule, element.tag(), authority.month())) {
            if (*takes)
                everyInstalment(tenWorkingDays(authority));
            else
                counts = false;
        }
        return;
    case LiquidationRule::Generic:
        break;
    }
    if (expression.contains(QLatin1String("datervkid"))) {
        everyInstalment(fromAuthorityDate(expression));
    } else if (expression.contains(QLatin1String("nolater"))) {
        QDate month(authority.year(), authority.month(), 1);
        if (const auto months = monthsAfterDot(expression))
            month = month.addMonths(*months);
        // The day is read from index 7, just after "nolater", and is capped at the month's length,
        // so 31 in a 30-day month gives the 30th. A missing day or a day below 1 changes nothing.
        const int day = numberFrom(expression, 7).value_or(0);
        if (day >= 1)
            everyInstalment(QDate(month.year(), month.month(), qMin(day, month.daysInMonth())));
    } else if (expression.contains(QLatin1String("inc"))) {
        // "inc" adds calendar days to the authority date, not working days.
        if (const auto days = numberFrom(expression, 3))
            everyInstalment(authority.addDays(*days));
    }
}

void TRWReestrData::postRules(TReestr &registry)
{
    using ReestrRules::OfficeFromStruct;
    switch (ReestrRules::officeFromStruct(registry.formCode, registry.version)) {
    case OfficeFromStruct::None:
        break;
    case OfficeFromStruct::Struct:
        // An empty structural code would wipe the office the return is filed with.
        if (!registry.structTaxOfficeCode.isEmpty())
            registry.taxOfficeCode = registry.structTaxOfficeCode;
        break;
    case OfficeFromStruct::StructElseCode2:
        // When both the structural code and code 2 are empty, the office code becomes empty.
        registry.taxOfficeCode = registry.structTaxOfficeCode.isEmpty()
            ? registry.taxOfficeCode2
            : registry.structTaxOfficeCode;
        break;
    }
    // Only returns without a liquidation mark are moved, so liquidation dates stay as
    // applyLiquidation set them.
    if (registry.liquidationMark.isEmpty()) {
        for (TReestrAmount &line : registry.amounts) {
            if (!ReestrRules::movesToTwentiethOfNextMonth(
                    registry.formCode, registry.version, line.elementCode, line.KBKText()))
                continue;
            const QDate date = parseDate(line.payDate);
            if (!date.isValid())
                continue;
            // Only pay dates in the years this condition lists are moved; any other date stays.
            if ((date.year() == 2006 && date.month() == 12) || date.year() == 2007
                || date.year() == 2008) {
                // The day is replaced by the 20th of the following month, so a date in December
                // moves to the 20th of January of the next year.
                const QDate next = QDate(date.year(), date.month(), 1).addMonths(1);
                line.payDate = QStringLiteral("20.") + next.toString(QStringLiteral("MM.yyyy"));
            }
        }
    }
    // underContract is only ever set here, never cleared.
    if (ReestrRules::contractDataSetsUnderContract(registry.formCode, registry.version)
        && !registry.contractNumber.isEmpty() && !registry.contractDate.isEmpty())
        registry.underContract = true;
}

} // namespace orva

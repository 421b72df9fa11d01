/*
 * Walks the included forms, pages and elements of a document and records findings as report lines.
 * The findings are values an element cannot hold, calculated values that differ from what their
 * formula gives now, value-check and check-script messages, half-filled rows, and amounts with too
 * many integer digits. The constructor gets a DocumentFormulaEngine (the document's own or a
 * private one) and runs the whole walk at once. run drives checkForm, checkPage and checkRows,
 * which pass each value to checkHeld and, for examined elements, to examine. Every finding goes
 * through add, which appends to m_lines and raises m_error when the finding sets an error.
 */
#include "formula/documenttotalcontrol.h"

#include "document/baseelement.h"
#include "document/currencyelement.h"
#include "document/decimaltext.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/textelements.h"
#include "formula/documentformulaengine.h"
#include "formula/formulaexceptions.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"

namespace orva {

namespace {

constexpr StringId kHeading = 82;
constexpr StringId kEnd = 92;
constexpr StringId kDiffers = 1656;
constexpr StringId kConditionFailed = 1657;
constexpr StringId kInvalidValue = 1658;
constexpr StringId kHalfFilledRow = 1659;
constexpr StringId kIntegerTooLong = 103034;

const QString kLogPrefix = QStringLiteral("(в DocumentTotalControl.TotalChecking): ");

// Accepts only 1 to 9 ASCII digits, so any text that passes fits an int for toInt: "12" passes,
// while "-1", "1.5" and "1234567890" do not.
bool isNonNegativeInteger(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Amounts are judged at four decimals, a text that is not a number counting as 0, as the
// amounts are compared everywhere else.
QString amountKey(const QString &text)
{
    // The text is trimmed first, so surrounding spaces never make two amounts differ.
    const auto rounded = decimal::rounded(text.trimmed(), 4);
    return rounded ? *rounded : QStringLiteral("0");
}

// Whether the stored value and the value a calculation would store are the same, read by the
// element's own rules: a number read back from a file keeps its leading zeros, a date its
// own spelling, a text its cut to the element's length.
bool sameValue(const BaseElement &element, const QString &stored, const QString &expected)
{
    // Identical texts are equal for every type. The cases below only widen equality for the listed
    // types, and any other type whose texts differ counts as different.
    if (stored == expected)
        return true;
    switch (element.elementType()) {
    case ElementType::Numeric: {
        const QString a = stored.trimmed();
        const QString b = expected.trimmed();
        // Both sides must be plain digits, so "007" and "7" can match here, while "-7" or "7.0"
        // never match through this branch.
        return isAsciiDigits(a) && isAsciiDigits(b) && decimal::compareIntegers(a, b) == 0;
    }
    case ElementType::Date: {
        const QDate a = parseDate(stored.trimmed());
        // A stored date that does not parse never matches, even when the expected text fails to
        // parse as well.
        return a.isValid() && a == parseDate(expected.trimmed());
    }
    case ElementType::String: {
        const auto &string = static_cast<const StringElement &>(element);
        // Matches only when the expected text is longer than the element's length and the stored
        // text is exactly its first length characters. For example, with length 3, expected
        // "abcdef" and stored "abc" match. A length of 0 turns this rule off.
        return string.length() > 0 && expected.size() > string.length()
            && stored == expected.left(string.length());
    }
    default:
        return false;
    }
}

// The digits before the decimal point, without a sign.
qsizetype integerDigits(const QString &text)
{
    // Only a leading minus is dropped, and everything before the dot counts. For example, "
    // -1234.56" gives 4, "1234" without a dot gives 4, and a leading plus sign would be counted as
    // a digit.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-')))
        t.remove(0, 1);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    return dot < 0 ? t.size() : dot;
}

} // namespace

// The dynamic_cast yields null when the document's engine is some other FormulaEngine. In that
// case a private engine is made and kept in m_ownEngine for the life of this object. run() comes
// last so that m_engine is set before any check uses it.
TDocumentTotalControl::TDocumentTotalControl(TDocumentData &document, int mode)
    : m_document(document)
    , m_mode(mode)
    , m_engine(dynamic_cast<DocumentFormulaEngine *>(&document.engine()))
{
    if (!m_engine) {
        m_ownEngine = std::make_unique<DocumentFormulaEngine>(document);
        m_engine = m_ownEngine.get();
    }
    run();
}

TDocumentTotalControl::~TDocumentTotalControl() = default;

QString TDocumentTotalControl::CheckValue(
    BaseElement &element, const QString &value, int sheet, int row)
{
    // examine calls this for every examined value, and whether the returned text is empty decides
    // if a RequiredMissing or ValueMessage line is made.
    return m_engine->check(element, value, sheet, row);
}

// lastAppendix is carried from form to form through one run. A ticked appendix (check box value
// "1") records its id, while an unticked one is skipped and leaves it unchanged. A form with a
// main form is included only when that main form is the last appendix recorded, and a form with
// neither a check box nor a main form is always included.
bool TDocumentTotalControl::isIncluded(const Form &form, QString &lastAppendix)
{
    if (!form.checkbox().isEmpty()) {
        if (form.GetCheckboxValue() != QLatin1String("1"))
            return false;
        lastAppendix = form.id();
        return true;
    }
    return form.mainFormId().isEmpty() || form.mainFormId() == lastAppendix;
}

bool TDocumentTotalControl::isExamined(const BaseElement &element)
{
    // Blank formulas do not count. Elements that are not examined only go through checkHeld, never
    // through examine.
    const ElementOptions &options = element.options();
    return !options.calcProc.trimmed().isEmpty() || !options.checkProc.trimmed().isEmpty()
        || options.islinefull || options.isNull;
}

void TDocumentTotalControl::add(CheckLineKind kind, const BaseElement *element, int sheet, int row,
    const QString &rowLabel, const QString &text, bool setsError)
{
    // The place is filled from the element when one is given. Lines without an element keep an
    // empty form, page, tag and name, and checkRows fills form and page afterwards. m_error only
    // ever goes from false to true.
    CheckReportLine line;
    line.kind = kind;
    line.text = text;
    line.setsError = setsError;
    if (element) {
        line.place.formId = element->form().id();
        line.place.pageCode = element->page().code();
        line.place.tag = element->tag();
        line.place.elementName = element->name();
    }
    line.place.sheet = sheet;
    line.place.row = row;
    line.place.rowLabel = rowLabel;
    m_lines.append(line);
    if (setsError)
        m_error = true;
}

void TDocumentTotalControl::run()
{
    AddLogMessage(QStringLiteral("Запуск проверки документа (в DocumentTotalControl): ")
            + m_document.type() + QLatin1Char('.') + m_document.version(),
        {}, LogInfo);
    // The heading and end lines never set the error flag, so a document without forms yields
    // exactly these two lines and no error.
    add(CheckLineKind::Heading, nullptr, -1, -1, {},
        GetStringOr(kHeading, QStringLiteral("Результат проверки документа:")), false);
    QString lastAppendix;
    // Forms go in document order: an appendix must be met before the forms naming it as their main
    // form, or those forms are left out.
    for (Form *form : m_document.forms()) {
        AddLogMessage(
            QStringLiteral("Запуск проверки формы ") + kLogPrefix + form->id(), {}, LogInfo);
        if (isIncluded(*form, lastAppendix))
            checkForm(*form);
        AddLogMessage(
            QStringLiteral("Завершение проверки формы ") + kLogPrefix + form->id(), {}, LogInfo);
    }
    add(CheckLineKind::End, nullptr, -1, -1, {},
        GetStringOr(kEnd, QStringLiteral("Проверка документа завершена.")), false);
    AddLogMessage(QStringLiteral("Проверка документа завершена"), {}, LogInfo);
}

void TDocumentTotalControl::checkForm(Form &form)
{
    const QList<Page *> pages = form.pages();
    for (int i = 0; i < pages.size(); ++i) {
        Page &page = *pages.at(i);
        AddLogMessage(
            QStringLiteral("Запуск проверки страницы ") + kLogPrefix + page.code(), {}, LogInfo);
        // The page index is passed on because checkPage skips the row check on the first pages of
        // some document types.
        checkPage(page, i);
        AddLogMessage(QStringLiteral("Завершение проверки страницы ") + kLogPrefix + page.code(),
            {}, LogInfo);
    }
}

void TDocumentTotalControl::checkPage(Page &page, int pageIndex)
{
    // A caption that reads as an integer is treated as a string id and looked up, falling back to
    // the caption. Any other caption is shown untrimmed.
    const QString caption = page.chname().trimmed();
    if (!caption.isEmpty()) {
        bool isId = false;
        const int id = caption.toInt(&isId);
        add(CheckLineKind::PageCaption, nullptr, -1, -1, {},
            isId ? GetStringOr(id, caption) : page.chname(), false);
    }
    Form &form = page.form();
    for (BaseElement *element : page.formElements()) {
        const bool examined = isExamined(*element);
        // Work elements are skipped unless examined; an element that is not a work element but is
        // not examined still goes through checkHeld.
        if (!examined && element->isWork())
            continue;
        const auto one = [&](const QString &value, int sheet) {
            checkHeld(*element, value, -1, sheet, {});
            if (examined)
                examine(*element, value, -1, sheet, {});
        };
        // For a list form with a form table, the element is checked once per sheet id with row -1.
        // Otherwise it is checked once with sheet -1 and row -1, including a list form that has no
        // form table.
        if (RecordTable *table = form.isList() ? form.formTable() : nullptr) {
            for (const int sheet : table->ids())
                one(element->GetValue(sheet, -1), sheet);
        } else {
            one(element->GetValue(-1, -1), -1);
        }
    }
    // Row checks run only for multi-row forms, and only from the page index FormulaExceptions
    // gives for this document type onwards. For example, a value of 1 skips the page at index 0.
    if (form.kind() == FormKind::MultiRow
        && pageIndex >= FormulaExceptions::pagesWithoutRowCheck(m_document.type()))
        checkRows(page);
}

void TDocumentTotalControl::checkRows(Page &page)
{
    RecordTable *rows = page.form().rowsetTable();
    if (!rows || page.cellElements().isEmpty())
        return;
    // Rows are numbered across sheets. With 10 rows per sheet, rows 1 to 10 lie on sheet 1 and row
    // 23 lies on sheet 3, since (23 - 1) / 10 + 1 = 3. qMax keeps a page reporting 0 rows from
    // dividing by zero.
    const int perSheet = qMax(1, page.rowsCount());
    const BaseElement *lineNumber = page.LineNumberElement();
    for (const int row : rows->ids()) {
        const int sheet = (row - 1) / perSheet + 1;
        // The label is the line-number element's value on that row when it is not blank, otherwise
        // the row id itself.
        QString label = QString::number(row);
        if (lineNumber) {
            const QString number = lineNumber->GetValue(sheet, row).trimmed();
            if (!number.isEmpty())
                label = number;
        }
        bool allFilled = true;
        bool allEmpty = true;
        bool anyFull = false;
        for (BaseElement *element : page.cellElements()) {
            const QString value = element->GetValue(sheet, row);
            checkHeld(*element, value, row, sheet, label);
            if (isExamined(*element))
                examine(*element, value, row, sheet, label);
            // Only cells that are not work elements and are marked islinefull decide the
            // half-filled state; work cells are still checked above.
            if (element->options().islinefull && !element->isWork()) {
                anyFull = true;
                if (element->IsValueEmpty(value, false))
                    allFilled = false;
                else
                    allEmpty = false;
            }
        }
        // A row is reported when at least one such cell is filled and another is empty. Rows with
        // all of them filled or all of them empty pass. This line does not set the error flag.
        if (anyFull && !allFilled && !allEmpty) {
            add(CheckLineKind::HalfFilledRow, nullptr, sheet, row, label,
                GetStringOr(kHalfFilledRow,
                    QStringLiteral("Не полностью заполнена строка ") + label + QLatin1Char('.'),
                    { label }),
                false);
            // add had no element here, so the form and page are written onto the line just
            // appended.
            m_lines.last().place.formId = page.form().id();
            m_lines.last().place.pageCode = page.code();
        }
    }
}

void TDocumentTotalControl::checkHeld(
    const BaseElement &e, const QString &v, int r, int s, const QString &rowLabel)
{
    // Work elements and empty values are never checked for what the element can hold.
    if (e.isWork() || v.isEmpty())
        return;
    // The value is cut to 200 characters in the message, and this finding sets the error flag.
    if (const QString error = e.holdError(v); !error.isEmpty()) {
        add(CheckLineKind::CannotHold, &e, s, r, rowLabel,
            QStringLiteral("значение \"%1\" недопустимо: %2").arg(v.left(200), error), true);
    }
    // Examined amounts are judged with their calculation below.
    if (const auto *currency = dynamic_cast<const CurrencyElement *>(&e);
        currency && !isExamined(e) && integerDigits(v) > currency->integerDigits()) {
        // Reported without setting the error flag. For an element allowing 10 integer digits,
        // "12345678901.5" has 11 and is reported.
        add(CheckLineKind::IntegerPartTooLong, &e, s, r, rowLabel,
            GetStringOr(kIntegerTooLong, QStringLiteral("слишком длинная целая часть числа")),
            false);
    }
}

namespace {

// Whether a stored value differs from what its formula gives; amounts are compared as
// amounts, and a combo box's value is its own.
bool differsFromFormula(const BaseElement &e, const QString &value, const QString &expected)
{
    // For an amount with a non-empty expected value, the element first formats the expected text,
    // and both sides then go through amountKey. Values that agree at four decimals count as the
    // same.
    const auto *currency = dynamic_cast<const CurrencyElement *>(&e);
    if (currency && !expected.isEmpty())
        return amountKey(value) != amountKey(currency->formatted(expected));
    // An empty expected amount falls through to the general rule, and a combo box never counts as
    // differing.
    return e.elementType() != ElementType::ComboBox && !sameValue(e, value, expected);
}

} // namespace

void TDocumentTotalControl::examine(
    BaseElement &e, const QString &v, int r, int s, const QString &rowLabel)
{
    const ElementOptions &options = e.options();
    // From sheet 2 on, elements whose calculation covers the whole form are skipped, so they are
    // judged only on sheet 1 or on a plain form (sheet -1).
    if (s >= 2 && m_engine->calculatesWholeForm(e))
        return;
    // A work element is examined only for its check formula; its calculation is never compared.
    if (e.isWork() && options.checkProc.trimmed().isEmpty())
        return;
    const Examined x { e, v, r, s, rowLabel };

    // The expected value is computed first so that checkAmountWidth can judge the formula's result
    // as well as the stored value.
    const std::optional<QString> expected = expectedValue(x);
    if (expected)
        compareWithFormula(x, *expected);

    const QString message = CheckValue(e, v, s, r);
    if (!message.isEmpty()) {
        // A required value counts as missing when it is empty, or for an amount when it is exactly
        // "0"; any other message is a ValueMessage.
        const bool missing = options.isNull
            && (v.isEmpty()
                || (e.elementType() == ElementType::Currency && v == QLatin1String("0")));
        const CheckLineKind kind
            = missing ? CheckLineKind::RequiredMissing : CheckLineKind::ValueMessage;
        // Outside a rowset the message sets the error flag and ends the examination, so neither
        // the width check nor the check script runs. Inside a rowset the line does not set the
        // error flag, and examination goes on.
        if (!e.isInRowset()) {
            add(kind, &e, s, r, {}, message, true);
            return;
        }
        add(kind, x, message, false);
    }
    checkAmountWidth(x, expected);
    // The value-check message is handed to the script so that an identical answer is not reported
    // twice.
    if (!options.checkProc.trimmed().isEmpty())
        runCheckScript(x, message);
}

// The value the calculation would store here, with the same sheet, row and rules; only for
// elements that are calculated at all, and whose value is not meant to differ.
std::optional<QString> TDocumentTotalControl::expectedValue(const Examined &x)
{
    // checktocalcresult turns the comparison off entirely, and then no FormulaFailed or CannotHold
    // line is made either.
    if (x.element.options().checktocalcresult)
        return std::nullopt;
    // Sheets below 1, such as the -1 of plain forms, are calculated as sheet 1.
    const DocumentFormulaEngine::Calculation calculation
        = m_engine->calculation(x.element, x.value, x.sheet < 1 ? 1 : x.sheet, x.row);
    // A value whose formula no longer computes cannot be confirmed: it stays, reported.
    if (!calculation.error.isEmpty() && !x.value.trimmed().isEmpty()) {
        // Only a non-empty stored value is reported; an empty one with a failing formula gives no
        // line.
        add(CheckLineKind::FormulaFailed, x,
            QStringLiteral("формула не вычисляется, значение не подтверждено: ")
                + calculation.error,
            true);
    }
    const std::optional<QString> &expected = calculation.value;
    // What the formula gives and the element cannot hold was never stored.
    if (expected && !expected->isEmpty()) {
        if (const StoredValue held = x.element.storedForm(*expected); !held.error.isEmpty()) {
            add(CheckLineKind::CannotHold, x,
                QStringLiteral("результат формулы \"%1\" не может быть сохранён: %2")
                    .arg(expected->left(200), held.error),
                true);
            // Nothing is compared for such a result, so no DiffersFromFormula line follows.
            // checkAmountWidth then judges the stored value instead.
            return std::nullopt;
        }
    }
    // May be absent (not calculated or failed) or empty; an empty text is compared like any other
    // result.
    return expected;
}

void TDocumentTotalControl::compareWithFormula(const Examined &x, const QString &expected)
{
    BaseElement &e = x.element;
    bool differs = differsFromFormula(e, x.value, expected);
    // A form-level value of a list is calculated from sheet 1 by a recalculation, but from
    // its own sheet when a change in another form reaches every sheet: either is the
    // program's own value.
    if (differs && !e.isInRowset() && e.form().isList() && x.sheet > 1
        && m_engine->formulaSheet(e, x.sheet) != x.sheet) {
        // Passing x.sheet as the given sheet makes the formula read the element's own sheet, and
        // the value stands if it matches either calculation. When this second calculation gives
        // nothing, the first verdict stays.
        if (const auto own = m_engine->calculatedValue(e, x.value, x.sheet, x.row, x.sheet))
            differs = differsFromFormula(e, x.value, *own);
    }
    if (differs) {
        // A difference always sets the error flag.
        add(CheckLineKind::DiffersFromFormula, x,
            GetStringOr(kDiffers, QStringLiteral("значение не совпадает с рассчитанным")), true);
    }
}

// An amount, or what its formula gives, with more integer digits than the element allows.
void TDocumentTotalControl::checkAmountWidth(
    const Examined &x, const std::optional<QString> &expected)
{
    const auto *currency = dynamic_cast<const CurrencyElement *>(&x.element);
    // Only amounts have an integer width to judge.
    if (!currency)
        return;
    // A non-empty expected value is judged in place of the stored one, so a result too wide is
    // reported even when the stored value is short. For example, expected "1234567.00" against 6
    // allowed integer digits is reported, without setting the error flag.
    const QString judged = expected && !expected->isEmpty() ? *expected : x.value;
    if (!judged.trimmed().isEmpty() && integerDigits(judged) > currency->integerDigits()) {
        add(CheckLineKind::IntegerPartTooLong, x,
            GetStringOr(kIntegerTooLong, QStringLiteral("слишком длинная целая часть числа")),
            false);
    }
}

// The element's check script: "222" and "333" are the repository's two fixed answers, any
// other answer is a message (or the id of one), unless the value check said it already.
void TDocumentTotalControl::runCheckScript(const Examined &x, const QString &message)
{
    BaseElement &e = x.element;
    const FormulaResult script = m_engine->environment().Execute(
        x.value, e.options().checkProc, QuotedIds::AsInterfaceTexts, x.row, x.sheet, e);
    // A failed run or an empty answer means the value passes the script.
    if (!script.ok || script.value.isEmpty())
        return;
    if (script.value == QLatin1String("222")) {
        add(CheckLineKind::ConditionFailed, x,
            GetStringOr(kConditionFailed, QStringLiteral("не выполнено условие проверки")), true);
        return;
    }
    if (script.value == QLatin1String("333")) {
        add(CheckLineKind::InvalidValue, x,
            GetStringOr(kInvalidValue, QStringLiteral("недопустимое значение: ")) + x.value, true);
        return;
    }
    if (script.value == message)
        return;
    QString text = script.value;
    // An answer of one to nine digits is looked up as a string id only on multilingual pages, and
    // only for elements that are not tagged n_s or n_p and are not sheet-number elements.
    // Elsewhere the digits are reported as they are.
    if (e.tag() != QLatin1String("n_s") && e.tag() != QLatin1String("n_p") && !e.isSheetNumber()
        && e.page().isMultilang() && isNonNegativeInteger(text)) {
        // An id without a text stays the answer as it is, not an error of the whole check.
        text = GetStringOr(text.toInt(), text);
    }
    // Every remaining answer sets the error flag.
    add(CheckLineKind::ScriptMessage, x, text, true);
}

} // namespace orva

/*
 * Builds one page field from its structure.xml node and runs each change of its value. The
 * constructor picks where the value is stored, then readCommon reads the attributes, the `show`
 * child (readShow), the required `check` child and the default. A typed value goes through
 * EnterValue: lock, stored form, validation, the on-exit formula, then the check, and SetValue
 * stores it. SetValue then sets off the page change record, the views, the registry amount, the
 * recalculation of dependents, line renumbering and document attributes. Values read from a file
 * go through LoadNormalize instead.
 */
#include "document/baseelement.h"

#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/elementview.h"
#include "document/form.h"
#include "document/formulaengine.h"
#include "document/page.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmlescape.h"
#include "repository/referencebook.h"
#include "repository/store.h"

namespace orva {

namespace {

// Used as the prefix of the error text that localisedName reports when a name's string id cannot
// be loaded.
const QString kNamePrefix
    = QStringLiteral("[BaseElement.Create]: Ошибка подгрузки названия элемента: ");

// Names that are line labels ("1", "05", "1.2.", "100.1") stay as written.
bool isLineLabel(const QString &name)
{
    // Any name with a dot as its fourth character counts, whatever its length: "1.2." and "100.1"
    // both match here.
    if (name.size() >= 4 && name.at(3) == QLatin1Char('.'))
        return true;
    // A single digit such as "1". A two-character label must start with '0', so "05" matches and
    // "10" does not.
    if (name.size() == 1 && isAsciiDigit(name.at(0)))
        return true;
    if (name.size() == 2 && name.at(0) == QLatin1Char('0') && name.at(1) >= QLatin1Char('1')
        && name.at(1) <= QLatin1Char('9'))
        return true;
    // Four characters with a dot second and a digit third, such as "1.25".
    return name.size() == 4 && name.at(1) == QLatin1Char('.') && isAsciiDigit(name.at(2));
}

// Latin letters and the upper half of the 8-bit Cyrillic code page (letters above all) start
// names that are texts, never string ids.
bool startsAsText(const QString &name)
{
    // An empty name is not text, so on multilingual pages it still goes to localisedName.
    if (name.isEmpty())
        return false;
    const QChar c = name.at(0);
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
        return true;
    // Any code unit from 0x80 upward counts, so every non-ASCII first character marks a text, not
    // only Cyrillic letters.
    return c.unicode() >= 0x80;
}

// The attribute is trimmed first. A missing, empty or non-numeric value gives `fallback`: with no
// getvaluesheet the option is -1, and an addingonmerge of "0" or "2" reads as not 1.
int integerAttribute(const TMSXMLDOMNode &node, const char *name, int fallback)
{
    bool ok = false;
    const int value = node.getAttribute(QString::fromLatin1(name)).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// An exact, case-sensitive match, so "true" is not taken where "1" is expected.
bool attributeIs(const TMSXMLDOMNode &node, const char *name, const char *value)
{
    return node.getAttribute(QString::fromLatin1(name)) == QLatin1String(value);
}

// Any non-empty value sets the flag, "0" included.
bool attributeSet(const TMSXMLDOMNode &node, const char *name)
{
    return !node.getAttribute(QString::fromLatin1(name)).isEmpty();
}

QString childText(const TMSXMLDOMNode &node, const char *name)
{
    const TMSXMLDOMNode child = node.firstChildElement(QString::fromLatin1(name));
    return child ? child.text() : QString();
}

} // namespace

// The storage kind is chosen before readCommon runs. A rowset cell always uses the multi-row
// tables, even on a multi-sheet form. Other elements follow the form kind, and simple forms keep
// the InElement default. readCommon runs inside the base constructor, so its calls to SetRawValue
// and GetRawValue reach BaseElement's own versions.
BaseElement::BaseElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type)
    : m_page(page)
    , m_elementType(type)
    , m_placement(placement)
{
    if (placement == ElementPlacement::Cell)
        m_storage = StorageKind::MultiRowTables;
    else if (page.form().kind() == FormKind::MultiSheet)
        m_storage = StorageKind::MultiSheetTable;
    else if (page.form().kind() == FormKind::MultiRow)
        m_storage = StorageKind::MultiRowTables;
    readCommon(node);
}

BaseElement::~BaseElement() = default;

Form &BaseElement::form() const
{
    return m_page.form();
}

TDocumentData &BaseElement::document() const
{
    return m_page.document();
}

QString BaseElement::place() const
{
    return form().id() + QLatin1Char('.') + m_page.code() + QLatin1Char('.') + m_tag;
}

bool BaseElement::isMultilang() const
{
    return m_page.isMultilang();
}

QString BaseElement::localisedElementName(const QString &name) const
{
    // Names stay as written on single-language pages. On multilingual pages they also stay when
    // they are line labels, start as text, or are just "%". Only the rest are looked up as string
    // ids.
    if (!isMultilang() || isLineLabel(name) || startsAsText(name)
        || name.trimmed() == QLatin1String("%"))
        return name;
    return localisedName(name, kNamePrefix);
}

TMSXMLDOMNode BaseElement::checkOf(const TMSXMLDOMNode &node)
{
    return node.firstChildElement(QStringLiteral("check"));
}

void BaseElement::readCommon(const TMSXMLDOMNode &node)
{
    m_tag = node.getAttribute(QStringLiteral("tag"));
    m_type = node.getAttribute(QStringLiteral("type"));
    // getvaluesheet defaults to -1 when the attribute is absent or not a number.
    m_options.getvaluesheet = integerAttribute(node, "getvaluesheet", -1);
    m_nameSource = node.getAttribute(QStringLiteral("name"));
    // The written name is kept in m_nameSource so the field can also be found by its string id.
    m_name = localisedElementName(m_nameSource);

    m_options.isspaces = attributeIs(node, "isspaces", "1");
    m_default = node.getAttribute(QStringLiteral("value"));
    m_options.pageCount = node.getAttribute(QStringLiteral("pageCount"));
    m_options.linenbr = integerAttribute(node, "linenbr", 0);
    m_options.calcLookup = platformBool(node.getAttribute(QStringLiteral("calcLookup")));
    m_options.calcProc = childText(node, "calc-proc");
    m_options.checkProc = childText(node, "check-proc");
    m_options.checkProc2 = childText(node, "check-proc2");
    m_options.onexitProc = childText(node, "onexit-proc");
    // auto-calc and fixed-column accept "true" in any case. The is-null flag of the `check` child
    // accepts only lowercase "true".
    m_options.autoCalc = node.getAttribute(QStringLiteral("auto-calc"))
                             .compare(QLatin1String("true"), Qt::CaseInsensitive)
        == 0;
    m_options.rtsum = attributeIs(node, "rtsum", "1");
    m_options.calcAlways = attributeIs(node, "calcAlways", "1");
    m_options.dependency = node.getAttribute(QStringLiteral("dependency"));
    m_options.trans = attributeIs(node, "trans", "1");
    m_options.checktocalcresult = attributeSet(node, "checktocalcresult");
    // Either attribute set to "1" makes the element read-only. Nothing here clears the flag.
    if (attributeIs(node, "is-edit", "1") || attributeIs(node, "is-edit-np", "1"))
        m_readOnly = true;
    m_options.fixedColumn = node.getAttribute(QStringLiteral("fixed-column"))
                                .compare(QLatin1String("true"), Qt::CaseInsensitive)
        == 0;
    m_options.islinefull = attributeIs(node, "islinefull", "1");
    m_options.printTop = integerAttribute(node, "PrintTop", 0);
    m_options.printLeft = integerAttribute(node, "PrintLeft", 0);
    m_options.issymbol = attributeIs(node, "issymbol", "1");
    m_options.sheetNumber = attributeIs(node, "page", "1");
    m_options.printrestangled = attributeSet(node, "printrestangled");
    m_options.print = attributeSet(node, "print");
    m_options.work = attributeIs(node, "work", "1");
    m_options.lbshow = node.getAttribute(QStringLiteral("lbshow"));
    m_options.isauthagency = attributeIs(node, "isauthagency", "1");
    m_options.setsprvalue = node.getAttribute(QStringLiteral("setsprvalue"));
    m_options.sprfilename = node.getAttribute(QStringLiteral("sprfilename"));
    // Merging adds by default: only an absent value or exactly 1 gives true.
    m_options.addingonmerge = integerAttribute(node, "addingonmerge", 1) == 1;
    m_options.printformat = node.getAttribute(QStringLiteral("printformat"));

    // readShow runs after `work` and `type` are read, because it uses them to decide whether a
    // missing `show` child is allowed.
    readShow(node);
    const TMSXMLDOMNode check = checkOf(node);
    // Every element needs a `check` child; the error names the page, the tag, the structure path
    // and the node's line.
    if (!check) {
        throw TDocError(DocErrorCode::MissingCheckNode,
            QStringLiteral("Нарушена структура репозитория!\rОтсутствует тег <check> на странице ")
                + m_page.code() + QStringLiteral(" (элемент ") + m_tag + QStringLiteral(", ")
                + m_page.structurePath() + QStringLiteral(", строка ")
                + QString::number(node.lineNumber()) + QLatin1Char(')'));
    }
    m_options.isNull = check.getAttribute(QStringLiteral("is-null")) == QLatin1String("true");
    if (const TMSXMLDOMNode links = node.firstChildElement(QStringLiteral("links"))) {
        for (const TMSXMLDOMNode &link : links.childElements()) {
            // Children of `links` with empty text are skipped.
            if (!link.text().isEmpty())
                m_options.links.append(link.text());
        }
    }
    m_options.help = childText(node, "help");
    // Help is localised only when its trimmed text is a string id. Otherwise it is kept untrimmed.
    if (isMultilang() && isStringIdName(m_options.help.trimmed()))
        m_options.help = localisedName(m_options.help.trimmed(), kNamePrefix);
    m_reestr = TReestrInfo::fromNode(node, m_tag);
    // A registry role of nc-code1 on any element marks the whole document.
    if (m_reestr && m_reestr->is("nc-code1"))
        document().setNcCode1Present();

    // The default is applied last, once the tag is known, because applyDefault passes the kno and
    // kno1 values on to the document.
    applyDefault(m_default);
    // The element starts view-only exactly when its page does.
    m_viewOnly = m_page.isReadOnly();
}

void BaseElement::readShow(const TMSXMLDOMNode &node)
{
    const TMSXMLDOMNode show = node.firstChildElement(QStringLiteral("show"));
    // Without a `show` child, only work fields and memo-type elements may stay off the page; any
    // other element throws.
    if (!show) {
        // Work fields and static memos may stay off the page; anything else needs a place.
        if (m_options.work || m_type == QLatin1String("memo"))
            return;
        throw TDocError(DocErrorCode::UnknownElementType,
            QStringLiteral("Нарушена структура документа! Отсутствует тег <show> элемента %1.%2 "
                           "(%3, строка %4)")
                .arg(m_page.code(), m_tag, m_page.structurePath(),
                    QString::number(node.lineNumber())));
    }
    // Reads one required integer of `show`. An absent or blank attribute also fails toInt and
    // throws, with the offending text quoted.
    const auto required = [&](const char *name) {
        bool ok = false;
        const QString text = show.getAttribute(QString::fromLatin1(name));
        const int value = text.trimmed().toInt(&ok);
        if (!ok) {
            throw TDocError(DocErrorCode::UnknownElementType,
                QStringLiteral(
                    "Нарушена структура документа! Атрибут %1 тега <show> элемента %2.%3 "
                    "не является целым числом: \"%4\" (%5, строка %6)")
                    .arg(QString::fromLatin1(name), m_page.code(), m_tag, text,
                        m_page.structurePath(), QString::number(show.lineNumber())));
        }
        return value;
    };
    m_show.left = required("left");
    m_show.top = required("top");
    m_show.width = required("width");
    m_show.height = required("height");
    const QString style = show.getAttribute(QStringLiteral("fontstyle"));
    // Only the single letters "b" and "i" are recognised, so "bi" sets neither bold nor italic.
    m_show.bold = style == QLatin1String("b");
    m_show.italic = style == QLatin1String("i");
    m_show.fontName = show.getAttribute(QStringLiteral("fontname"));
    // fontsize falls back to 0 when absent or not a number.
    m_show.fontSize = integerAttribute(show, "fontsize", 0);
    m_show.centre = attributeIs(show, "centre", "1");
}

void BaseElement::applyDefault(const QString &value)
{
    // A default containing "@passport" is registered with the page and the element's own value is
    // cleared. The kno lines below then read the cleared value, so such a default gives the
    // document an empty tax office.
    m_default = value;
    SetRawValue(value);
    if (value.contains(QLatin1String("@passport"))) {
        m_page.addPassportDefault(value, this);
        // m_value is cleared directly rather than through SetRawValue.
        m_value.clear();
    }
    // The tax offices of the document follow their fields from the start.
    if (m_tag == QLatin1String("kno"))
        document().setKno(GetRawValue());
    else if (m_tag == QLatin1String("kno1"))
        document().setKno1(GetRawValue());
}

QString BaseElement::requireLength(const TMSXMLDOMNode &node, bool mustBeOne) const
{
    const TMSXMLDOMNode check = checkOf(node);
    // An absent length and one of only blanks both count as missing.
    if (!check.hasAttribute(QStringLiteral("length"))
        || check.getAttribute(QStringLiteral("length")).trimmed().isEmpty())
        throwLengthMissing();
    const QString length = check.getAttribute(QStringLiteral("length")).trimmed();
    // The comparison is made on the trimmed text, so " 1 " passes the mustBeOne test.
    if (mustBeOne && length != QLatin1String("1"))
        throwLengthInvalid();
    return length;
}

void BaseElement::throwLengthMissing() const
{
    throw TDocError(DocErrorCode::BadElementLength,
        QStringLiteral("Ошибка в структуре репозитория!\rНе указана длина элемента: ")
            + m_page.code() + QLatin1Char('.') + m_tag + QStringLiteral(" (")
            + m_page.structurePath() + QLatin1Char(')'));
}

void BaseElement::throwLengthInvalid() const
{
    throw TDocError(DocErrorCode::BadElementLength,
        QStringLiteral("Ошибка в структуре репозитория!\rУказана некорректная длина элемента: ")
            + m_page.code() + QLatin1Char('.') + m_tag + QStringLiteral(" (")
            + m_page.structurePath() + QLatin1Char(')'));
}

QString BaseElement::Validate(const QString &text) const
{
    return holdError(text);
}

QString BaseElement::textError(const QString &text) const
{
    // Characters XML cannot carry are reported before the line-break rule, whatever the element
    // type.
    if (const QString bad = firstCharacterXmlCannotCarry(text); !bad.isEmpty())
        return QStringLiteral("Недопустимый символ %1 в значении.").arg(bad);
    switch (m_elementType) {
    // Labels and static memos may hold several lines.
    case ElementType::Label:
    case ElementType::StaticMemo:
        return {};
    default:
        // Every other field is edited on one line: a line break could never be typed there.
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            return QStringLiteral("Значение должно умещаться в одну строку.");
        return {};
    }
}

StoredValue BaseElement::storedForm(const QString &text) const
{
    // A file gives a value of blanks back empty.
    if (text.trimmed().isEmpty())
        return {};
    return { text, textError(text) };
}

QString BaseElement::holdError(const QString &text) const
{
    // The base rule for holding a value is just storedForm's error, so an empty result means the
    // element can hold it.
    return storedForm(text).error;
}

QString BaseElement::entryLock(int sheet) const
{
    // The checks run in order and the first reason found is returned. View-only state of the
    // element or the document wins over the read-only flag, which wins over identification. Only
    // then does the page's model decide for the given sheet.
    if (m_viewOnly || document().isReadOnly())
        return QStringLiteral("документ открыт только для просмотра");
    if (m_readOnly)
        return QStringLiteral("элемент только для чтения");
    if (m_page.isIdentificationElement(*this))
        return QStringLiteral("элемент идентифицирует документ и не изменяется");
    return m_page.disabledByModel(*this, sheet);
}

ValueEntry BaseElement::EnterValue(int sheet, int row, const QString &typed)
{
    ValueEntry entry;
    // The typed text is kept until the stored form is known, so a refused entry returns what the
    // user typed.
    entry.value = typed;
    entry.refusal = entryLock(sheet);
    if (!entry.stored())
        return entry;
    // enteredForm may refuse what storedForm alone would accept, for example a text longer than
    // its field.
    const StoredValue form = enteredForm(typed);
    if (!form.error.isEmpty()) {
        entry.refusal = form.error;
        return entry;
    }
    entry.value = form.text;
    const QString &value = entry.value;
    TDocumentData &doc = document();
    // Texts, numbers and dates left empty are not judged; lists and ticks always are.
    const bool judged = !value.isEmpty()
        || (m_elementType != ElementType::Numeric && m_elementType != ElementType::String
            && m_elementType != ElementType::Date);
    // Amounts of an additional declaration are corrections: neither validated nor checked.
    const bool correction
        = m_elementType == ElementType::Currency && doc.documentKind() == DocumentKind::Additional;
    // Corrections still run the on-exit formula below; only validation and the check are skipped
    // for them.
    if (judged && !correction && !value.isEmpty()) {
        entry.refusal = Validate(value);
        if (!entry.stored())
            return entry;
    }
    if (judged) {
        entry.refusal = RunOnExit(value, sheet, row);
        if (!entry.stored())
            return entry;
    }
    // A numeric field in the "date" role holds a year. A year the form version does not cover only
    // adds a notice, and the value is stored anyway. A non-numeric text reads as year 0.
    if (m_elementType == ElementType::Numeric && !value.isEmpty() && hasRole("date")
        && doc.type() != QLatin1String("zavotr") && doc.type() != QLatin1String("zavnk")
        && !doc.store().IsVersionForYear(doc.type(), doc.version(), value.toInt())) {
        entry.notice = GetStringOr(217, QStringLiteral("Сообщение")) + QStringLiteral(" : ")
            + GetStringOr(439, QStringLiteral("Период не соответствует версии формы."));
    }
    const bool tick = m_elementType == ElementType::Check
        || m_elementType == ElementType::ApplicationCheck || m_elementType == ElementType::Radio;
    // The check's message never stops the entry; ticks and corrections are not checked at all.
    if (!tick && !correction)
        entry.checkMessage = CheckValue(value, sheet, row);
    // SetValue applies storedForm again to the already stored form, and does nothing more when the
    // value is unchanged.
    SetValue(sheet, row, value);
    const bool fills = m_elementType == ElementType::Numeric || m_elementType == ElementType::String
        || m_elementType == ElementType::Currency;
    // Reference names are filled only for numeric, string and currency fields with a setsprvalue
    // list.
    if (fills && !m_options.setsprvalue.isEmpty())
        FillFromReference(sheet, row, value);
    return entry;
}

void BaseElement::logRefused(const QString &text, const QString &error)
{
    // The NUL separator keeps the text and the error apart in the key. Only the last pair is
    // remembered, so a different value in between lets the same refusal be logged again.
    const QString key = text + QChar(0) + error;
    if (key == m_lastRefused)
        return;
    m_lastRefused = key;
    // The logged text is cut to 200 characters.
    AddLogMessage(QStringLiteral("[BaseElement.SetValue]: значение \"") + text.left(200)
            + QStringLiteral("\" не сохранено (") + place() + QStringLiteral("): ") + error,
        {}, LogError);
}

void BaseElement::throwMismatch(const QString &text) const
{
    const QString message = QStringLiteral("Значение \"") + text
        + QStringLiteral("\" элемента не соответствует типу \"") + m_type + QStringLiteral("\" (")
        + place() + QStringLiteral(")!");
    // The message is logged before it is thrown, so it stays in the log even when a caller catches
    // the error.
    AddLogMessage(message, {}, LogError);
    throw TDocError(DocErrorCode::ValueTypeMismatch, message);
}

QString BaseElement::normalizeLoaded(const QString &text, const QString &, bool)
{
    return text;
}

QString BaseElement::LoadNormalize(const QString &text, const QString &previous, bool add)
{
    // The kno and kno1 fields pass their loaded value on to the document. Forms listed in
    // DocumentExceptions skip the document attributes while the file is read.
    QString result = normalizeLoaded(text, previous, add);
    if (m_tag == QLatin1String("kno"))
        document().setKno(result);
    else if (m_tag == QLatin1String("kno1"))
        document().setKno1(result);
    if (m_reestr && !DocumentExceptions::skipsAttributesOnRead(form().id()))
        document().UpdateDocumentAttributes(*this, result);
    return result;
}

QString BaseElement::GetValue(int sheet, int row) const
{
    // Simple forms answer from the element itself, and every sheet and row gives the same value.
    // Other storage kinds ask the form's tables.
    if (m_storage == StorageKind::InElement)
        return GetRawValue();
    return form().readValue(*this, sheet, row);
}

void BaseElement::beforeStore(int, int, const QString &) { }

void BaseElement::storeValue(int sheet, int row, const QString &text)
{
    // Work fields are not written to the file: their values change nothing a save keeps.
    if (m_storage == StorageKind::InElement) {
        // `before` is compared with what GetRawValue gives after the store, because a derived
        // SetRawValue may cut the text. A value cut back to what it was marks nothing.
        const QString before = GetRawValue();
        SetRawValue(text);
        // A value cut to the element's length may be what it was. The record tables of list
        // forms mark their own changes.
        if (GetRawValue() != before && !m_options.work)
            document().markModified();
    } else if (m_options.work) {
        // A work field in a table is written while the modified flag is held quiet, so the write
        // never marks the document changed.
        const ModifiedFlag::QuietScope quiet(document().modifiedFlag());
        form().writeValue(*this, sheet, row, text);
    } else {
        form().writeValue(*this, sheet, row, text);
    }
}

void BaseElement::SetValue(int sheet, int row, const QString &input)
{
    // The recursion mark is set back to idle (-20) on every call, before anything else.
    m_recursionMark = -20;
    // A value the element cannot hold is never stored: the file would not read back. The old
    // value stays; the whole-document check reports what the formula would give.
    const StoredValue stored = storedForm(input);
    if (!stored.error.isEmpty()) {
        logRefused(input, stored.error);
        return;
    }
    const QString &text = stored.text;
    TDocumentData &doc = document();
    // The document's tax office follows the field even when the value turns out unchanged below.
    if (m_tag == QLatin1String("kno"))
        doc.setKno(text);
    else if (m_tag == QLatin1String("kno1"))
        doc.setKno1(text);
    // beforeStore runs before the equality test, so what it does to other elements (exclusive
    // ticks) also happens for an unchanged value.
    beforeStore(sheet, row, text);
    if (GetValue(sheet, row) == text) {
        // A value that differs only in its formatting still shows in the stored form.
        if (text != input)
            NotifyRefresh();
        return;
    }
    // The order matters: the value is stored and the change registered before views refresh and
    // dependents recalculate, because these read the new value.
    storeValue(sheet, row, text);

    m_page.RegisterChange({ this, sheet, row });
    NotifyRefresh();
    if (m_reestr && m_reestr->isAmount())
        updateAmount(row, GetValue(sheet, row));
    // Dependents are recalculated with forcing when the element has trans="1" or
    // DocumentExceptions names its page and tag.
    const bool forced
        = m_options.trans || DocumentExceptions::forcesPropagation(m_page.code(), m_tag);
    doc.engine().recalcDependents(*this, sheet, row, forced);
    if (isInRowset())
        m_page.RenumberLines(row > 0 ? (row - 1) / qMax(1, m_page.rowsCount()) + 1 : sheet);
    if (m_reestr)
        doc.UpdateDocumentAttributes(*this, text);
}

void BaseElement::updateAmount(int row, const QString &text)
{
    ReestrAmountTemplate *amount = m_reestr->amount();
    bool present = amount->present;
    // An empty text clears the amount and makes it absent. A non-zero number makes it present, and
    // a zero keeps the mark it had.
    if (text.isEmpty()) {
        amount->value.clear();
        present = false;
    } else {
        amount->value = text;
        // A zero keeps the mark it had: a calculated zero does not make an amount present.
        if (TextToFloatSafe(text) != 0)
            present = true;
    }
    amount->present = present;
    if (isInRowset() && row > 0) {
        // Flags are grown with false up to `row`. With one flag stored and row 3, two are appended
        // and index 2 is set. Row 0 and form-level calls leave the flags alone.
        while (m_rowFlags.size() < row)
            m_rowFlags.append(false);
        m_rowFlags[row - 1] = present;
    }
}

bool BaseElement::IsValueEmpty(const QString &text, bool compareWithDefaults) const
{
    // The empty string is empty for every type, whatever `compareWithDefaults` says.
    if (text.isEmpty())
        return true;
    switch (m_elementType) {
    case ElementType::Currency:
    case ElementType::Numeric:
    case ElementType::Check:
    case ElementType::ApplicationCheck:
    case ElementType::Radio:
    case ElementType::ComboEdit:
        // For numbers, ticks and editable combos only the exact text "0" counts; "0.00" does not.
        if (text == QLatin1String("0"))
            return true;
        break;
    case ElementType::Date:
        // A date is empty as "0" or as the bare mask "  .  .    ".
        if (text == QLatin1String("0") || text == QLatin1String("  .  .    "))
            return true;
        break;
    default:
        break;
    }
    if (!compareWithDefaults)
        return false;
    // With defaults compared, any text of a sheet-number element counts as empty, as does any text
    // at all when the default is a taxpayer-data default.
    return m_options.sheetNumber || text == m_default
        || m_default.contains(QLatin1String("@passport"));
}

void BaseElement::AddView(ElementView *view)
{
    // Null views and views already registered are ignored, so each view is notified once.
    if (view && !m_views.contains(view))
        m_views.append(view);
}

void BaseElement::RemoveView(ElementView *view)
{
    // Removes every occurrence; a view that was never added is a no-op.
    m_views.removeAll(view);
}

void BaseElement::NotifyRefresh() const
{
    for (ElementView *view : m_views)
        view->refresh();
}

void BaseElement::NotifyDeleteRow(int row) const
{
    for (ElementView *view : m_views)
        view->deleteRow(row);
}

void BaseElement::NotifyEnableState(ViewEnableState state) const
{
    for (ElementView *view : m_views)
        view->setEnableState(state);
}

void BaseElement::EnableView(int index, bool flag)
{
    // The read-only flag is stored even when `index` is out of range and no view changes.
    m_readOnly = flag;
    if (index < 1 || index > m_views.size())
        return;
    m_views.at(index - 1)->setEnableState(
        flag ? ViewEnableState::Enabled : ViewEnableState::Disabled);
}

void BaseElement::addDependent(BaseElement *dependent, bool sameForm)
{
    QList<BaseElement *> &list = sameForm ? m_sameFormDependents : m_otherFormDependents;
    // Each list keeps a dependent only once, however often a formula names the element.
    if (!list.contains(dependent))
        list.append(dependent);
}

void BaseElement::clearDependents()
{
    m_sameFormDependents.clear();
    m_otherFormDependents.clear();
}

void BaseElement::Calculate(int sheet, int row, bool all)
{
    // The three formula entry points only forward to the document's engine with this element.
    document().engine().calculate(*this, sheet, row, all);
}

QString BaseElement::CheckValue(const QString &value, int sheet, int row)
{
    return document().engine().check(*this, value, sheet, row);
}

QString BaseElement::RunOnExit(const QString &value, int sheet, int row)
{
    return document().engine().runOnExit(*this, value, sheet, row);
}

void BaseElement::FillFromReference(int sheet, int row, const QString &code)
{
    // For each "page.tag" item of the list, the name of `code` from the reference book is split
    // among the targets. Example: list "p1.a;p1.b", name "ABCDEFGH" and `a` of length 3 give `a`
    // "ABC" and `b` the rest, "DEFGH".
    const QString list = m_options.setsprvalue;
    const QStringList items = list.split(QLatin1Char(';'));
    const ReferenceBooks books = document().referenceBooks();
    qsizetype consumed = 0;
    int offset = 0;
    for (const QString &item : items) {
        // `consumed` counts the item and its ';', so `rest` below is the list text after this
        // item.
        consumed += item.size() + 1;
        const qsizetype dot = item.indexOf(QLatin1Char('.'));
        // An item without a dot, or naming no element, is skipped and does not advance `offset`.
        BaseElement *target = dot < 0
            ? nullptr
            : document().FindElement(item.left(dot).trimmed(), item.mid(dot + 1).trimmed());
        if (!target)
            continue;
        const QString name = books.GetElValueByCode(code, m_options.sprfilename);
        if (name.isEmpty())
            continue;
        const QString rest = consumed < list.size() ? list.mid(consumed) : QString();
        QString slice;
        // While at least four characters of the list remain, the target takes a slice of its own
        // text length; a target without one takes the whole name. The last target takes everything
        // after `offset`.
        if (rest.size() >= 4) {
            const int length = target->textLength().value_or(int(name.size()));
            slice = name.mid(offset, length);
            offset += length;
        } else {
            slice = name.mid(offset);
        }
        // Each target goes through its own SetValue, so its stored form and everything a change
        // sets off apply to the slice.
        target->SetValue(sheet, row, slice);
    }
}

} // namespace orva

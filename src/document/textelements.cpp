/*
 * Constructs the text-field elements from their repository nodes and decides how each turns text
 * into a stored, loaded or entered value. A string takes its length from the node, cuts stored and
 * in-memory values to it and refuses longer typed text. List elements read an optional length from
 * the check node. A combo box keeps its items, translated when they are string ids, and maps
 * foreign values to its first item or an error. A lookup combo box resolves its reference book
 * through the document at construction and accepts only keys found in it.
 */
#include "document/textelements.h"

#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/page.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "repository/referencebook.h"
#include "repository/store.h"

namespace orva {

namespace {

// Resource string ids of the fixed-length, too-long and missing-book messages used below.
constexpr StringId kFixedLength = 1642;
constexpr StringId kLengthMismatch = 1885;
constexpr StringId kNoBookOrKey = 796;

bool lengthFixed(const TMSXMLDOMNode &check)
{
    // Only the exact text "true" fixes the length; "1" or "TRUE" do not.
    return check.getAttribute(QStringLiteral("is-length-fixed")) == QLatin1String("true");
}

} // namespace

StringElement::StringElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::String)
{
    // Only the exact value "1" makes the field read-only.
    if (node.getAttribute(QStringLiteral("isreadonly")) == QLatin1String("1"))
        setReadOnly(true);
    bool ok = false;
    m_length = requireLength(node).toInt(&ok);
    // A length that is not an integer always throws. The 1 to 255 range is enforced only without a
    // datatype attribute, so length "300" throws plainly but is kept when a datatype is given. A
    // length of 0 or below then disables every cut.
    if (!ok || (!node.hasAttribute(QStringLiteral("datatype")) && (m_length < 1 || m_length > 255)))
        throwLengthInvalid();
    m_lengthFixed = lengthFixed(checkOf(node));
    // During construction this call resolves to StringElement's own SetRawValue, so a value
    // already held that is longer than the length is cut to it.
    SetRawValue(GetRawValue());
}

void StringElement::SetRawValue(const QString &text)
{
    // With length 5, "abcdefg" is kept as "abcde"; with a length of 0 or less nothing is cut.
    BaseElement::SetRawValue(m_length > 0 && text.size() > m_length ? text.left(m_length) : text);
}

StoredValue StringElement::storedForm(const QString &text) const
{
    // A whitespace-only text is stored as empty with no error. Other text is cut first, and
    // textError judges the cut text.
    if (text.trimmed().isEmpty())
        return {};
    const QString cut = m_length > 0 && text.size() > m_length ? text.left(m_length) : text;
    return { cut, textError(cut) };
}

StoredValue StringElement::enteredForm(const QString &typed) const
{
    // holdError sees the uncut typed text, so a too-long entry is refused rather than silently cut
    // as storedForm would do.
    if (const QString error = holdError(typed); !error.isEmpty())
        return { {}, error };
    return storedForm(typed);
}

QString StringElement::holdError(const QString &text) const
{
    if (m_length > 0 && text.size() > m_length)
        return GetStringOr(
                   kLengthMismatch, QStringLiteral("Длина значения не соответствует заданной."))
            + QStringLiteral(" (%1 > %2)").arg(text.size()).arg(m_length);
    return textError(text);
}

QString StringElement::Validate(const QString &text) const
{
    if (const QString error = holdError(text); !error.isEmpty())
        return error;
    // With a fixed length of 10, a text of 9 characters fails. So does an empty text whenever the
    // length is positive.
    if (m_lengthFixed && m_length != text.size())
        return GetFormattedString(kFixedLength, { QString::number(m_length) });
    return {};
}

ListElement::ListElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type)
    : BaseElement(page, node, placement, type)
{
    const TMSXMLDOMNode check = checkOf(node);
    // A blank or absent length leaves 0, and columnWidth then reports 50. A non-integer throws.
    const QString length = check.getAttribute(QStringLiteral("length")).trimmed();
    if (!length.isEmpty()) {
        bool ok = false;
        m_length = length.toInt(&ok);
        if (!ok)
            throwLengthInvalid();
    }
    m_lengthFixed = lengthFixed(check);
}

ComboBoxElement::ComboBoxElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : ListElement(page, node, placement, ElementType::ComboBox)
{
    const TMSXMLDOMNode list = node.firstChildElement(QStringLiteral("valuelist"));
    // Items are translated unless the valuelist says translate="0"; a node without a valuelist
    // counts as translating.
    const bool translate
        = !list || list.getAttribute(QStringLiteral("translate")) != QLatin1String("0");
    for (const TMSXMLDOMNode &item : list.childElements()) {
        QString text = item.text();
        // sourceItems and items are filled in step, so an index means the same item in both.
        m_sourceItems.append(text);
        if (translate && isMultilang() && isStringIdName(text.trimmed())) {
            text = localisedName(text.trimmed(),
                QStringLiteral("[ComboBoxElement.Create]: Ошибка подгрузки названия элемента: "));
        }
        m_items.append(text);
    }
    // A default of the first item is set only for two or more items; a single item leaves the
    // value as read.
    if (m_items.size() >= 2)
        SetRawValue(m_items.first());
}

bool ComboBoxElement::isTypedIn() const
{
    return options().checkProc.trimmed() == QLatin1String("#stavka_nds");
}

StoredValue ComboBoxElement::storedForm(const QString &text) const
{
    if (m_items.isEmpty() || m_items.contains(text) || isTypedIn())
        return BaseElement::storedForm(text);
    // An empty foreign value becomes the first item. Any other value is refused with the item
    // list, cut to 500 characters.
    if (text.isEmpty())
        return { m_items.first(), {} };
    return { {}, QStringLiteral("нет в списке: ") + m_items.join(QStringLiteral(", ")).left(500) };
}

QString ComboBoxElement::normalizeLoaded(const QString &text, const QString &, bool)
{
    // On pages whose code reads indexes, an integer text names an item by position. In a shifted
    // version, "7" becomes index 6 while "5" stays 5. An index outside the items throws; a
    // non-integer text falls through to the matching below.
    if (DocumentExceptions::comboReadsIndexes(page().code())) {
        bool ok = false;
        int index = text.trimmed().toInt(&ok);
        if (ok) {
            if (DocumentExceptions::comboIndexShifted(document().version()) && index > 5)
                --index;
            if (index < 0 || index >= m_items.size())
                throwMismatch(text);
            return m_items.at(index);
        }
    }
    // Without items there is nothing to fall back to: the value stays; so does a typed rate.
    if (m_items.isEmpty() || m_items.contains(text) || isTypedIn())
        return text;
    // A loaded text that is not an item is replaced by the first item.
    return m_items.first();
}

ComboEditElement::ComboEditElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : ListElement(page, node, placement, ElementType::ComboEdit)
{
}

LookupComboBoxElement::LookupComboBoxElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : ListElement(page, node, placement, ElementType::LookupComboBox)
{
    m_source = node.getAttribute(QStringLiteral("source"));
    m_keyfield = node.getAttribute(QStringLiteral("keyfield"));
    m_initfield = node.getAttribute(QStringLiteral("initfield"));
    m_initcriteria = node.getAttribute(QStringLiteral("initcriteria"));
    m_addEmpty = node.getAttribute(QStringLiteral("addemptyrecord")) == QLatin1String("1");
    // Both the source and the key field are required; the error names the page code and the
    // element tag.
    if (m_source.isEmpty() || m_keyfield.isEmpty()) {
        throw TDocError(DocErrorCode::ReferenceBook,
            GetStringOr(kNoBookOrKey,
                QStringLiteral("Для элемента выбора из справочника не указан справочник или "
                               "ключевое поле."))
                + QStringLiteral(" (") + page.code() + QLatin1Char('.') + tag() + QLatin1Char(')'));
    }
    QString error;
    // When the book cannot be had, the error text filled in by the lookup becomes the exception's
    // message.
    m_book = document().referenceBook(m_source, m_addEmpty, &error);
    if (!m_book)
        throw TDocError(DocErrorCode::ReferenceBook, error);
    // The key field must be a column of the loaded book, or every later rowOf lookup would search
    // a missing column.
    if (m_book->columnIndex(m_keyfield) < 0) {
        throw TDocError(DocErrorCode::ReferenceBook,
            QStringLiteral("В справочнике %1 нет поля %2 (%3.%4)")
                .arg(m_source, m_keyfield, page.code(), tag()));
    }
}

int LookupComboBoxElement::rowOf(const QString &value) const
{
    return m_book->locate(m_keyfield, value);
}

StoredValue LookupComboBoxElement::enteredForm(const QString &typed) const
{
    const StoredValue stored = storedForm(typed);
    // Storage errors, empty values and keys found in the book pass unchanged; any other text is
    // refused with the book and field names.
    if (!stored.error.isEmpty() || stored.text.isEmpty() || rowOf(stored.text) >= 0)
        return stored;
    return { {}, QStringLiteral("нет в справочнике %1 (поле %2)").arg(m_source, m_keyfield) };
}

LabelElement::LabelElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::Label)
{
    m_printLongFormat = node.getAttribute(QStringLiteral("PrintLongFormat"));
    m_printMonth = node.getAttribute(QStringLiteral("PrintMonth"));
}

StaticMemoElement::StaticMemoElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement)
    : BaseElement(page, node, placement, ElementType::StaticMemo)
{
    // Translation is on unless the attribute is exactly "0". The element is always marked a work
    // element.
    m_translate = node.getAttribute(QStringLiteral("translate")) != QLatin1String("0");
    mutableOptions().work = true;
}

} // namespace orva

#pragma once
// Text fields: the free string, the drop-down list of fixed items, the editable list, the
// choice from a reference book, the label and the static memo.

#include "document/baseelement.h"

namespace orva {

class ReferenceTable;

class StringElement : public BaseElement
{
public:
    StringElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    int columnWidth() const override { return m_length; }
    QString Validate(const QString &text) const override;
    // Cut to the length, wherever the value is kept (a calculated text may be longer).
    StoredValue storedForm(const QString &text) const override;
    QString holdError(const QString &text) const override;
    // Cuts the value to the length in memory.
    void SetRawValue(const QString &text) override;
    int length() const { return m_length; }
    std::optional<int> textLength() const override { return m_length; }
    bool isLengthFixed() const { return m_lengthFixed; }

protected:
    // Typed text is never cut: a text longer than the field is refused.
    StoredValue enteredForm(const QString &typed) const override;

private:
    int m_length = 0;
    bool m_lengthFixed = false;
};

// What the list elements share: a length (50 when absent or not positive) and its fixed flag.
class ListElement : public BaseElement
{
public:
    int columnWidth() const override { return m_length > 0 ? m_length : 50; }
    int length() const { return m_length; }
    bool isLengthFixed() const { return m_lengthFixed; }

protected:
    ListElement(
        Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type);

private:
    int m_length = 0;
    bool m_lengthFixed = false;
};

class ComboBoxElement : public ListElement
{
public:
    ComboBoxElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    const QStringList &items() const { return m_items; }
    // The items as the repository writes them, before string ids became texts.
    const QStringList &sourceItems() const { return m_sourceItems; }
    // One of the items (an empty value is the first); any text when there are no items or
    // when a VAT rate is typed into the list.
    StoredValue storedForm(const QString &text) const override;
    // Whether a value may be typed instead of chosen (VAT rates).
    bool isTypedIn() const;

protected:
    QString normalizeLoaded(const QString &text, const QString &previous, bool add) override;

private:
    QStringList m_items;
    QStringList m_sourceItems;
};

class ComboEditElement : public ListElement
{
public:
    ComboEditElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
};

class LookupComboBoxElement : public ListElement
{
public:
    LookupComboBoxElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    const QString &source() const { return m_source; }
    const QString &keyfield() const { return m_keyfield; }
    const QString &initfield() const { return m_initfield; }
    const QString &initcriteria() const { return m_initcriteria; }
    bool addEmptyRecord() const { return m_addEmpty; }
    // The loaded reference book (shared by the document's elements of that book).
    const ReferenceTable &book() const { return *m_book; }
    // The book's row whose key column holds `value`; -1 when none.
    int rowOf(const QString &value) const;

protected:
    // A key of the book (or nothing): the window offers no other.
    StoredValue enteredForm(const QString &typed) const override;

private:
    QString m_source;
    QString m_keyfield;
    QString m_initfield;
    QString m_initcriteria;
    bool m_addEmpty = false;
    const ReferenceTable *m_book = nullptr;
};

class LabelElement : public BaseElement
{
public:
    LabelElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    int columnWidth() const override { return 100; }
    const QString &printLongFormat() const { return m_printLongFormat; }
    const QString &printMonth() const { return m_printMonth; }

private:
    QString m_printLongFormat;
    QString m_printMonth;
};

// Static text shown on the page; never stored, always a work element.
class StaticMemoElement : public BaseElement
{
public:
    StaticMemoElement(Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);
    int columnWidth() const override { return -1; }
    bool translate() const { return m_translate; }

private:
    bool m_translate = true;
};

} // namespace orva

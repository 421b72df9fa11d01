#pragma once
// One field of a page: what it reads from its node in structure.xml, where its value lives for
// a sheet and row, how it normalises values read from a file, how it validates input, and what
// a new value sets off (exclusions, document attributes, dependents, views).

#include "document/reestrinfo.h"
#include "foundation/xml/domdocument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orva {

class ElementView;
class Form;
class FormulaEngine;
class Page;
class TDocumentData;
enum class ViewEnableState;

enum class ElementType {
    Numeric,
    Currency,
    Date,
    Check,
    ApplicationCheck,
    Radio,
    String,
    ComboBox,
    ComboEdit,
    LookupComboBox,
    Label,
    StaticMemo,
};

// Where an element keeps its value.
enum class StorageKind {
    InElement = 0, // simple forms
    MultiRowTables = 1, // rowset table for cells, form table otherwise
    MultiSheetTable = 2, // the form table of a multi-sheet form
};

// Where in the page description an element was defined.
enum class ElementPlacement {
    FormLevel,
    Cell, // a rowset cell of a multi-row form
    Table, // a rowset cell of a multi-sheet form: one value per sheet
};

// One place a cell element is shown at: one per row of its rowset.
struct DisplayPosition
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool work = false;
};

// The `show` child.
struct ElementShow
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool bold = false;
    bool italic = false;
    QString fontName;
    int fontSize = 0;
    bool centre = false;
};

// Attributes the model stores for the views, printing, checks and the registry, as read.
struct ElementOptions
{
    QString pageCount;
    bool calcLookup = false;
    QString calcProc;
    QString checkProc;
    QString checkProc2;
    QString onexitProc;
    bool autoCalc = false;
    bool isNull = false;
    QStringList links;
    bool checktocalcresult = false;
    QString help;
    int linenbr = 0; // > 0: a line-number element
    bool rtsum = false;
    bool calcAlways = false;
    QString dependency;
    bool trans = false;
    bool fixedColumn = false;
    bool islinefull = false;
    QString lbshow;
    int printTop = 0;
    int printLeft = 0;
    bool issymbol = false;
    bool sheetNumber = false; // attribute page="1"
    bool printrestangled = false;
    bool print = false;
    bool work = false;
    bool isspaces = false;
    int getvaluesheet = -1;
    bool isauthagency = false;
    QString setsprvalue;
    QString sprfilename;
    QString printformat;
    bool addingonmerge = true;
};

// A value in the form an element stores it, or why the element cannot hold it.
struct StoredValue
{
    QString text;
    QString error; // empty: the element holds `text`
};

// What entering a value came to (a field left in the window, a value given to orva-cli).
struct ValueEntry
{
    QString value; // the value in its stored form; the text as given when it was refused
    QString refusal; // why nothing was stored: locked field, validation or on-exit formula
    QString checkMessage; // the check's message: the value was stored all the same
    QString notice; // information that stops nothing
    bool stored() const { return refusal.isEmpty(); }
};

class BaseElement
{
public:
    BaseElement(
        Page &page, const TMSXMLDOMNode &node, ElementPlacement placement, ElementType type);
    virtual ~BaseElement();
    BaseElement(const BaseElement &) = delete;
    BaseElement &operator=(const BaseElement &) = delete;

    ElementType elementType() const { return m_elementType; }
    const QString &type() const { return m_type; }
    const QString &tag() const { return m_tag; }
    const QString &name() const { return m_name; }
    // The `name` attribute as written: a string id on multilingual pages, whose text in the
    // other language a user may also know the field by.
    const QString &nameSource() const { return m_nameSource; }
    const QString &defaultValue() const { return m_default; }
    const ElementOptions &options() const { return m_options; }
    const ElementShow &show() const { return m_show; }
    bool isWork() const { return m_options.work; }
    bool isSheetNumber() const { return m_options.sheetNumber; }
    bool isLineNumber() const { return m_options.linenbr > 0; }
    StorageKind storageKind() const { return m_storage; }
    bool isInRowset() const { return m_placement == ElementPlacement::Cell; }
    bool isTableElement() const { return m_placement == ElementPlacement::Table; }
    int column() const { return m_column; }
    void setColumn(int column) { m_column = column; }
    // Width of the element's table column; -1 when it has none.
    virtual int columnWidth() const = 0;
    // The length a text of this element is cut to, when it has one of its own.
    virtual std::optional<int> textLength() const { return std::nullopt; }

    Page &page() const { return m_page; }
    Form &form() const;
    TDocumentData &document() const;
    // "form id.page code.tag", for messages.
    QString place() const;

    // The value itself for simple forms; the default for list forms.
    virtual QString GetRawValue() const { return m_value; }
    virtual void SetRawValue(const QString &text) { m_value = text; }
    // An empty answer: valid. Otherwise the message for the user. Covers what the element can
    // hold (holdError) and the rules of typing (fixed lengths, bounds).
    virtual QString Validate(const QString &text) const;
    // Any value for this element, typed, calculated or merged, in the form the element stores
    // and a file reads back: numbers in fixed notation at the element's precision, fixed-length
    // numbers padded, dates "dd.mm.yyyy", texts cut to their length. `error` when the element
    // cannot hold the value at all (the value is then never stored).
    virtual StoredValue storedForm(const QString &text) const;
    // The one entry of a value a user gives the element at (sheet, row): refused when the
    // field is locked for the user, when the value is nothing the element takes or the
    // on-exit formula stops it; otherwise the check runs, the value is stored in the element's
    // form with everything a change sets off, and names are filled from a reference book.
    ValueEntry EnterValue(int sheet, int row, const QString &typed);
    // Why the user may not change the element on `sheet` now; empty when he may.
    QString entryLock(int sheet) const;
    // Why the element cannot hold `text` as it stands (a value read from a file or typed):
    // digits, length, width, a line break in a single-line field; empty when it can.
    virtual QString holdError(const QString &text) const;
    // A value read from a file in the stored form; TDocError 99005 when it does not fit.
    QString LoadNormalize(const QString &text, const QString &previous = {}, bool add = false);
    // Whether a merged file's value is added to this element's value instead of replacing it.
    virtual bool addsOnMerge() const { return false; }

    // The value at (sheet, row); row -1 for form-level elements. Empty when nothing is stored.
    QString GetValue(int sheet, int row) const;
    // The text GetValue answers at any place, where the element keeps it itself (simple
    // forms), for reading without a copy; null where a list form's records keep it. Valid
    // until the value changes.
    const QString *storedText() const
    {
        return m_storage == StorageKind::InElement ? &m_value : nullptr;
    }
    // Stores a value and sets off what a change sets off; nothing for an unchanged value.
    void SetValue(int sheet, int row, const QString &text);

    // Empty by the element's type ("0" for numbers and ticks, the date mask for dates); with
    // `compareWithDefaults` also sheet numbers, the default and taxpayer-data defaults.
    bool IsValueEmpty(const QString &text, bool compareWithDefaults) const;

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isViewOnly() const { return m_viewOnly; }
    void setViewOnly(bool viewOnly) { m_viewOnly = viewOnly; }
    bool isEditable() const { return !m_readOnly && !m_viewOnly; }

    const TReestrInfo *reestr() const { return m_reestr.get(); }
    bool hasRole(const char *role) const { return m_reestr && m_reestr->is(role); }
    bool isSum1() const { return hasRole("sum1"); }
    // Per row of a cell element: whether its registry amount is present.
    const QList<bool> &rowFlags() const { return m_rowFlags; }

    const QList<DisplayPosition> &displayPositions() const { return m_positions; }
    void addDisplayPosition(const DisplayPosition &position) { m_positions.append(position); }

    // Views, in registration order.
    void AddView(ElementView *view);
    void RemoveView(ElementView *view);
    int viewCount() const { return int(m_views.size()); }
    void NotifyRefresh() const;
    void NotifyDeleteRow(int row) const;
    void NotifyEnableState(ViewEnableState state) const;
    // Stores `flag` as the read-only flag and enables the view at 1-based `index` exactly when
    // the flag is set; nothing for an index out of range.
    void EnableView(int index, bool flag);

    // Elements whose calculation formula reads this one.
    const QList<BaseElement *> &sameFormDependents() const { return m_sameFormDependents; }
    const QList<BaseElement *> &otherFormDependents() const { return m_otherFormDependents; }
    void addDependent(BaseElement *dependent, bool sameForm);
    void clearDependents();

    // Guard of the recalculation: the place of the calculation under way, -20 when idle.
    int recursionMark() const { return m_recursionMark; }
    void setRecursionMark(int mark) { m_recursionMark = mark; }

    // Formula entry points, run by the document's formula engine.
    void Calculate(int sheet, int row, bool all);
    QString CheckValue(const QString &value, int sheet, int row);
    QString RunOnExit(const QString &value, int sheet, int row);

    // Fills the targets listed in `setsprvalue` from the name of `code` in `sprfilename`.
    void FillFromReference(int sheet, int row, const QString &code);

protected:
    // The type-specific part of LoadNormalize.
    virtual QString normalizeLoaded(const QString &text, const QString &previous, bool add);
    // A typed value in the stored form; refused where storing would change what was typed
    // beyond its form (a text longer than its field).
    virtual StoredValue enteredForm(const QString &typed) const { return storedForm(typed); }
    // What every stored value must be: characters a file can carry, one line in fields shown
    // on one line. The message, or empty.
    QString textError(const QString &text) const;
    // What setting `text` does to other elements before it is stored (exclusive ticks).
    virtual void beforeStore(int sheet, int row, const QString &text);
    // Throws the type-mismatch error for `text`.
    [[noreturn]] void throwMismatch(const QString &text) const;
    // TDocError 10005 for a missing or invalid length.
    [[noreturn]] void throwLengthMissing() const;
    [[noreturn]] void throwLengthInvalid() const;
    // The `length` of the `check` child: 10005 when missing or, with `mustBeOne`, not "1".
    QString requireLength(const TMSXMLDOMNode &node, bool mustBeOne = false) const;
    static TMSXMLDOMNode checkOf(const TMSXMLDOMNode &node);
    void setDefault(const QString &value) { m_default = value; }
    ElementOptions &mutableOptions() { return m_options; }
    // The default with the taxpayer-data rule: registered with the page and cleared.
    void applyDefault(const QString &value);
    bool isMultilang() const;

private:
    void readCommon(const TMSXMLDOMNode &node);
    void readShow(const TMSXMLDOMNode &node);
    QString localisedElementName(const QString &name) const;
    void storeValue(int sheet, int row, const QString &text);
    void updateAmount(int row, const QString &text);
    // Logs a value the element cannot hold, once for the same value and reason.
    void logRefused(const QString &text, const QString &error);

    Page &m_page;
    ElementType m_elementType;
    ElementPlacement m_placement;
    StorageKind m_storage = StorageKind::InElement;
    bool m_readOnly = false;
    bool m_viewOnly = false;
    QString m_value;
    QString m_type;
    QString m_tag;
    QString m_name;
    QString m_nameSource;
    QString m_default;
    ElementOptions m_options;
    ElementShow m_show;
    std::unique_ptr<TReestrInfo> m_reestr;
    QList<bool> m_rowFlags;
    QList<DisplayPosition> m_positions;
    QList<ElementView *> m_views;
    QList<BaseElement *> m_sameFormDependents;
    QList<BaseElement *> m_otherFormDependents;
    int m_column = 0;
    int m_recursionMark = -20;
    QString m_lastRefused;
};

} // namespace orva

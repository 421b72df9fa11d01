#pragma once
// One page of a form: its attributes and elements as structure.xml describes them, its static
// texts from text.xml, and the per-sheet work on its elements (sheet numbers, line numbers,
// column sums, pending changes, dependent states, edit mode).

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orva {

class BaseElement;
class Form;
class TDocumentData;
class TextElement;

// A changed value whose dependents in other forms still have to be recalculated.
struct ElementValInfo
{
    BaseElement *element = nullptr;
    int sheet = 0;
    int row = 0;
    bool operator==(const ElementValInfo &) const = default;
};

inline size_t qHash(const ElementValInfo &change, size_t seed = 0)
{
    return qHashMulti(seed, change.element, change.sheet, change.row);
}

class Page
{
public:
    // Reads the page's structure.xml and text.xml from the repository. TDocError for a broken
    // description (naming the file), TStoreError for a missing or malformed file.
    Page(Form &form, const QString &code);
    ~Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    Form &form() const { return m_form; }
    TDocumentData &document() const;
    const QString &code() const { return m_code; }
    const QString &name() const { return m_name; }
    const QString &chname() const { return m_chname; }
    const QString &cvsid() const { return m_cvsid; }
    const QString &orient() const { return m_orient; }
    bool isStroka() const { return m_stroka; }
    // The page colour in the platform's colour value, when the page gives one.
    std::optional<quint32> color() const { return m_color; }
    int backgroundHeight() const { return m_backgroundHeight; }
    int backgroundWidth() const { return m_backgroundWidth; }
    void setBackgroundSize(int width, int height);
    bool isMultilang() const;
    const QStringList &pageCountList() const { return m_pageCount; }
    // The structure.xml the page was read from.
    const QString &structurePath() const { return m_structurePath; }

    // Elements outside the rowset (and, in a multi-sheet form, the table elements), in file
    // order.
    const QList<BaseElement *> &formElements() const { return m_formElementList; }
    // Rowset cells of a multi-row form, in definition order.
    const QList<BaseElement *> &cellElements() const { return m_cellElementList; }
    const std::vector<std::unique_ptr<TextElement>> &textElements() const { return m_texts; }
    const QList<BaseElement *> &radioElements() const { return m_radios; }
    // Taxpayer-data defaults: the default text and its element, for the registration data.
    const QList<QPair<QString, BaseElement *>> &passportDefaults() const { return m_passport; }
    int cellCount() const { return int(m_cellElementList.size()); }
    // Rows of the page's rowset; 0 without one.
    int rowsCount() const { return m_rowsCount; }
    // Form-level elements before the rowset; with rowsetPosition, where the rowset stands.
    int formElementsBeforeRowset() const { return m_beforeRowset; }
    bool hasRowset() const { return m_hasRowset; }
    // 1-based index of the first row marked work; 0 when none.
    int firstWorkRow() const { return m_firstWorkRow; }
    // Columns of the page's cells in the rowset table.
    QList<int> cellColumns() const;

    // Form-level elements first unless `cellsOnly`, then cells; null when none.
    BaseElement *FindElement(const QString &tag, bool cellsOnly = false) const;
    // The first cell when it is a line-number element.
    BaseElement *LineNumberElement() const;

    // Sum of the column of the cell (multi-row) or table (multi-sheet) element `tag` over the
    // rows of `sheet` (all rows when sheet < 1); empty text when there is no such element.
    QString ColumnSum(const QString &tag, int sheet) const;
    // Sum of the column of `sumTag` over the records whose `keyTag` column holds `key`.
    QString KeyedColumnSum(const QString &keyTag, const QString &sumTag, const QString &key) const;

    void RenumberSheetNumbers(int sheet);
    // The sheet number as a sheet-number element shows it: left-padded with "0" to its length.
    static QString sheetNumberText(const BaseElement &element, int sheet);
    void RenumberLines(int sheet);

    void RegisterChange(const ElementValInfo &change);
    const QList<ElementValInfo> &pendingChanges() const { return m_pending; }
    void FlushChanges();
    void discardChanges();
    void BuildDependencies();
    void ApplyDependentStates();
    // Whether the enable rules of the model (a `dependency` tick not set, contract or notice
    // data of a document that has none) disable `element` on `sheet`; the reason, or empty.
    QString disabledByModel(const BaseElement &element, int sheet) const;
    void SetEditMode(bool flag);
    // An element that identifies a document opened for correction or partly filled: it stays
    // locked, whatever the edit mode. The one rule the views and orva-cli follow.
    bool isIdentificationElement(const BaseElement &element) const;
    void SetReadOnly(bool flag);
    bool isReadOnly() const { return m_readOnly; }

    // Used while elements are built.
    void addPassportDefault(const QString &text, BaseElement *element);
    void addRadio(BaseElement *element) { m_radios.append(element); }

private:
    void readStructure();
    void readRowset(const class TMSXMLDOMNode &rowset);
    void readTexts();
    void addFormElement(std::unique_ptr<BaseElement> element, bool countBeforeRowset);
    [[noreturn]] void throwBroken(const QString &detail) const;
    bool hasContract() const;
    void buildDependenciesOf(BaseElement &element);

    Form &m_form;
    QString m_code;
    QString m_name;
    QString m_chname;
    QString m_cvsid;
    QString m_orient;
    QString m_structurePath;
    bool m_stroka = false;
    bool m_readOnly = false;
    std::optional<quint32> m_color;
    int m_backgroundHeight = 0;
    int m_backgroundWidth = 0;
    QStringList m_pageCount;
    std::vector<std::unique_ptr<BaseElement>> m_elements; // owns form-level and cells
    QList<BaseElement *> m_formElementList;
    QList<BaseElement *> m_cellElementList;
    std::vector<std::unique_ptr<TextElement>> m_texts;
    QList<BaseElement *> m_radios;
    QList<QPair<QString, BaseElement *>> m_passport;
    QList<ElementValInfo> m_pending;
    QSet<ElementValInfo> m_pendingSet;
    // Per sheet, the rowset table's layout and write count when its line numbers were last
    // made right.
    struct NumberedSheet
    {
        std::uint64_t layout = 0;
        std::uint64_t writes = 0;
    };
    std::vector<NumberedSheet> m_numberedSheets; // sheet n at n - 1
    int m_rowsCount = 0;
    int m_beforeRowset = 0;
    bool m_hasRowset = false;
    int m_firstWorkRow = 0;
};

} // namespace orva

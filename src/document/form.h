#pragma once
// One form of a document (the main form or an appendix): its pages in form.xml order, element
// look-up, the dependents of its formulas and its pending changes. The list kinds keep their
// values in record tables.

#include "repository/store.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace orva {

class BaseElement;
class Page;
class RecordTable;
class TDocumentData;

enum class FormKind { Simple, MultiRow, MultiSheet };

class Form
{
public:
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    FormKind kind() const { return m_kind; }
    bool isList() const { return m_kind != FormKind::Simple; }
    TDocumentData &document() const { return m_document; }
    const QString &id() const { return m_id; }
    const QString &cvsid() const { return m_cvsid; }
    const QString &name() const { return m_name; }
    // "simple", "list" or "multilist".
    const QString &formType() const { return m_formType; }
    const QString &mainFormId() const { return m_mainFormId; }
    const QString &checkbox() const { return m_checkbox; }
    bool isMultilang() const { return m_multilang; }
    bool isReadOnly() const { return m_readOnly; }

    QList<Page *> pages() const;
    Page *FindPage(const QString &code) const;
    // Only the page with that code: form-level elements first unless cells are requested,
    // then cells.
    BaseElement *FindElement(const QString &pageCode, const QString &tag, bool includeCells) const;
    // The value at sheet 1 of the element the checkbox reference names; "0" (and a log line)
    // when it names no element.
    QString GetCheckboxValue() const;

    void BuildDependencies();
    // Recalculates the dependents of the pending changes of every page, then of the main form.
    void FlushChanges();
    // Drops the pending changes without recalculating (a document being freed).
    void discardChanges();
    void SetReadOnly(bool flag);
    // The main form, looked up by its id on first use; null when there is none.
    Form *mainForm();

    // Form-level columns handed out so far.
    int formColumnCount() const { return m_formColumns; }
    int nextFormColumn();

    // Storage of list forms; simple forms keep values in their elements.
    virtual RecordTable *formTable() const { return nullptr; }
    virtual RecordTable *rowsetTable() const { return nullptr; }
    virtual int sheetCount() const { return 1; }
    virtual QString readValue(const BaseElement &element, int sheet, int row) const;
    virtual void writeValue(BaseElement &element, int sheet, int row, const QString &text);
    // Every element of every page (form-level, then cells, page by page).
    QList<BaseElement *> allElements() const;

    // Used while pages are built.
    virtual int addCellColumn() { return 0; }
    virtual void rowsetRead(Page &page);

protected:
    friend std::unique_ptr<Form> createForm(TDocumentData &document, const TFormDefs &defs);

    Form(TDocumentData &document, const TFormDefs &defs, FormKind kind);
    // Builds the pages; called once the object is complete.
    virtual void buildPages();
    // Writes the non-empty defaults that need no taxpayer data of `elements` into record `id`
    // of `table`, and refreshes their views.
    void writeDefaults(RecordTable &table, int id, const QList<BaseElement *> &elements);
    // Makes record `id` of `table` exist, creating the missing records up to it with the
    // defaults of `elements`: a value of one sheet or row never lands in another's record.
    void ensureRecord(RecordTable &table, int id, const QList<BaseElement *> &elements);
    // A new sheet's form-level values: its number in the sheet-number elements, the defaults
    // elsewhere.
    void fillNewSheet(int sheet);
    // The sum of the first page that has a cell or table element `tag`; "0" when none has.
    QString firstPageColumnSum(const QString &tag) const;

private:
    TDocumentData &m_document;
    FormKind m_kind;
    QString m_id;
    QString m_cvsid;
    QString m_name;
    QString m_formType;
    QString m_mainFormId;
    QString m_checkbox;
    bool m_multilang = false;
    bool m_readOnly = false;
    Form *m_mainForm = nullptr;
    bool m_flushing = false;
    std::vector<std::unique_ptr<Page>> m_pages;
    int m_formColumns = 0;
};

} // namespace orva

#pragma once
// The in-memory document: one filled-in copy of a form version, built from the repository,
// owning its forms, pages and elements, and keeping the attributes derived from element values
// (taxpayer number, document kind, period, contract and notice flags).

#include "document/modifiedflag.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orva {

class BaseElement;
class Form;
class FormulaEngine;
class Page;
class ReferenceBooks;
class ReferenceTable;
class TStore;

// Document kinds the kind check boxes set.
enum class DocumentKind : quint8 {
    Initial = 0, // vidperv
    Regular = 1, // vidoch
    Additional = 2, // viddop
    Liquidation = 3, // vidlikv
    Dk = 4, // viddk
    ByNotice = 5, // viduved
    Recalc = 6, // vidrecalc
    RecalcAdditional = 7, // vidrecalcdop
};

// Attributes of the document file that the model only keeps.
struct DocumentFileAttributes
{
    QString ownerid;
    QString npKeyName;
    QString rvkid;
    QString maildate;
    QString paperSenddate;
    QString refer;
    bool floppy = false;
    bool mail = false;
    bool uodoc = false;
    QString singowner;
    QString plugin;
    bool callback = false;
    QString callbackText;
};

class TDocumentData
{
public:
    // Builds the document of `type` and `version` from the repository, which must outlive it.
    // TDocError for a broken description, TStoreError for a missing or malformed repository
    // file; no document then.
    TDocumentData(
        const TStore &store, const QString &type, const QString &version, bool readOnly = false);
    ~TDocumentData();
    TDocumentData(const TDocumentData &) = delete;
    TDocumentData &operator=(const TDocumentData &) = delete;

    const TStore &store() const { return m_store; }
    // The id; a new GUID when it is empty or blank.
    QString GetId();
    // A different id is a change of the document (a copy of it).
    void setId(const QString &id);
    // The id and checksum of the file just written; not a change.
    void setSavedIdentity(const QString &id, quint32 checksum);
    const QString &type() const { return m_type; }
    const QString &version() const { return m_version; }
    const QString &name() const { return m_name; }
    const QString &cvsid() const { return m_cvsid; }
    bool isMultilang() const { return m_multilang; }
    bool toreestr() const { return m_toreestr; }
    quint32 storedChecksum() const { return m_checksum; }
    void setStoredChecksum(quint32 checksum) { m_checksum = checksum; }
    // Completion state 0..3.
    quint8 part() const { return m_part; }
    void setPart(quint8 part) { m_part = part; }
    bool isLoading() const { return m_loading; }
    // Changes made while loading are the file's content, not the user's.
    void setLoading(bool loading);

    // Whether the document changed since it was built, read or last saved: every change of a
    // stored value, a sheet, a row or the id sets it; only a successful save clears it.
    bool isModified() const { return m_modified.isSet(); }
    void markModified() { m_modified.mark(); }
    void clearModified() { m_modified.clear(); }
    // Called with the new state whenever the flag flips (the window's caption).
    void setModifiedListener(std::function<void(bool)> listener);
    // The flag the record tables of the list forms mark.
    ModifiedFlag &modifiedFlag() { return m_modified; }
    DocumentFileAttributes &fileAttributes() { return m_file; }
    const DocumentFileAttributes &fileAttributes() const { return m_file; }

    // Derived from element values.
    const QString &rnn() const { return m_rnn; }
    DocumentKind documentKind() const { return m_kind; }
    void setDocumentKind(DocumentKind kind) { m_kind = kind; }
    QString periodCode() const;
    bool contractFlag() const { return m_contract; }
    bool noticeFlag() const { return m_notice; }
    bool ncCode1Present() const { return m_ncCode1; }
    void setNcCode1Present() { m_ncCode1 = true; }
    const QString &kno() const { return m_kno; }
    const QString &kno1() const { return m_kno1; }
    void setKno(const QString &kno) { m_kno = kno; }
    void setKno1(const QString &kno1) { m_kno1 = kno1; }

    struct Period
    {
        enum Kind { None, Year, Quarter, Month, Range };
        Kind kind = None;
        QString year;
        QString quarter;
        QString month; // two digits
        QString from; // ddmmyyyy
        QString to;
    };
    // Everything derived from element values, as one value: a merge that fails puts it back.
    struct DerivedAttributes
    {
        QString rnn;
        DocumentKind kind = DocumentKind::Initial;
        Period period;
        bool contract = false;
        bool notice = false;
        bool ncCode1 = false;
        QString kno;
        QString kno1;
    };
    DerivedAttributes derivedAttributes() const;
    void restoreDerivedAttributes(const DerivedAttributes &attributes);

    QList<Form *> forms() const;
    BaseElement *FindElement(const QString &pageCode, const QString &tag) const;
    Page *FindPage(const QString &code) const;
    Form *FindForm(const QString &id) const;
    // The sum of the `sumRef` column over the records whose `keyRef` ("@page.tag") column holds
    // `key`, in the first list form that has the key page; "0" when none has it.
    QString KeyedColumnSum(const QString &keyRef, const QString &sumRef, const QString &key) const;

    void SetReadOnly(bool flag);
    bool isReadOnly() const { return m_readOnly; }
    void ApplyDependentStates();
    void SetEditMode(bool flag);
    // Called after an element with a registry role received `value`.
    void UpdateDocumentAttributes(const BaseElement &element, const QString &value);
    // Recalculates the dependents of every form's pending changes.
    void FlushChanges();

    // The formula engine the model calls; runs nothing until one is set. Not owned. Setting
    // one rebuilds the dependents lists from its reading of the formulas.
    FormulaEngine &engine() const { return *m_engine; }
    void setFormulaEngine(FormulaEngine *engine);

    // A reference book for lookup elements, loaded once per document. Null with `error` set
    // when it does not load.
    const ReferenceTable *referenceBook(const QString &name, bool addEmptyRow, QString *error);
    ReferenceBooks referenceBooks() const;

private:
    void buildIndex();

    const TStore &m_store;
    QString m_id;
    bool m_readOnly = false;
    quint32 m_checksum = 0;
    QString m_type;
    QString m_version;
    QString m_name;
    QString m_cvsid;
    bool m_multilang = false;
    bool m_toreestr = false;
    quint8 m_part = 0;
    bool m_loading = false;
    ModifiedFlag m_modified;
    DocumentFileAttributes m_file;
    QString m_rnn;
    DocumentKind m_kind = DocumentKind::Initial;
    Period m_period;
    bool m_contract = false;
    bool m_notice = false;
    bool m_ncCode1 = false;
    QString m_kno;
    QString m_kno1;
    std::vector<std::unique_ptr<Form>> m_forms;
    QHash<QString, BaseElement *> m_elementIndex; // page code + "\n" + tag
    QHash<QString, Page *> m_pageIndex;
    FormulaEngine *m_engine;
    std::map<QString, std::unique_ptr<ReferenceTable>> m_books;
};

} // namespace orva

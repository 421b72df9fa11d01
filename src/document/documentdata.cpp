/*
 * Holds one document. The constructor reads the document list entry, the form list and the name
 * from the store, then creates every form. It then builds a page and element index, and only after
 * that builds each form's dependencies, all with modification marking muted. Lookups go through
 * the index, where the first page or element with a given key wins, and scan the forms only while
 * the index is still empty. Document-wide calls fan out to every form or page. Reference books are
 * loaded once per name and empty-row flag. UpdateDocumentAttributes turns values of elements that
 * carry registry roles into the attributes that derivedAttributes and periodCode read back.
 */
#include "document/documentdata.h"

#include "document/baseelement.h"
#include "document/dateelement.h"
#include "document/docerror.h"
#include "document/form.h"
#include "document/formfactory.h"
#include "document/formulaengine.h"
#include "document/page.h"
#include "foundation/guid.h"
#include "foundation/textnum.h"
#include "repository/referencebook.h"
#include "repository/store.h"

namespace orva {

// One shared engine that stands in whenever the document has none, so m_engine is never null.
NullFormulaEngine &NullFormulaEngine::instance()
{
    static NullFormulaEngine engine;
    return engine;
}

TDocumentData::TDocumentData(
    const TStore &store, const QString &type, const QString &version, bool readOnly)
    : m_store(store)
    , m_id(newGuidText())
    , m_readOnly(readOnly)
    , m_type(type)
    , m_version(version)
    , m_engine(&NullFormulaEngine::instance())
{
    // Building the forms writes defaults and first sheets: the new document is unmodified.
    m_modified.setQuiet(true);
    // The list must outlive the entry found in it.
    const TDocList docs = store.ReadDocList();
    // The register flag is on only when the entry's toreestr is exactly "1". A type and version
    // missing from the list leaves it at its default.
    if (const TDocDefs *entry = docs.FindByTypeVersion(type, version))
        m_toreestr = entry->toreestr == QLatin1String("1");
    const TFormListEx list = store.ReadFormListEx(type, version);
    m_multilang = list.multilang;
    m_cvsid = list.cvsid;
    m_name = store.GetDocName(type, version);
    if (m_multilang)
        m_name = localisedName(m_name,
            QStringLiteral("[TDocumentData.Create]: Ошибка подгрузки названия документа: "));
    // Forms are created in the order of the form list, and index lookups keep this order when
    // pages or tags repeat.
    for (const TFormDefs &defs : list.forms)
        m_forms.push_back(createForm(*this, defs));
    // Built before dependencies so that BuildDependencies resolves elements through the index
    // rather than by scanning the forms.
    buildIndex();
    // Dependencies may point into later forms, so they are built once every form exists.
    for (const auto &form : m_forms)
        form->BuildDependencies();
    // The flag was already stored by the initializer, but the forms only receive it through this
    // call.
    SetReadOnly(readOnly);
    m_modified.setQuiet(false);
}

TDocumentData::~TDocumentData()
{
    // Recalculating here could throw out of a destructor: owners flush before they free.
    for (const auto &form : m_forms)
        form->discardChanges();
}

// Keys are the page code, a newline and the tag, so "A" with "BC" and "AB" with "C" cannot
// collide. The first page and element with a key are kept, and form elements are indexed before
// cell elements.
void TDocumentData::buildIndex()
{
    for (const auto &form : m_forms) {
        for (Page *page : form->pages()) {
            if (!m_pageIndex.contains(page->code()))
                m_pageIndex.insert(page->code(), page);
            const QString prefix = page->code() + QLatin1Char('\n');
            for (BaseElement *element : page->formElements()) {
                if (!m_elementIndex.contains(prefix + element->tag()))
                    m_elementIndex.insert(prefix + element->tag(), element);
            }
            for (BaseElement *element : page->cellElements()) {
                if (!m_elementIndex.contains(prefix + element->tag()))
                    m_elementIndex.insert(prefix + element->tag(), element);
            }
        }
    }
}

// A blank or whitespace-only id is replaced with a new one without marking the document as
// modified.
QString TDocumentData::GetId()
{
    if (m_id.trimmed().isEmpty())
        m_id = newGuidText();
    return m_id;
}

// Setting the same id again does not mark the document as modified.
void TDocumentData::setId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    m_modified.mark();
}

// Sets the id and checksum without marking modified, as they describe what was saved.
void TDocumentData::setSavedIdentity(const QString &id, quint32 checksum)
{
    m_id = id;
    m_checksum = checksum;
}

// Snapshot of the attributes UpdateDocumentAttributes derives, to be given back later to
// restoreDerivedAttributes.
TDocumentData::DerivedAttributes TDocumentData::derivedAttributes() const
{
    return { m_rnn, m_kind, m_period, m_contract, m_notice, m_ncCode1, m_kno, m_kno1 };
}

void TDocumentData::restoreDerivedAttributes(const DerivedAttributes &attributes)
{
    m_rnn = attributes.rnn;
    m_kind = attributes.kind;
    m_period = attributes.period;
    m_contract = attributes.contract;
    m_notice = attributes.notice;
    m_ncCode1 = attributes.ncCode1;
    m_kno = attributes.kno;
    m_kno1 = attributes.kno1;
}

// While loading, changes do not mark the document as modified.
void TDocumentData::setLoading(bool loading)
{
    m_loading = loading;
    m_modified.setQuiet(loading);
}

void TDocumentData::setModifiedListener(std::function<void(bool)> listener)
{
    m_modified.setListener(std::move(listener));
}

// Pointers into m_forms, valid as long as the document owns its forms.
QList<Form *> TDocumentData::forms() const
{
    QList<Form *> result;
    for (const auto &form : m_forms)
        result.append(form.get());
    return result;
}

BaseElement *TDocumentData::FindElement(const QString &pageCode, const QString &tag) const
{
    // Once the index exists, a key it lacks gives nullptr without scanning the forms.
    if (!m_elementIndex.isEmpty())
        return m_elementIndex.value(pageCode + QLatin1Char('\n') + tag);
    // While the forms are still being built.
    for (const auto &form : m_forms) {
        if (BaseElement *element = form->FindElement(pageCode, tag, true))
            return element;
    }
    return nullptr;
}

Page *TDocumentData::FindPage(const QString &code) const
{
    if (!m_pageIndex.isEmpty())
        return m_pageIndex.value(code);
    for (const auto &form : m_forms) {
        if (Page *page = form->FindPage(code))
            return page;
    }
    return nullptr;
}

Form *TDocumentData::FindForm(const QString &id) const
{
    for (const auto &form : m_forms) {
        if (form->id() == id)
            return form.get();
    }
    return nullptr;
}

// "@P1.K" names page "P1" and key tag "K". Without a dot in the key reference, the sum is "0".
// Only the tag after the dot of sumRef is used, and its page part is ignored.
QString TDocumentData::KeyedColumnSum(
    const QString &keyRef, const QString &sumRef, const QString &key) const
{
    QString ref = keyRef;
    if (ref.startsWith(QLatin1Char('@')))
        ref.remove(0, 1);
    const qsizetype dot = ref.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("0");
    const QString pageCode = ref.left(dot);
    const QString keyTag = ref.mid(dot + 1);
    const qsizetype sumDot = sumRef.indexOf(QLatin1Char('.'));
    const QString sumTag = sumDot < 0 ? sumRef : sumRef.mid(sumDot + 1);
    // The first list form that has the key page answers, whatever the sign of its sum.
    for (const auto &form : m_forms) {
        // Forms that are not lists are skipped. When no list form has the page, the sum is "0".
        if (!form->isList())
            continue;
        if (const Page *page = form->FindPage(pageCode))
            return page->KeyedColumnSum(keyTag, sumTag, key);
    }
    return QStringLiteral("0");
}

void TDocumentData::SetReadOnly(bool flag)
{
    m_readOnly = flag;
    for (const auto &form : m_forms)
        form->SetReadOnly(flag);
}

void TDocumentData::ApplyDependentStates()
{
    for (const auto &form : m_forms) {
        for (Page *page : form->pages())
            page->ApplyDependentStates();
    }
}

void TDocumentData::SetEditMode(bool flag)
{
    for (const auto &form : m_forms) {
        for (Page *page : form->pages())
            page->SetEditMode(flag);
    }
}

void TDocumentData::FlushChanges()
{
    for (const auto &form : m_forms)
        form->FlushChanges();
}

// Passing null restores the shared null engine.
void TDocumentData::setFormulaEngine(FormulaEngine *engine)
{
    m_engine = engine ? engine : &NullFormulaEngine::instance();
    // The dependents lists come from the engine's reading of the formulas.
    for (const auto &form : m_forms) {
        // Dependents are cleared before the rebuild so that lists from the previous engine do not
        // stay or double up.
        for (BaseElement *element : form->allElements())
            element->clearDependents();
    }
    for (const auto &form : m_forms)
        form->BuildDependencies();
}

ReferenceBooks TDocumentData::referenceBooks() const
{
    const TStore *store = &m_store;
    // The name callback reaches the store through a pointer captured from m_store, so the returned
    // books must not be used after that store is gone.
    return ReferenceBooks(
        m_store.SprFolder(), [store](const QString &type, const QString &version) {
            return store->GetDocName(type, version);
        });
}

const ReferenceTable *TDocumentData::referenceBook(
    const QString &name, bool addEmptyRow, QString *error)
{
    // The empty-row flag is part of the key, so a book loaded with and without the empty row is
    // cached twice.
    const QString key = name + (addEmptyRow ? QStringLiteral("\n1") : QStringLiteral("\n0"));
    const auto found = m_books.find(key);
    if (found != m_books.end())
        return found->second.get();
    auto table = std::make_unique<ReferenceTable>();
    const QString message = referenceBooks().LoadReferenceBook(*table, name, addEmptyRow);
    // A failed load is not cached, so the next call tries again. The message is written only when
    // the caller asks for it.
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return nullptr;
    }
    // The table is owned by m_books through unique_ptr, so the returned pointer stays valid while
    // the document lives.
    return m_books.emplace(key, std::move(table)).first->second.get();
}

QString TDocumentData::periodCode() const
{
    const Period &p = m_period;
    // Month and quarter use "M" or "K", the part, "-" and the year. A range uses "P", the from
    // date, and "-" with the to date when one is set. A year uses "Y" and the year. No period
    // gives an empty text.
    switch (p.kind) {
    case Period::Month:
        return QStringLiteral("M") + p.month + QLatin1Char('-') + p.year;
    case Period::Quarter:
        return QStringLiteral("K") + p.quarter + QLatin1Char('-') + p.year;
    case Period::Range:
        return QStringLiteral("P") + p.from
            + (p.to.isEmpty() ? QString() : QLatin1Char('-') + p.to);
    case Period::Year:
        return QStringLiteral("Y") + p.year;
    case Period::None:
        break;
    }
    return {};
}

namespace {

// A period date without separators, "ddmmyyyy".
QString periodDate(const QString &value)
{
    // A text that does not parse as a date keeps only its ASCII digits.
    const QDate date = parseElementDate(value);
    if (date.isValid())
        return date.toString(QStringLiteral("ddMMyyyy"));
    QString digits;
    for (const QChar c : value) {
        if (isAsciiDigit(c))
            digits.append(c);
    }
    return digits;
}

} // namespace

void TDocumentData::UpdateDocumentAttributes(const BaseElement &element, const QString &value)
{
    const TReestrInfo *info = element.reestr();
    // Elements without registry info change nothing and do not reapply dependent states.
    if (!info)
        return;
    static const QList<QPair<const char *, DocumentKind>> kinds {
        { "vidperv", DocumentKind::Initial },
        { "vidoch", DocumentKind::Regular },
        { "viddop", DocumentKind::Additional },
        { "vidlikv", DocumentKind::Liquidation },
        { "viddk", DocumentKind::Dk },
        { "vidrecalc", DocumentKind::Recalc },
        { "vidrecalcdop", DocumentKind::RecalcAdditional },
    };
    bool handled = false;
    if (info->is("rnn")) {
        m_rnn = value;
        handled = true;
    }
    for (const auto &[role, kind] : kinds) {
        if (info->is(role)) {
            // Only "1" sets the kind. Any other value leaves it unchanged but still counts as
            // handled, so it is never read as a period part.
            if (value == QLatin1String("1"))
                m_kind = kind;
            handled = true;
        }
    }
    // "1" selects the by-notice kind. Clearing the element falls back to Additional only if
    // by-notice was the current kind.
    if (info->is("viduved")) {
        if (value == QLatin1String("1")) {
            m_kind = DocumentKind::ByNotice;
            m_notice = true;
        } else if (m_kind == DocumentKind::ByNotice) {
            m_kind = DocumentKind::Additional;
            m_notice = false;
        }
        handled = true;
    }
    if (info->is("po_kontraktu")) {
        m_contract = value == QLatin1String("1");
        handled = true;
    }
    // The period is kept as its parts and composed, so the order in which the parts are
    // entered does not lose any of them.
    if (!handled && !value.isEmpty()) {
        if (info->is("month")) {
            // Pads to two digits: "3" becomes "03" and "12" stays "12".
            m_period.month = (QStringLiteral("00") + value).right(2);
            m_period.kind = Period::Month;
        } else if (info->is("kv")) {
            m_period.quarter = value;
            m_period.kind = Period::Quarter;
        } else if (info->is("date")) {
            m_period.year = value;
            // The year sets the kind only when there is none yet, so a year entered after a month
            // or quarter keeps that kind.
            if (m_period.kind == Period::None)
                m_period.kind = Period::Year;
        } else if (info->is("from_date")) {
            m_period.from = periodDate(value);
            m_period.kind = Period::Range;
        } else if (info->is("to_date")) {
            m_period.to = periodDate(value);
            m_period.kind = Period::Range;
        }
    }
    // Runs after every element that has registry info, even when its role matched nothing here.
    ApplyDependentStates();
}

} // namespace orva

#include "document/form.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/formulaengine.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "foundation/logging/logging.h"

namespace orva {

Form::Form(TDocumentData &document, const TFormDefs &defs, FormKind kind)
    : m_document(document)
    , m_kind(kind)
    , m_id(defs.id)
    , m_name(defs.name)
    , m_mainFormId(defs.mainform)
    , m_checkbox(defs.checkbox)
    , m_multilang(document.isMultilang())
    , m_readOnly(document.isReadOnly())
{
    if (m_multilang) {
        m_name = localisedName(
            m_name, QStringLiteral("[Form.Create]: Ошибка подгрузки названия формы: "));
    }
    m_formType = kind == FormKind::Simple ? QStringLiteral("simple")
        : kind == FormKind::MultiSheet    ? QStringLiteral("multilist")
                                          : QStringLiteral("list");
}

Form::~Form() = default;

void Form::buildPages()
{
    const TPageCodesEx codes
        = m_document.store().ReadPageCodesEx(m_document.type(), m_document.version(), m_id);
    m_cvsid = codes.cvsid;
    for (const QString &code : codes.codes)
        m_pages.push_back(std::make_unique<Page>(*this, code));
}

QList<Page *> Form::pages() const
{
    QList<Page *> result;
    for (const auto &page : m_pages)
        result.append(page.get());
    return result;
}

Page *Form::FindPage(const QString &code) const
{
    for (const auto &page : m_pages) {
        if (page->code() == code)
            return page.get();
    }
    return nullptr;
}

BaseElement *Form::FindElement(const QString &pageCode, const QString &tag, bool includeCells) const
{
    const Page *page = FindPage(pageCode);
    if (!page)
        return nullptr;
    if (BaseElement *element = page->FindElement(tag, false);
        element && (!element->isInRowset() || includeCells))
        return element;
    return includeCells ? page->FindElement(tag, true) : nullptr;
}

QString Form::GetCheckboxValue() const
{
    const qsizetype dot = m_checkbox.indexOf(QLatin1Char('.'));
    const BaseElement *element
        = dot < 0 ? nullptr : m_document.FindElement(m_checkbox.left(dot), m_checkbox.mid(dot + 1));
    if (!element) {
        AddLogMessage(QStringLiteral("[Form.GetCheckboxValue]: не найден элемент \"") + m_checkbox
                + QStringLiteral("\" формы ") + m_id,
            {}, LogError);
        return QStringLiteral("0");
    }
    return element->GetValue(1, -1);
}

void Form::BuildDependencies()
{
    for (const auto &page : m_pages)
        page->BuildDependencies();
}

Form *Form::mainForm()
{
    if (!m_mainForm && !m_mainFormId.isEmpty())
        m_mainForm = m_document.FindForm(m_mainFormId);
    return m_mainForm == this ? nullptr : m_mainForm;
}

void Form::FlushChanges()
{
    // Main forms that name each other must not flush each other for ever.
    if (m_flushing)
        return;
    m_flushing = true;
    // Many changes of a list share their dependents: each is recalculated once.
    FormulaEngine &engine = m_document.engine();
    engine.beginBatch();
    try {
        for (const auto &page : m_pages)
            page->FlushChanges();
        if (Form *main = mainForm())
            main->FlushChanges();
    } catch (...) {
        engine.cancelBatch();
        m_flushing = false;
        throw;
    }
    m_flushing = false;
    engine.endBatch();
}

void Form::discardChanges()
{
    for (const auto &page : m_pages)
        page->discardChanges();
}

void Form::SetReadOnly(bool flag)
{
    m_readOnly = flag;
    for (const auto &page : m_pages)
        page->SetReadOnly(flag);
}

int Form::nextFormColumn()
{
    return ++m_formColumns;
}

QString Form::readValue(const BaseElement &element, int, int) const
{
    return element.GetRawValue();
}

void Form::writeValue(BaseElement &element, int, int, const QString &text)
{
    element.SetRawValue(text);
}

void Form::rowsetRead(Page &) { }

QList<BaseElement *> Form::allElements() const
{
    QList<BaseElement *> result;
    for (const auto &page : m_pages) {
        result += page->formElements();
        result += page->cellElements();
    }
    return result;
}

void Form::writeDefaults(RecordTable &table, int id, const QList<BaseElement *> &elements)
{
    for (BaseElement *element : elements) {
        const QString &value = element->defaultValue();
        if (value.isEmpty() || value.contains(QLatin1Char('@')))
            continue;
        table.setValue(id, element->column(), value);
        element->NotifyRefresh();
    }
}

void Form::ensureRecord(RecordTable &table, int id, const QList<BaseElement *> &elements)
{
    while (!table.contains(id)) {
        if (table.lastId() < id) {
            writeDefaults(table, table.append(), elements);
        } else {
            table.insert(id);
            writeDefaults(table, id, elements);
        }
    }
}

void Form::fillNewSheet(int sheet)
{
    for (const auto &page : m_pages) {
        for (BaseElement *element : page->formElements()) {
            if (element->isSheetNumber())
                element->SetValue(sheet, -1, Page::sheetNumberText(*element, sheet));
            else if (!element->defaultValue().contains(QLatin1Char('@')))
                element->SetValue(sheet, -1, element->defaultValue());
        }
    }
}

QString Form::firstPageColumnSum(const QString &tag) const
{
    for (const auto &page : m_pages) {
        const QString sum = page->ColumnSum(tag, -1);
        if (!sum.isEmpty())
            return sum;
    }
    return QStringLiteral("0");
}

} // namespace orva

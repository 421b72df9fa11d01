/*
 * Merges the user's chosen forms from a document file into an open document, acting as a SAX
 * content handler. The constructor records everything the merge may change and quiets the modified
 * flag. startElement and endElement keep a stack of FileNode kinds and pass each file element to a
 * handler for the root, a form, a sheet, a page, a row or a value. Simple forms take values
 * straight into their elements. List forms write sheet-level values to the form table and buffer
 * rowset cells for each file sheet, placing them when the sheet ends. endDocument marks the merge
 * complete only after the root has closed; commit then drops the snapshot and marks one change,
 * while rollback, also run by the destructor, puts back everything recorded.
 */
#include "document/mergedocreader.h"

#include "document/baseelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/documentfilecases.h"
#include "document/documentfilegrammar.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxreader.h"

#include <map>
#include <optional>

namespace orva {

namespace {

// A merged value is one the user could have typed: what the field cannot hold (too long, too
// wide, a line break) stops the merge as a value of the wrong type does.
QString mergedValue(BaseElement &element, const QString &text, const QString &previous)
{
    // The stored form of the file's text is what gets checked, not the raw text; a non-empty
    // answer from holdError stops the merge.
    const QString value = storedFileValue(element, text, previous, true);
    if (const QString error = element.holdError(value); !error.isEmpty()) {
        // Only the first 200 characters of the value go into the message, however long the value
        // is.
        const QString message = QStringLiteral("Значение \"") + value.left(200)
            + QStringLiteral("\" элемента не принято (") + element.place() + QStringLiteral("): ")
            + error;
        AddLogMessage(message, {}, LogError);
        // Thrown as a TDocError rather than a read error, so fail() also logs the document, form,
        // page and element for it.
        throw TDocError(DocErrorCode::ValueTypeMismatch, message);
    }
    return value;
}

constexpr StringId kNotADocument = 89;
constexpr StringId kOtherType = 1771;
constexpr StringId kOtherVersion = 1772;

const QString kNull = QStringLiteral("null");

// GetStringOr is given the fallback already filled in with args, so the text reads the same
// whether or not the id has a localised string.
QString localised(StringId id, const QString &fallback, const QStringList &args = {})
{
    return GetStringOr(id, formatText(fallback, args), args);
}

[[noreturn]] void throwRead(SAXReadErrorCode code, const QString &message)
{
    throw TSAXReadError(int(code), message);
}

// An empty string counts as blank.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The next element from `from` on whose tag is `name`; -1 when none is left.
int findFrom(const QList<BaseElement *> &elements, int from, const QString &name)
{
    // The search only goes forward from the cursor, so the file's elements must come in layout
    // order: an element may be left out but cannot be revisited.
    for (int i = from; i < elements.size(); ++i) {
        if (elements.at(i)->tag() == name)
            return i;
    }
    return -1;
}

} // namespace

// What the merge may change, as it was before.
struct TSAXMergeDocReader::Snapshot
{
    // A list form records its tables and no values; a simple form records its values and no
    // tables.
    struct FormState
    {
        Form *form = nullptr;
        QList<QString> values; // simple forms, per element of allElements()
        std::optional<RecordTable> formTable;
        std::optional<RecordTable> rowsetTable;
    };
    // Amount of a reestr element found on a chosen form, restored field by field in rollback.
    struct AmountState
    {
        ReestrAmountTemplate *amount = nullptr;
        QString value;
        bool present = false;
    };
    QList<FormState> forms;
    QList<AmountState> amounts;
    TDocumentData::DerivedAttributes attributes;
    // Whether the document was modified before the merge; rollback clears the flag when it was
    // not.
    bool modified = false;
    // The flag's quiet setting before the constructor forced it on; both commit and rollback
    // restore it.
    bool quiet = false;
};

struct TSAXMergeDocReader::State
{
    // Kinds of the file elements now open; start, end and characters decide from its top what an
    // element or a text means.
    QList<FileNode> open;
    // rootSeen makes any later top-level element ignored; rootDone is set when the root closes,
    // and only then does endDocument complete the merge.
    bool rootSeen = false;
    bool rootDone = false;
    // Files of this type and version have no sheet elements, so a new sheet begins when the first
    // page comes again.
    bool noSheets = false;
    // When set, empty rows are neither dropped from the end of the rowset on append nor left out
    // when the buffer is placed.
    bool keepsEmptyRows = false;
    // The target's forms in document order; formPos is the index the next form element of the file
    // must match.
    QList<Form *> forms;
    int formPos = 0;

    // The form being merged.
    Form *form = nullptr;
    MultiRowForm *rows = nullptr;
    MultiSheetForm *sheets = nullptr;
    // Append holds only for list forms, as chosen for each form.
    bool append = false;
    // The form's pages in order; pagePos is the index of the page the file must show next.
    QList<Page *> pages;
    int pagePos = 0;
    Page *page = nullptr;
    PageFileLayout layout;
    int formCursor = 0; // next form-level element of the page that may receive a value
    int cellCursor = 0; // the same for the cells of the current row
    int rowInSheet = 0;
    // Set by a sheet element; the file sheet begins at its first page.
    bool sheetPending = false;
    int fileSheet = 0; // sheets of the form read from the file so far
    int targetSheet = 0; // the document's sheet receiving the file's current sheet
    bool continuesSheet = false; // that sheet existed before the merge
    int firstNewSheet = 0; // sheets from this one on were made by the merge
    int nextRow = 0; // the rowset record the next kept row goes to
    int rowCapacity = 0; // rows of a sheet before its work rows
    // Columns of line-number cells, left out when deciding whether a row is empty.
    QList<int> lineNumberColumns;
    // The cells of the file's current sheet: row in the sheet -> column -> value. Rows are
    // placed when the sheet is complete, as the pages of a sheet share its rows.
    std::map<int, std::map<int, QString>> buffer;

    // The element receiving the text of the open value, and whether it is a rowset cell.
    BaseElement *element = nullptr;
    bool elementIsCell = false;
    // The open value's text, gathered across characters calls.
    QString text;
};

TSAXMergeDocReader::TSAXMergeDocReader(
    TDocumentData &target, const QList<TMergeForms> &forms, const DocumentReadLimits &limits)
    : m_target(target)
    , m_forms(forms)
    , m_limits(limits)
    , m_snapshot(std::make_unique<Snapshot>())
{
    // Chosen ids the document does not have are skipped; list forms are recorded as whole tables,
    // simple forms as one raw value per element.
    Snapshot &snap = *m_snapshot;
    for (const TMergeForms &entry : forms) {
        Form *form = target.FindForm(entry.formId);
        if (!form)
            continue;
        // A form chosen twice is recorded only once.
        bool known = false;
        for (const Snapshot::FormState &state : snap.forms)
            known = known || state.form == form;
        if (known)
            continue;
        Snapshot::FormState state;
        state.form = form;
        const QList<BaseElement *> elements = form->allElements();
        if (form->isList()) {
            // The whole table is copied, so rollback can put it back whatever the merge appended,
            // inserted or removed.
            state.formTable = *form->formTable();
            if (form->rowsetTable())
                state.rowsetTable = *form->rowsetTable();
        } else {
            for (const BaseElement *element : elements)
                state.values.append(element->GetRawValue());
        }
        // Amounts are recorded for list and simple forms alike, for every element whose reestr is
        // an amount.
        for (const BaseElement *element : elements) {
            if (element->reestr() && element->reestr()->isAmount()) {
                ReestrAmountTemplate *amount = element->reestr()->amount();
                snap.amounts.append({ amount, amount->value, amount->present });
            }
        }
        snap.forms.append(std::move(state));
    }
    snap.attributes = target.derivedAttributes();
    snap.modified = target.isModified();
    snap.quiet = target.modifiedFlag().isQuiet();
    // The merge is one change, marked once it is complete.
    target.modifiedFlag().setQuiet(true);
}

TSAXMergeDocReader::~TSAXMergeDocReader()
{
    // A reader destroyed before commit puts the document back; after commit rollback does nothing.
    rollback();
}

void TSAXMergeDocReader::rollback()
{
    // m_done is set by commit, and an earlier rollback has dropped the snapshot, so in both cases
    // nothing is done.
    if (m_done || !m_snapshot)
        return;
    const Snapshot &snap = *m_snapshot;
    for (const Snapshot::FormState &state : snap.forms) {
        Form &form = *state.form;
        if (form.isList()) {
            *form.formTable() = *state.formTable;
            if (state.rowsetTable)
                *form.rowsetTable() = *state.rowsetTable;
            // The sheet count is derived again from the restored form table.
            if (auto *rows = dynamic_cast<MultiRowForm *>(&form))
                rows->syncSheetCount();
            else if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form))
                sheets->syncSheetCount();
        } else {
            const QList<BaseElement *> elements = form.allElements();
            // Values go back to elements by their position in allElements().
            for (int i = 0; i < elements.size() && i < state.values.size(); ++i)
                elements.at(i)->SetRawValue(state.values.at(i));
        }
    }
    for (const Snapshot::AmountState &state : snap.amounts) {
        state.amount->value = state.value;
        state.amount->present = state.present;
    }
    // Derived attributes come back and dependent states are applied again only after every value
    // is restored.
    m_target.restoreDerivedAttributes(snap.attributes);
    m_target.ApplyDependentStates();
    m_target.modifiedFlag().setQuiet(snap.quiet);
    // A document that was modified before the merge stays modified; one that was not has its flag
    // cleared.
    if (!snap.modified)
        m_target.clearModified();
    // Without the snapshot, later rollback calls do nothing and commit answers false.
    m_snapshot.reset();
    m_state.reset();
}

void TSAXMergeDocReader::fail(
    const OrvaError &error, const QString &elementName, const char *handler) const
{
    // Read errors go on unlogged; any other error is a model error and is logged with the
    // document, form, page and element as far as the state knows them.
    if (!dynamic_cast<const TSAXReadError *>(&error)) {
        // A model error (a value of the wrong type): where it happened, as far as known.
        AddLogMessage(QStringLiteral("SAXMergeDocReader.") + QLatin1String(handler)
                + QStringLiteral(": ") + error.message(),
            {}, LogError);
        AddLogMessage(
            QStringLiteral("   Документ: ") + m_target.type() + m_target.version(), {}, LogError);
        const State *s = m_state.get();
        if (s && s->form) {
            AddLogMessage(QStringLiteral("   Форма   : ") + s->form->id(), {}, LogError);
            if (s->page) {
                AddLogMessage(QStringLiteral("   Страница: ") + s->page->code(), {}, LogError);
                AddLogMessage(QStringLiteral("   Элемент : ") + elementName, {}, LogError);
            }
        }
    }
    // Every error leaves as the result of locatedReadError, built with the parser's locator.
    throw locatedReadError(error, elementName, m_locator);
}

void TSAXMergeDocReader::startDocument()
{
    // A reader merges one file: after a completed parse or a rollback it refuses to start again.
    if (m_complete || !m_snapshot)
        throw OrvaError(QStringLiteral("Слияние документа уже выполнено"));
    m_state = std::make_unique<State>();
    // startForm matches the file's chosen forms against this list by position.
    m_state->forms = m_target.forms();
    m_state->noSheets = DocumentFileCases::omitsSheets(m_target.type(), m_target.version());
    m_state->keepsEmptyRows = DocumentFileCases::keepsEmptyRows(m_target.type());
}

void TSAXMergeDocReader::endDocument()
{
    // A parse that stopped half-way ends here too; only a whole document counts.
    if (!m_state || !m_state->rootDone)
        return;
    // commit checks m_complete; the parse state is no longer needed.
    m_state.reset();
    m_complete = true;
}

bool TSAXMergeDocReader::commit()
{
    // A second commit answers true again without doing anything.
    if (m_done)
        return true;
    // A parse that never closed its root, or a merge already rolled back, cannot be committed;
    // MergeDocumentFile then rolls back and reports the file as not a document.
    if (!m_complete || !m_snapshot)
        return false;
    // The quiet setting goes back to what it was before the merge, and only then is the merge
    // marked as one change.
    m_target.modifiedFlag().setQuiet(m_snapshot->quiet);
    m_snapshot.reset();
    m_done = true;
    // m_changed is set when any chosen form was found in the file and merged.
    if (m_changed)
        m_target.markModified();
    return true;
}

void TSAXMergeDocReader::startElement(const QString &, const QString &localName,
    const QString &qName, const TSAXAttributes &attributes)
{
    // qName is preferred; localName is used when the parser gives no qualified name.
    const QString name = qName.isEmpty() ? localName : qName;
    try {
        // Text a parent gathered is dropped when a child begins; a value keeps only its own text.
        m_state->text.clear();
        start(name, attributes);
    } catch (const OrvaError &error) {
        // fail never returns: the error is logged as needed and thrown again with its location.
        fail(error, name, "startElement");
    }
}

void TSAXMergeDocReader::endElement(const QString &, const QString &localName, const QString &qName)
{
    const QString name = qName.isEmpty() ? localName : qName;
    try {
        end();
    } catch (const OrvaError &error) {
        fail(error, name, "endElement");
    }
}

void TSAXMergeDocReader::characters(const QString &text)
{
    State &s = *m_state;
    // Text outside a value element, such as whitespace between elements, is ignored.
    if (s.open.isEmpty() || s.open.last() != FileNode::Value)
        return;
    s.text += text;
    // The limit applies to the gathered text, so a value split over many calls is still bounded.
    if (s.text.size() > m_limits.maxValueLength) {
        fail(valueTooLongError(m_limits.maxValueLength), s.element ? s.element->tag() : QString(),
            "characters");
    }
}

void TSAXMergeDocReader::start(const QString &name, const TSAXAttributes &attributes)
{
    State &s = *m_state;
    // The root element has Ignored as its parent.
    const FileNode parent = s.open.isEmpty() ? FileNode::Ignored : s.open.last();
    // Depth and nesting limits are checked before anything else, even inside skipped subtrees.
    checkFileNesting(int(s.open.size()), parent, m_limits, s.element, name);
    // Everything below a form that was not chosen, or below a skipped element, is skipped without
    // being classified.
    if (parent == FileNode::Skipped || parent == FileNode::SkippedForm) {
        s.open.append(FileNode::Skipped);
        return;
    }
    if (s.open.isEmpty()) {
        // Only the first top-level element is read as the document root.
        if (s.rootSeen) {
            s.open.append(FileNode::Ignored);
            return;
        }
        readRoot(attributes);
        return;
    }
    // classifyFileElement decides from the parent kind, the current form and the page layout what
    // this element is.
    switch (classifyFileElement(parent, name, s.form, s.layout, s.noSheets)) {
    case FileNode::Form:
        startForm(name);
        return;
    case FileNode::Sheet:
        startSheet();
        return;
    case FileNode::Page:
        startPage(name);
        return;
    case FileNode::Rowset:
        s.open.append(FileNode::Rowset);
        return;
    case FileNode::Row:
        // In other list forms a row element only holds values; only multi-row forms count rows and
        // reset the cell cursor.
        if (s.form->kind() == FormKind::MultiRow)
            startRow();
        s.open.append(FileNode::Row);
        return;
    case FileNode::Value:
        startValue(name);
        return;
    default:
        s.open.append(FileNode::Ignored);
        return;
    }
}

void TSAXMergeDocReader::end()
{
    State &s = *m_state;
    if (s.open.isEmpty())
        return;
    // Each end pops the kind its start pushed, so the handler matches the element that closes.
    switch (s.open.takeLast()) {
    case FileNode::Value:
        endValue();
        return;
    case FileNode::Page:
        // Advancing pagePos makes startPage expect the next page of the form.
        ++s.pagePos;
        s.page = nullptr;
        return;
    case FileNode::Form:
        endForm();
        return;
    case FileNode::SkippedForm:
        // A skipped form still takes its place in the document's form order.
        ++s.formPos;
        return;
    case FileNode::Root:
        s.rootDone = true;
        return;
    default:
        return;
    }
}

void TSAXMergeDocReader::readRoot(const TSAXAttributes &attributes)
{
    State &s = *m_state;
    s.rootSeen = true;
    // Both are required: a file without them would be merged by position alone.
    const QString type = attributes.getValueFromQName(QStringLiteral("type"));
    const QString version = attributes.getValueFromQName(QStringLiteral("version"));
    // A type or version that differs from the target's stops the merge before any form is touched.
    if (type != m_target.type()) {
        throwRead(SAXReadErrorCode::NotADocument,
            localised(kOtherType, QStringLiteral("Файл содержит документ другого типа."))
                + QStringLiteral(" (%1, ожидался %2)").arg(type, m_target.type()));
    }
    if (version != m_target.version()) {
        throwRead(SAXReadErrorCode::NotADocument,
            localised(kOtherVersion, QStringLiteral("Файл содержит документ другой версии."))
                + QStringLiteral(" (%1, ожидалась %2)").arg(version, m_target.version()));
    }
    // Forms of the file are matched from the document's first form.
    s.formPos = 0;
    s.open.append(FileNode::Root);
}

void TSAXMergeDocReader::startForm(const QString &name)
{
    State &s = *m_state;
    const TMergeForms *entry = nullptr;
    // Only forms the user chose are merged; any other form element of the file is skipped whole.
    for (const TMergeForms &candidate : m_forms) {
        if (candidate.formId == name) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        s.open.append(FileNode::SkippedForm);
        return;
    }
    // The file's forms must follow the document's order: the form at formPos must carry this name.
    Form *form = s.formPos < s.forms.size() ? s.forms.at(s.formPos) : nullptr;
    if (!form || form->id() != name) {
        throwRead(SAXReadErrorCode::FormMismatch,
            QStringLiteral("Нарушена структура документа! Ожидалась форма ")
                + (form ? form->id() : kNull) + QStringLiteral(" обнаружена ") + name);
    }
    s.form = form;
    s.rows = dynamic_cast<MultiRowForm *>(form);
    s.sheets = dynamic_cast<MultiSheetForm *>(form);
    s.append = entry->append && form->isList();
    s.pages = form->pages();
    s.pagePos = 0;
    s.page = nullptr;
    s.fileSheet = 0;
    s.targetSheet = 0;
    s.sheetPending = false;
    s.continuesSheet = false;
    s.buffer.clear();
    if (s.rows) {
        MultiRowForm &rows = *s.rows;
        // Rows per sheet of the form; the capacity below can only be smaller.
        const int R = rows.rowsPerSheet();
        s.rowCapacity = R;
        s.lineNumberColumns.clear();
        for (const Page *page : s.pages) {
            // A sheet's data rows end before the first work row of any page with a rowset. For
            // example, 20 rows per sheet and a page whose first work row is 16 give a capacity of
            // 15.
            if (page->hasRowset() && page->firstWorkRow() > 0)
                s.rowCapacity = qMin(s.rowCapacity, page->firstWorkRow() - 1);
            for (const BaseElement *cell : page->cellElements()) {
                if (cell->isLineNumber())
                    s.lineNumberColumns.append(cell->column());
            }
        }
        RecordTable &table = *rows.rowsetTable();
        // When replacing, both tables are emptied and rows start at 1; only sheets from 2 on count
        // as made by the merge, so finishMultiRow never drops the first sheet.
        if (!s.append) {
            rows.formTable()->clear();
            table.clear();
            s.nextRow = 1;
            s.firstNewSheet = 2;
        } else {
            // Empty rows after the last filled one are nothing of the user's: the file's rows
            // follow the filled ones, on the form's last sheet.
            if (!s.keepsEmptyRows) {
                while (!table.isEmpty()
                    && table.isRecordEmpty(table.lastId(), s.lineNumberColumns, true))
                    table.remove(table.lastId());
            }
            // For example, with 20 rows per sheet and 3 sheets, a last row of 45 gives max(46, 41)
            // = 46, and a last row of 30 gives 41, the last sheet's first row.
            s.nextRow = qMax(table.lastId() + 1, (rows.sheetCount() - 1) * R + 1);
            // Sheets the form already has are never deleted by finishMultiRow.
            s.firstNewSheet = rows.sheetCount() + 1;
        }
    } else if (s.sheets && !s.append) {
        // A multi-sheet form being replaced loses its sheets; the file's sheets are added as they
        // begin.
        s.sheets->formTable()->clear();
    }
    s.open.append(FileNode::Form);
}

void TSAXMergeDocReader::startSheet()
{
    State &s = *m_state;
    // The sheet itself begins at its first page, in startPage.
    s.sheetPending = true;
    s.open.append(FileNode::Sheet);
}

void TSAXMergeDocReader::beginFileSheet()
{
    State &s = *m_state;
    // The previous file sheet's buffered rows are placed before the buffer is cleared for the next
    // one.
    if (s.rows && s.fileSheet > 0)
        flushRows();
    // The count goes up before the test, so exactly maxSheets sheets are allowed.
    if (++s.fileSheet > m_limits.maxSheets) {
        throwRead(SAXReadErrorCode::ElementMismatch,
            QStringLiteral("В форме %1 больше %2 листов")
                .arg(s.form->id(), QString::number(m_limits.maxSheets)));
    }
    s.sheetPending = false;
    s.pagePos = 0;
    s.buffer.clear();
    RecordTable &table = *s.form->formTable();
    // Appended to a multi-row form, the file's first sheet continues the form's last one.
    if (s.rows && s.append && s.fileSheet == 1 && !table.isEmpty()) {
        // The form table's last id is the form's last sheet.
        s.targetSheet = table.lastId();
        s.continuesSheet = true;
        return;
    }
    // Every other file sheet gets a new sheet record with defaults and its number.
    s.targetSheet = newSheetRecord();
    s.continuesSheet = false;
    if (s.rows)
        s.nextRow = (s.targetSheet - 1) * s.rows->rowsPerSheet() + 1;
}

void TSAXMergeDocReader::startPage(const QString &name)
{
    State &s = *m_state;
    if (s.form->isList()) {
        // Files without sheet elements repeat the pages for every sheet.
        if (s.sheetPending || s.fileSheet == 0
            || (s.noSheets && s.pagePos == s.pages.size() && !s.pages.isEmpty()
                && name == s.pages.first()->code()))
            beginFileSheet();
    }
    // Pages must come in the form's order, each one once per sheet.
    Page *expected = s.pagePos < s.pages.size() ? s.pages.at(s.pagePos) : nullptr;
    if (!expected || expected->code() != name) {
        throwRead(SAXReadErrorCode::PageMismatch,
            QStringLiteral("Нарушена структура документа! Ожидался узел ")
                + (expected ? expected->code() : kNull) + QStringLiteral(" обнаружен ") + name);
    }
    s.page = expected;
    // The layout gives the page's form-level elements and cells in file order, and its rows per
    // sheet.
    s.layout = pageFileLayout(*expected, s.pagePos);
    // The cursors and the row count start again on each page.
    s.formCursor = 0;
    s.cellCursor = 0;
    s.rowInSheet = 0;
    s.open.append(FileNode::Page);
}

void TSAXMergeDocReader::startRow()
{
    State &s = *m_state;
    // A row beyond the page's rows per sheet stops the merge instead of spilling into another
    // sheet.
    if (++s.rowInSheet > s.layout.rowsPerSheet) {
        throwRead(SAXReadErrorCode::ElementMismatch,
            QStringLiteral("Ошибка в структуре документа!\rЛист %1 страницы %2 содержит больше "
                           "строк, чем %3")
                .arg(QString::number(s.fileSheet), s.page->code(),
                    QString::number(s.layout.rowsPerSheet)));
    }
    // Each row's cells are matched from the start of the cell list again.
    s.cellCursor = 0;
}

void TSAXMergeDocReader::startValue(const QString &name)
{
    State &s = *m_state;
    // Only a value directly inside a row of a multi-row form is a cell; anything else, including
    // values in rows of other list forms, is matched against form-level elements.
    const bool cell = s.open.last() == FileNode::Row && s.form->kind() == FormKind::MultiRow;
    // Elements the file leaves out keep their values; a name no remaining element carries
    // stops the merge rather than landing elsewhere.
    const QList<BaseElement *> &elements = cell ? s.layout.cells : s.layout.formElements;
    int &cursor = cell ? s.cellCursor : s.formCursor;
    const int found = findFrom(elements, cursor, name);
    if (found < 0) {
        const QString message
            = QStringLiteral("Ошибка в структуре документа!\rЭлемент %1 не найден среди "
                             "оставшихся элементов страницы (%2.%3)")
                  .arg(name, s.form->id(), s.page->code());
        AddLogMessage(message, {}, LogError);
        throwRead(SAXReadErrorCode::ElementMismatch, message);
    }
    // The cursor moves past the match, so the same element cannot take a second value on this page
    // or row.
    cursor = found + 1;
    s.element = elements.at(found);
    s.elementIsCell = cell;
    s.text.clear();
    s.open.append(FileNode::Value);
}

void TSAXMergeDocReader::endValue()
{
    State &s = *m_state;
    BaseElement &element = *s.element;
    if (!s.form->isList()) {
        // The element's value is replaced at once, with its current value passed as previous.
        element.SetRawValue(mergedValue(element, s.text, element.GetRawValue()));
    } else if (s.elementIsCell) {
        // rowInSheet starts again on each page, so the n-th row of every page fills the same
        // buffered row; cells are placed only when the sheet ends.
        s.buffer[s.rowInSheet][element.column()] = mergedValue(element, s.text, {});
    } else {
        RecordTable &table = *s.form->formTable();
        // The sheet's current value, passed as previous and used for the test below.
        const QString previous = table.value(s.targetSheet, element.column());
        const QString value = mergedValue(element, s.text, previous);
        // The sheet an append continues keeps what the user entered where the file has
        // nothing.
        if (!(s.continuesSheet && isBlank(s.text) && !previous.isEmpty()))
            table.setValue(s.targetSheet, element.column(), value);
    }
    s.element = nullptr;
    s.text.clear();
}

void TSAXMergeDocReader::flushRows()
{
    State &s = *m_state;
    MultiRowForm &rows = *s.rows;
    RecordTable &table = *rows.rowsetTable();
    const int R = rows.rowsPerSheet();
    // The map gives rows in ascending order, so the kept rows follow the file's order.
    for (const auto &[rowInSheet, cells] : s.buffer) {
        // Rows past the sheet's data rows, where its work rows stand, are dropped.
        if (rowInSheet > s.rowCapacity)
            continue;
        if (!s.keepsEmptyRows) {
            bool empty = true;
            for (const auto &[column, value] : cells) {
                // A row with values only in line-number columns counts as empty and is left out.
                if (!s.lineNumberColumns.contains(column) && !isStoredValueEmpty(value, true))
                    empty = false;
            }
            if (empty)
                continue;
        }
        // Rows keep to their sheets: past a sheet's data rows they go on in the next sheet.
        if ((s.nextRow - 1) % R + 1 > s.rowCapacity)
            s.nextRow = rows.sheetOfRow(s.nextRow) * R + 1;
        const int sheet = rows.sheetOfRow(s.nextRow);
        // Sheet records are added up to the row's sheet, so every placed row has its sheet.
        while (rows.formTable()->recordCount() < sheet)
            newSheetRecord();
        table.insert(s.nextRow);
        for (const auto &[column, value] : cells)
            table.setValue(s.nextRow, column, value);
        ++s.nextRow;
    }
    s.buffer.clear();
}

void TSAXMergeDocReader::endForm()
{
    State &s = *m_state;
    if (s.rows)
        finishMultiRow();
    else if (s.sheets)
        finishMultiSheet();
    // Any chosen form found in the file counts as a change, whether or not its values differ.
    m_changed = true;
    s.form = nullptr;
    s.rows = nullptr;
    s.sheets = nullptr;
    s.page = nullptr;
    // The next form of the file must match the next form of the document.
    ++s.formPos;
}

void TSAXMergeDocReader::finishMultiRow()
{
    State &s = *m_state;
    MultiRowForm &rows = *s.rows;
    flushRows();
    RecordTable &form = *rows.formTable();
    RecordTable &table = *rows.rowsetTable();
    // A form always keeps a sheet: a file that gave the form no sheet leaves one with defaults.
    if (form.isEmpty())
        newSheetRecord();
    // Sheets the merge made that hold nothing go; a sheet with a value or a row stays, and
    // no row moves to another sheet.
    const int R = rows.rowsPerSheet();
    QList<BaseElement *> formLevel;
    for (BaseElement *element : rows.allElements()) {
        if (!element->isInRowset())
            formLevel.append(element);
    }
    // The loop goes back from the last sheet over only the sheets the merge made, never the first,
    // and ends at the first non-empty one, so an empty sheet between filled ones stays.
    for (int sheet = form.lastId(); sheet >= qMax(2, s.firstNewSheet); --sheet) {
        bool empty = true;
        for (const BaseElement *element : formLevel)
            empty = empty && element->IsValueEmpty(form.value(sheet, element->column()), true);
        // A sheet's rows are the ids (sheet - 1) * R + 1 to sheet * R: with 20 rows per sheet,
        // sheet 3 holds 41 to 60.
        for (const int id : table.idsInRange((sheet - 1) * R + 1, sheet * R))
            empty = empty && table.isRecordEmpty(id, s.lineNumberColumns, true);
        if (!empty)
            break;
        // The sheet deleted is always the last one left, so no later sheets or rows need to shift.
        deleteSheetRecord(sheet);
    }
    // The file's sheet numbers are those of its own sheets.
    renumberSheets();
    // The sheet count is brought up to date before the lines of every sheet are renumbered.
    rows.syncSheetCount();
    for (Page *page : rows.pages()) {
        for (int sheet = 1; sheet <= rows.sheetCount(); ++sheet)
            page->RenumberLines(sheet);
    }
}

void TSAXMergeDocReader::finishMultiSheet()
{
    State &s = *m_state;
    MultiSheetForm &sheets = *s.sheets;
    RecordTable &table = *sheets.formTable();
    // Empty sheets go, wherever they stand; a list form keeps one sheet.
    int sheet = 1;
    while (sheet <= table.lastId()) {
        // After a deletion the same index holds the next sheet, so it is tested again without
        // advancing.
        if (sheets.IsSheetEmpty(sheet, true))
            deleteSheetRecord(sheet);
        else
            ++sheet;
    }
    if (table.isEmpty())
        newSheetRecord();
    // Sheet numbers follow the sheets' new positions.
    renumberSheets();
    sheets.syncSheetCount();
}

int TSAXMergeDocReader::newSheetRecord()
{
    State &s = *m_state;
    RecordTable &table = *s.form->formTable();
    // The new record takes the next id after the form table's last one.
    const int id = table.append();
    // What a new sheet of the form gets, without running its formulas: the merge calculates
    // nothing.
    for (const BaseElement *element : s.form->allElements()) {
        // Cells get nothing here; only sheet-level values.
        if (s.rows && element->isInRowset())
            continue;
        // A sheet-number element gets the text for the new id.
        if (element->isSheetNumber()) {
            table.setValue(id, element->column(), Page::sheetNumberText(*element, id));
        } else if (!element->defaultValue().isEmpty()
            && !element->defaultValue().contains(QLatin1Char('@'))) {
            table.setValue(id, element->column(), element->defaultValue());
        }
    }
    // The sheet count follows the table at once, including during the merge.
    if (s.rows)
        s.rows->syncSheetCount();
    else
        s.sheets->syncSheetCount();
    return id;
}

void TSAXMergeDocReader::deleteSheetRecord(int sheet)
{
    State &s = *m_state;
    RecordTable &table = *s.form->formTable();
    table.remove(sheet);
    // Later sheets close the gap: sheet 4 becomes sheet 3.
    table.shiftIds(sheet + 1, -1);
    if (s.rows) {
        const int R = s.rows->rowsPerSheet();
        RecordTable &rows = *s.rows->rowsetTable();
        // With 20 rows per sheet, deleting sheet 2 removes rows 21 to 40 and moves rows from 41 on
        // down by 20.
        rows.removeRange((sheet - 1) * R + 1, sheet * R);
        rows.shiftIds(sheet * R + 1, -R);
    }
}

void TSAXMergeDocReader::renumberSheets()
{
    State &s = *m_state;
    RecordTable &table = *s.form->formTable();
    for (const BaseElement *element : s.form->allElements()) {
        // Only sheet-level sheet-number elements are renumbered; rowset ones are left as they are.
        if (!element->isSheetNumber() || element->isInRowset())
            continue;
        for (const int id : table.ids())
            table.setValue(id, element->column(), Page::sheetNumberText(*element, id));
    }
}

void MergeDocumentFile(
    TDocumentData &document, const QString &path, const QList<TMergeForms> &forms)
{
    // Default limits; the file size is checked against them before parsing.
    const DocumentReadLimits limits;
    checkDocumentFileSize(path, limits);
    TSAXMSXmlReader sax;
    // The reader records the document when constructed, before anything is parsed.
    TSAXMergeDocReader reader(document, forms, limits);
    sax.putContentHandler(&reader);
    try {
        sax.parseURL(path);
    } catch (const TSAXReadError &error) {
        // A read error gets the file's path; any other exception is thrown again unchanged, each
        // after the rollback.
        reader.rollback();
        throw error.inFile(path);
    } catch (...) {
        reader.rollback();
        throw;
    }
    // commit answers false when the parse ended without the root closing.
    if (!reader.commit()) {
        reader.rollback();
        throw TSAXReadError(int(SAXReadErrorCode::NotADocument),
            localised(kNotADocument,
                QStringLiteral("Файл не является документом или в нем не указаны тип и версия "
                               "документа."))
                + QStringLiteral(" файл=") + path);
    }
}

} // namespace orva

/*
 * Reads a page's structure and text files from the repository and builds its elements. It then
 * serves the form with column sums, line numbering, a recalculation queue and enable states. Each
 * form-level element gets the next form column, and the form table grows in step. The first row of
 * the rowset defines the cells, which are rowset-table columns on multi-row forms and form-table
 * columns on multi-sheet forms. Every row then adds a display position to each cell.
 * RegisterChange queues edited places once each and FlushChanges recalculates them. RenumberLines
 * keeps a mark per sheet, so only records written since the last numbering are visited.
 */
#include "document/page.h"

#include "document/baseelement.h"
#include "document/colour.h"
#include "document/decimaltext.h"
#include "document/docerror.h"
#include "document/elementfactory.h"
#include "document/documentdata.h"
#include "document/documentexceptions.h"
#include "document/elementview.h"
#include "document/form.h"
#include "document/formulaengine.h"
#include "document/multirowform.h"
#include "document/recordtable.h"
#include "document/textelement.h"
#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmlerror.h"
#include "repository/store.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace orva {

namespace {

const QString kBrokenStructure = QStringLiteral("Нарушена структура документа!");

// The structure and text files of pages, parsed once for as long as their bytes stay the same:
// every document of a type opened again reads its page files but does not parse them again.
// Kept per thread, so a parsed file is never shared between threads, and small: a repository's
// page files are a few kilobytes each.
class PageFileCache
{
public:
    // The file parsed as TMSXMLDOMDocument2::load() parses it, with the same errors.
    std::shared_ptr<const TMSXMLDOMDocument2> load(const QString &path)
    {
        QByteArray bytes;
        try {
            bytes = readFileWithCap(path, std::numeric_limits<int>::max());
        } catch (const FileError &) {
            // Read once more by the parser, which reports the failure as it always does.
            auto dom = std::make_shared<TMSXMLDOMDocument2>();
            dom->load(path);
            return dom;
        }
        const auto kept = std::find_if(m_entries.begin(), m_entries.end(),
            [&](const Entry &entry) { return entry.path == path; });
        // A hit needs the very same bytes, so a page file changed on disk is parsed again; each
        // hit takes a new clock stamp for least-recently-used eviction.
        if (kept != m_entries.end() && kept->bytes == bytes) {
            kept->used = ++m_clock;
            return kept->dom;
        }
        // The stale entry goes before parsing, so its bytes stop counting against the limit even
        // if the new parse throws.
        if (kept != m_entries.end())
            forget(kept);
        auto dom = std::make_shared<TMSXMLDOMDocument2>();
        dom->loadXML(bytes, path);
        // Only files up to an eighth of the byte limit (128 KiB) are kept; larger ones are parsed
        // on every load. Eviction drops the entry with the smallest stamp until both the 128-entry
        // and the 1 MiB limits leave room.
        if (bytes.size() <= kMaxBytes / 8) {
            while (!m_entries.empty()
                && (m_entries.size() >= kMaxEntries || m_bytes + bytes.size() > kMaxBytes))
                forget(std::min_element(m_entries.begin(), m_entries.end(),
                    [](const Entry &a, const Entry &b) { return a.used < b.used; }));
            m_bytes += bytes.size();
            m_entries.push_back({ path, std::move(bytes), dom, ++m_clock });
        }
        return dom;
    }

private:
    struct Entry
    {
        QString path;
        QByteArray bytes;
        std::shared_ptr<const TMSXMLDOMDocument2> dom;
        // Clock value at the entry's last insert or hit; the smallest marks the least recently
        // used entry.
        quint64 used = 0;
    };
    void forget(std::vector<Entry>::iterator entry)
    {
        // Keeps m_bytes equal to the total size of the kept files' bytes.
        m_bytes -= entry->bytes.size();
        m_entries.erase(entry);
    }

    static constexpr std::size_t kMaxEntries = 128;
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    std::vector<Entry> m_entries;
    qsizetype m_bytes = 0;
    quint64 m_clock = 0;
};

std::shared_ptr<const TMSXMLDOMDocument2> loadPageFile(const QString &path)
{
    // One cache per thread, so the cache needs no lock.
    thread_local PageFileCache cache;
    return cache.load(path);
}

} // namespace

Page::Page(Form &form, const QString &code)
    : m_form(form)
    , m_code(code)
{
    m_readOnly = form.isReadOnly();
    readStructure();
    readTexts();
}

Page::~Page() = default;

TDocumentData &Page::document() const
{
    return m_form.document();
}

bool Page::isMultilang() const
{
    return m_form.isMultilang();
}

void Page::setBackgroundSize(int width, int height)
{
    m_backgroundWidth = width;
    m_backgroundHeight = height;
}

void Page::throwBroken(const QString &detail) const
{
    // Every structure fault goes out with one error code, plus the form id, page code and
    // structure path so the broken file can be found.
    throw TDocError(DocErrorCode::UnknownElementType,
        kBrokenStructure + QLatin1Char('\n') + detail + QStringLiteral(" (форма ") + m_form.id()
            + QStringLiteral(", страница ") + m_code + QStringLiteral(", ") + m_structurePath
            + QLatin1Char(')'));
}

void Page::readStructure()
{
    const TDocumentData &doc = document();
    m_structurePath = doc.store().PageStructurePath(doc.type(), doc.version(), m_code, m_form.id());
    // A missing file and a parse error both surface as TStoreError, with different messages.
    if (!QFileInfo(m_structurePath).isFile())
        throw TStoreError(QStringLiteral("Не найден файл описания страницы: ") + m_structurePath);
    std::shared_ptr<const TMSXMLDOMDocument2> dom;
    try {
        dom = loadPageFile(m_structurePath);
    } catch (const XMLError &error) {
        throw TStoreError(QStringLiteral("Ошибка в файле описания страницы ") + m_structurePath
            + QLatin1Char('\n') + error.message());
    }
    const TMSXMLDOMNode root = dom->documentElement();
    if (root.nodeName() != QLatin1String("structure"))
        throwBroken(QStringLiteral("Корневой тег не <structure>"));

    m_name = root.getAttribute(QStringLiteral("name"));
    if (isMultilang())
        m_name = localisedName(
            m_name, QStringLiteral("[Page.Create]: Ошибка подгрузки названия страницы: "));
    m_cvsid = TStore::normalizeCvsId(root.getAttribute(QStringLiteral("cvsid")));
    m_chname = root.getAttribute(QStringLiteral("chname"));
    m_orient = root.getAttribute(QStringLiteral("orient"));
    // Only the exact text "1" turns stroka on.
    m_stroka = root.getAttribute(QStringLiteral("stroka")) == QLatin1String("1");
    // The colour is parsed only when non-blank, and a colour that cannot be parsed stops loading
    // instead of being ignored.
    if (!root.getAttribute(QStringLiteral("color")).trimmed().isEmpty()) {
        m_color = colourFromText(root.getAttribute(QStringLiteral("color")));
        if (!m_color)
            throwBroken(
                QStringLiteral("Не цвет: \"%1\"").arg(root.getAttribute(QStringLiteral("color"))));
    }

    // Only element children count: comments, instructions and blank text are skipped.
    for (const TMSXMLDOMNode &child : root.childElements()) {
        // While no rowset has been seen, each form element counts as lying before it;
        // BuildDependencies uses that count.
        if (child.nodeName() == QLatin1String("element")) {
            addFormElement(
                createElement(*this, child, ElementPlacement::FormLevel), !m_hasRowset);
        } else {
            // Any child other than <element> is taken as the rowset, so a second such child is a
            // structure error.
            if (m_hasRowset)
                throwBroken(QStringLiteral("Второй набор строк <%1>").arg(child.nodeName()));
            m_hasRowset = true;
            readRowset(child);
        }
    }
    // Each element with a page count adds a "tag=value" entry.
    for (const auto &element : m_elements) {
        if (!element->options().pageCount.isEmpty())
            m_pageCount.append(element->tag() + QLatin1Char('=') + element->options().pageCount);
    }
}

void Page::addFormElement(std::unique_ptr<BaseElement> element, bool countBeforeRowset)
{
    // The form's column counter and its form table grow together, so an element's column always
    // indexes a form-table column.
    element->setColumn(m_form.nextFormColumn());
    if (RecordTable *table = m_form.formTable())
        table->addColumn();
    m_formElementList.append(element.get());
    if (countBeforeRowset)
        ++m_beforeRowset;
    m_elements.push_back(std::move(element));
}

void Page::readRowset(const TMSXMLDOMNode &rowset)
{
    const QList<TMSXMLDOMNode> rows = rowset.childElements();
    if (rows.isEmpty())
        throwBroken(QStringLiteral("Набор строк без строк"));
    QList<BaseElement *> targets;
    const FormKind kind = m_form.kind();
    // Cell definitions come from the first row only. On forms of any other kind no targets are
    // made, so rows are counted but their cells are not read.
    for (const TMSXMLDOMNode &definition : rows.first().childElements()) {
        if (kind == FormKind::MultiRow) {
            auto element = createElement(*this, definition, ElementPlacement::Cell);
            // Multi-row cells take rowset-table columns from the form, not form-table columns.
            element->setColumn(m_form.addCellColumn());
            m_cellElementList.append(element.get());
            targets.append(element.get());
            m_elements.push_back(std::move(element));
        } else if (kind == FormKind::MultiSheet) {
            auto element = createElement(*this, definition, ElementPlacement::Table);
            targets.append(element.get());
            // Multi-sheet table elements live in the form table but do not count as lying before
            // the rowset.
            addFormElement(std::move(element), false);
        }
    }
    // Names asked of every cell of every row, made once.
    static const QString kWork = QStringLiteral("work");
    static const QString kShow = QStringLiteral("show");
    static const QString kPositions[4] = { QStringLiteral("left"), QStringLiteral("top"),
        QStringLiteral("width"), QStringLiteral("height") };
    for (int i = 0; i < rows.size(); ++i) {
        const TMSXMLDOMNode &row = rows.at(i);
        // Every row counts, work or not; m_rowsCount serves as the rows per sheet in ColumnSum and
        // RenumberLines.
        ++m_rowsCount;
        // 1-based index of the first row marked work="1", left 0 when no row is marked.
        if (kind == FormKind::MultiRow && m_firstWorkRow == 0
            && row.getAttribute(kWork) == QLatin1String("1"))
            m_firstWorkRow = i + 1;
        if (targets.isEmpty())
            continue;
        const QList<TMSXMLDOMNode> cells = row.childElements();
        // Fewer cells than definitions is allowed: the trailing definitions simply get no position
        // for that row.
        if (cells.size() > targets.size()) {
            throwBroken(
                QStringLiteral("В строке %1 набора строк больше ячеек (%2), чем описано (%3)")
                    .arg(QString::number(i + 1), QString::number(cells.size()),
                        QString::number(targets.size())));
        }
        for (int c = 0; c < cells.size(); ++c) {
            const TMSXMLDOMNode &cell = cells.at(c);
            DisplayPosition position;
            if (cell.getAttribute(kWork) == QLatin1String("1")) {
                position.work = true;
            } else {
                const TMSXMLDOMNode show = cell.firstChildElement(kShow);
                const auto number = [&](const QString &name, bool required) {
                    const QString text = show.getAttribute(name).trimmed();
                    // left and top are required, since empty text fails toInt and throws; width
                    // and height default to 0 when absent.
                    if (text.isEmpty() && !required)
                        return 0;
                    bool ok = false;
                    const int value = text.toInt(&ok);
                    if (!ok) {
                        throwBroken(
                            QStringLiteral("Строка %1, ячейка %2: атрибут %3 тега <show> не "
                                           "является целым числом: \"%4\"")
                                .arg(QString::number(i + 1), targets.at(c)->tag(), name, text));
                    }
                    return value;
                };
                position.left = number(kPositions[0], true);
                position.top = number(kPositions[1], true);
                position.width = number(kPositions[2], false);
                position.height = number(kPositions[3], false);
            }
            targets.at(c)->addDisplayPosition(position);
        }
    }
    // The form is told only after every row's positions are in place.
    m_form.rowsetRead(*this);
}

void Page::readTexts()
{
    const TDocumentData &doc = document();
    const QString path = doc.store().PageTextPath(doc.type(), doc.version(), m_code, m_form.id());
    // The text file is optional; a page without one has no text elements.
    if (!QFileInfo::exists(path))
        return;
    std::shared_ptr<const TMSXMLDOMDocument2> dom;
    try {
        dom = loadPageFile(path);
    } catch (const OrvaError &error) {
        throw TDocError(DocErrorCode::TextFileUnreadable,
            QStringLiteral("Ошибка при подгрузке файла text.xml!\n") + path + QLatin1Char('\n')
                + error.message());
    }
    const TMSXMLDOMNode root = dom->documentElement();
    if (root.nodeName() != QLatin1String("text")) {
        throw TDocError(DocErrorCode::TextFileUnreadable,
            QStringLiteral("Ошибка при подгрузке файла text.xml!\n") + path
                + QStringLiteral("\nКорневой тег не <text>"));
    }
    for (const TMSXMLDOMNode &child : root.childElements()) {
        if (child.nodeName() == QLatin1String("element"))
            m_texts.push_back(std::make_unique<TextElement>(*this, child, path));
    }
}

void Page::addPassportDefault(const QString &text, BaseElement *element)
{
    m_passport.append({ text, element });
}

QList<int> Page::cellColumns() const
{
    QList<int> columns;
    for (const BaseElement *element : m_cellElementList)
        columns.append(element->column());
    return columns;
}

// Form-level elements are searched first, so a tag present in both lists finds the form-level one
// unless cellsOnly is set.
BaseElement *Page::FindElement(const QString &tag, bool cellsOnly) const
{
    if (!cellsOnly) {
        for (BaseElement *element : m_formElementList) {
            if (element->tag() == tag)
                return element;
        }
    }
    for (BaseElement *element : m_cellElementList) {
        if (element->tag() == tag)
            return element;
    }
    return nullptr;
}

BaseElement *Page::LineNumberElement() const
{
    // Only the first cell can be a page's line-number element.
    if (!m_cellElementList.isEmpty() && m_cellElementList.first()->isLineNumber())
        return m_cellElementList.first();
    return nullptr;
}

QString Page::ColumnSum(const QString &tag, int sheet) const
{
    const BaseElement *element = nullptr;
    RecordTable *table = nullptr;
    int rows = 1;
    // Multi-row sums use a cell over the rowset table with the page's rows per sheet (at least 1).
    // Multi-sheet sums use a table element over the form table with one record per sheet. Forms of
    // any other kind give an empty text.
    if (m_form.kind() == FormKind::MultiRow) {
        element = FindElement(tag, true);
        table = m_form.rowsetTable();
        rows = qMax(1, m_rowsCount);
    } else if (m_form.kind() == FormKind::MultiSheet) {
        for (BaseElement *candidate : m_formElementList) {
            if (candidate->isTableElement() && candidate->tag() == tag) {
                element = candidate;
                break;
            }
        }
        table = m_form.formTable();
    }
    if (!element || !table)
        return {};
    // Summed exactly (binary sums of many two-decimal amounts grow digits their formulas never
    // show), from the table's running sums: an edit's recalculation does not re-add the column.
    return table->columnSum(element->column(), rows, sheet);
}

QString Page::KeyedColumnSum(const QString &keyTag, const QString &sumTag, const QString &key) const
{
    const BaseElement *keyElement = FindElement(keyTag);
    const BaseElement *sumElement = FindElement(sumTag);
    if (!keyElement || !sumElement)
        return QStringLiteral("0");
    RecordTable *keyTable = keyElement->isInRowset() ? m_form.rowsetTable() : m_form.formTable();
    RecordTable *sumTable = sumElement->isInRowset() ? m_form.rowsetTable() : m_form.formTable();
    // Key and summed values must come from the same table, or the answer is "0". The sum runs over
    // every id of that table, not one sheet.
    if (!keyTable || keyTable != sumTable)
        return QStringLiteral("0");
    decimal::Sum sum;
    for (const int id : sumTable->ids()) {
        const QString value = sumTable->value(id, sumElement->column());
        // Empty amounts are skipped, and keys must match exactly as text.
        if (!value.isEmpty() && keyTable->value(id, keyElement->column()) == key)
            sum.add(value);
    }
    return sum.text();
}

void Page::RenumberSheetNumbers(int sheet)
{
    for (BaseElement *element : m_formElementList) {
        if (!element->isSheetNumber())
            continue;
        // Row -1 addresses the form-level value of the sheet.
        element->SetValue(sheet, -1, sheetNumberText(*element, sheet));
    }
}

QString Page::sheetNumberText(const BaseElement &element, int sheet)
{
    // Example: sheet 3 with a column width of 4 gives "0003". A zero or negative width gives "3",
    // and a number wider than the column is not cut.
    return QString::number(sheet).rightJustified(qMax(0, element.columnWidth()), QLatin1Char('0'));
}

void Page::RenumberLines(int sheet)
{
    // Lines are numbered only on multi-row forms, and never while loading or in additional or
    // by-notice documents.
    if (m_form.kind() != FormKind::MultiRow || sheet < 1)
        return;
    TDocumentData &doc = document();
    if (doc.isLoading() || doc.documentKind() == DocumentKind::Additional
        || doc.documentKind() == DocumentKind::ByNotice)
        return;
    RecordTable *table = m_form.rowsetTable();
    const int rows = qMax(1, m_rowsCount);
    // A positive type-specific row count replaces the rows per sheet in the numbering. Example: 10
    // rows, no override, linenbr 1, sheet 3 gives firstNumber 21, so record 23 (firstId 21) gets
    // 23.
    const int numberingRows = DocumentExceptions::lineNumberSheetRows(doc.type());
    // Picks the emptiness test: either this page's cell columns other than line numbers, or the
    // record test given the form's line-number columns.
    const bool byPage = DocumentExceptions::judgesLineEmptinessByPage(m_code);
    QList<int> lineColumns;
    for (const BaseElement *element : m_form.allElements()) {
        if (element->isInRowset() && element->isLineNumber())
            lineColumns.append(element->column());
    }
    QList<int> numberedColumns = cellColumns();
    for (const int c : lineColumns)
        numberedColumns.removeAll(c);
    // A line's number depends on its id and its own record only: the rows unchanged since this
    // sheet was last numbered under the same layout are right as they stand, so an edit costs
    // the rows it changed, not the whole sheet.
    const std::size_t slot = std::size_t(sheet - 1);
    // The per-sheet marks grow on demand when a higher sheet is numbered.
    if (m_numberedSheets.size() <= slot)
        m_numberedSheets.resize(slot + 1);
    const NumberedSheet numbered = m_numberedSheets[slot];
    // A changed table layout resets the mark to 0, so every record of the sheet is visited again.
    const std::uint64_t since = numbered.layout == table->layout() ? numbered.writes : 0;
    const int firstId = (sheet - 1) * rows + 1;
    for (BaseElement *element : m_cellElementList) {
        if (!element->isLineNumber())
            continue;
        const int firstNumber
            = (sheet - 1) * (numberingRows > 0 ? numberingRows : rows) + element->options().linenbr;
        bool changed = false;
        table->forEachChangedSince(firstId, sheet * rows, since, [&](int id) {
            const bool empty = byPage ? table->areColumnsEmpty(id, numberedColumns, true)
                                      : table->isRecordEmpty(id, lineColumns, true);
            // Empty records are left with whatever number they already hold.
            if (empty)
                return;
            const QString text = QString::number(firstNumber + (id - firstId));
            // Writing only on a difference avoids needless writes and a refresh when nothing
            // moved.
            if (table->value(id, element->column()) != text) {
                table->setValue(id, element->column(), text);
                changed = true;
            }
        });
        if (changed)
            element->NotifyRefresh();
    }
    // The mark is taken after this call's own writes, so the next call does not revisit records
    // written here.
    m_numberedSheets[slot] = { table->layout(), table->writeCount() };
}

void Page::RegisterChange(const ElementValInfo &change)
{
    // One entry per place: the dependents of a place are recalculated once per flush.
    if (!m_pendingSet.contains(change)) {
        m_pendingSet.insert(change);
        m_pending.append(change);
    }
}

void Page::discardChanges()
{
    m_pending.clear();
    m_pendingSet.clear();
}

void Page::FlushChanges()
{
    // The queue is swapped out before recalculating, so changes registered during recalculation go
    // into a fresh queue for the next flush.
    const QList<ElementValInfo> pending = std::exchange(m_pending, {});
    m_pendingSet.clear();
    for (const ElementValInfo &change : pending)
        document().engine().recalcPendingChange(*change.element, change.sheet, change.row);
}

void Page::buildDependenciesOf(BaseElement &element)
{
    for (BaseElement *referred : document().engine().referencedElements(element)) {
        // Null references are skipped. The flag tells the referenced element whether its dependent
        // belongs to the same form.
        if (referred)
            referred->addDependent(&element, &referred->form() == &element.form());
    }
}

void Page::BuildDependencies()
{
    // Cells count whatever the rowset's position on the page, so that row formulas are
    // recalculated even on pages whose rowset comes first.
    for (int i = 0; i < m_formElementList.size(); ++i) {
        // Cells are inserted at the rowset's place among the form elements, so dependencies are
        // built in page order.
        if (i == m_beforeRowset)
            for (BaseElement *cell : m_cellElementList)
                buildDependenciesOf(*cell);
        buildDependenciesOf(*m_formElementList.at(i));
    }
    // A rowset after every form element, or a page without form elements, puts the cells last.
    if (m_beforeRowset >= m_formElementList.size())
        for (BaseElement *cell : m_cellElementList)
            buildDependenciesOf(*cell);
}

bool Page::hasContract() const
{
    for (const BaseElement *element : m_formElementList) {
        // Only a non-work element with the po_kontraktu role makes the page a contract page.
        if (element->hasRole("po_kontraktu") && !element->isWork())
            return true;
    }
    return false;
}

QString Page::disabledByModel(const BaseElement &element, int) const
{
    // The states are applied from sheet 1, as the views show them.
    const QString &dependency = element.options().dependency;
    // A dependent field is usable only while its master's sheet-1 value is exactly "1".
    if (!dependency.isEmpty()) {
        if (const BaseElement *master = FindElement(dependency);
            master && master->GetValue(1, -1) != QLatin1String("1"))
            return QStringLiteral("поле доступно, только когда отмечено поле \"%1\"")
                .arg(master->name().trimmed());
    }
    // Work elements and elements without a reestr skip the contract and notice rules.
    if (element.isWork() || !element.reestr())
        return {};
    const TDocumentData &doc = document();
    // Contract fields are locked only on pages that carry a contract element.
    if ((element.hasRole("nomer_kontrakta") || element.hasRole("data_kontrakta")) && hasContract()
        && !doc.contractFlag())
        return QStringLiteral("поле доступно только для документа по контракту");
    if ((element.hasRole("number_uved") || element.hasRole("date_uved")) && !doc.noticeFlag())
        return QStringLiteral("поле доступно только для документа по уведомлению");
    return {};
}

void Page::ApplyDependentStates()
{
    TDocumentData &doc = document();
    const bool contractOnPage = hasContract();
    for (BaseElement *element : m_formElementList) {
        const QString &dependency = element->options().dependency;
        if (!dependency.isEmpty()) {
            if (const BaseElement *master = FindElement(dependency)) {
                // When the master tag is not found, the dependent's state is left unchanged.
                const bool on = master->GetValue(1, -1) == QLatin1String("1");
                element->NotifyEnableState(
                    on ? ViewEnableState::Enabled : ViewEnableState::Disabled);
            }
        }
        if (element->isWork() || !element->reestr())
            continue;
        if (element->hasRole("nomer_kontrakta") || element->hasRole("data_kontrakta")) {
            if (contractOnPage) {
                element->NotifyEnableState(
                    doc.contractFlag() ? ViewEnableState::Enabled : ViewEnableState::Disabled);
            }
        } else if (element->hasRole("number_uved") || element->hasRole("date_uved")) {
            element->NotifyEnableState(
                doc.noticeFlag() ? ViewEnableState::Enabled : ViewEnableState::Disabled);
        }
    }
}

bool Page::isIdentificationElement(const BaseElement &element) const
{
    const TDocumentData &doc = document();
    // Identification elements exist only in parts 2 and 3.
    if (doc.part() != 2 && doc.part() != 3)
        return false;
    static const QStringList tags { QStringLiteral("rnn"), QStringLiteral("np_month"),
        QStringLiteral("np_quarter"), QStringLiteral("np_year"), QStringLiteral("np_quartal") };
    static const QStringList roles { QStringLiteral("rnn"), QStringLiteral("vidperv"),
        QStringLiteral("vidoch"), QStringLiteral("viddop"), QStringLiteral("vidlikv"),
        QStringLiteral("viddk"), QStringLiteral("viduved"), QStringLiteral("vidrecalc"),
        QStringLiteral("vidrecalcdop"), QStringLiteral("vidno"), QStringLiteral("from_date"),
        QStringLiteral("to_date"), QStringLiteral("kv"), QStringLiteral("month"),
        QStringLiteral("date"), QStringLiteral("nc-code") };
    // Tags count only for elements without a reestr, and roles only for elements with one.
    if (!element.reestr() && tags.contains(element.tag()))
        return true;
    if (element.reestr() && roles.contains(element.reestr()->role()))
        return true;
    return DocumentExceptions::isExtraIdentificationElement(
        doc.type(), doc.version(), doc.part(), m_code, element.tag());
}

void Page::SetEditMode(bool flag)
{
    for (BaseElement *element : m_formElementList) {
        // Identification elements keep their state whether edit mode is on or off.
        if (isIdentificationElement(*element))
            continue;
        element->setReadOnly(flag);
        // Work elements change read-only status but receive no view state.
        if (!element->isWork())
            element->NotifyEnableState(
                flag ? ViewEnableState::Disabled : ViewEnableState::EditableAgain);
    }
    // Reapplied last, because the loop may have re-enabled fields that a master or the contract
    // and notice flags keep disabled.
    ApplyDependentStates();
}

void Page::SetReadOnly(bool flag)
{
    m_readOnly = flag;
    // Covers every built element, cells included; text elements are not touched.
    for (const auto &element : m_elements)
        element->setViewOnly(flag);
}

} // namespace orva

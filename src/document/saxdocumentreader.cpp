#include "document/saxdocumentreader.h"

#include "document/baseelement.h"
#include "document/currencyelement.h"
#include "document/dateelement.h"
#include "document/documentchecksum.h"
#include "document/documentdata.h"
#include "document/documentfilecases.h"
#include "document/documentfilegrammar.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/numericelement.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/spaceunit.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxreader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace orva {

namespace {

constexpr StringId kNotADocument = 89;
constexpr StringId kFormExpected = 1603;
constexpr StringId kPageExpected = 1609;

const QString kNull = QStringLiteral("null");

// Equal texts; most names differ in length, and equal ones are short.
bool sameText(const QString &a, const QString &b)
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!isSpaceUnit(c.unicode()))
            return false;
    }
    return true;
}

// The localised text, or the fallback filled in the same way when the texts are not loaded.
QString localised(StringId id, const QString &fallback, const QStringList &args = {})
{
    return GetStringOr(id, formatText(fallback, args), args);
}

// How LoadNormalize treats the texts of an element. Text kinds give every text back as it
// is; numbers, amounts and dates give back a text already in the stored form. The rest, and
// every element whose loading does more (registry roles, the form's code fields the document
// keeps, sheet numbers padded), go through LoadNormalize.
enum class LoadKind : unsigned char { Text, Number, Amount, Date, Normalized };

LoadKind loadKind(const BaseElement &element)
{
    if (element.reestr() || element.isSheetNumber())
        return LoadKind::Normalized;
    const QString &tag = element.tag();
    if (tag.size() >= 3 && tag.size() <= 4 && tag.startsWith(QLatin1String("kno")))
        return LoadKind::Normalized;
    switch (element.elementType()) {
    case ElementType::String:
    case ElementType::ComboEdit:
    case ElementType::LookupComboBox:
    case ElementType::Label:
    case ElementType::StaticMemo:
        return LoadKind::Text;
    case ElementType::Numeric:
        return LoadKind::Number;
    case ElementType::Currency:
        return LoadKind::Amount;
    case ElementType::Date:
        return LoadKind::Date;
    default:
        return LoadKind::Normalized;
    }
}

// The load kinds of the elements met, by element: a few slots answer every value of a file.
class LoadKinds
{
public:
    LoadKind of(const BaseElement &element)
    {
        Slot &slot = m_slots[(quintptr(&element) / alignof(BaseElement)) % m_slots.size()];
        if (slot.element != &element)
            slot = { &element, loadKind(element) };
        return slot.kind;
    }

private:
    struct Slot
    {
        const BaseElement *element = nullptr;
        LoadKind kind = LoadKind::Normalized;
    };
    std::array<Slot, 64> m_slots {};
};

// Whether LoadNormalize of a file's `text` gives `text` itself and has no other effect, as it
// does for nearly every value of a file: the value then needs neither a copy nor a parse.
bool loadsUnchanged(LoadKind kind, const BaseElement &element, const QString &text)
{
    switch (kind) {
    case LoadKind::Text:
        return true;
    case LoadKind::Number:
        return static_cast<const NumericElement &>(element).loadsAsStored(text);
    case LoadKind::Amount:
        return CurrencyElement::loadsAsStored(text);
    case LoadKind::Date:
        return DateElement::loadsAsStored(text);
    default:
        return false;
    }
}

[[noreturn]] void throwRead(SAXReadErrorCode code, const QString &message)
{
    throw TSAXReadError(int(code), message);
}

[[noreturn]] void throwNotADocument()
{
    throwRead(SAXReadErrorCode::NotADocument,
        localised(kNotADocument,
            QStringLiteral("Файл не является документом или в нем не указаны тип и версия "
                           "документа.")));
}

} // namespace

struct TSAXDocumentReader::State
{
    std::vector<FileNode> open;
    bool inEnvelope = false;
    bool rootDone = false;
    int envelopePart = -1;
    QString singowner;

    std::unique_ptr<TDocumentData> doc;
    std::optional<DocumentChecksum> checksum;
    std::uint32_t fileChecksum = 0;
    bool fileChecksumValid = true;
    bool noSheets = false;

    QList<Form *> forms;
    int nextForm = 0;
    Form *form = nullptr;
    QList<Page *> pages;
    int nextPage = 0;
    int sheet = 0; // current sheet of a list form; 0 before the first
    Page *page = nullptr;
    // The layouts of the current form's pages, each made when its page is first read.
    std::vector<std::optional<PageFileLayout>> layouts;
    const PageFileLayout *layout = &noLayout;
    int formPos = 0; // next form-level element of the page
    int rowInSheet = 0; // current <row> of the page's rowset
    int cellPos = 0; // next cell of the current row
    int looseRow = 0; // rows read of a page whose cells stand without wrappers
    int looseCell = 0;
    bool looseDone = false;

    BaseElement *element = nullptr; // the value being read
    int elementRow = 0; // its rowset record; 0 for a form-level value
    QString text;
    LoadKinds loadKinds;

    static const PageFileLayout noLayout;

    FileNode top() const { return open.empty() ? FileNode::Ignored : open.back(); }
};

const PageFileLayout TSAXDocumentReader::State::noLayout;

TSAXDocumentReader::TSAXDocumentReader(const TStore &store, const DocumentReadOptions &options)
    : m_store(store)
    , m_options(options)
{
}

TSAXDocumentReader::~TSAXDocumentReader() = default;

std::unique_ptr<TDocumentData> TSAXDocumentReader::takeDocument()
{
    return std::move(m_result);
}

void TSAXDocumentReader::fail(const OrvaError &error, const QString &elementName) const
{
    throw locatedReadError(error, elementName, m_locator);
}

void TSAXDocumentReader::startDocument()
{
    m_state = std::make_unique<State>();
    m_state->open.reserve(std::size_t(std::clamp(m_options.limits.maxDepth, 0, 256)) + 1);
    m_result.reset();
    m_checksum = 0;
    m_checksumMatched = false;
}

void TSAXDocumentReader::endDocument()
{
    // Whatever was built of a document that never ended goes with the state.
    const bool read = m_result != nullptr;
    m_state.reset();
    if (!read) {
        try {
            throwNotADocument();
        } catch (const TSAXReadError &error) {
            fail(error, QStringLiteral("document"));
        }
    }
}

void TSAXDocumentReader::startElement(const QString &, const QString &localName,
    const QString &qName, const TSAXAttributes &attributes)
{
    const QString &name = qName.isEmpty() ? localName : qName;
    try {
        start(name, attributes);
    } catch (const OrvaError &error) {
        m_result.reset();
        fail(error, name);
    }
}

void TSAXDocumentReader::endElement(const QString &, const QString &localName, const QString &qName)
{
    const QString &name = qName.isEmpty() ? localName : qName;
    try {
        end(name);
    } catch (const OrvaError &error) {
        m_result.reset();
        fail(error, name);
    }
}

void TSAXDocumentReader::characters(const QString &text)
{
    State &s = *m_state;
    if (s.top() != FileNode::Value)
        return;
    // Shared, not copied: the text is taken over into the document (a copy costs more than
    // the parser's fresh buffer for the next text).
    if (s.text.isEmpty())
        s.text = QString(text);
    else
        s.text += text;
    if (s.text.size() > m_options.limits.maxValueLength)
        fail(valueTooLongError(m_options.limits.maxValueLength), s.element ? s.element->tag() : QString());
}

void TSAXDocumentReader::start(const QString &name, const TSAXAttributes &attributes)
{
    State &s = *m_state;
    const FileNode parent = s.top();
    checkFileNesting(int(s.open.size()), parent, m_options.limits, s.element, name);
    // Binary parts of a message carry nothing of the document.
    if (parent == FileNode::Skipped || name == QLatin1String("binary_msg")) {
        s.open.push_back(FileNode::Skipped);
        return;
    }
    if (!s.doc) {
        // Wrappers around the document (message, from, to, an envelope) are passed through;
        // after the document everything is ignored.
        if (s.rootDone || name != QLatin1String("document")) {
            s.open.push_back(FileNode::Ignored);
            return;
        }
        readRoot(attributes);
        return;
    }
    switch (classifyFileElement(parent, name, s.form, *s.layout, s.noSheets)) {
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
        s.rowInSheet = 0;
        s.open.push_back(FileNode::Rowset);
        return;
    case FileNode::Row:
        if (s.form->kind() == FormKind::MultiRow)
            startRow();
        s.open.push_back(FileNode::Row);
        return;
    case FileNode::Value:
        startValue(name);
        return;
    default:
        s.open.push_back(FileNode::Ignored);
        return;
    }
}

void TSAXDocumentReader::end(const QString &)
{
    State &s = *m_state;
    if (s.open.empty())
        return;
    const FileNode node = s.open.back();
    s.open.pop_back();
    switch (node) {
    case FileNode::Value:
        endValue();
        return;
    case FileNode::Page:
        endPage();
        return;
    case FileNode::Form:
        endForm();
        return;
    case FileNode::Root: {
        TDocumentData &doc = *s.doc;
        m_checksum = s.checksum ? s.checksum->value() : 0;
        m_checksumMatched = s.checksum && s.fileChecksumValid && s.fileChecksum == m_checksum;
        if (m_options.testChecksum) {
            if (!m_checksumMatched) {
                doc.setId(newGuidText());
                AddLogMessage(QStringLiteral(
                    "Контрольная сумма в документе отличается от рассчитанной. Сгенерирован "
                    "новый идентификатор документа (endDocument в uDocumentSAXReader)."));
            } else {
                AddLogMessage(QStringLiteral("Контрольная сумма в документе совпадает с "
                                             "рассчитанной (endDocument в uDocumentSAXReader)."));
            }
            doc.setStoredChecksum(m_checksum);
        } else {
            doc.setStoredChecksum(s.fileChecksumValid ? s.fileChecksum : 0);
        }
        // Reading ran no formulas; what the defaults of new sheets registered is not a change.
        for (Form *form : s.forms)
            form->discardChanges();
        doc.setLoading(false);
        s.rootDone = true;
        m_result = std::move(s.doc);
        return;
    }
    default:
        return;
    }
}

void TSAXDocumentReader::readRoot(const TSAXAttributes &attributes)
{
    State &s = *m_state;
    const QString type = attributes.getValueFromQName(QStringLiteral("type"));
    const QString version = attributes.getValueFromQName(QStringLiteral("version"));
    if (type.isEmpty() || version.isEmpty())
        throwNotADocument();
    if (type == QLatin1String("rn-doc") && !s.inEnvelope) {
        readEnvelope(attributes);
        return;
    }
    // A file whose checksum is kept as read needs none computed: opening spends no time on it.
    if (m_options.testChecksum)
        s.checksum.emplace(type, version);
    s.noSheets = DocumentFileCases::omitsSheets(type, version);
    s.doc = std::make_unique<TDocumentData>(m_store, type, version, m_options.readOnly);
    TDocumentData &doc = *s.doc;
    doc.setLoading(true);
    s.forms = doc.forms();
    s.open.push_back(FileNode::Root);

    const auto value
        = [&](const char *name) { return attributes.getValueFromQName(QString::fromLatin1(name)); };
    const QString id = value("id");
    if (parseGuid(id)) {
        doc.setId(id);
    } else {
        AddLogMessage(QStringLiteral("Некорректная структура GUID: ") + id
                + QStringLiteral(". Значение будет заменено!"),
            {}, LogError);
        doc.setId(newGuidText());
    }
    DocumentFileAttributes &file = doc.fileAttributes();
    file.rvkid = value("rvkid");
    file.ownerid = value("ownerid");
    file.npKeyName = value("np_key_name");
    file.maildate = value("maildate");
    file.paperSenddate = value("paper_senddate");
    file.refer = value("refer");
    const QString part = value("part").trimmed();
    if (!part.isEmpty()) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (ok && number >= 0 && number <= 3) {
            doc.setPart(quint8(number));
        } else {
            AddLogMessage(QStringLiteral("Некорректное значение part=\"%1\"; принято 0").arg(part),
                {}, LogError);
            doc.setPart(0);
        }
    }
    const QString state = value("state");
    if (state == QLatin1String("partly_fill"))
        doc.setPart(2);
    else if (state == QLatin1String("for_edit"))
        doc.setPart(3);
    file.uodoc = value("uodoc") == QLatin1String("1");
    file.floppy = value("floppy") == QLatin1String("1");
    file.mail = value("mail") == QLatin1String("1");
    bool ok = false;
    const qulonglong crc = value("crc").trimmed().toULongLong(&ok);
    s.fileChecksum = ok && crc <= 0xFFFFFFFFull ? std::uint32_t(crc) : 0;
    // A checksum no 32-bit sum can have never matches.
    s.fileChecksumValid = !ok || crc <= 0xFFFFFFFFull;
    const QString callback = value("is_need_callback");
    if (!callback.isEmpty()) {
        file.callback = callback == QLatin1String("t");
        file.callbackText = callback;
    }
    if (s.envelopePart >= 0)
        doc.setPart(quint8(s.envelopePart));
    if (s.inEnvelope)
        file.singowner = s.singowner;
}

void TSAXDocumentReader::readEnvelope(const TSAXAttributes &attributes)
{
    State &s = *m_state;
    s.inEnvelope = true;
    s.singowner = attributes.getValueFromQName(QStringLiteral("singowner"));
    const QString partly = attributes.getValueFromQName(QStringLiteral("partly_fill"));
    if (!partly.isEmpty())
        s.envelopePart = partly == QLatin1String("0") ? 1 : 2;
    if (attributes.getValueFromQName(QStringLiteral("for_edit")) == QLatin1String("1"))
        s.envelopePart = 3;
    s.open.push_back(FileNode::Envelope);
}

void TSAXDocumentReader::startForm(const QString &name)
{
    State &s = *m_state;
    const QString expected = s.nextForm < s.forms.size() ? s.forms.at(s.nextForm)->id() : kNull;
    if (name != expected) {
        throwRead(SAXReadErrorCode::FormMismatch,
            localised(kFormExpected, QStringLiteral("Ожидалась форма %s, а найден элемент %s."),
                { expected, name }));
    }
    s.form = s.forms.at(s.nextForm++);
    s.pages = s.form->pages();
    s.layouts.assign(std::size_t(s.pages.size()), std::nullopt);
    s.layout = &State::noLayout;
    s.nextPage = 0;
    s.sheet = 0;
    s.open.push_back(FileNode::Form);
}

void TSAXDocumentReader::startSheet()
{
    State &s = *m_state;
    ++s.sheet;
    s.nextPage = 0;
    s.open.push_back(FileNode::Sheet);
}

void TSAXDocumentReader::startPage(const QString &name)
{
    State &s = *m_state;
    Form &form = *s.form;
    if (form.isList()) {
        // Files without sheet elements repeat the pages for every sheet.
        if (s.sheet == 0
            || (s.noSheets && s.nextPage == s.pages.size() && !s.pages.isEmpty()
                && name == s.pages.first()->code())) {
            ++s.sheet;
            s.nextPage = 0;
        }
        if (s.sheet > m_options.limits.maxSheets) {
            throwRead(SAXReadErrorCode::ElementMismatch,
                QStringLiteral("В форме %1 больше %2 листов")
                    .arg(form.id(), QString::number(m_options.limits.maxSheets)));
        }
    }
    const QString expected = s.nextPage < s.pages.size() ? s.pages.at(s.nextPage)->code() : kNull;
    if (name != expected) {
        throwRead(SAXReadErrorCode::PageMismatch,
            localised(kPageExpected, QStringLiteral("Ожидалась страница %s, а найден элемент %s."),
                { expected, name }));
    }
    // A sheet the file holds gets its record, with the defaults of what the file does not hold.
    if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
        while (rows->sheetCount() < s.sheet)
            rows->AddSheet(false);
    } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        while (sheets->sheetCount() < s.sheet)
            sheets->AddSheet();
    }
    const int index = s.nextPage++;
    s.page = s.pages.at(index);
    std::optional<PageFileLayout> &layout = s.layouts[std::size_t(index)];
    if (!layout)
        layout = pageFileLayout(*s.page, index);
    s.layout = &*layout;
    s.formPos = 0;
    s.rowInSheet = 0;
    s.cellPos = 0;
    s.looseRow = 0;
    s.looseCell = 0;
    s.looseDone = false;
    s.open.push_back(FileNode::Page);
}

void TSAXDocumentReader::endPage()
{
    m_state->page = nullptr;
}

void TSAXDocumentReader::startRow()
{
    State &s = *m_state;
    const int R = s.layout->rowsPerSheet;
    if (++s.rowInSheet > R) {
        throwRead(SAXReadErrorCode::ElementMismatch,
            QStringLiteral("Ошибка в структуре документа!\rЛист %1 страницы %2 содержит больше "
                           "строк, чем %3")
                .arg(QString::number(s.sheet), s.page->code(), QString::number(R)));
    }
    // Row k of sheet s is row (s-1)*R + k wherever other rows are missing.
    const qint64 id = qint64(s.sheet - 1) * R + s.rowInSheet;
    if (id > m_options.limits.maxRows) {
        throwRead(SAXReadErrorCode::ElementMismatch,
            QStringLiteral("В форме %1 больше %2 строк")
                .arg(s.form->id(), QString::number(m_options.limits.maxRows)));
    }
    s.form->rowsetTable()->insert(int(id));
    s.cellPos = 0;
}

void TSAXDocumentReader::startValue(const QString &name)
{
    State &s = *m_state;
    const PageFileLayout &layout = *s.layout;
    BaseElement *expected = nullptr;
    int row = 0;
    const bool inRow = s.top() == FileNode::Row && s.form->kind() == FormKind::MultiRow;
    if (inRow) {
        if (s.cellPos < layout.cells.size())
            expected = layout.cells.at(s.cellPos++);
        row = (s.sheet - 1) * layout.rowsPerSheet + s.rowInSheet;
    } else if (layout.unwrapped && !s.looseDone && s.formPos == layout.formBeforeRows
        && !layout.cells.isEmpty()) {
        // Cells without wrappers, row after row; the first form-level element after them
        // ends the rows, however many there were.
        while (s.looseRow < layout.rowsPerSheet && layout.isWorkRow(s.looseRow + 1))
            ++s.looseRow;
        if (s.looseRow >= layout.rowsPerSheet) {
            s.looseDone = true;
        } else if (name == layout.cells.at(s.looseCell)->tag()) {
            expected = layout.cells.at(s.looseCell);
            row = (s.sheet - 1) * layout.rowsPerSheet + s.looseRow + 1;
            s.form->rowsetTable()->insert(row);
            if (++s.looseCell == layout.cells.size()) {
                s.looseCell = 0;
                ++s.looseRow;
            }
        } else if (s.looseCell == 0) {
            s.looseDone = true;
        } else {
            expected = layout.cells.at(s.looseCell);
        }
    }
    if (!expected && !inRow && row == 0 && s.formPos < layout.formElements.size())
        expected = layout.formElements.at(s.formPos++);
    if (!expected || !sameText(expected->tag(), name)) {
        const QString message = expected
            ? QStringLiteral("Ошибка в структуре документа!\rОжидался элемент: ") + expected->tag()
                + QStringLiteral("; обнаружен: ") + name + QStringLiteral("\r(") + s.form->id()
                + QLatin1Char('.') + s.page->code() + QLatin1Char(')')
            : QStringLiteral("Ошибка в структуре документа!\rОжидался элемент: null; обнаружен: ")
                + name;
        AddLogMessage(message, {}, LogError);
        throwRead(SAXReadErrorCode::ElementMismatch, message);
    }
    s.element = expected;
    s.elementRow = row;
    s.text.clear();
    s.open.push_back(FileNode::Value);
}

void TSAXDocumentReader::endValue()
{
    State &s = *m_state;
    if (s.checksum)
        s.checksum->addValue(s.text);
    BaseElement &element = *s.element;
    QString value;
    const LoadKind kind = s.loadKinds.of(element);
    if (!loadsUnchanged(kind, element, s.text))
        value = storedFileValue(element, s.text);
    else if (kind != LoadKind::Text || !isBlank(s.text)) // stored forms are never blank
        value = std::move(s.text);
    s.text = QString();
    Form &form = *s.form;
    if (!form.isList())
        element.SetRawValue(value);
    else if (element.isInRowset())
        form.rowsetTable()->setValue(s.elementRow, element.column(), std::move(value));
    else
        form.formTable()->setValue(s.sheet, element.column(), std::move(value));
    s.element = nullptr;
}

void TSAXDocumentReader::endForm()
{
    State &s = *m_state;
    Form &form = *s.form;
    if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
        finishRows(form);
        rows->syncSheetCount();
    } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        sheets->syncSheetCount();
    }
    s.form = nullptr;
    s.page = nullptr;
}

void TSAXDocumentReader::finishRows(Form &form)
{
    RecordTable &table = *form.rowsetTable();
    const int last = table.lastId();
    // No gaps: every row keeps the id of its place in its sheet.
    for (int id = 1; id < last; ++id) {
        if (!table.contains(id))
            table.insert(id);
    }
    if (DocumentFileCases::keepsEmptyRows(m_state->doc->type()))
        return;
    // Only the empty rows after the last filled one go, so no row moves to another sheet.
    QList<int> lineNumbers;
    for (const Page *page : form.pages()) {
        for (const BaseElement *cell : page->cellElements()) {
            if (cell->isLineNumber())
                lineNumbers.append(cell->column());
        }
    }
    while (!table.isEmpty() && table.isRecordEmpty(table.lastId(), lineNumbers, true))
        table.remove(table.lastId());
}

QString storedFileValue(
    BaseElement &element, const QString &text, const QString &previous, bool add)
{
    QString value = element.LoadNormalize(text, previous, add);
    // An empty value stays empty (a tick does not become "0", a list does not take its first
    // item): written again it must give the same file, or every save would renew the id.
    if (isBlank(text) && !(add && element.addsOnMerge()))
        value.clear();
    // Sheet numbers hold the number padded to their length, as the model writes them; read
    // back bare they would make every saved list document look changed.
    if (element.isSheetNumber() && !value.isEmpty() && value.size() < element.columnWidth()) {
        bool digits = true;
        for (const QChar c : value)
            digits = digits && isAsciiDigit(c);
        if (digits)
            value = value.rightJustified(element.columnWidth(), QLatin1Char('0'));
    }
    return value;
}

namespace {

// The parser may stop without a word (bytes the declared encoding cannot convert, after the
// root): a parse that leaves no document is refused here, so no caller ever gets null.
std::unique_ptr<TDocumentData> takeReadDocument(
    TSAXDocumentReader &reader, const TSAXMSXmlReader &sax, const QString &sourceName)
{
    std::unique_ptr<TDocumentData> document = reader.takeDocument();
    if (document)
        return document;
    const int line = sax.lastLine();
    const int column = sax.lastColumn();
    QString message = localised(kNotADocument,
        QStringLiteral("Файл не является документом или в нем не указаны тип и версия документа."));
    message += QStringLiteral(" (документ прочитан не до конца) строка=%1 позиция=%2")
                   .arg(line)
                   .arg(column);
    if (!sourceName.isEmpty())
        message += QStringLiteral(" файл=") + sourceName;
    throw TSAXReadError(int(SAXReadErrorCode::NotADocument), message, { sourceName, line, column });
}

} // namespace

std::unique_ptr<TDocumentData> ReadDocumentBytes(const TStore &store, const QByteArray &bytes,
    const QString &sourceName, const DocumentReadOptions &options)
{
    const DocumentReadLimits &limits = options.limits;
    if (bytes.size() > limits.maxFileBytes) {
        throw TSAXReadError(int(SAXReadErrorCode::NotADocument),
            QStringLiteral("Документ слишком велик: %1 байт, допускается не больше %2")
                    .arg(QString::number(bytes.size()), QString::number(limits.maxFileBytes))
                + (sourceName.isEmpty() ? QString() : QStringLiteral(" файл=") + sourceName));
    }
    TSAXMSXmlReader sax;
    TSAXDocumentReader reader(store, options);
    sax.putContentHandler(&reader);
    try {
        sax.parse(bytes, sourceName);
    } catch (const TSAXReadError &error) {
        if (sourceName.isEmpty())
            throw;
        throw error.inFile(sourceName);
    }
    return takeReadDocument(reader, sax, sourceName);
}

std::unique_ptr<TDocumentData> ReadDocumentFile(
    const TStore &store, const QString &path, const DocumentReadOptions &options)
{
    checkDocumentFileSize(path, options.limits);
    TSAXMSXmlReader sax;
    TSAXDocumentReader reader(store, options);
    sax.putContentHandler(&reader);
    try {
        sax.parseURL(path);
    } catch (const TSAXReadError &error) {
        throw error.inFile(path);
    }
    return takeReadDocument(reader, sax, path);
}

} // namespace orva

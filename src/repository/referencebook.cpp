/*
 * Loads reference books, each a data file (.xml) with a column description (.def) in the spr
 * folder, and answers look-ups over code lists. buildBook reads both files into one shared Data
 * block that SprCache keeps per language and path; ReferenceTable is a light view over that block
 * that can prepend an empty row. Each look-up builds its own cached index through cachedIndex and
 * runs inside neverThrow, so failures are logged and answered with an empty or error value. The
 * free functions repeat each method over ReferenceBooks::current(), which needs the open TStore.
 */
#include "repository/referencebook.h"

#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "repository/sprfile.h"
#include "repository/store.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <functional>
#include <type_traits>

namespace orva {

namespace {

constexpr StringId kBookFileMissing = 797;
constexpr StringId kBookBroken = 1670;

const QString kKbkLog = QStringLiteral("FindbyKBKRnn.log");

void logError(const QString &text, const QString &logName = {})
{
    AddLogMessage(text, logName, LogError);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Values of multilingual columns and names in code lists may be string ids.
QString localised(const QString &value)
{
    return localisedName(value, QStringLiteral("Значение справочника не переведено: "));
}

bool defBoolean(const QString &text, bool fallback)
{
    // "1" and "true" (any case) are true, "0" and "false" false; anything else, an empty text
    // included, gives `fallback`, so "yes" does not count.
    const QString value = text.trimmed();
    if (value == QLatin1String("1")
        || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (value == QLatin1String("0")
        || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

// A failed book load: the message is what the user is shown, the log gets the details.
class BookError : public OrvaError
{
public:
    // The user text becomes the OrvaError message; the log text may add the parser's reason.
    BookError(const QString &userText, QString logText)
        : OrvaError(userText)
        , m_logText(std::move(logText))
    {
    }
    const QString &logText() const { return m_logText; }

private:
    QString m_logText;
};

BookError brokenBook(const QString &logText)
{
    // The user sees string 1670 or its fixed fallback; only the log learns which file failed.
    return BookError(
        GetStringOr(kBookBroken, QStringLiteral("Нарушена структура справочника!")), logText);
}

QString currentLanguageKey()
{
    // Part of the book cache key: multilingual cells are translated while the book is built, so
    // each interface language gets its own copy.
    return QString::number(TResourceStr::instance().currentLanguageId());
}

} // namespace

// ---------------------------------------------------------------------------------------------

const TDefField *TDefFieldList::find(const QString &fieldName) const
{
    // Points into the list; null when no field has the name.
    const int index = indexOf(fieldName);
    return index < 0 ? nullptr : &m_fields[std::size_t(index)];
}

int TDefFieldList::indexOf(const QString &fieldName) const
{
    // Exact, case-sensitive comparison; the first field of a name wins, though buildBook rejects
    // repeated names.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].fieldName == fieldName)
            return int(i);
    }
    return -1;
}

// Built once by buildBook and shared read-only by every table opened on the same cached book.
struct ReferenceTable::Data
{
    TDefFieldList fields;
    QStringList labels;
    int rows = 0;
    std::vector<QString> cells; // row-major, fields.count() per row
};

void ReferenceTable::close()
{
    // Drops only this table's reference; the cached book stays for other tables.
    m_data.reset();
    m_emptyFirstRow = false;
    m_currentRow = -1;
}

void ReferenceTable::open(std::shared_ptr<const Data> data, bool emptyFirstRow)
{
    m_data = std::move(data);
    m_emptyFirstRow = emptyFirstRow;
    // The current row starts at the first row, which is the empty one when requested, or at -1 for
    // a table with no rows.
    m_currentRow = rowCount() > 0 ? 0 : -1;
}

const TDefFieldList &ReferenceTable::fields() const
{
    static const TDefFieldList none;
    return m_data ? m_data->fields : none;
}

int ReferenceTable::columnCount() const
{
    return m_data ? m_data->fields.count() : 0;
}

int ReferenceTable::rowCount() const
{
    // Example: a book of 10 records opened with an empty first row has 11 rows.
    return m_data ? m_data->rows + (m_emptyFirstRow ? 1 : 0) : 0;
}

int ReferenceTable::columnIndex(const QString &fieldName) const
{
    return m_data ? m_data->fields.indexOf(fieldName) : -1;
}

int ReferenceTable::dataRow(int row) const
{
    if (!m_data || row < 0 || row >= rowCount())
        return -1;
    // With the empty first row, view row 0 maps to -1, so value() answers an empty text for each
    // of its columns; view row 1 is data row 0.
    return m_emptyFirstRow ? row - 1 : row;
}

QString ReferenceTable::value(int row, int column) const
{
    const int r = dataRow(row);
    if (r < 0 || column < 0 || column >= columnCount())
        return {};
    // Row-major: with 3 columns, data row 2, column 1 is cell 2 × 3 + 1 = 7.
    return m_data->cells[std::size_t(r) * std::size_t(columnCount()) + std::size_t(column)];
}

QString ReferenceTable::value(int row, const QString &fieldName) const
{
    return value(row, columnIndex(fieldName));
}

QString ReferenceTable::displayLabel(int column) const
{
    return m_data && column >= 0 && column < columnCount() ? m_data->labels.at(column) : QString();
}

bool ReferenceTable::isVisible(int column) const
{
    return m_data && column >= 0 && column < columnCount() && m_data->fields.at(column).visible;
}

int ReferenceTable::displayWidth(int column) const
{
    return m_data && column >= 0 && column < columnCount() ? m_data->fields.at(column).fieldWidth
                                                           : 0;
}

int ReferenceTable::locate(const QString &fieldName, const QString &value) const
{
    // A missing field returns -1 before m_data is touched; columnIndex is also -1 on a closed
    // table.
    const int column = columnIndex(fieldName);
    if (column < 0)
        return -1;
    const std::size_t columns = std::size_t(columnCount());
    // Only data rows are searched, so the empty row never matches, not even an empty value; the
    // first exact match is answered as a view row.
    for (int r = 0; r < m_data->rows; ++r) {
        if (m_data->cells[std::size_t(r) * columns + std::size_t(column)] == value)
            return m_emptyFirstRow ? r + 1 : r;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

namespace {

std::shared_ptr<const ReferenceTable::Data> buildBook(
    const QString &xmlPath, const QString &defPath)
{
    auto data = std::make_shared<ReferenceTable::Data>();

    QString defRoot;
    try {
        // readSprFile calls the callback once per record of the description and answers the root
        // element name, checked below.
        defRoot = readSprFile(defPath, [&](const SprRecord &column) {
            TDefField field;
            field.fieldName = column.name;
            // A negative or unparsable width becomes 0; flags absent from the description are
            // false.
            field.fieldWidth = qMax(0, column.attribute(QStringLiteral("fieldwidth")).toInt());
            field.multilang = defBoolean(column.attribute(QStringLiteral("multilang")), false);
            field.titlemultilang
                = defBoolean(column.attribute(QStringLiteral("titlemultilang")), false);
            field.caption = column.attribute(QStringLiteral("displayfieldname"));
            field.visible = defBoolean(column.attribute(QStringLiteral("visible")), false);
            data->fields.append(std::move(field));
        });
    } catch (const SprFileError &error) {
        const QString text = QStringLiteral("Ошибка при загрузке описания справочника из файла: ")
            + native(defPath);
        // The user gets the file name, the log also the parser's reason.
        throw BookError(text, text + QStringLiteral(" (") + error.message() + QLatin1Char(')'));
    }
    // The description's root must be named exactly "def".
    if (defRoot != QLatin1String("def"))
        throw brokenBook(QStringLiteral("Нарушена структура справочника! ") + native(defPath));
    if (data->fields.isEmpty()) {
        throw brokenBook(QStringLiteral("Нарушена структура справочника: отсутствуют атрибуты! ")
            + native(defPath));
    }

    QHash<QString, int> columnOf;
    for (int i = 0; i < data->fields.count(); ++i) {
        const QString &name = data->fields.at(i).fieldName;
        // Names longer than 255 characters and repeated names stop the load; the message quotes at
        // most the first 255 characters.
        if (name.size() > 255 || columnOf.contains(name)) {
            throw brokenBook(QStringLiteral("Ошибка MemData.Open; поле «%1» в %2 описано дважды "
                                            "или имеет слишком длинное имя")
                                 .arg(name.left(255), native(defPath)));
        }
        columnOf.insert(name, i);
        const TDefField &field = data->fields.at(i);
        // Labels are built once here, translated when titlemultilang is set, so displayLabel needs
        // no look-up.
        data->labels << (field.titlemultilang ? localised(field.caption) : field.caption);
    }
    // numericcode is the only column every description must have; literarycode is optional and -1
    // when absent.
    const int numericColumn = columnOf.value(QStringLiteral("numericcode"), -1);
    if (numericColumn < 0) {
        throw brokenBook(QStringLiteral("Нарушена структура справочника! В описании %1 нет поля "
                                        "numericcode")
                             .arg(native(defPath)));
    }
    const int literaryColumn = columnOf.value(QStringLiteral("literarycode"), -1);

    const int columns = data->fields.count();
    // Copied out of the field list so the per-record loop below reads a plain flag.
    std::vector<bool> multilang(std::size_t(columns), false);
    for (int i = 0; i < columns; ++i)
        multilang[std::size_t(i)] = data->fields.at(i).multilang;

    QString xmlRoot;
    try {
        xmlRoot = readSprFile(xmlPath, [&](const SprRecord &record) {
            // Each record appends `columns` empty cells; `row` is taken after the resize and used
            // only inside this call, so a reallocation by a later record does not affect it.
            const std::size_t first = data->cells.size();
            data->cells.resize(first + std::size_t(columns));
            QString *row = data->cells.data() + first;
            // The two codes come from the record's attributes, every other column from its child
            // elements; a child repeated in one record, or a child named like a code column,
            // overwrites what was written before.
            row[numericColumn] = record.attribute(QStringLiteral("numericcode"));
            if (literaryColumn >= 0)
                row[literaryColumn] = record.attribute(QStringLiteral("literarycode"));
            for (const SprField &child : record.children) {
                // Fields the description does not know are not shown; they do not spoil the book.
                const int column = columnOf.value(child.name, -1);
                if (column >= 0)
                    row[column]
                        = multilang[std::size_t(column)] ? localised(child.text) : child.text;
            }
            ++data->rows;
        });
    } catch (const SprFileError &error) {
        throw brokenBook(QStringLiteral("Нарушена структура справочника! ") + native(xmlPath)
            + QStringLiteral(" (") + error.message() + QLatin1Char(')'));
    }
    // A data file read with no root name counts as a broken book.
    if (xmlRoot.isEmpty())
        throw brokenBook(QStringLiteral("Нарушена структура справочника! ") + native(xmlPath));
    return data;
}

// Type and version of a document written as type + one separator + version. The version is
// the run of digits at the end, so versions of two and more digits are kept whole.
bool splitDocumentCode(const QString &code, QString *type, QString *version)
{
    // Example: "d110.00" ends in "00", so end is 5, the type is "d110" and the version "00"; the
    // character at end - 1 is taken as the separator and dropped.
    qsizetype end = code.size();
    while (end > 0 && isAsciiDigit(code.at(end - 1)))
        --end;
    // No trailing digits, or fewer than two characters before them (a type and a separator), means
    // the code cannot be split: "12345" and "_5" both fail.
    if (end == code.size() || end < 2)
        return false;
    *type = code.left(end - 1);
    *version = code.mid(end);
    return true;
}

// Code -> name of a "code"/"name" list; the first record of a code wins.
using CodeNames = QHash<QString, QString>;

// One catalogue entry of a taxpayer; the type is stored in the "d" spelling so it compares with
// documentTypeKey of the wanted type.
struct KbkEntry
{
    QString type;
    QString version;
    QString rez;
    QString kbk;
};
using KbkIndex = QHash<QString, QList<KbkEntry>>;

// Type + "\n" + version -> the catalogue entries merged in file order.
using CheckedIndex = QHash<QString, TDocumentChecked>;

using RegForms = QHash<QString, SprAttributes>;
using RnnSet = QSet<QString>;

template <class T>
std::shared_ptr<const T> cachedIndex(const QString &kind, const QString &path,
    const std::function<void(T &, const SprRecord &)> &add)
{
    // The cache key combines kind and path, so two look-ups reading one file with different rules
    // keep separate indices. A missing file throws SprFileError inside the builder given to
    // SprCache, which neverThrow reports with the unreadable-book text.
    return SprCache::instance().get<T>(kind + QLatin1Char('\n') + path, path, [&] {
        if (!QFileInfo::exists(path)) {
            throw SprFileError(QStringLiteral("файл %1 не найден").arg(native(path)));
        }
        auto index = std::make_shared<T>();
        readSprFile(path, [&](const SprRecord &record) { add(*index, record); });
        return std::shared_ptr<const T>(std::move(index));
    });
}

// A document type in the spelling of the document model: numeric types carry a leading "d"
// ("d110.00"), which the registry and some look-up lists leave out ("110.00"). Look-ups compare
// types in this spelling so that either finds the same entry.
QString documentTypeKey(const QString &type)
{
    // Example: "110.00" gives "d110.00" and "d110.00" stays; a lone "d" is too short to count as
    // prefixed and becomes "dd".
    if (type.size() >= 2 && type.startsWith(QLatin1Char('d')))
        return type;
    return QLatin1Char('d') + type;
}

QString checkedKey(const QString &type, const QString &version)
{
    // Example: type "110.00" with version "1" and type "d110.00" with version "1" give the same
    // key.
    return documentTypeKey(type) + QLatin1Char('\n') + version;
}

// How a look-up reports its failures: the text before the reason for a book that cannot be
// read, the text for any other failure, and the log they go to.
struct FailureTexts
{
    QString unreadableBook;
    QString other;
    QString logName;
};

// Runs the body of a look-up, which must never throw: a failure is logged with the look-up's
// own texts (`describe` builds them only then) and answers `fallback`.
template <class R, class Body, class Describe>
R neverThrow(Body body, Describe describe, R fallback = {})
{
    try {
        // SprFileError is caught before std::exception so an unreadable book gets its own text;
        // exceptions not derived from std::exception are not caught. `describe` runs only on
        // failure.
        return body();
    } catch (const SprFileError &error) {
        const FailureTexts texts = describe();
        logError(texts.unreadableBook + error.message(), texts.logName);
    } catch (const std::exception &error) {
        const FailureTexts texts = describe();
        logError(texts.other + QString::fromUtf8(error.what()), texts.logName);
    }
    return fallback;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ReferenceBooks::ReferenceBooks(QString sprFolder, DocNameLookup docNames)
    : m_sprFolder(std::move(sprFolder))
    , m_docNames(std::move(docNames))
{
}

ReferenceBooks ReferenceBooks::current()
{
    // The name look-up asks TStore::instance() on each call instead of holding the store;
    // withCurrentBooks catches an OrvaError raised while building this object.
    return ReferenceBooks(
        TStore::instance().SprFolder(), [](const QString &type, const QString &version) {
            return TStore::instance().GetDocName(type, version);
        });
}

QString ReferenceBooks::sprPath(const QString &name) const
{
    try {
        // Finds the file whatever its letter case; a name resolveCaseInsensitive rejects is logged
        // and gives an empty path, which each caller handles as a missing file.
        return resolveCaseInsensitive(m_sprFolder, name);
    } catch (const OrvaError &error) {
        logError(QStringLiteral("Недопустимое имя файла справочника «%1»: %2")
                     .arg(name, error.message()));
        return {};
    }
}

QString ReferenceBooks::LoadReferenceBook(
    ReferenceTable &table, const QString &name, bool addEmptyRow) const
{
    // Closing first means any failure below leaves the table empty instead of showing the previous
    // book.
    table.close();
    const QString xmlPath = sprPath(name + QStringLiteral(".xml"));
    const QString defPath = sprPath(name + QStringLiteral(".def"));
    // Logs the missing file and answers string 797 with the path as its argument, or a fixed text
    // when that string is absent.
    const auto missing = [](const QString &path) {
        const QString shown = native(path);
        logError(QStringLiteral("Ошибка! Не найден файл справочника (%1)!").arg(shown));
        return GetStringOr(kBookFileMissing,
            QStringLiteral("Не найден файл справочника %1").arg(shown), { shown });
    };
    // When a name cannot be resolved the message shows the unresolved .xml path, since the
    // resolved one is empty.
    if (xmlPath.isEmpty() || defPath.isEmpty())
        return missing(m_sprFolder + QLatin1Char('/') + name + QStringLiteral(".xml"));
    if (!QFileInfo::exists(xmlPath))
        return missing(xmlPath);
    if (!QFileInfo::exists(defPath))
        return missing(defPath);
    try {
        // Keyed by language and data path; both files are handed to SprCache along with the
        // builder. Only BookError from the build is caught here.
        const QString key
            = QStringLiteral("book\n") + currentLanguageKey() + QLatin1Char('\n') + xmlPath;
        table.open(SprCache::instance().get<ReferenceTable::Data>(
                       key, xmlPath, defPath, [&] { return buildBook(xmlPath, defPath); }),
            addEmptyRow);
    } catch (const BookError &error) {
        logError(error.logText());
        return error.message();
    }
    // An empty answer means the table is open.
    return {};
}

QString ReferenceBooks::GetElValueByCode(const QString &code, const QString &file) const
{
    const auto describe = [&] {
        const QString text = QStringLiteral("Ошибка в GetElValueByCode при загрузке файла c code ")
            + code + QStringLiteral(" c файлом ") + file + QStringLiteral(" ошибка ");
        return FailureTexts { text, text, {} };
    };
    // "fnoname" is not a file: the code is split into type and version and the name comes from
    // m_docNames with the type in lower case; a code that cannot be split, or no name look-up,
    // answers an empty text.
    if (file == QLatin1String("fnoname")) {
        QString type;
        QString version;
        if (!splitDocumentCode(code, &type, &version) || !m_docNames)
            return {};
        return neverThrow<QString>([&] { return m_docNames(type.toLower(), version); }, describe);
    }
    const QString path = sprPath(file);
    // A missing list answers an empty text without a log entry.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return neverThrow<QString>(
        [&] {
            const auto names = cachedIndex<CodeNames>(
                QStringLiteral("codename"), path, [](CodeNames &index, const SprRecord &record) {
                    // Records without a code child are skipped, and the first record of a code
                    // wins.
                    if (record.hasChild(QStringLiteral("code"))) {
                        const QString code = record.child(QStringLiteral("code"));
                        if (!index.contains(code))
                            index.insert(code, record.child(QStringLiteral("name")));
                    }
                });
            // An unknown code gives an empty value, which is still passed through localised.
            return localised(names->value(code));
        },
        describe);
}

QString ReferenceBooks::GetCommitiNameByCode(const QString &code) const
{
    const QString wanted = code.trimmed();
    if (wanted.isEmpty()) {
        logError(QStringLiteral("Ошибка в GetCommitiNameByCode пустой код НК"));
        return {};
    }
    return neverThrow<QString>(
        [&] {
            const auto names = cachedIndex<CodeNames>(QStringLiteral("nccode"),
                sprPath(QStringLiteral("nccode.xml")),
                [](CodeNames &index, const SprRecord &record) {
                    const QString recordCode = record.child(QStringLiteral("code"));
                    // "0101" is the committee of the whole republic: listed as active it is
                    // a heading, not a committee a return is filed with.
                    const bool eligible = !record.hasChild(QStringLiteral("active"))
                        || (record.child(QStringLiteral("active")) == QLatin1String("1")
                            && recordCode != QLatin1String("0101"));
                    // A record without an active child is always eligible; with one, its value
                    // must be "1", and only then is "0101" excluded.
                    if (eligible && !index.contains(recordCode))
                        index.insert(recordCode, record.child(QStringLiteral("name")));
                });
            // The wanted code is trimmed; codes in the list are compared as stored.
            return localised(names->value(wanted));
        },
        [&] {
            return FailureTexts { QStringLiteral(
                                      "Ошибка в GetCommitiNameByCode при загрузке файла c cod ")
                    + code + QLatin1Char(' '),
                QStringLiteral("Не известная ошибка в GetCommitiNameByCode "), {} };
        });
}

KbkLookup ReferenceBooks::FindbyKBKRnn(
    bool resident, const QString &rnn, const QString &type, const QString &version) const
{
    const QString path = sprPath(QStringLiteral("srkbk.xml"));
    // An empty RNN or an unresolved or absent srkbk.xml is logged to the KBK log and answers
    // Error, the same status as a failed load.
    if (rnn.isEmpty() || path.isEmpty() || !QFileInfo::exists(path)) {
        logError(QStringLiteral("Ошибка в FindbyKBKRnn при filename=") + native(path)
                + QStringLiteral(" rnn=") + rnn,
            kKbkLog);
        return { {}, KbkLookup::Error };
    }
    // The explicit fallback makes a failed load answer Error rather than a default KbkLookup.
    return neverThrow<KbkLookup>(
        [&]() -> KbkLookup {
            const auto index = cachedIndex<KbkIndex>(
                QStringLiteral("srkbk"), path, [](KbkIndex &kbk, const SprRecord &record) {
                    const QString recordRnn = record.attribute(QStringLiteral("rnn"));
                    // Records without an rnn attribute are skipped, and the first record of an RNN
                    // wins; its child entries are kept in file order.
                    if (!record.hasAttribute(QStringLiteral("rnn")) || kbk.contains(recordRnn))
                        return;
                    QList<KbkEntry> entries;
                    for (const SprField &entry : record.children) {
                        entries.append({ documentTypeKey(entry.attribute(QStringLiteral("type"))),
                            entry.attribute(QStringLiteral("version")),
                            entry.attribute(QStringLiteral("rez")),
                            entry.attribute(QStringLiteral("kbk")) });
                    }
                    kbk.insert(recordRnn, entries);
                });
            // Three outcomes: the RNN is not in the list, it is listed but no entry fits the form,
            // or the first fitting entry in file order gives the KBK.
            const auto it = index->constFind(rnn);
            if (it == index->constEnd())
                return { {}, KbkLookup::RnnNotListed };
            const QLatin1String wantedRez(resident ? "1" : "0");
            const QString wantedType = documentTypeKey(type);
            for (const KbkEntry &entry : *it) {
                // The type compares in the "d" spelling and the version exactly; an entry with an
                // empty rez fits residents and non-residents alike, otherwise rez must be "1" for
                // a resident and "0" for anyone else.
                if (entry.type == wantedType && entry.version == version
                    && (entry.rez.isEmpty() || entry.rez == wantedRez))
                    return { entry.kbk, KbkLookup::Found };
            }
            return { {}, KbkLookup::NoEntryForForm };
        },
        [&] {
            return FailureTexts { QStringLiteral(
                                      "Ошибка в FindbyKBKRnn при загрузке файла filename=")
                    + native(path) + QStringLiteral(" rnn=") + rnn + QStringLiteral("  "),
                QStringLiteral("Неизвестная ошибка в FindbyKBKRnn"), kKbkLog };
        },
        KbkLookup { {}, KbkLookup::Error });
}

TDocumentChecked ReferenceBooks::ChecekedForm(
    const QString &documentCode, const QString &version, const QString &file) const
{
    // Either value missing makes the look-up meaningless: an empty code would match entries
    // without a type.
    if (documentCode.trimmed().isEmpty() || file.trimmed().isEmpty()) {
        logError(QStringLiteral("Ошибка в ChecekedForm пустые значения DocumentCode=")
            + documentCode + QStringLiteral(" Filename=") + file);
        return {};
    }
    // An absolute file name is used as given, a relative one is looked up in the spr folder.
    const QString path = QFileInfo(file).isAbsolute() ? file : sprPath(file);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        logError(QStringLiteral("Ошибка в ChecekedForm отсутсвует справочник Filename=") + file);
        return {};
    }
    return neverThrow<TDocumentChecked>(
        [&] {
            const auto index = cachedIndex<CheckedIndex>(QStringLiteral("checked"), path,
                [](CheckedIndex &entries, const SprRecord &record) {
                    const QString type = record.attribute(QStringLiteral("type"));
                    const QString version = record.attribute(QStringLiteral("version"));
                    // Later entries of a version add their flags to the earlier ones.
                    TDocumentChecked &merged = entries[checkedKey(type, version)];
                    merged.type = type;
                    merged.version = version;
                    // Flags only ever turn on: a record with rnn="1" and a later one with
                    // typeform="1" for the same type and version leave both set, and any value
                    // other than "1" leaves a flag as it was.
                    const auto flag = [&](const char *name, bool &target) {
                        if (record.attribute(QLatin1String(name)) == QLatin1String("1"))
                            target = true;
                    };
                    flag("rnn", merged.rnn);
                    flag("comitiicode", merged.comitiicode);
                    flag("typeform", merged.typeform);
                    flag("currencycod", merged.currencycod);
                    flag("uvedno", merged.uvedno);
                    // nalperiod takes the last value that parses as a number; an unparsable value
                    // keeps the earlier one.
                    if (record.hasAttribute(QStringLiteral("nalperiod"))) {
                        bool ok = false;
                        const int period = record.attribute(QStringLiteral("nalperiod")).toInt(&ok);
                        if (ok)
                            merged.nalperiod = period;
                    }
                });
            // Both sides use checkedKey, so "110.00" and "d110.00" find the same entry; no entry
            // gives a default TDocumentChecked.
            return index->value(checkedKey(documentCode, version));
        },
        [&] {
            return FailureTexts { QStringLiteral(
                                      "Ошибка в ChecekedForm при загрузке файла filename=")
                    + file + QLatin1Char(' '),
                QStringLiteral("Неизвестная ошибка в ChecekedForm"), {} };
        });
}

bool ReferenceBooks::IsRegForm(
    const QString &type, const QString &version, const QString &attribute) const
{
    return neverThrow<bool>(
        [&] {
            const auto forms = cachedIndex<RegForms>(QStringLiteral("regforms"),
                sprPath(QStringLiteral("sprisregforms.xml")),
                [](RegForms &index, const SprRecord &record) {
                    // The record name is the key, and the first record of a name wins.
                    if (!index.contains(record.name))
                        index.insert(record.name, record.attributes);
                });
            // The key is the "d" spelling of the type, a dot and the version: type "110.00",
            // version "01" looks up "d110.00.01".
            const auto it = forms->constFind(documentTypeKey(type) + QLatin1Char('.') + version);
            if (it == forms->constEnd())
                return false;
            // The first attribute pair with the name decides, and only the exact value "1" answers
            // true; an unlisted form or attribute answers false.
            for (const auto &pair : *it) {
                if (pair.first == attribute)
                    return pair.second == QLatin1String("1");
            }
            return false;
        },
        [] {
            return FailureTexts { QStringLiteral("Ошибка в IsRegForm при загрузке из файла "),
                QStringLiteral("Неизвестная ошибка в IsRegForm "), {} };
        });
}

bool ReferenceBooks::isRnnSr(const QString &rnn) const
{
    // The list is cached while sr.xml stays unchanged; a failed load is not cached, so the
    // next call tries again instead of answering "not listed" for the rest of the run.
    return neverThrow<bool>(
        [&] {
            const auto numbers = cachedIndex<RnnSet>(QStringLiteral("sr"),
                sprPath(QStringLiteral("sr.xml")), [](RnnSet &set, const SprRecord &record) {
                    if (record.hasAttribute(QStringLiteral("rnn")))
                        set.insert(record.attribute(QStringLiteral("rnn")));
                });
            // The RNN is compared exactly as given, without trimming.
            return numbers->contains(rnn);
        },
        [] {
            const QString text = QStringLiteral("Ошибка в isRnnSr: ");
            return FailureTexts { text, text, {} };
        });
}

Authority ReferenceBooks::FindAuthority(const QString &recipientAddress) const
{
    Authority authority;
    if (recipientAddress.isEmpty())
        return authority;
    // Loads the book through LoadReferenceBook, so it shares the book cache; a book that fails to
    // load is logged and counts as no match.
    const auto search = [&](const QString &book, bool withBasin) {
        ReferenceTable table;
        const QString error = LoadReferenceBook(table, book, false);
        if (!error.isEmpty()) {
            logError(QStringLiteral("Ошибка в FindAuthority: ") + error);
            return false;
        }
        // The address is matched against client first, then client_kort3; the first matching row
        // is used.
        int row = table.locate(QStringLiteral("client"), recipientAddress);
        if (row < 0)
            row = table.locate(QStringLiteral("client_kort3"), recipientAddress);
        if (row < 0)
            return false;
        // Fields are set only from a found row, and waterbasin only from the water-conservation
        // book.
        authority.admsubordinate = table.value(row, QStringLiteral("admsubordinate"));
        authority.numericcode = table.value(row, QStringLiteral("numericcode"));
        if (withBasin)
            authority.waterbasin = table.value(row, QStringLiteral("waterbasin"));
        return true;
    };
    // The water-conservation book is searched only when the ecology book fails to load or has no
    // match; when both fail the Authority stays default.
    if (!search(QStringLiteral("ecology"), false))
        search(QStringLiteral("waterconservation"), true);
    return authority;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Runs a look-up over the process-wide repository. Before the repository is open the look-up
// logs and answers as any failed look-up: an empty answer, or what `failed` makes of the reason.
template <class R, class F>
R withCurrentBooks(const char *what, F lookup,
    const std::type_identity_t<std::function<R(const QString &)>> &failed = {})
{
    // std::type_identity_t keeps `failed` out of template argument deduction, so a lambda can be
    // passed for it while R is given explicitly. An OrvaError from ReferenceBooks::current() or
    // the look-up is logged with `what` and, without `failed`, answers a default-constructed R.
    try {
        return lookup(ReferenceBooks::current());
    } catch (const OrvaError &error) {
        logError(QStringLiteral("Ошибка в %1: %2").arg(QLatin1String(what), error.message()));
        return failed ? failed(error.message()) : R {};
    }
}

} // namespace

QString LoadReferenceBook(ReferenceTable &table, const QString &name, bool addEmptyRow)
{
    // Closed here too, so the table is empty even when the repository is not open and the member
    // function is never reached.
    table.close();
    // The caller shows the answer to the user, so a failure answers its reason.
    return withCurrentBooks<QString>(
        "LoadReferenceBook",
        [&](const ReferenceBooks &books) {
            return books.LoadReferenceBook(table, name, addEmptyRow);
        },
        [](const QString &reason) { return reason; });
}

QString GetElValueByCode(const QString &code, const QString &file)
{
    return withCurrentBooks<QString>("GetElValueByCode",
        [&](const ReferenceBooks &books) { return books.GetElValueByCode(code, file); });
}

QString GetCommitiNameByCode(const QString &code)
{
    return withCurrentBooks<QString>("GetCommitiNameByCode",
        [&](const ReferenceBooks &books) { return books.GetCommitiNameByCode(code); });
}

KbkLookup FindbyKBKRnn(
    bool resident, const QString &rnn, const QString &type, const QString &version)
{
    return withCurrentBooks<KbkLookup>("FindbyKBKRnn", [&](const ReferenceBooks &books) {
        return books.FindbyKBKRnn(resident, rnn, type, version);
    });
}

TDocumentChecked ChecekedForm(
    const QString &documentCode, const QString &version, const QString &file)
{
    return withCurrentBooks<TDocumentChecked>("ChecekedForm", [&](const ReferenceBooks &books) {
        return books.ChecekedForm(documentCode, version, file);
    });
}

bool IsRegForm(const QString &type, const QString &version, const QString &attribute)
{
    return withCurrentBooks<bool>("IsRegForm",
        [&](const ReferenceBooks &books) { return books.IsRegForm(type, version, attribute); });
}

bool isRnnSr(const QString &rnn)
{
    return withCurrentBooks<bool>(
        "isRnnSr", [&](const ReferenceBooks &books) { return books.isRnnSr(rnn); });
}

Authority FindAuthority(const QString &recipientAddress)
{
    return withCurrentBooks<Authority>("FindAuthority",
        [&](const ReferenceBooks &books) { return books.FindAuthority(recipientAddress); });
}

} // namespace orva

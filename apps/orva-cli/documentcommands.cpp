/*
 * Edits and reads document files from the command line. `new`, `set` and `merge` open or create a
 * document session and apply each REF=VALUE in turn. `resolve` checks the reference against the
 * form, `ensureSheet` and `ensureRow` create what is missing, and the element's own entry stores
 * the value; then the document is flushed and saved to the target. `set` and `merge` read and
 * write inside `updateFile` so that writers of one file take turns, and they ask for
 * `checkUnchanged` only when writing back over the file they read. `dump` opens a file read-only
 * and prints its attributes and every value, either as escaped lines through a buffer or as one
 * JSON object.
 */
#include "documentcommands.h"

#include "taxpayer.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentopen.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/mergedocreader.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "document/recordtable.h"
#include "document/saxdocumentreader.h"
#include "document/textelements.h"
#include "formula/recalctriggers.h"
#include "foundation/fileupdate.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "users/passport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace orva::cli {

namespace {

// The highest sheet a reference may name. `applyValue` creates sheets up to the one named, so this
// bounds how many sheets one value can add.
constexpr int kMaxSheet = 100000;

// A failure of a document command; the message names what is wrong.
class CommandError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

void warnIfNotRecalculated(const DocumentSession &session, QTextStream &err)
{
    if (!session.recalculation().error.isEmpty())
        err << QStringLiteral("Предупреждение: служебные поля не пересчитаны: ")
            << session.recalculation().error << Qt::endl;
}

// Writes the message and returns the Failed exit code, so callers can return its result directly.
int failed(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return int(DocumentCommandExit::Failed);
}

// Where a REF points: PAGE.TAG, PAGE.TAG@S or PAGE.TAG@S:R.
struct Place
{
    BaseElement *element = nullptr;
    // Sheet 1 when the reference names none; the row stays -1 for an element outside a rowset.
    int sheet = 1;
    int row = -1; // the row id for a cell
};

Place resolve(TDocumentData &document, const QString &ref)
{
    // Page and tag cannot contain '.', '@' or ':', and the row group exists only after a sheet.
    // "P1.T2", "P1.T2@3" and "P1.T2@3:4" match; "P1.T2:4" does not.
    static const QRegularExpression pattern(
        QStringLiteral("^([^.@:]+)\\.([^.@:]+)(?:@([0-9]+)(?::([0-9]+))?)?$"));
    const QRegularExpressionMatch match = pattern.match(ref);
    if (!match.hasMatch()) {
        throw CommandError(QStringLiteral("Ссылка \"%1\" не в виде СТРАНИЦА.ТЕГ, СТРАНИЦА.ТЕГ@ЛИСТ "
                                          "или СТРАНИЦА.ТЕГ@ЛИСТ:СТРОКА")
                               .arg(ref));
    }
    Place place;
    place.element = document.FindElement(match.captured(1), match.captured(2));
    // A work element is refused exactly like one that does not exist.
    if (!place.element || place.element->isWork())
        throw CommandError(QStringLiteral("В документе нет элемента \"%1\"").arg(ref));
    const Form &form = place.element->form();
    // The captured length tells an absent group from a present one.
    const bool hasSheet = match.capturedLength(3) > 0;
    const bool hasRow = match.capturedLength(4) > 0;
    // A sheet number too long for an int gives 0 from toInt, so the range check below refuses it.
    place.sheet = hasSheet ? match.captured(3).toInt() : 1;
    if (place.sheet < 1 || place.sheet > kMaxSheet)
        throw CommandError(QStringLiteral("Лист в \"%1\" вне 1..%2").arg(ref).arg(kMaxSheet));
    // A form that is not a list has only sheet 1 and no rows.
    if (!form.isList() && (place.sheet != 1 || hasRow))
        throw CommandError(
            QStringLiteral("Форма %1 не списочная: \"%2\" без листа и строки").arg(form.id(), ref));
    if (place.element->isInRowset()) {
        // R is the number of rows on each sheet of the form.
        const int R = static_cast<const MultiRowForm &>(form).rowsPerSheet();
        const int row = hasRow ? match.captured(4).toInt() : 0;
        // An element in rows needs both a sheet and a row in 1..R; a row too long for an int gives
        // 0 and is refused here.
        if (!hasSheet || row < 1 || row > R) {
            throw CommandError(
                QStringLiteral("Элемент \"%1\" в строках: нужна ссылка СТРАНИЦА.ТЕГ@ЛИСТ:СТРОКА, "
                               "строка 1..%2")
                    .arg(ref)
                    .arg(R));
        }
        // Row ids count across sheets: with 10 rows per sheet, "@3:4" gives (3 − 1) × 10 + 4 = 24.
        place.row = (place.sheet - 1) * R + row;
    } else if (hasRow) {
        throw CommandError(
            QStringLiteral("Элемент \"%1\" не в строках: строку указывать не нужно").arg(ref));
    }
    return place;
}

// Adds sheets until the form has at least `sheet` of them. It never removes a sheet, and forms of
// other kinds are left as they are.
void ensureSheet(Form &form, int sheet)
{
    if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
        while (rows->sheetCount() < sheet)
            rows->AddSheet(true);
    } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(&form)) {
        while (sheets->sheetCount() < sheet)
            sheets->AddSheet();
    }
}

// A value given for row R of a sheet goes into exactly that row: the empty rows before it are
// created, so that the values of one row stay together.
void ensureRow(Form &form, int row)
{
    if (auto *rows = dynamic_cast<MultiRowForm *>(&form)) {
        // Rows are appended until the last row id reaches the one wanted; a form without a rowset
        // is left as it is.
        while (rows->rowsetTable()->lastId() < row)
            rows->AppendRow();
    }
}

// One value as a user types it and leaves the field: through the element's one entry, so the
// value is refused, stored and checked exactly as the window does it. A check message does not
// refuse the value: it is stored and the message is a warning.
void applyValue(TDocumentData &document, const QString &assignment, QTextStream &err)
{
    // `eq <= 0` refuses both text with no '=' and "=value" with an empty reference. Only the first
    // '=' splits, so a value may itself contain '='.
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw CommandError(QStringLiteral("Ожидалось ССЫЛКА=ЗНАЧЕНИЕ: \"%1\"").arg(assignment));
    const QString ref = assignment.left(eq);
    const QString text = assignment.mid(eq + 1);
    const Place place = resolve(document, ref);
    BaseElement &element = *place.element;
    // The entry lock is checked before any sheet or row is created, so a refused value adds
    // nothing to the form. Messages show at most 200 characters of the value.
    if (const QString lock = element.entryLock(place.sheet); !lock.isEmpty()) {
        throw CommandError(
            QStringLiteral("%1: значение \"%2\" не принято: %3").arg(ref, text.left(200), lock));
    }
    // Sheets, then rows, are created before the entry, so a value for sheet 3 of a two-sheet form
    // lands on a new third sheet.
    ensureSheet(element.form(), place.sheet);
    if (place.row > 0)
        ensureRow(element.form(), place.row);
    const ValueEntry entry = element.EnterValue(place.sheet, place.row, text);
    // A refusal throws, which ends the whole command before anything is saved.
    if (!entry.stored()) {
        throw CommandError(QStringLiteral("%1: значение \"%2\" не принято: %3")
                               .arg(ref, text.left(200), entry.refusal));
    }
    // The notice and the check message both go to `err` as warnings, and the value stays stored.
    if (!entry.notice.isEmpty())
        err << QStringLiteral("Предупреждение: %1: %2").arg(ref, entry.notice) << Qt::endl;
    if (!entry.checkMessage.isEmpty())
        err << QStringLiteral("Предупреждение: %1: %2").arg(ref, entry.checkMessage) << Qt::endl;
}

struct Options
{
    QStringList positional;
    QStringList assignments;
    QString output;
    QString user; // --user: the taxpayer logged in
    bool json = false;
};

// Any argument containing '=' is an assignment, so a file name with '=' cannot be given as a
// positional. A lone "-" is not an option and counts as positional. `--json` and `--user` are
// unknown options unless the command allows them.
Options parseOptions(const QStringList &arguments, bool allowJson, bool allowUser = false)
{
    Options options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-o")) {
            // `-o` may appear once and must be followed by a file.
            if (i + 1 >= arguments.size() || !options.output.isEmpty())
                throw CommandError(QStringLiteral("После -o нужно указать один файл"));
            options.output = arguments.at(++i);
        } else if (allowJson && argument == QLatin1String("--json")) {
            options.json = true;
        } else if (allowUser && argument == QLatin1String("--user")) {
            // `--user` may appear once and needs one non-empty login after it.
            if (i + 1 >= arguments.size() || !options.user.isEmpty()
                || arguments.at(i + 1).isEmpty())
                throw CommandError(QStringLiteral("После --user нужно указать один логин"));
            options.user = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            throw CommandError(QStringLiteral("Неизвестный параметр \"%1\"").arg(argument));
        } else if (argument.contains(QLatin1Char('='))) {
            options.assignments.append(argument);
        } else {
            options.positional.append(argument);
        }
    }
    return options;
}

// Assignments apply in the order given, and the first that throws stops the rest. Changes are
// flushed only when every assignment was accepted.
void applyAll(TDocumentData &document, const QStringList &assignments, QTextStream &err)
{
    for (const QString &assignment : assignments)
        applyValue(document, assignment, err);
    document.FlushChanges();
}

// Writes `text` at `at` with its backslashes and line breaks (and tabs) escaped, so that a
// value is one line of the dump; answers the end. Room for twice the text is enough.
char16_t *putEscaped(char16_t *at, QStringView text)
{
    for (const char16_t c : std::u16string_view(text.utf16(), size_t(text.size()))) {
        // Characters above '\r', other than the backslash, are copied as they are. At or below
        // '\r', only '\n', '\r' and '\t' are escaped; the other control characters are copied
        // unchanged.
        if (c > u'\r' && c != u'\\') {
            *at++ = c;
            continue;
        }
        // A backslash becomes `\\` and a line feed becomes `\n`: two characters each, the worst
        // case that twice the text's length allows for.
        const char16_t escape = c == u'\\' ? u'\\'
            : c == u'\n'                    ? u'n'
            : c == u'\r'                    ? u'r'
            : c == u'\t'                    ? u't'
                                            : 0;
        if (escape) {
            *at++ = u'\\';
            *at++ = escape;
        } else {
            *at++ = c;
        }
    }
    return at;
}

QString escaped(const QString &text)
{
    // The result is sized for the worst case, with every character escaped, then cut back to what
    // was written.
    QString result(2 * text.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    result.resize(putEscaped(begin, text) - begin);
    return result;
}

char16_t *put(char16_t *at, QStringView text)
{
    // Copies the text with no terminator and answers the position just after it.
    return std::copy_n(text.utf16(), text.size(), at);
}

char16_t *putNumber(char16_t *at, int number)
{
    // An int has at most 11 characters ("-2147483648"), so 16 bytes always hold it; the copy
    // widens the ASCII digits to char16_t.
    char digits[16];
    const char *const end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    return std::copy(static_cast<const char *>(digits), end, at);
}

// The dump's lines of values, written as the walk meets them into one buffer that goes to
// the stream whenever it is full: a stream insertion (or a string append) per field would
// cost more than reading the document, and a list of every value first would hold a second
// copy of it.
class DumpLines : public DocumentFileVisitor
{
public:
    explicit DumpLines(QTextStream &out)
        : m_out(out)
        , m_buffer(kBufferSize)
    {
    }

    void value(const BaseElement &element, int sheet, int rowInSheet, const QString &text) override
    {
        const QString &form = element.form().id();
        const QString &page = element.page().code();
        const QString &tag = element.tag();
        // "form/page.tag@sheet:row=value\n", every character of the value escaped at worst:
        // six marks and two numbers of at most 11 characters besides the texts.
        constexpr qsizetype kMarksAndNumbers = 6 + 2 * 11;
        // Room for the whole line is taken first, so the writes below need no bounds checks.
        char16_t *at = room(form.size() + page.size() + tag.size() + 2 * text.size()
            + kMarksAndNumbers);
        at = put(at, form);
        *at++ = u'/';
        at = put(at, page);
        *at++ = u'.';
        at = put(at, tag);
        // Sheet and row are written only when positive, so a value outside lists reads
        // "form/page.tag=value".
        if (sheet > 0) {
            *at++ = u'@';
            at = putNumber(at, sheet);
        }
        if (rowInSheet > 0) {
            *at++ = u':';
            at = putNumber(at, rowInSheet);
        }
        *at++ = u'=';
        at = putEscaped(at, text);
        *at++ = u'\n';
        // `m_used` moves only once the whole line has been written.
        m_used = at - m_buffer.data();
    }

    // The walk only fills the buffer; its last lines reach the stream only when this is called.
    // Nothing flushes on destruction.
    void flush()
    {
        m_out << QStringView(m_buffer.data(), m_used);
        m_used = 0;
    }

private:
    static constexpr qsizetype kBufferSize = 32 * 1024;

    // Where `size` characters can be written.
    char16_t *room(qsizetype size)
    {
        // A line that does not fit flushes the buffer first. A line longer than the whole buffer
        // grows it to that size, and the buffer never shrinks.
        if (m_used + size > qsizetype(m_buffer.size())) {
            flush();
            if (size > qsizetype(m_buffer.size()))
                m_buffer.resize(size_t(size));
        }
        // The pointer stays valid only until the next call, which may flush or reallocate.
        return m_buffer.data() + m_used;
    }

    QTextStream &m_out;
    std::vector<char16_t> m_buffer;
    qsizetype m_used = 0;
};

} // namespace

void loadTexts(const QString &homeFolder)
{
    // Failures while loading are ignored, and messages then use the built-in texts.
    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().SetLanguage(1251);
    } catch (const OrvaError &) {
    }
}

std::unique_ptr<DocumentSession> openForEditing(
    const TStore &store, const QString &file, QTextStream &err)
{
    // Opened with default options; a failed recalculation is only warned about, not refused.
    std::unique_ptr<DocumentSession> session = DocumentSession::open(store, file, {});
    warnIfNotRecalculated(*session, err);
    return session;
}

void saveTo(DocumentSession &session, const QString &target)
{
    // The path is changed before saving, so the session writes to the target rather than to the
    // file it read.
    session.setFilePath(target);
    session.save();
}

int runNewCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        // `new` accepts `--user` but not `--json`. It needs exactly a type, a version and `-o`.
        options = parseOptions(arguments, false, true);
        if (options.positional.size() != 2 || options.output.isEmpty())
            throw CommandError(
                QStringLiteral("Использование: new ТИП ВЕРСИЯ -o ФАЙЛ [--user ЛОГИН] "
                               "[СТРАНИЦА.ТЕГ[@ЛИСТ[:СТРОКА]]=ЗНАЧЕНИЕ ...]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &type = options.positional.at(0);
    const QString &version = options.positional.at(1);
    try {
        loadTexts(homeFolder);
        std::unique_ptr<LoggedInTaxpayer> taxpayer;
        // Without `--user`, no taxpayer is logged in and no passport values are offered to the new
        // document.
        if (!options.user.isEmpty()) {
            taxpayer = std::make_unique<LoggedInTaxpayer>(
                homeFolder, options.user, readPassword(options.user));
        }
        const TStore store(homeFolder);
        DocumentSession::NewDocument spec { type, version, {}, {} };
        if (taxpayer) {
            // The lambda reads the logged-in taxpayer's passport whenever creation asks for a key;
            // `taxpayer` lives in this scope until after `create` returns.
            spec.passportValue
                = [&taxpayer](const QString &key) { return taxpayer->passport().value(key); };
        }
        const std::unique_ptr<DocumentSession> created = DocumentSession::create(store, spec);
        warnIfNotRecalculated(*created, err);
        TDocumentData &document = created->document();
        // Values are applied after creation and its recalculation warning, then the document is
        // saved once to the `-o` file.
        applyAll(document, options.assignments, err);
        saveTo(*created, options.output);
        out << QStringLiteral("Документ %1 версии %2 записан в %3, id %4")
                   .arg(type, version, options.output, document.GetId())
            << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 версии %2 не создан (%3): %4")
                .arg(type, version, options.output, error.message()));
    }
}

int runSetCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        options = parseOptions(arguments, false);
        if (options.positional.size() != 1)
            throw CommandError(QStringLiteral(
                "Использование: set ФАЙЛ СТРАНИЦА.ТЕГ[@ЛИСТ[:СТРОКА]]=ЗНАЧЕНИЕ ... [-o ФАЙЛ]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    // Without `-o`, the file is changed in place.
    const QString target = options.output.isEmpty() ? file : options.output;
    try {
        loadTexts(homeFolder);
        QString id;
        // Writers of one document take turns, so none of them loses another's values.
        updateFile(target, [&](const FileUpdate &update) {
            // The store and session are made inside the update, so the file is read only once this
            // writer's turn has come.
            const TStore store(homeFolder);
            const std::unique_ptr<DocumentSession> opened = openForEditing(store, file, err);
            TDocumentData &document = opened->document();
            applyAll(document, options.assignments, err);
            // The unchanged check is asked for only when the target is the file that was read.
            if (target == file)
                update.checkUnchanged();
            saveTo(*opened, target);
            // The id leaves the lambda through this capture for the message after the update.
            id = document.GetId();
        });
        out << QStringLiteral("Документ записан в %1, id %2").arg(target, id) << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 не изменён (%2): %3").arg(file, target, error.message()));
    }
}

int runMergeCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    QList<TMergeForms> chosen;
    try {
        options = parseOptions(arguments, false);
        // `merge` needs the document, the source file and at least one form choice, and it takes
        // no assignments.
        if (options.positional.size() < 3 || !options.assignments.isEmpty())
            throw CommandError(
                QStringLiteral("Использование: merge ДОКУМЕНТ ФАЙЛ ФОРМА[:append] ... [-o ФАЙЛ]"));
        for (const QString &form : options.positional.mid(2)) {
            // A choice is "FORM" or "FORM:append". An empty form, another suffix or a second colon
            // is refused, e.g. "F1:replace" or ":append".
            const QStringList parts = form.split(QLatin1Char(':'));
            if (parts.size() > 2 || parts.first().isEmpty()
                || (parts.size() == 2 && parts.at(1) != QLatin1String("append")))
                throw CommandError(QStringLiteral("Неверный выбор формы \"%1\"").arg(form));
            // The append flag is true only for the ":append" form.
            chosen.append({ parts.first(), parts.size() == 2 });
        }
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    const QString &source = options.positional.at(1);
    const QString target = options.output.isEmpty() ? file : options.output;
    try {
        loadTexts(homeFolder);
        QString id;
        updateFile(target, [&](const FileUpdate &update) {
            const TStore store(homeFolder);
            const std::unique_ptr<DocumentSession> opened = openForEditing(store, file, err);
            TDocumentData &document = opened->document();
            // A form the document does not have would be merged nowhere: nothing is written.
            for (const TMergeForms &form : std::as_const(chosen)) {
                if (!document.FindForm(form.formId))
                    throw CommandError(
                        QStringLiteral("В документе нет формы \"%1\"").arg(form.formId));
            }
            // The merge runs only after every chosen form was found in the document.
            MergeDocumentFile(document, source, chosen);
            if (target == file)
                update.checkUnchanged();
            saveTo(*opened, target);
            id = document.GetId();
        });
        out << QStringLiteral("Формы из %1 добавлены, документ записан в %2, id %3")
                   .arg(source, target, id)
            << Qt::endl;
        return int(DocumentCommandExit::Ok);
    } catch (const OrvaError &error) {
        return failed(err,
            QStringLiteral("Документ %1 не изменён (%2): %3").arg(file, target, error.message()));
    }
}

int runDumpCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    Options options;
    try {
        options = parseOptions(arguments, true);
        // `dump` takes exactly one file and allows `--json`; it refuses `-o` and assignments.
        if (options.positional.size() != 1 || !options.assignments.isEmpty()
            || !options.output.isEmpty())
            throw CommandError(QStringLiteral("Использование: dump ФАЙЛ [--json]"));
    } catch (const OrvaError &error) {
        return failed(err, error.message());
    }
    const QString &file = options.positional.at(0);
    std::unique_ptr<TDocumentData> document;
    try {
        loadTexts(homeFolder);
        TStore store(homeFolder);
        // The file as it is: its own id and checksum, whatever the content.
        document = OpenDocumentFile(store, file, { .testChecksum = false, .readOnly = true, .limits = {} });
    } catch (const OrvaError &error) {
        return failed(
            err, QStringLiteral("Документ %1 не прочитан: %2").arg(file, error.message()));
    }
    const TDocumentData &doc = *document;
    // The JSON form collects every value into a list first, then writes one indented object of
    // attributes and values.
    if (options.json) {
        const QList<DocumentFileValue> values = documentFileValues(doc);
        QJsonObject attributes;
        attributes.insert(QStringLiteral("type"), doc.type());
        attributes.insert(QStringLiteral("version"), doc.version());
        attributes.insert(QStringLiteral("id"), document->GetId());
        // The stored checksum is widened to qint64 for the JSON number.
        attributes.insert(QStringLiteral("crc"), qint64(doc.storedChecksum()));
        attributes.insert(QStringLiteral("part"), int(doc.part()));
        attributes.insert(QStringLiteral("kind"), int(doc.documentKind()));
        attributes.insert(QStringLiteral("period"), doc.periodCode());
        attributes.insert(QStringLiteral("rnn"), doc.rnn());
        QJsonArray list;
        for (const DocumentFileValue &v : values) {
            QJsonObject item;
            item.insert(QStringLiteral("form"), v.formId);
            item.insert(QStringLiteral("page"), v.pageCode);
            item.insert(QStringLiteral("tag"), v.tag);
            // Sheet and row are null when not positive, just as the text form leaves them out.
            item.insert(QStringLiteral("sheet"), v.sheet > 0 ? QJsonValue(v.sheet) : QJsonValue());
            item.insert(
                QStringLiteral("row"), v.rowInSheet > 0 ? QJsonValue(v.rowInSheet) : QJsonValue());
            item.insert(QStringLiteral("value"), v.text);
            list.append(item);
        }
        QJsonObject root;
        root.insert(QStringLiteral("attributes"), attributes);
        root.insert(QStringLiteral("values"), list);
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
        out.flush();
        return int(DocumentCommandExit::Ok);
    }
    // The text form writes the attributes as key=value lines, escaping the text ones, then the
    // value lines from the walk.
    out << "type=" << escaped(doc.type()) << '\n'
        << "version=" << escaped(doc.version()) << '\n'
        << "id=" << escaped(document->GetId()) << '\n'
        << "crc=" << doc.storedChecksum() << '\n'
        << "part=" << int(doc.part()) << '\n'
        << "kind=" << int(doc.documentKind()) << '\n'
        << "period=" << escaped(doc.periodCode()) << '\n'
        << "rnn=" << escaped(doc.rnn()) << '\n';
    DumpLines lines(out);
    walkDocumentFile(doc, lines);
    // Without this flush, the values still in the buffer would never reach `out`.
    lines.flush();
    out.flush();
    return int(DocumentCommandExit::Ok);
}

} // namespace orva::cli

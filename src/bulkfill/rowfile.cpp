/*
 * Reads files of rows (CSV, TSV or a JSON array of flat objects) into a RowFile of column names
 * and rows of placed cells, and writes such files back. parseRowFile decodes the bytes and, when
 * asked to guess, settles the format from the content. It then hands the text either to
 * parseDelimited, which pulls records through readRecord, or to JsonRowReader. Both walk the text
 * with a Cursor that tracks line and position, so every error and every cell carries its place.
 * RowFileLimits bounds bytes, rows, columns and value length throughout, readRowFile adds the path
 * to the file and to its errors, and writeCsv and writeJson produce text the readers take back.
 */
#include "bulkfill/rowfile.h"

#include "foundation/cappedread.h"
#include "foundation/cp1251.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace orva {

namespace {

// The text of the file and the encoding it was written in. A byte-order mark settles UTF-8;
// otherwise valid UTF-8 is UTF-8 and anything else Windows-1251, which decodes every byte.
QString decodeText(const QByteArray &bytes, QString &encoding)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        throw RowFileError(QStringLiteral("Файл в кодировке UTF-16: сохраните его в UTF-8 или "
                                          "Windows-1251"),
            1, 1);
    }
    // Only the first mark is stripped before decoding; with ConvertInitialBom set, a mark left at
    // the start of body becomes a character instead of being dropped.
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArrayView body = bom ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // A second mark after the first is a character of the text, kept as such.
    QStringDecoder utf8(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(body);
    // hasError reports any invalid sequence, so one bad byte anywhere sends the whole file to the
    // Windows-1251 path.
    if (!utf8.hasError()) {
        encoding = QStringLiteral("UTF-8");
        return text;
    }
    // A file that declares UTF-8 yet fails to decode is an error, not a fallback.
    if (bom)
        throw RowFileError(QStringLiteral("Файл помечен как UTF-8, но содержит байты не UTF-8"));
    encoding = QStringLiteral("Windows-1251");
    return fromCp1251(bytes);
}

// Walks a text keeping the line and the character position within it.
class Cursor
{
public:
    // Holds a reference to text, so the string must outlive the cursor; parseDelimited and
    // JsonRowReader pass one that lives through the whole parse.
    explicit Cursor(const QString &text)
        : m_text(text)
    {
    }
    bool atEnd() const { return m_at >= m_text.size(); }
    // Past the end it returns a null QChar, so callers can compare without testing atEnd first,
    // and test atEnd where a real U+0000 must be told apart.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_at + ahead < m_text.size() ? m_text.at(m_at + ahead) : QChar();
    }
    qsizetype at() const { return m_at; }
    int line() const { return m_line; }
    // One-based column within the current line: with m_at 10 and m_lineStart 7 it gives 4.
    int position() const { return int(m_at - m_lineStart + 1); }
    const QString &text() const { return m_text; }
    static bool isBreak(QChar c) { return c == u'\n' || c == u'\r'; }
    // Steps over one character; a line break (CR LF counting as one) starts a new line.
    void advance()
    {
        // CR LF is consumed as one step: m_at passes both, and the line count rises once because
        // only c is tested.
        const QChar c = m_text.at(m_at++);
        if (c == u'\r' && peek() == u'\n')
            ++m_at;
        if (isBreak(c)) {
            ++m_line;
            m_lineStart = m_at;
        }
    }
    // skip does not count lines, so callers use it only over characters known not to be breaks:
    // quotes, separators, escapes and scanned runs of non-break text.
    void skip(qsizetype count) { m_at += count; }
    [[noreturn]] void fail(const QString &message) const
    {
        // Places the error at the cursor; callers pass a message already prefixed by placed, so
        // the place is both in the text and on the error.
        throw RowFileError(message, m_line, position());
    }

private:
    const QString &m_text;
    qsizetype m_at = 0;
    qsizetype m_lineStart = 0;
    int m_line = 1;
};

// Prefixes a message with its line and position, for errors whose text must show the place as well
// as carry it.
QString placed(const QString &message, int line, int position)
{
    return QStringLiteral("Строка %1, позиция %2: %3").arg(line).arg(position).arg(message);
}

// Called after a value has grown or been scanned, so the place reported is where the cursor stands
// once the value passes maxValueLength.
void checkLength(const Cursor &cursor, qsizetype length, const RowFileLimits &limits)
{
    if (length > limits.maxValueLength) {
        cursor.fail(
            placed(QStringLiteral("значение длиннее %1 символов").arg(limits.maxValueLength),
                cursor.line(), cursor.position()));
    }
}

// The separator the header line (the first that is not blank) uses most, outside quotes: ";"
// when none is used.
QChar guessSeparator(const QString &text)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    qsizetype start = 0;
    // Only leading line breaks are skipped, so a first line of spaces is the header line that gets
    // counted.
    while (start < text.size() && Cursor::isBreak(text.at(start)))
        ++start;
    for (const QChar c : QStringView(text).mid(start)) {
        // A quote toggles quoting, so separators inside a quoted name and a line break inside
        // quotes do not count or end the line; a tab outside quotes wins at once.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && Cursor::isBreak(c))
            break;
        else if (!quoted && c == u'\t')
            return u'\t';
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    // Ties, including no separator at all, go to ';': for "a,b;c,d" commas 2 beat semicolons 1 and
    // ',' is returned.
    return commas > semicolons ? QChar(u',') : QChar(u';');
}

// One record of a delimited file: its fields with their places.
QList<RowCell> readRecord(Cursor &cursor, QChar separator, const RowFileLimits &limits)
{
    QList<RowCell> fields;
    const QString &text = cursor.text();
    for (;;) {
        RowCell cell;
        cell.line = cursor.line();
        // A delimited cell's position is its field number from 1, not a character position; for
        // "x;y" the cells get 1 and 2.
        cell.position = int(fields.size()) + 1;
        // Checked before each field is read, so a record of exactly maxColumns fields passes and
        // one more field fails.
        if (fields.size() >= limits.maxColumns) {
            cursor.fail(placed(QStringLiteral("больше %1 значений в записи").arg(limits.maxColumns),
                cursor.line(), cursor.position()));
        }
        if (cursor.peek() == u'"') {
            // The opening place is kept so an unclosed quote is reported where it opened, not at
            // the end of the file.
            const int openLine = cursor.line();
            const int openPosition = cursor.position();
            cursor.advance();
            for (;;) {
                if (cursor.atEnd()) {
                    throw RowFileError(placed(QStringLiteral("кавычка не закрыта до конца файла"),
                                           openLine, openPosition),
                        openLine, openPosition);
                }
                const QChar c = cursor.peek();
                if (c == u'"') {
                    // A doubled quote inside quotes stands for one quote: "a""b" reads as a"b.
                    if (cursor.peek(1) == u'"') {
                        cell.text += u'"';
                        cursor.skip(2);
                        continue;
                    }
                    cursor.advance();
                    break;
                }
                // A line break inside quotes is part of the value, kept as written.
                if (c == u'\r' && cursor.peek(1) == u'\n')
                    cell.text += QLatin1String("\r\n");
                else
                    cell.text += c;
                // advance rather than skip, so a break inside the value moves the line count and
                // CR LF is consumed once, matching the two characters appended above.
                cursor.advance();
                checkLength(cursor, cell.text.size(), limits);
            }
            const QChar next = cursor.peek();
            // Only a separator, a line break or the end may follow a closing quote: "ab"c fails
            // here.
            if (!cursor.atEnd() && next != separator && !Cursor::isBreak(next)) {
                cursor.fail(placed(QStringLiteral("после закрывающей кавычки ожидался "
                                                  "разделитель или конец строки"),
                    cursor.line(), cursor.position()));
            }
        } else {
            // An unquoted field runs to the separator or line break; quotes within it are plain
            // characters.
            const qsizetype start = cursor.at();
            qsizetype end = start;
            while (end < text.size() && text.at(end) != separator && !Cursor::isBreak(text.at(end)))
                ++end;
            cursor.skip(end - start);
            // The length is checked after skipping, so the error place is the end of the overlong
            // value.
            checkLength(cursor, end - start, limits);
            cell.text = text.mid(start, end - start);
        }
        fields.append(std::move(cell));
        // A separator at the end of a line yields one more, empty field: "a;" gives two cells, "a"
        // and an empty one.
        if (!cursor.atEnd() && cursor.peek() == separator) {
            cursor.skip(1);
            continue;
        }
        if (!cursor.atEnd())
            cursor.advance(); // the line break that ends the record
        // At the end of the text the record ends without a line break.
        return fields;
    }
}

bool allEmpty(const QList<RowCell> &cells)
{
    return std::all_of(
        cells.cbegin(), cells.cend(), [](const RowCell &cell) { return cell.text.isEmpty(); });
}

void parseDelimited(const QString &text, const RowFileLimits &limits, RowFile &file)
{
    Cursor cursor(text);
    bool header = true;
    while (!cursor.atEnd()) {
        const int recordLine = cursor.line();
        QList<RowCell> fields = readRecord(cursor, file.separator, limits);
        // Only a record of one empty field counts; it is skipped before the header too, so blank
        // lines may precede it.
        if (allEmpty(fields) && fields.size() == 1)
            continue; // a blank line
        if (header) {
            // Names are trimmed before the empty and duplicate checks, so " a" and "a" clash; the
            // comparison is case-sensitive.
            QHash<QString, int> seen;
            for (const RowCell &field : std::as_const(fields)) {
                const QString name = field.text.trimmed();
                if (name.isEmpty()) {
                    throw RowFileError(
                        placed(
                            QStringLiteral("столбец %1 заголовка без названия").arg(field.position),
                            field.line, field.position),
                        field.line, field.position);
                }
                if (seen.contains(name)) {
                    throw RowFileError(placed(QStringLiteral("столбец «%1» назван в заголовке "
                                                             "дважды (столбцы %2 и %3)")
                                                  .arg(name)
                                                  .arg(seen.value(name))
                                                  .arg(field.position),
                                           field.line, field.position),
                        field.line, field.position);
                }
                seen.insert(name, field.position);
                file.columns.append(name);
            }
            header = false;
            continue;
        }
        // Records may be shorter than the header, but a longer one fails at its first extra field,
        // placed there.
        if (fields.size() > file.columns.size()) {
            const RowCell &extra = fields.at(file.columns.size());
            throw RowFileError(placed(QStringLiteral("в записи %1 значений, а в заголовке %2 "
                                                     "столбцов")
                                          .arg(fields.size())
                                          .arg(file.columns.size()),
                                   extra.line, extra.position),
                extra.line, extra.position);
        }
        // A record of separators only, such as ";;", passes the count check and is dropped here;
        // the blank-line test above catches single empty fields only.
        if (allEmpty(fields))
            continue;
        // maxRows counts only kept rows, so blank and empty records do not use it up.
        if (file.rows.size() >= limits.maxRows) {
            throw RowFileError(
                placed(QStringLiteral("больше %1 строк").arg(limits.maxRows), recordLine, 1),
                recordLine, 1);
        }
        RowFileRow row;
        row.line = recordLine;
        // For delimited files a cell's column is simply its index in the record, which is its
        // header column.
        for (qsizetype i = 0; i < fields.size(); ++i)
            fields[i].column = int(i);
        row.cells = std::move(fields);
        file.rows.append(std::move(row));
    }
    // header still true means no record other than blank lines was found.
    if (header)
        throw RowFileError(QStringLiteral("Файл пуст: нет строки заголовка"), 1, 1);
}

// A JSON array of flat objects, read with the place of every value.
class JsonRowReader
{
public:
    JsonRowReader(const QString &text, const RowFileLimits &limits, RowFile &file)
        : m_cursor(text)
        , m_limits(limits)
        , m_file(file)
    {
    }

    // Accepts an empty array; a comma must be followed by another object, so a trailing comma
    // fails in readObject.
    void read()
    {
        skipBlanks();
        expect(u'[', QStringLiteral("ожидался массив объектов «[»"));
        skipBlanks();
        if (m_cursor.peek() == u']') {
            m_cursor.skip(1);
        } else {
            for (;;) {
                readObject();
                skipBlanks();
                if (m_cursor.peek() == u',') {
                    m_cursor.skip(1);
                    skipBlanks();
                    continue;
                }
                expect(u']', QStringLiteral("ожидалась «,» или «]»"));
                break;
            }
        }
        skipBlanks();
        // Only blanks may follow the closing bracket.
        if (!m_cursor.atEnd())
            fail(QStringLiteral("после массива не должно быть ничего"));
    }

private:
    [[noreturn]] void fail(const QString &message) const
    {
        m_cursor.fail(placed(message, m_cursor.line(), m_cursor.position()));
    }
    // The four JSON whitespace characters; advance keeps the line count through breaks.
    void skipBlanks()
    {
        while (!m_cursor.atEnd()) {
            const QChar c = m_cursor.peek();
            if (c == u' ' || c == u'\t' || Cursor::isBreak(c))
                m_cursor.advance();
            else
                break;
        }
    }
    void expect(QChar c, const QString &message)
    {
        // atEnd is tested because peek returns a null QChar past the end, which would otherwise
        // match a null c.
        if (m_cursor.peek() != c || m_cursor.atEnd())
            fail(message);
        m_cursor.skip(1);
    }

    void readObject()
    {
        RowFileRow row;
        // The row's line is where its opening brace stands.
        row.line = m_cursor.line();
        expect(u'{', QStringLiteral("ожидался объект «{»"));
        skipBlanks();
        // Column indexes already given in this object, to reject a repeated key.
        QList<int> given;
        if (m_cursor.peek() == u'}') {
            m_cursor.skip(1);
        } else {
            for (;;) {
                const int keyLine = m_cursor.line();
                const int keyPosition = m_cursor.position();
                if (m_cursor.peek() != u'"')
                    fail(QStringLiteral("ожидался ключ в кавычках"));
                const QString key = readString();
                skipBlanks();
                expect(u':', QStringLiteral("ожидалось «:» после ключа"));
                skipBlanks();
                RowCell cell;
                cell.line = m_cursor.line();
                cell.position = m_cursor.position();
                // The value is read before the duplicate check, but the error is placed at the
                // key.
                const bool present = readValue(key, cell.text);
                // columnOf registers the key even when its value is null, so a key seen only with
                // null still becomes a column.
                const int column = columnOf(key);
                if (given.contains(column)) {
                    throw RowFileError(
                        placed(QStringLiteral("ключ «%1» повторяется в объекте").arg(key), keyLine,
                            keyPosition),
                        keyLine, keyPosition);
                }
                given.append(column);
                cell.column = column;
                // A null value leaves no cell for this row, unlike an empty string, which adds an
                // empty cell.
                if (present)
                    row.cells.append(std::move(cell));
                skipBlanks();
                if (m_cursor.peek() == u',') {
                    m_cursor.skip(1);
                    skipBlanks();
                    continue;
                }
                expect(u'}', QStringLiteral("ожидалась «,» или «}»"));
                break;
            }
        }
        // Empty objects and objects whose values are all empty strings or null are skipped and do
        // not count toward maxRows.
        if (allEmpty(row.cells))
            return;
        if (m_file.rows.size() >= m_limits.maxRows)
            fail(QStringLiteral("больше %1 строк").arg(m_limits.maxRows));
        m_file.rows.append(std::move(row));
    }

    // Columns are numbered in the order keys are first seen across all objects: for
    // [{"a":1},{"b":2,"a":3}] a is 0 and b is 1, and the second row's cells come in key order with
    // columns 1 then 0.
    int columnOf(const QString &key)
    {
        const auto found = m_columns.constFind(key);
        if (found != m_columns.cend())
            return *found;
        // maxColumns bounds the distinct keys of the whole file, not of one object.
        if (m_file.columns.size() >= m_limits.maxColumns)
            fail(QStringLiteral("больше %1 разных ключей").arg(m_limits.maxColumns));
        const int column = int(m_file.columns.size());
        m_file.columns.append(key);
        m_columns.insert(key, column);
        return column;
    }

    // A value as text: strings as they are, numbers as written, true "1", false "0"; null is
    // no value (false).
    bool readValue(const QString &key, QString &text)
    {
        const QChar c = m_cursor.peek();
        if (c == u'"') {
            text = readString();
            return true;
        }
        if (c == u'-' || (c >= u'0' && c <= u'9')) {
            text = readNumber();
            return true;
        }
        // Matched by prefix, so "truex" takes "true" and the "x" then fails at the next expect.
        for (const auto &[word, value] :
            { std::pair { QLatin1String("true"), "1" }, std::pair { QLatin1String("false"), "0" },
                std::pair { QLatin1String("null"), "" } }) {
            if (QStringView(m_cursor.text()).mid(m_cursor.at()).startsWith(word)) {
                m_cursor.skip(word.size());
                text = QString::fromLatin1(value);
                return word != QLatin1String("null");
            }
        }
        // Nested objects and arrays are refused; fail does not return, so neither branch falls off
        // the end.
        if (c == u'{' || c == u'[')
            fail(QStringLiteral("значение ключа «%1» должно быть текстом или числом").arg(key));
        fail(QStringLiteral("ожидалось значение ключа «%1»").arg(key));
    }

    QString readNumber()
    {
        const QString &text = m_cursor.text();
        const qsizetype start = m_cursor.at();
        qsizetype end = start;
        // The shape accepted is an optional minus, digits, an optional fraction with digits, and
        // an optional exponent with optional sign and digits; "-12.5e3" passes, "1." and "-" fail.
        if (end < text.size() && text.at(end) == u'-')
            ++end;
        auto digits = [&] {
            const qsizetype from = end;
            while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
                ++end;
            return end > from;
        };
        bool good = digits();
        if (good && end < text.size() && text.at(end) == u'.') {
            ++end;
            good = digits();
        }
        if (good && end < text.size() && (text.at(end) == u'e' || text.at(end) == u'E')) {
            ++end;
            if (end < text.size() && (text.at(end) == u'+' || text.at(end) == u'-'))
                ++end;
            good = digits();
        }
        if (!good)
            fail(QStringLiteral("неверно записано число"));
        // Checked before the skip, so an overlong number is reported at its start; the text is
        // returned as written, so "1.50" stays "1.50".
        checkLength(m_cursor, end - start, m_limits);
        m_cursor.skip(end - start);
        return text.mid(start, end - start);
    }

    int hexDigit(QChar c) const
    {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - '0';
        if (c >= u'a' && c <= u'f')
            return c.unicode() - 'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c.unicode() - 'A' + 10;
        // -1 also covers the null QChar past the end, so a cut-off escape fails.
        return -1;
    }

    // The UTF-16 unit of a "\uXXXX" at the cursor, which moves past it.
    char16_t readEscapedUnit()
    {
        char16_t unit = 0;
        for (int d = 0; d < 4; ++d) {
            const int v = hexDigit(m_cursor.peek(2 + d));
            if (v < 0)
                fail(QStringLiteral("после \\u нужны четыре шестнадцатеричные цифры"));
            unit = char16_t(unit * 16 + v);
        }
        m_cursor.skip(6);
        return unit;
    }

    QString readString()
    {
        // Precondition: the cursor is on the opening quote.
        m_cursor.skip(1); // the opening quote
        QString result;
        for (;;) {
            if (m_cursor.atEnd())
                fail(QStringLiteral("строка не закрыта кавычкой до конца файла"));
            const QChar c = m_cursor.peek();
            if (c == u'"') {
                m_cursor.skip(1);
                return result;
            }
            // Raw control characters, line breaks among them, are refused, which also keeps skip
            // from stepping over a break uncounted.
            if (c.unicode() < 0x20)
                fail(QStringLiteral("управляющий символ внутри строки: запишите его как \\u%1")
                         .arg(c.unicode(), 4, 16, QLatin1Char('0')));
            if (c != u'\\') {
                result += c;
                m_cursor.skip(1);
            } else {
                const QChar e = m_cursor.peek(1);
                // from and to are paired by index: "n" at index 5 of from gives the line feed at
                // index 5 of to.
                static const QString from = QStringLiteral("\"\\/bfnrt");
                static const QString to = QStringLiteral("\"\\/\b\f\n\r\t");
                // The isNull test keeps a backslash at the very end of the text from matching
                // anything.
                if (const qsizetype k = from.indexOf(e); k >= 0 && !e.isNull()) {
                    result += to.at(k);
                    m_cursor.skip(2);
                } else if (e == u'u') {
                    const char16_t unit = readEscapedUnit();
                    if (QChar::isLowSurrogate(unit))
                        fail(QStringLiteral("половина суррогатной пары без первой"));
                    result += QChar(unit);
                    if (QChar::isHighSurrogate(unit)) {
                        if (m_cursor.peek() != u'\\' || m_cursor.peek(1) != u'u')
                            fail(QStringLiteral("суррогатная пара без второй половины"));
                        const char16_t low = readEscapedUnit();
                        if (!QChar::isLowSurrogate(low))
                            fail(QStringLiteral("суррогатная пара без второй половины"));
                        result += QChar(low);
                    }
                } else {
                    fail(QStringLiteral("неизвестная последовательность «\\%1»").arg(e));
                }
            }
            // Length counts UTF-16 units and is checked after every character or escape.
            checkLength(m_cursor, result.size(), m_limits);
        }
    }

    Cursor m_cursor;
    const RowFileLimits &m_limits;
    RowFile &m_file;
    // Key to column index, mirroring m_file.columns for lookup.
    QHash<QString, int> m_columns;
};

bool needsQuotes(const QString &value, QChar separator)
{
    // An empty value is written as nothing between separators.
    if (value.isEmpty())
        return false;
    // Blanks at either end also force quotes.
    if (value.front().isSpace() || value.back().isSpace())
        return true;
    // Every separator a reader might take is quoted, so that the file reads the same whichever
    // it guesses.
    for (const QChar c : value) {
        // With separator ',' the value "a;b" is still quoted, so a reader guessing ';' reads it as
        // one field.
        if (c == separator || c == u';' || c == u',' || c == u'\t' || c == u'"'
            || Cursor::isBreak(c))
            return true;
    }
    return false;
}

// Each record ends in CR LF, which Cursor::advance reads as one line break.
void appendCsvRecord(QString &out, const QStringList &values, QChar separator)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        const QString &value = values.at(i);
        if (needsQuotes(value, separator)) {
            out += u'"';
            // Quotes inside are doubled, the form readRecord turns back into one.
            out += QString(value).replace(QLatin1String("\""), QLatin1String("\"\""));
            out += u'"';
        } else {
            out += value;
        }
    }
    out += QLatin1String("\r\n");
}

// Escapes quote, backslash and control characters and writes all others, non-ASCII among them, as
// they are; readString reads every escape used here.
void appendJsonString(QString &out, const QString &value)
{
    out += u'"';
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

} // namespace

// Auto falls to the default and is named CSV.
QString rowFileFormatName(RowFileFormat format)
{
    switch (format) {
    case RowFileFormat::Json:
        return QStringLiteral("JSON");
    case RowFileFormat::Tsv:
        return QStringLiteral("TSV");
    default:
        return QStringLiteral("CSV");
    }
}

RowFileFormat rowFileFormatOfName(const QString &fileName)
{
    // The suffix is compared in lower case; "tab" also means TSV, and any other suffix leaves the
    // format to be guessed from the content.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return RowFileFormat::Json;
    if (suffix == QLatin1String("tsv") || suffix == QLatin1String("tab"))
        return RowFileFormat::Tsv;
    if (suffix == QLatin1String("csv"))
        return RowFileFormat::Csv;
    return RowFileFormat::Auto;
}

RowFile parseRowFile(const QByteArray &bytes, RowFileFormat format, const RowFileLimits &limits)
{
    // The size check comes before decoding; the message gives maxBytes in whole megabytes, rounded
    // down.
    if (bytes.size() > limits.maxBytes) {
        throw RowFileError(
            QStringLiteral("Файл больше %1 МБ").arg(limits.maxBytes / (1024 * 1024)));
    }
    RowFile file;
    const QString text = decodeText(bytes, file.encoding);
    if (format == RowFileFormat::Auto) {
        // Index of the first non-space character.
        const qsizetype first = [&] {
            qsizetype at = 0;
            while (at < text.size() && text.at(at).isSpace())
                ++at;
            return at;
        }();
        // Text opening with "[" is JSON; otherwise a tab in the header line means TSV and anything
        // else CSV.
        if (first < text.size() && text.at(first) == u'[')
            format = RowFileFormat::Json;
        else
            format = guessSeparator(text) == u'\t' ? RowFileFormat::Tsv : RowFileFormat::Csv;
    }
    file.format = format;
    switch (format) {
    case RowFileFormat::Json:
        JsonRowReader(text, limits, file).read();
        break;
    case RowFileFormat::Tsv:
        file.separator = u'\t';
        parseDelimited(text, limits, file);
        break;
    default:
        // For CSV the separator is guessed again; a tab, possible only when CSV was asked for by
        // name or argument, is replaced by ';'.
        file.separator = guessSeparator(text);
        if (file.separator == u'\t')
            file.separator = u';';
        parseDelimited(text, limits, file);
        break;
    }
    return file;
}

RowFile readRowFile(const QString &path, RowFileFormat format, const RowFileLimits &limits)
{
    const QByteArray bytes = readFileWithCap(path, limits.maxBytes);
    // An explicit format wins; the suffix is used only for Auto, and the content is sniffed when
    // the suffix is unknown too.
    if (format == RowFileFormat::Auto)
        format = rowFileFormatOfName(path);
    // Only RowFileError from parsing is rewrapped, with the path added to the message and the
    // place; errors from reading the file are outside the try.
    try {
        RowFile file = parseRowFile(bytes, format, limits);
        file.path = path;
        return file;
    } catch (const RowFileError &error) {
        throw RowFileError(QStringLiteral("%1: %2").arg(path, error.message()),
            { path, error.place().line, error.place().column });
    }
}

QByteArray writeCsv(const QStringList &columns, const QList<QStringList> &rows, QChar separator)
{
    QString out;
    appendCsvRecord(out, columns, separator);
    for (const QStringList &row : rows)
        appendCsvRecord(out, row, separator);
    // A UTF-8 mark is prepended, so decodeText reads the file back as UTF-8; rows are written as
    // given, their length not matched to the columns.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray writeJson(const QStringList &columns, const QList<QStringList> &rows)
{
    // An empty list still yields a valid array.
    if (rows.isEmpty())
        return QByteArrayLiteral("[]\n");
    QString out = QStringLiteral("[\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        out += u'{';
        // Names and values are paired up to the shorter list; every value is written as a JSON
        // string, so readValue reads it back unchanged as text.
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i) {
            if (i > 0)
                out += QLatin1String(", ");
            appendJsonString(out, columns.at(i));
            out += QLatin1String(": ");
            appendJsonString(out, row.at(i));
        }
        // No comma follows the last object.
        out += r + 1 < rows.size() ? QLatin1String("},\n") : QLatin1String("}\n");
    }
    out += QLatin1String("]\n");
    return out.toUtf8();
}

} // namespace orva

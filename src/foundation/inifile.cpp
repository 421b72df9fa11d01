/*
 * Keeps an INI file as a list of lines, each marked as a section header, a key=value pair or other
 * text, and answers every read from that list. Each public call first runs refresh, which loads
 * the file again when it has never been read, when the last save failed, or when its stamp on disk
 * differs. Writes change the list, then save rewrites the whole file from the line texts and takes
 * the stamp again. Names and values are checked before anything is read or changed, so a bad
 * argument never touches the file.
 */
#include "foundation/inifile.h"

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/cp1251.h"

#include <QStringDecoder>

#include <limits>
#include <optional>

namespace orva {

namespace {

// Qt's case-insensitive comparison, used for section and key names alike.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Rejects what would change the file's structure when written, naming the value at fault.
void checkName(const QString &name, bool isKey, const QString &fileName)
{
    // Only the empty and ";" tests use the trimmed name; the character scan below goes over the
    // name as given, so " key\t" is refused for its tab.
    const QString trimmed = name.trimmed();
    QString problem;
    if (trimmed.isEmpty()) {
        problem = QStringLiteral("пустое имя");
    } else if (isKey && trimmed.startsWith(QLatin1Char(';'))) {
        problem = QStringLiteral("имя начинается с \";\"");
    } else {
        for (const QChar c : name) {
            if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=')) {
                problem = QStringLiteral("недопустимый символ \"%1\"").arg(c);
                break;
            }
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator) {
                problem = QStringLiteral("управляющий символ или перевод строки");
                break;
            }
        }
    }
    if (!problem.isEmpty()) {
        throw IniNameError(QStringLiteral("Недопустимое имя %1 \"%2\" в файле \"%3\": %4")
                               .arg(isKey ? QStringLiteral("ключа") : QStringLiteral("секции"),
                                   name, fileName, problem));
    }
}

void checkValue(const QString &value, const QString &key, const QString &fileName)
{
    // A "\n" would split the pair into two lines on the next load; other control characters in a
    // value are stored as given.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        throw IniNameError(
            QStringLiteral("Значение ключа \"%1\" в файле \"%2\" содержит перевод строки")
                .arg(key, fileName));
    }
}

bool isQuoted(const QString &text)
{
    // Both ends must carry the same kind of quote and the text must be at least two characters, so
    // a lone "\"" or "\"a'" counts as unquoted.
    return text.size() >= 2
        && ((text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
            || (text.front() == QLatin1Char('\'') && text.back() == QLatin1Char('\'')));
}

QString unquoted(const QString &raw)
{
    // Only the outer pair goes: "\"\"x\"\"" reads as "\"x\"".
    return isQuoted(raw) ? raw.mid(1, raw.size() - 2) : raw;
}

// A value that reading would change (surrounding blanks, or quotes that would be dropped) is
// written inside one pair of double quotes, so it reads back as it was given.
QString storedValue(const QString &value)
{
    // An empty value is written as "key=" and reads back empty.
    if (value.isEmpty())
        return value;
    // " a" is stored as "\" a\"", which load keeps as the trimmed raw value and readString
    // unquotes back to " a"; likewise "'x'" is stored as "\"'x'\"" and reads back as "'x'".
    if (value.trimmed() != value || isQuoted(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

QString decodeFileContent(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3)); // the mark says UTF-8
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The mark says the byte order; the general UTF-16 decoder would take the machine's.
        const bool bigEndian = bytes.startsWith("\xFE\xFF");
        QStringDecoder utf16(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        // The two mark bytes are dropped before decoding.
        QString text = utf16.decode(QByteArrayView(bytes).sliced(2));
        // A surrogate without its partner is no character: it reads as U+FFFD, which is also
        // what a save writes for it, so the file reads the same after any write.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            // A valid pair is skipped as a whole by moving i past its low half.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                && QChar::isLowSurrogate(text.at(i + 1).unicode()))
                ++i;
            else if (QChar::isSurrogate(c))
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    }
    return decodeUtf8OrCp1251(bytes);
}

std::optional<int> parseInteger(const QString &text)
{
    QStringView digits(text);
    bool negative = false;
    // The sign comes before the "$" or "0x" prefix: "-$10" gives -16, while "$-10" fails because
    // "-" is not a digit.
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qulonglong magnitude = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = 0;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        // The bound is tested after each digit, so before a multiply the magnitude is at most
        // 0xFFFFFFFF and multiplying by 16 cannot overflow qulonglong.
        magnitude = magnitude * base + digit;
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // "$FFFFFFFF" is -1, as 32-bit hexadecimal constants are read elsewhere. The sign is
        // applied in unsigned arithmetic, so "-$80000000" cannot overflow.
        const auto bits = static_cast<quint32>(magnitude);
        // "-$1" gives bits 1, 0u - 1 = 0xFFFFFFFF, read as -1; "$80000000" gives -2147483648.
        return static_cast<qint32>(negative ? 0u - bits : bits);
    }
    const long long value
        = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // "2147483648" is refused here while "-2147483648" is accepted.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

void IniFile::refresh() const
{
    if (!m_loaded || FileStamp::of(m_fileName) != m_stamp)
        load();
}

void IniFile::load() const
{
    // Everything is reset first, so a failed read leaves an empty list rather than stale lines.
    m_lines.clear();
    m_readError.clear();
    m_crlf = false;
    m_loaded = true;
    m_stamp = FileStamp::of(m_fileName);
    // A missing file gives no lines and no read error, so a write creates it.
    if (!m_stamp.exists)
        return;

    QString text;
    try {
        text = decodeFileContent(readFileWithCap(m_fileName, kMaxIniFileBytes));
    } catch (const FileError &error) {
        // With m_readError set, reads answer defaults and writeString refuses to save over the
        // file.
        m_readError = error.message();
        return;
    }
    const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
    // The line ending is taken from the first line only; a file that starts with "\n" counts as
    // LF.
    m_crlf = firstBreak > 0 && text.at(firstBreak - 1) == QLatin1Char('\r');

    QStringList rawLines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and ""; the empty last piece is dropped, while a file without
    // a final break keeps its last line.
    if (!rawLines.isEmpty() && rawLines.back().isEmpty())
        rawLines.removeLast(); // the break after the last line
    for (QString &raw : rawLines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        Line line;
        const QString trimmed = raw.trimmed();
        // The name runs to the first "]", so "[Main] ; note" is section "Main"; a "[" with no "]"
        // stays an Other line.
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close > 0) {
                line.kind = Line::Section;
                line.name = trimmed.mid(1, close - 1).trimmed();
            }
        } else if (!trimmed.startsWith(QLatin1Char(';'))) {
            const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
            // equals > 0 keeps "=x" as an Other line, so no pair has an empty key.
            if (equals > 0) {
                line.kind = Line::Pair;
                line.name = trimmed.left(equals).trimmed();
                line.value = trimmed.mid(equals + 1).trimmed();
            }
        }
        // The raw text is what save writes back, so untouched lines keep their spacing and quotes.
        line.text = std::move(raw);
        m_lines.append(std::move(line));
    }
}

void IniFile::save()
{
    // Every line gets the break style found on the first line.
    const QLatin1String lineBreak(m_crlf ? "\r\n" : "\n");
    QString text;
    for (const Line &line : std::as_const(m_lines)) {
        text += line.text;
        text += lineBreak;
    }
    try {
        // The text is always encoded as UTF-8, so the first write converts a file that was read as
        // Windows-1251 or UTF-16.
        saveFileAtomically(m_fileName, text.toUtf8());
    } catch (...) {
        // m_lines already holds the unsaved change; clearing m_loaded makes the next refresh
        // reload the file.
        m_loaded = false; // forget the unsaved change; the next call reads the file again
        throw;
    }
    // Taking the stamp after our own save keeps the next refresh from reloading what was just
    // written.
    m_stamp = FileStamp::of(m_fileName);
}

bool IniFile::hasReadError() const
{
    return !readError().isEmpty();
}

QString IniFile::readError() const
{
    refresh();
    return m_readError;
}

qsizetype IniFile::findSection(const QString &section, qsizetype *end) const
{
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        // Only the first header with a matching name counts for reads; later duplicates are
        // ignored.
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].name, wanted)) {
            qsizetype j = i + 1;
            // The section ends at the next header of any name, or at the end of the file.
            while (j < m_lines.size() && m_lines[j].kind != Line::Section)
                ++j;
            if (end)
                *end = j;
            return i;
        }
    }
    return -1;
}

qsizetype IniFile::findKey(qsizetype begin, qsizetype end, const QString &key) const
{
    const QString wanted = key.trimmed();
    for (qsizetype i = begin; i < end; ++i) {
        if (m_lines[i].kind == Line::Pair && sameName(m_lines[i].name, wanted))
            return i;
    }
    return -1;
}

QString IniFile::readString(
    const QString &section, const QString &key, const QString &defaultValue) const
{
    refresh();
    qsizetype end = 0;
    const qsizetype begin = findSection(section, &end);
    if (begin < 0)
        return defaultValue;
    const qsizetype at = findKey(begin + 1, end, key);
    // Quotes are removed only here on read, so the stored line text keeps them and writeString can
    // compare texts directly.
    return at < 0 ? defaultValue : unquoted(m_lines[at].value);
}

std::optional<int> IniFile::toInteger(const QString &text)
{
    return parseInteger(text);
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // A missing key yields an empty string, which toInteger refuses, so the default is returned.
    return toInteger(readString(section, key)).value_or(defaultValue);
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // "2" reads as true and "abc" as the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // These checks run before refresh and may throw without reading or changing the file.
    checkName(section, false, m_fileName);
    checkName(key, true, m_fileName);
    checkValue(value, key, m_fileName);
    refresh();
    if (!m_readError.isEmpty())
        throw FileError(m_readError + QStringLiteral("; запись в него отменена"));

    qsizetype end = 0;
    const qsizetype begin = findSection(section, &end);
    if (begin < 0) {
        // A new section is appended at the end of the file, together with its first pair.
        Line header;
        header.kind = Line::Section;
        header.name = section.trimmed();
        header.text = QLatin1Char('[') + header.name + QLatin1Char(']');
        m_lines.append(header);
        Line pair;
        pair.kind = Line::Pair;
        pair.name = key.trimmed();
        pair.value = storedValue(value);
        pair.text = pair.name + QLatin1Char('=') + pair.value;
        m_lines.append(pair);
        save();
        return;
    }

    const qsizetype at = findKey(begin + 1, end, key);
    Line pair;
    pair.kind = Line::Pair;
    // Writing "port" over an existing "Port" keeps "Port" in the file.
    pair.name = at < 0 ? key.trimmed() : m_lines[at].name; // keep the spelling in the file
    pair.value = storedValue(value);
    pair.text = pair.name + QLatin1Char('=') + pair.value;
    if (at >= 0) {
        // An unchanged line causes no save, so the file and its stamp stay as they are.
        if (m_lines[at].text == pair.text)
            return;
        m_lines[at] = pair;
    } else {
        // After the section's last pair, so comments and blank lines that lead into the next
        // section stay where they are.
        qsizetype insertAt = begin + 1;
        // A section with no pairs gets the new key directly after its header.
        for (qsizetype i = begin + 1; i < end; ++i) {
            if (m_lines[i].kind == Line::Pair)
                insertAt = i + 1;
        }
        m_lines.insert(insertAt, pair);
    }
    save();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList IniFile::sections() const
{
    refresh();
    QStringList result;
    for (const Line &line : std::as_const(m_lines)) {
        if (line.kind == Line::Section && !result.contains(line.name, Qt::CaseInsensitive))
            result.append(line.name);
    }
    return result;
}

QStringList IniFile::keys(const QString &section) const
{
    refresh();
    QStringList result;
    qsizetype end = 0;
    const qsizetype begin = findSection(section, &end);
    if (begin < 0)
        return result;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Line::Pair && !result.contains(line.name, Qt::CaseInsensitive))
            result.append(line.name);
    }
    return result;
}

bool IniFile::sectionExists(const QString &section) const
{
    refresh();
    return findSection(section, nullptr) >= 0;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    refresh();
    qsizetype end = 0;
    const qsizetype begin = findSection(section, &end);
    return begin >= 0 && findKey(begin + 1, end, key) >= 0;
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    refresh();
    qsizetype end = 0;
    const qsizetype begin = findSection(section, &end);
    if (begin < 0)
        return;
    bool changed = false;
    // Each removal shortens the section by one line, so end is decremented and the search restarts
    // at begin + 1 until no match is left.
    for (qsizetype at; (at = findKey(begin + 1, end, key)) >= 0; --end) {
        m_lines.removeAt(at);
        changed = true;
    }
    if (changed)
        save();
}

void IniFile::eraseSection(const QString &section)
{
    refresh();
    bool changed = false;
    // findSection always returns the first remaining occurrence, so "[A] … [a] …" loses the lines
    // of [A] first, then those of [a].
    for (qsizetype begin, end = 0; (begin = findSection(section, &end)) >= 0;) {
        m_lines.remove(begin, end - begin);
        changed = true;
    }
    if (changed)
        save();
}

} // namespace orva

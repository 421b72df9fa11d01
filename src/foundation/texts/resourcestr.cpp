/*
 * Loads the numbered texts of one language and serves them by id. setFolder reads multilang.lng, a
 * list of language ids and names. SetLanguage then reads <id>.fno and <id>.gui from the same
 * folder into a new Table and stores it as a shared pointer, so a reader keeps the table it got
 * from table() even after another one is stored. Every file is UTF-8 text in lines of
 * "id<TAB>text", with blank lines skipped. Lookups fail with exceptions, and GetStringOr turns any
 * such failure into a fallback text.
 */
#include "foundation/texts/resourcestr.h"

#include "foundation/cappedread.h"
#include "foundation/inifile.h"
#include "foundation/logging/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace orva {

// One loaded language. maxId is the highest id read, counting ids that were rejected as
// duplicates.
struct TResourceStr::Table
{
    int languageId = 0;
    QHash<int, QString> texts;
    int maxId = 0;
};

namespace {

const QString kLanguageListName = QStringLiteral("multilang.lng");
const QString kLocaleName = QStringLiteral("locale.ini");
const QString kLocaleSection = QStringLiteral("LANG");
const QString kLocaleKey = QStringLiteral("DEFAULT");

QString openError(const QString &path)
{
    return QStringLiteral("Ошибка открытия файла - ") + path;
}

QString unregisteredLanguage(int languageId)
{
    return QStringLiteral("Язык с идентификатором %1 не зарегистрирован.").arg(languageId);
}

// `text` cut at every CR LF, LF and CR; the part after the last break is a line too, empty or
// not. By hand: a pattern costs more than the rest of reading a language file.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // A text that ends in a break gives a final empty line: "a\r\nb\n" gives "a", "b" and "".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break, so a file with Windows line ends gives no empty lines in between.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// The lines of a UTF-8 text file without its byte-order mark; CR LF, LF and CR all end a line.
// A missing file throws ERAPIOpnRes with `failure`; one that cannot be read or is larger than
// kMaxLanguageFileBytes with `failure` and the reason, and so does one that is not UTF-8 (its
// texts would show as replacement marks), naming the first such line.
QStringList readLines(const QString &path, const QString &failure)
{
    // A missing file or a folder gets the bare failure text, with no reason attached.
    if (!QFileInfo(path).isFile())
        throw ERAPIOpnRes(failure);
    QByteArray bytes;
    try {
        bytes = readFileWithCap(path, kMaxLanguageFileBytes);
    } catch (const FileError &error) {
        throw ERAPIOpnRes(failure + QStringLiteral(" (") + error.message() + QLatin1Char(')'));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Only on a decoding error is the file decoded again line by line, to name the first line that
    // fails. The lines are counted by LF bytes.
    if (utf8.hasError()) {
        int line = 1;
        for (const QByteArray &bytesOfLine : bytes.split('\n')) {
            QStringDecoder check(QStringDecoder::Utf8);
            const QString decoded = check.decode(bytesOfLine);
            if (check.hasError())
                break;
            ++line;
        }
        throw ERAPIOpnRes(
            failure + QStringLiteral(" (строка %1: текст не в кодировке UTF-8)").arg(line));
    }
    // The byte-order mark is removed after decoding, so the id on the first line can still be
    // parsed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return splitLines(text);
}

// The id before the first tab of `line`; throws ERAPIBadLine naming the place.
int lineId(const QString &line, const QString &path, int lineNumber, int maxValue)
{
    // A line without a tab is always rejected, and its message names the missing tab.
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    const QString idText = tab < 0 ? line : line.left(tab);
    bool ok = false;
    // Spaces around the number are allowed. toLongLong lets an id above int range reach the range
    // check unchanged.
    const qlonglong id = idText.trimmed().toLongLong(&ok);
    if (tab < 0 || !ok || id < 0 || id > maxValue) {
        const QString problem = tab < 0 ? QStringLiteral("нет знака табуляции после номера")
                                        : QStringLiteral("неверный номер «%1»").arg(idText);
        throw ERAPIBadLine(QStringLiteral("Ошибка в файле %1, строка %2: %3.")
                               .arg(QDir::toNativeSeparators(path))
                               .arg(lineNumber)
                               .arg(problem));
    }
    return int(id);
}

} // namespace

TResourceStr::TResourceStr(const QString &folder)
{
    // With an empty folder the object has no languages until setFolder is called.
    if (!folder.isEmpty())
        setFolder(folder);
}

TResourceStr::~TResourceStr() = default;

TResourceStr &TResourceStr::instance()
{
    static TResourceStr table;
    return table;
}

QString TResourceStr::folder() const
{
    return m_folder;
}

void TResourceStr::setFolder(const QString &folder)
{
    // A new folder drops the language list, which is reloaded only when multilang.lng exists
    // there. The loaded table stays as it was.
    m_folder = QDir::cleanPath(folder);
    m_languages.clear();
    if (QFileInfo::exists(m_folder + QLatin1Char('/') + kLanguageListName))
        LoadLanguageList();
}

void TResourceStr::LoadLanguageList(const QString &fileName)
{
    QString path;
    if (fileName.isEmpty()) {
        path = m_folder + QLatin1Char('/') + kLanguageListName;
    } else {
        if (!QFileInfo(fileName).isFile())
            throw ERAPIOpnRes(openError(fileName) + QLatin1Char('.'));
        path = fileName;
    }
    const QStringList lines = readLines(path, openError(path) + QLatin1Char('.'));

    QList<Language> languages;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.trimmed().isEmpty())
            continue;
        const int id = lineId(line, path, i + 1, 65535);
        // The name is the text after the first tab, trimmed, and ids go up to 65535.
        languages.append({ id, line.mid(line.indexOf(QLatin1Char('\t')) + 1).trimmed() });
    }
    // The list is replaced only after every line has parsed, so a bad line leaves the previous
    // list in place.
    m_languages = languages;
    if (!fileName.isEmpty())
        m_folder = QFileInfo(fileName).absolutePath();
}

QList<Language> TResourceStr::languages() const
{
    return m_languages;
}

QString TResourceStr::GetLanguageName(int languageId) const
{
    for (const Language &language : m_languages) {
        if (language.id == languageId)
            return language.name;
    }
    throw ERAPIIntLng(unregisteredLanguage(languageId));
}

QHash<int, QString> TResourceStr::loadStrings(const QString &folder, int languageId,
    QString *duplicateReport, int *duplicateCount, int *maxId)
{
    QHash<int, QString> texts;
    QHash<int, QString> firstLine;
    QString report;
    int duplicates = 0;
    int highest = 0;
    // .fno is read first. For an id found in both files, the .fno text is kept and the .gui line
    // is reported.
    for (const char *suffix : { ".fno", ".gui" }) {
        const QString path
            = folder + QLatin1Char('/') + QString::number(languageId) + QLatin1String(suffix);
        const QStringList lines = readLines(path, openError(path));
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line.trimmed().isEmpty())
                continue;
            // Ids here may go up to int's maximum, unlike the language list.
            const int id = lineId(line, path, i + 1, std::numeric_limits<int>::max());
            highest = std::max(highest, id);
            const auto first = firstLine.constFind(id);
            if (first != firstLine.constEnd()) {
                // Each duplicate adds the repeated line and then the first line with that id, each
                // preceded by CR LF.
                report += QStringLiteral("\r\n") + line + QStringLiteral("\r\n") + *first;
                ++duplicates;
                continue;
            }
            firstLine.insert(id, line);
            // The text after the tab keeps its spaces; only the id part is trimmed.
            texts.insert(id, line.mid(line.indexOf(QLatin1Char('\t')) + 1));
        }
    }
    if (duplicateReport)
        *duplicateReport = report;
    if (duplicateCount)
        *duplicateCount = duplicates;
    if (maxId)
        *maxId = highest;
    return texts;
}

void TResourceStr::SetLanguage(int languageId)
{
    GetLanguageName(languageId); // throws when not registered
    auto table = std::make_shared<Table>();
    table->languageId = languageId;
    QString report;
    int duplicates = 0;
    table->texts = loadStrings(m_folder, languageId, &report, &duplicates, &table->maxId);
    m_duplicateReport = report;
    m_duplicateCount = duplicates;
    // On duplicates the new table is dropped and the previous language stays current. The report
    // and count kept above still describe the failed load.
    if (duplicates > 0) {
        throw ERAPINotUnq(
            QStringLiteral("Нарушена уникальность идентификаторов строковых ресурсов"));
    }
    m_table.store(std::move(table));
}

int TResourceStr::LoadDefaultLanguage()
{
    if (m_languages.isEmpty())
        throw ERAPIOpnRes(openError(m_folder + QLatin1Char('/') + kLanguageListName) + '.');
    const IniFile locale(m_folder + QLatin1Char('/') + kLocaleName);
    const int stored = locale.readInteger(kLocaleSection, kLocaleKey, 0);
    // The first listed language is used when the stored id is absent or not listed. That choice is
    // then written back to locale.ini.
    int chosen = m_languages.first().id;
    for (const Language &language : m_languages) {
        if (language.id == stored)
            chosen = stored;
    }
    SetLanguage(chosen);
    if (chosen != stored) {
        try {
            SaveDefaultLanguage(chosen);
        } catch (const OrvaError &error) {
            // The language is loaded; only the choice for the next start is lost.
            AddLogMessage(QStringLiteral("[TResourceStr.LoadDefaultLanguage] ") + error.message(),
                {}, LogError);
        }
    }
    return chosen;
}

void TResourceStr::SaveDefaultLanguage(int languageId) const
{
    IniFile locale(m_folder + QLatin1Char('/') + kLocaleName);
    locale.writeInteger(kLocaleSection, kLocaleKey, languageId);
}

std::shared_ptr<const TResourceStr::Table> TResourceStr::table() const
{
    return m_table.load();
}

int TResourceStr::GetCurrentLanguageIndex() const
{
    const auto current = table();
    if (!current)
        return -1;
    // Gives -1 when no table is loaded or its language is no longer in the list.
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages.at(i).id == current->languageId)
            return i;
    }
    return -1;
}

int TResourceStr::currentLanguageId() const
{
    const auto current = table();
    return current ? current->languageId : 0;
}

QString TResourceStr::GetRawString(int stringId) const
{
    const auto current = table();
    if (!current) {
        throw ERAPIIntLng(QStringLiteral("Укажите идентификатор языка. Ошибка при совместном "
                                         "доступе к файлу. Перезапустите систему"));
    }
    const auto it = current->texts.constFind(stringId);
    if (it == current->texts.constEnd())
        throw ERAPIIntRes(QStringLiteral("Ресурс с номером %1 не зарегистрирован.").arg(stringId));
    return *it;
}

QString TResourceStr::GetString(int stringId) const
{
    return stripLinks(GetRawString(stringId));
}

TextAndSize TResourceStr::GetStringAndSize(int stringId) const
{
    const QString text = GetString(stringId);
    // "Name|12" splits into "Name" and 12. Only digits after the bar count, so "|1a2" gives 12. A
    // running value above 255 throws, which also keeps the number from overflowing.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return { text, 0 };
    const QString suffix = text.mid(bar + 1);
    int size = 0;
    for (const QChar c : suffix) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        size = size * 10 + (c.unicode() - '0');
        if (size > 255) {
            throw ERAPIIntRes(QStringLiteral("Ресурс с номером %1: размер «%2» больше 255.")
                                  .arg(stringId)
                                  .arg(suffix));
        }
    }
    return { text.left(bar), size };
}

QString TResourceStr::GetFormattedString(int stringId, const QStringList &args) const
{
    return formatText(GetString(stringId), args);
}

bool TResourceStr::hasString(int stringId) const
{
    const auto current = table();
    return current && current->texts.contains(stringId);
}

QString TResourceStr::GetDuplicateReport() const
{
    return m_duplicateReport;
}

int TResourceStr::GetDuplicateCount() const
{
    return m_duplicateCount;
}

QString TResourceStr::duplicateMessage() const
{
    return m_duplicateReport + QStringLiteral("\r\nCount:") + QString::number(m_duplicateCount);
}

int TResourceStr::GetMaxStringId() const
{
    const auto current = table();
    return current ? current->maxId : 0;
}

QString stripLinks(const QString &text)
{
    // Texts without "href" are returned without running the pattern.
    if (!text.contains(QLatin1String("href"), Qt::CaseInsensitive))
        return text;
    static const QRegularExpression anchor(
        QStringLiteral("<a\\s+href\\s*=\\s*[\"'](.*?)[\"']>(.+?)</a>"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    // Each pass replaces the first anchor (and its repetitions) by its shorter link text, so
    // the loop ends; an anchor inside a link text is reduced by a later pass.
    for (QRegularExpressionMatch match = anchor.match(result); match.hasMatch();
         match = anchor.match(result)) {
        // replace substitutes every copy of the whole anchor at once, each by its link text.
        result.replace(match.captured(0), match.captured(2));
    }
    return result;
}

// %s and %d take the next argument in order, and %% gives one %. A placeholder beyond the
// arguments, a lone % at the end, or any other % pair stays as written.
QString formatText(const QString &pattern, const QStringList &args)
{
    QString result;
    result.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            result += c;
            continue;
        }
        const QChar kind = pattern.at(i + 1);
        if (kind == QLatin1Char('%')) {
            result += c;
            ++i;
        } else if ((kind == QLatin1Char('s') || kind == QLatin1Char('d')) && next < args.size()) {
            result += args.at(next++);
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

// A missing table or id gives the fallback through hasString, and an OrvaError raised on the way
// also gives the fallback.
QString GetStringOr(int stringId, const QString &fallback, const QStringList &args)
{
    try {
        const TResourceStr &table = TResourceStr::instance();
        if (table.hasString(stringId))
            return table.GetFormattedString(stringId, args);
    } catch (const OrvaError &) {
    }
    return fallback;
}

} // namespace orva

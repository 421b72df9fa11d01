/*
 * Turns the fixed codes of the registry and declarations into display texts, converts legacy
 * Base64 passwords and rewrites paths against the program folder. The code tables are constexpr
 * arrays searched linearly by findCode or a loop, so the first entry with a code wins. Each entry
 * holds either an interface string id, fetched through GetStringOr at call time so the current
 * language applies, or a fixed UTF-8 text. Period and date texts are built from 1-based slices of
 * the code, so short codes give shorter texts. The one-argument path functions take the folder
 * from TStore and leave the path unchanged when it is unknown.
 */
#include "repository/codetables.h"

#include "foundation/cp1251.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace orva {

namespace {

// Interface texts are looked up with GetStringOr, which never throws: the tables are used
// while printing and in the registry window, where a missing string must not stop the page.

// Code -> text, where the text is either an interface string or a fixed text. Ids are written
// as StringId(n) so that the check of the language files finds them.
struct CodeText
{
    int code;
    StringId stringId; // 0: use `text`
    const char *text;
};

// Picks the interface string when an id is set, else converts the fixed text; a missing string
// gives an empty text, never the fixed one, because `text` is null in those entries.
QString textOf(const CodeText &entry)
{
    return entry.stringId ? GetStringOr(entry.stringId, {}) : QString::fromUtf8(entry.text);
}

constexpr StringId kUnknownState = 121;
constexpr StringId kPostedText = 118;
constexpr StringId kQuarterWord = 1048;
constexpr StringId kYearWord = 437;

// Monday .. Sunday.
constexpr std::array kWeekdays = { StringId(234), StringId(235), StringId(236), StringId(237),
    StringId(238), StringId(239), StringId(240) };

// January .. December in the interface language.
constexpr std::array kMonths = { StringId(241), StringId(242), StringId(243), StringId(244),
    StringId(245), StringId(246), StringId(247), StringId(248), StringId(249), StringId(250),
    StringId(251), StringId(252) };

// Several codes share one text (2 and 101, 3 and 102, 22 and 100); codes absent here, such as 1,
// 12 or 16, fall to kUnknownState in ProcessingStateText.
constexpr std::array kProcessingStates = {
    CodeText { 0, StringId(112), nullptr },
    CodeText { 2, StringId(388), nullptr },
    CodeText { 101, StringId(388), nullptr },
    CodeText { 3, StringId(389), nullptr },
    CodeText { 102, StringId(389), nullptr },
    CodeText { 4, StringId(390), nullptr },
    CodeText { 5, StringId(1534), nullptr },
    CodeText { 6, StringId(1536), nullptr },
    CodeText { 7, StringId(117), nullptr },
    CodeText { 8, StringId(120), nullptr },
    CodeText { 9, StringId(118), nullptr },
    CodeText { 10, StringId(119), nullptr },
    CodeText { 11, StringId(1535), nullptr },
    CodeText { 13, StringId(121), nullptr },
    CodeText { 14, StringId(1796), nullptr },
    CodeText { 15, StringId(1806), nullptr },
    CodeText { 17, StringId(881), nullptr },
    CodeText { 18, 0, "ЗАПРОС ОБРАБОТАН" },
    CodeText { 19, 0, "ЗАПРОС ВЫПОЛНЯЕТСЯ" },
    CodeText { 20, StringId(963), nullptr },
    CodeText { 21, StringId(964), nullptr },
    CodeText { 22, StringId(1849), nullptr },
    CodeText { 100, StringId(1849), nullptr },
};

// A posting state keyed by its single character; its text is always a fixed UTF-8 text, never an
// interface string.
struct LetterText
{
    char16_t letter;
    const char *text;
};

// Letters are case-sensitive, so 'G' and 'g' are different states; 'C' and 'c' are not listed here
// because PostingStateText builds them from an interface string.
constexpr std::array kPostingStates = {
    LetterText { u'0', "В очереди на разноску" },
    LetterText { u'o', "В очереди на повторную разноску" },
    LetterText { u'N', "Форма не разносится" },
    LetterText { u'X', "Закончилось время разноски" },
    LetterText { u'L', "Разноска заблокирована" },
    LetterText { u'W', "Временно не может разнестись" },
    LetterText { u'E', "Ошибка формирования разноски" },
    LetterText { u'G', "Декларация разнесена автоматически" },
    LetterText { u'g', "Декларация разнесена автоматически частично" },
    LetterText { u'B', "Декларация не разнесена автоматически" },
    LetterText { u'b', "Декларация разнесена ошибочно автоматически" },
    LetterText { u'M', "Декларация разнесена вручную" },
    LetterText { u'm', "Декларация разнесена вручную частично" },
    LetterText { u'R', "Декларация не разнесена вручную" },
    LetterText { u'r', "Декларация разнесена ошибочно вручную" },
    LetterText { u'K', "Декларация разнесена с клиента" },
    LetterText { u'k', "Декларация разнесена с клиента частично" },
    LetterText { u'F', "Декларация не разнесена с клиента" },
    LetterText { u'f', "Декларация разнесена ошибочно с клиента" },
    LetterText { u'S', "Форма сторнирована" },
    LetterText { u's', "Отправлен запрос на сторнирование в ТАРН" },
    LetterText { u'P', "Ошибка обработки подтверждения из ТАРН" },
};

// Code 3 alone takes an interface string; codes not listed give an empty text in DeliveryKindText.
constexpr std::array kDeliveryKinds = {
    CodeText { 0, 0, "по почте" },
    CodeText { 1, 0, "на магнитном носителе" },
    CodeText { 2, 0, "на бумажном носителе" },
    CodeText { 3, StringId(385), nullptr },
    CodeText { 4, 0, "в электронном виде через ORVA" },
};

// Codes 6 and 9 share one text; the table is not in numeric order, which the linear search does
// not need.
constexpr std::array kDeclarationKinds = {
    CodeText { 1, 0, "первоначальная" },
    CodeText { 2, 0, "очередная" },
    CodeText { 3, 0, "дополнительная" },
    CodeText { 4, 0, "ликвидационная" },
    CodeText { 5, 0, "долгосрочные контракты" },
    CodeText { 6, 0, "по уведомлению" },
    CodeText { 9, 0, "по уведомлению" },
    CodeText { 7, 0, "основной" },
    CodeText { 8, 0, "дополнительный" },
};

// Returns a pointer into the table itself; the tables have static storage duration, so the pointer
// stays valid for the whole run. Null when no entry has the code.
template <std::size_t N> const CodeText *findCode(const std::array<CodeText, N> &table, int code)
{
    for (const CodeText &entry : table) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Lower-case nominative names; MonthNumber upper-cases both sides before comparing, while
// PeriodText and fixedMonthName use them as written.
constexpr std::array<const char *, 12> kRussianMonths = {
    "январь",
    "февраль",
    "март",
    "апрель",
    "май",
    "июнь",
    "июль",
    "август",
    "сентябрь",
    "октябрь",
    "ноябрь",
    "декабрь",
};

// Also chosen by PeriodText for month codes whenever the interface language index is above 0.
constexpr std::array<const char *, 12> kKazakhMonths = {
    "қаңтар",
    "ақпан",
    "наурыз",
    "сәуір",
    "мамыр",
    "маусым",
    "шілде",
    "тамыз",
    "қыркүйек",
    "қазан",
    "қараша",
    "желтоқсан",
};

// After a date January takes the ablative ("since January"); the other months do not change
// in the texts this table serves.
constexpr const char *kKazakhJanuaryAfterDate = "қаңтардан";

// Characters `pos` (1-based) .. `pos` + `count` - 1 of `text`; whatever part of that range lies
// inside the text, so malformed codes shorten the result instead of failing.
QString slice(const QString &text, int pos, int count)
{
    // Example: slice("Y20", 2, 4) gives "20" because QString::mid stops at the end of the text;
    // slice("Y", 2, 4) gives an empty text because pos lies past the end.
    if (pos < 1 || count <= 0 || pos > text.size())
        return {};
    return text.mid(pos - 1, count);
}

QString dottedDate(const QString &code, int pos)
{
    // Reads DDMMYYYY from `pos`: dottedDate("P31012024", 2) gives "31.01.2024". The dots are
    // always written, so a code cut after the day, such as "P31", gives "31..".
    return slice(code, pos, 2) + QLatin1Char('.') + slice(code, pos + 2, 2) + QLatin1Char('.')
        + slice(code, pos + 4, 4);
}

} // namespace

QString ProcessingStateText(int code)
{
    // Example: code 101 finds the entry with string 388, the same as code 2; code 12 finds none
    // and answers the unknown-state text.
    const CodeText *entry = findCode(kProcessingStates, code);
    return entry ? textOf(*entry) : GetStringOr(kUnknownState, {});
}

QString PostingStateText(const QString &code)
{
    // Only one-character codes are looked up; an empty or longer code such as "GG" answers the
    // unknown-state text.
    if (code.size() == 1) {
        const char16_t letter = code.at(0).unicode();
        for (const LetterText &entry : kPostingStates) {
            if (entry.letter == letter)
                return QString::fromUtf8(entry.text);
        }
        if (letter == u'C')
            return GetStringOr(kPostedText, {});
        // The lower-case letter is the partial form, as in the other letter pairs of the table:
        // the posted text plus a fixed suffix.
        if (letter == u'c')
            return GetStringOr(kPostedText, {}) + QStringLiteral(" частично");
    }
    return GetStringOr(kUnknownState, {});
}

QString DeliveryKindText(int code)
{
    const CodeText *entry = findCode(kDeliveryKinds, code);
    return entry ? textOf(*entry) : QString();
}

QString DeclarationKindText(int code)
{
    const CodeText *entry = findCode(kDeclarationKinds, code);
    return entry ? textOf(*entry) : QString();
}

QString WeekdayText(int day)
{
    // Day 1 maps to index 0; the range check keeps 0 or 8 from reading outside the seven entries.
    if (day < 1 || day > 7)
        return {};
    return GetStringOr(kWeekdays[std::size_t(day - 1)], {});
}

int MonthNumber(const QString &name)
{
    // Trimmed and upper-cased, so " Март " and "МАРТ" both give 3. All twelve names are compared
    // and a later match would overwrite an earlier one; text naming no month keeps 0.
    const QString wanted = name.trimmed().toUpper();
    int found = 0;
    for (int i = 0; i < 12; ++i) {
        if (QString::fromUtf8(kRussianMonths[std::size_t(i)]).toUpper() == wanted)
            found = i + 1;
    }
    return found;
}

QString fixedMonthName(const QString &table, int month)
{
    if (month < 1 || month > 12)
        return {};
    const auto index = std::size_t(month - 1);
    // Table names compare case-insensitively and only whole names count, so "kaz1" works but
    // "KAZ2" gives an empty text.
    if (table.compare(QLatin1String("RUS"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(kRussianMonths[index]);
    if (table.compare(QLatin1String("KAZ"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(kKazakhMonths[index]);
    if (table.compare(QLatin1String("KAZ1"), Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(month == 1 ? kKazakhJanuaryAfterDate : kKazakhMonths[index]);
    return {};
}

QString LongDateText(const QDate &date, const QString &language, int spaces)
{
    // An invalid date returns before date.month() is used as an array index.
    if (!date.isValid())
        return {};
    // Only the Kazakh tables are chosen by name; the Russian one serves PeriodText alone.
    QString month;
    // A non-empty language that does not start with "KAZ" leaves the month empty, so 5 March 2024
    // becomes "5 " + "" + " 2024"; a "KAZ..." name other than "KAZ" or "KAZ1" does the same
    // through fixedMonthName.
    if (language.isEmpty())
        month = GetStringOr(kMonths[std::size_t(date.month() - 1)], {});
    else if (language.startsWith(QLatin1String("KAZ"), Qt::CaseInsensitive))
        month = fixedMonthName(language, date.month());
    // Zero-padded to four digits, so year 987 gives "0987"; a negative `spaces` counts as none.
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    return QString::number(date.day()) + QString(qMax(spaces, 0), QLatin1Char(' ')) + month
        + QLatin1Char(' ') + year;
}

QString PeriodText(const QString &code, bool withSuffix)
{
    // Only the first character selects the kind, so a code with a leading blank such as " Y2024"
    // reaches the default and is returned unchanged.
    if (code.trimmed().isEmpty())
        return code;
    // The suffix carries its own leading blank so every form can append it; with withSuffix false
    // it adds nothing.
    const QString suffix = withSuffix ? QLatin1Char(' ') + GetStringOr(kYearWord, {}) : QString();
    switch (code.at(0).unicode()) {
    case u'Y':
        // "Y2024": characters 2..5 give "2024".
        return slice(code, 2, 4) + suffix;
    case u'K':
        // "K1 2024": character 2 is the quarter and characters 4..7 the year, giving "1 " +
        // quarter word + " 2024".
        return slice(code, 2, 1) + QLatin1Char(' ') + GetStringOr(kQuarterWord, {})
            + QLatin1Char(' ') + slice(code, 4, 4) + suffix;
    case u'M': {
        bool ok = false;
        // "M03 2024": characters 2..3 must parse as 1..12, otherwise the whole text is empty; the
        // year is characters 5..8.
        const int month = slice(code, 2, 2).toInt(&ok);
        if (!ok || month < 1 || month > 12)
            return {};
        // Language index 0 or below chooses the Russian table, any other index the Kazakh one.
        const bool russian = TResourceStr::instance().GetCurrentLanguageIndex() <= 0;
        return fixedMonthName(russian ? QStringLiteral("RUS") : QStringLiteral("KAZ"), month)
            + QLatin1Char(' ') + slice(code, 5, 4) + suffix;
    }
    case u'P':
        // In a range the second date starts at character 11, right after the '-' at character 10
        // of "P01012024-31122024", giving " с 01.01.2024 по 31.12.2024".
        if (!code.contains(QLatin1Char('-')))
            return dottedDate(code, 2);
        return QStringLiteral(" с ") + dottedDate(code, 2) + QStringLiteral(" по ")
            + dottedDate(code, 11);
    default:
        return code;
    }
}

QString MimeEncode(const QString &text)
{
    const QByteArray cp1251 = toCp1251(text);
    // The Windows-1251 bytes are kept only when converting them back yields the same text, that is
    // when the code page holds every character; otherwise the UTF-8 bytes are encoded.
    const QByteArray bytes = fromCp1251(cp1251) == text ? cp1251 : text.toUtf8();
    return QString::fromLatin1(bytes.toBase64());
}

QString MimeDecode(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Both conditions must hold: every character below 128, and a strict decode that aborts on any
    // byte outside the Base64 alphabet.
    const bool ascii
        = std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.unicode() < 128; });
    const auto decoded = QByteArray::fromBase64Encoding(
        trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!ascii || !decoded) {
        AddLogMessage(QStringLiteral("Ошибка декодирования: «%1» не является текстом в кодировке "
                                     "Base64")
                          .arg(text),
            {}, LogError);
        return {};
    }
    // Legacy installations encoded the Windows-1251 bytes, MimeEncode does so where it can.
    return decodeUtf8OrCp1251(*decoded);
}

namespace {

// The program folder without trailing separators ("/" stays "/").
QString folderWithoutSeparator(const QString &folder)
{
    // Strips only '/' (a trailing '\' stays), and the size check keeps a lone "/"; "/opt/orva//"
    // becomes "/opt/orva".
    QString result = folder;
    while (result.size() > 1 && (result.endsWith(QLatin1Char('/'))))
        result.chop(1);
    return result;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

} // namespace

QString ToProgramDirToken(const QString &path, const QString &programFolder)
{
    const QString folder = folderWithoutSeparator(programFolder);
    // An empty folder or the root would match every absolute path, so such folders leave paths
    // unchanged.
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return path;
    // Only the whole leading folder: "/opt/orva-old/x" and "/data/opt/orva/x" stay as written.
    if (path == folder)
        return QString::fromLatin1(kProgramDirToken);
    // path.at(folder.size()) is in range here: path starts with folder and is not equal to it, so
    // it is longer. Folder "/opt/orva" turns "/opt/orva/forms/a.xml" into
    // "{PROGRAM_DIR}/forms/a.xml"; the prefix comparison is case-sensitive.
    if (path.startsWith(folder) && isSeparator(path.at(folder.size())))
        return QString::fromLatin1(kProgramDirToken) + path.mid(folder.size());
    return path;
}

QString FromProgramDirToken(const QString &path, const QString &programFolder)
{
    const QLatin1String token(kProgramDirToken);
    if (!path.startsWith(token, Qt::CaseInsensitive))
        return path;
    QString rest = path.mid(token.size());
    // Only a separator or nothing may follow the token: with folder "/opt/orva",
    // "{program_dir}\forms\a.xml" becomes "/opt/orva/forms/a.xml", while "{PROGRAM_DIR}x" stays as
    // written.
    if (!rest.isEmpty() && !isSeparator(rest.at(0)))
        return path;
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folderWithoutSeparator(programFolder) + rest;
}

namespace {

QString currentProgramFolder()
{
    // An OrvaError raised while asking TStore for the folder is logged and gives an empty folder.
    try {
        return TStore::instance().ProgramPath();
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("Папка программы неизвестна: ") + error.message(), {}, LogError);
        return {};
    }
}

} // namespace

QString ToProgramDirToken(const QString &path)
{
    const QString folder = currentProgramFolder();
    // An empty folder leaves the path as written instead of rewriting it against nothing.
    return folder.isEmpty() ? path : ToProgramDirToken(path, folder);
}

QString FromProgramDirToken(const QString &path)
{
    const QString folder = currentProgramFolder();
    return folder.isEmpty() ? path : FromProgramDirToken(path, folder);
}

} // namespace orva

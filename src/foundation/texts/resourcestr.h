#pragma once
// The interface texts of both languages: the list of installed languages, the strings of the
// current language by numeric id, and the process-wide table every window reads.

#include "foundation/orvaerror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace orva {

// A language file or the language list is missing.
class ERAPIOpnRes : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// No language chosen, or a language id that is not registered.
class ERAPIIntLng : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// A string id that the current language does not have, or a text that cannot be used as asked.
class ERAPIIntRes : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The language files give one string id twice; the report and count stay in the table.
class ERAPINotUnq : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// A line of a language file that is not "id<TAB>text"; the message names file, line and value.
class ERAPIBadLine : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The largest language file (.fno, .gui, multilang.lng) that is read.
inline constexpr qint64 kMaxLanguageFileBytes = 16 * 1024 * 1024;

// The type of named string-id constants (`constexpr StringId kName = <id>;`). The
// language-file test collects these and the literal ids of GetString calls from the sources.
using StringId = int;

// One installed language: its id (1251, 1252) and display name.
struct Language
{
    int id = 0;
    QString name;
};

// A text with its size suffix split off ("Итого|12" -> "Итого", 12).
struct TextAndSize
{
    QString text;
    int size = 0;
};

class TResourceStr
{
public:
    // Reads `folder`/multilang.lng when it exists. An empty folder leaves the table without
    // languages until LoadLanguageList or setFolder is called.
    explicit TResourceStr(const QString &folder = {});
    ~TResourceStr();
    TResourceStr(const TResourceStr &) = delete;
    TResourceStr &operator=(const TResourceStr &) = delete;

    // The process-wide table.
    static TResourceStr &instance();

    // The folder of the language files.
    QString folder() const;
    // Sets the folder and reads its multilang.lng when it exists (else the list is emptied).
    void setFolder(const QString &folder);

    // Empty name: reads multilang.lng of the folder. Otherwise the named file must exist and
    // its folder becomes the folder of the language files. Replaces the language list.
    void LoadLanguageList(const QString &fileName = {});

    QList<Language> languages() const;

    // The display name of a registered language; ERAPIIntLng when it is not registered.
    QString GetLanguageName(int languageId) const;

    // Loads the strings of a registered language beside the current ones and switches to them
    // only when they loaded completely: on any failure the previous language stays in force.
    void SetLanguage(int languageId);

    // Position of the current language in the language list; -1 when none is current.
    int GetCurrentLanguageIndex() const;
    // Id of the current language; 0 when none is current.
    int currentLanguageId() const;

    // Chooses the start-up language and loads it: locale.ini's LANG/DEFAULT when that language
    // is registered, else the first language of the list, which is then written to locale.ini
    // (a fresh installation has no locale.ini). Answers the id loaded; throws as SetLanguage,
    // or ERAPIOpnRes when no language is installed.
    int LoadDefaultLanguage();
    // Records the language to start with next time in locale.ini; throws FileError when the
    // file cannot be written.
    void SaveDefaultLanguage(int languageId) const;

    // The text of a string with hyperlinks reduced to their link text.
    QString GetString(int stringId) const;
    // The text as stored, hyperlinks kept.
    QString GetRawString(int stringId) const;
    // GetString split at the first "|": the text before it and the number formed by the
    // digits after it (0 when none; above 255 is an error).
    TextAndSize GetStringAndSize(int stringId) const;
    // GetString with its "%s"/"%d" placeholders filled from `args` (see formatText).
    QString GetFormattedString(int stringId, const QStringList &args) const;
    // True when the current language has the string.
    bool hasString(int stringId) const;

    QString GetDuplicateReport() const;
    int GetDuplicateCount() const;
    // What the user is shown when the language files repeat an id: the report, then
    // CR LF "Count:" and the count.
    QString duplicateMessage() const;
    // Highest string id of the current language.
    int GetMaxStringId() const;

    // Reads the strings of one language from `folder` (its .fno, then its .gui) without
    // touching any table. `duplicateReport`/`duplicateCount` receive the duplicates found.
    static QHash<int, QString> loadStrings(const QString &folder, int languageId,
        QString *duplicateReport, int *duplicateCount, int *maxId);

private:
    struct Table;
    std::shared_ptr<const Table> table() const;

    std::atomic<std::shared_ptr<const Table>> m_table;
    QString m_folder;
    QList<Language> m_languages;
    QString m_duplicateReport;
    int m_duplicateCount = 0;
};

// Fills the placeholders of a text in order: "%s" and "%d" each take the next argument, "%%"
// gives "%". A placeholder without an argument stays as written, so the gap shows.
QString formatText(const QString &pattern, const QStringList &args);

// Reduces every hyperlink <a href="...">text</a> of `text` to its link text.
QString stripLinks(const QString &text);

// Shorthands for the process-wide table.
inline QString GetString(int stringId)
{
    return TResourceStr::instance().GetString(stringId);
}
inline QString GetRawString(int stringId)
{
    return TResourceStr::instance().GetRawString(stringId);
}
inline QString GetFormattedString(int stringId, const QStringList &args)
{
    return TResourceStr::instance().GetFormattedString(stringId, args);
}

// The text of `stringId` with `args` filled in, or `fallback` when no language is loaded or the
// id is missing: for messages that must reach the user even when the texts are unusable.
QString GetStringOr(int stringId, const QString &fallback, const QStringList &args = {});

} // namespace orva

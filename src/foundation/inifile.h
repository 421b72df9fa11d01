#pragma once
// Settings files read and written the way the Windows profile functions do it, so that files
// of older installations and the habits of their users keep working.

#include "foundation/filestamp.h"
#include "foundation/orvaerror.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

// The largest settings file that is read.
inline constexpr qint64 kMaxIniFileBytes = 4 * 1024 * 1024;

// A section or key name that would corrupt the file ("[", "]", "=", a line break ...), or a
// value with a line break.
class IniNameError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// One INI file. Section and key names are compared ignoring case; where a section or key
// occurs twice, the first occurrence wins. Comments, blank lines and lines that are neither
// section headers nor "key=value" pairs are kept as they are. Values are trimmed and one pair
// of surrounding quotes ('...' or "...") is dropped on read.
//
// The file is read as UTF-8 when it is valid UTF-8 (a BOM is skipped; UTF-16 with a BOM is
// read too), else as Windows-1251. Every write saves the whole file at once, in UTF-8, through
// saveFileAtomically, before it returns. The file is read again whenever it changed on disk,
// so two objects (or two processes) over one file see each other's writes.
//
// Reads never fail: a missing or unreadable file, or one larger than kMaxIniFileBytes (a settings
// file that large is damaged, and reading it would only fill the memory), answers the defaults.
// Writes throw FileError when the file cannot be saved, or when it exists but could not be read
// (writing would lose its content), and IniNameError for a name or value the file cannot hold.
class IniFile
{
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    QString readString(
        const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal with an optional sign, or hexadecimal after "$" or "0x"; anything else, or a
    // value outside the int range, gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    // The integer rule of readInteger applied to a text; nothing when it is not an integer.
    static std::optional<int> toInteger(const QString &text);
    // readInteger != 0; so "1" is true, "0" false, and text that is not a number the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    // Writes "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    // Section names in file order, each once, spelled as at its first occurrence.
    QStringList sections() const;
    // Key names of the section in file order, each once.
    QStringList keys(const QString &section) const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    // Removes the key (every occurrence in the section); nothing happens when it is missing.
    void deleteKey(const QString &section, const QString &key);
    // Removes every occurrence of the section with all its lines.
    void eraseSection(const QString &section);

    // True when the file exists but could not be read (reads then answer the defaults);
    // readError() says why, naming the file.
    bool hasReadError() const;
    QString readError() const;

private:
    struct Line
    {
        enum Kind { Other, Section, Pair } kind = Other;
        QString text; // the line as read or written, without the line break
        QString name; // section or key name, trimmed
        QString value; // for pairs: the raw value, trimmed
    };

    void refresh() const;
    void load() const;
    void save();
    // Index range [begin, end) of the lines of the first occurrence of `section`: begin is the
    // header; -1 when the section does not exist.
    qsizetype findSection(const QString &section, qsizetype *end) const;
    qsizetype findKey(qsizetype begin, qsizetype end, const QString &key) const;

    QString m_fileName;
    mutable QList<Line> m_lines;
    mutable FileStamp m_stamp;
    mutable bool m_loaded = false;
    mutable QString m_readError; // empty when the file was read
    mutable bool m_crlf = false;
};

} // namespace orva

#pragma once
// The records of a reference-book file (each child of the root element with its attributes and
// its own children's attributes and texts), read with the own XML model; and a process-wide
// cache of what was built from a file, valid while the file is unchanged on disk.

#include "foundation/filestamp.h"
#include "foundation/orvaerror.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace orva {

// A reference-book file that cannot be read or is not well-formed XML; the message names the
// file, line and column.
class SprFileError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

using SprAttributes = QList<QPair<QString, QString>>; // in file order

// A child element of a record: its name, attributes and text (nested text included).
struct SprField
{
    QString name;
    SprAttributes attributes;
    QString text;

    QString attribute(const QString &attributeName) const; // empty when absent
};

// One child element of the root of a reference-book file.
struct SprRecord
{
    QString name;
    SprAttributes attributes;
    QList<SprField> children; // in file order

    bool hasAttribute(const QString &attributeName) const;
    QString attribute(const QString &attributeName) const; // empty when absent
    bool hasChild(const QString &childName) const;
    QString child(const QString &childName) const; // the first such child's text
};

// Reads `path`, calling `onRecord` for every child of the root in file order, and answers the
// root element's name. The declared encoding is honoured. Throws SprFileError with the parser's
// message (file, line and column) when the file cannot be read or parsed.
QString readSprFile(const QString &path, const std::function<void(const SprRecord &)> &onRecord);

// What the look-ups built from a file (an index, a loaded table), kept while the file's stamp
// stays the same. Safe to use from any thread.
class SprCache
{
public:
    static SprCache &instance();

    // The value cached under `key` for the current stamp of `path`, else `build()`'s result,
    // which is cached. A build that throws caches nothing, so the next call tries again.
    template <class T>
    std::shared_ptr<const T> get(const QString &key, const QString &path,
        const std::function<std::shared_ptr<const T>()> &build)
    {
        const FileStamp stamp = FileStamp::of(path);
        if (auto cached = find(key, stamp))
            return std::static_pointer_cast<const T>(cached);
        std::shared_ptr<const T> value = build();
        store(key, stamp, value);
        return value;
    }

    // As `get`, for a value built from two files (a book and its description).
    template <class T>
    std::shared_ptr<const T> get(const QString &key, const QString &path, const QString &secondPath,
        const std::function<std::shared_ptr<const T>()> &build)
    {
        const FileStamp first = FileStamp::of(path);
        const FileStamp second = FileStamp::of(secondPath);
        if (auto cached = find(key, first, second))
            return std::static_pointer_cast<const T>(cached);
        std::shared_ptr<const T> value = build();
        store(key, first, value, second);
        return value;
    }

    void clear();

private:
    struct Entry
    {
        FileStamp stamp;
        FileStamp secondStamp;
        std::shared_ptr<const void> value;
    };

    std::shared_ptr<const void> find(
        const QString &key, const FileStamp &stamp, const FileStamp &second = {});
    void store(const QString &key, const FileStamp &stamp, std::shared_ptr<const void> value,
        const FileStamp &second = {});

    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace orva
